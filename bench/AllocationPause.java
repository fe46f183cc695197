import java.nio.file.Files;
import java.nio.file.Path;
import java.util.Random;
import ux.kvo.segment.algorithm.SrgSegmenter;

/**
 * What one native segment call costs the rest of a Java process: the longest pause a
 * second, allocating thread sees while the call runs, and the native memory the call adds
 * (peak resident memory above the level before it, per pixel).
 *
 * <p>java -Xms256m -Xmx256m -XX:+AlwaysPreTouch -cp srgsegment.jar bench/AllocationPause.java
 * [WIDTH HEIGHT]
 */
public final class AllocationPause {
    private AllocationPause() {}

    public static void main(String[] args) throws Exception {
        int w = args.length > 1 ? Integer.parseInt(args[0]) : 3000;
        int h = args.length > 1 ? Integer.parseInt(args[1]) : 2000;
        byte[] rgb = new byte[3 * w * h], markers = new byte[w * h], out = new byte[w * h];
        Random rnd = new Random(1);
        for (int i = 0; i < w * h; i++) {  // smooth colours with a little noise, like a photo
            int x = i % w, y = i / w;
            rgb[3 * i] = (byte) (x * 255 / w + rnd.nextInt(8));
            rgb[3 * i + 1] = (byte) (y * 255 / h + rnd.nextInt(8));
            rgb[3 * i + 2] = (byte) ((x + y) * 127 / (w + h) + rnd.nextInt(8));
        }
        markers[(h / 2) * w + w / 4] = 1;
        markers[(h / 2) * w + 3 * w / 4] = 2;
        SrgSegmenter.segment(new byte[12], new byte[4], new byte[4], 2, 2, 0);  // load the library
        for (int mode : new int[] {SrgSegmenter.MODE_GRAY, SrgSegmenter.MODE_LUV}) {
            // Pause: an allocating thread, and the longest gap between its allocations
            // while the call runs.
            long[] longest = new long[1];
            boolean[] stop = new boolean[1];
            Thread allocator = new Thread(() -> {
                byte[][] live = new byte[1024][];
                long last = System.nanoTime();
                for (int k = 0; !stop[0]; k++) {
                    live[k & 1023] = new byte[64 * 1024];
                    long now = System.nanoTime();
                    longest[0] = Math.max(longest[0], now - last);
                    last = now;
                }
            });
            allocator.start();
            Thread.sleep(300);
            longest[0] = 0;
            long start = System.nanoTime();
            SrgSegmenter.segment(rgb, markers, out, w, h, mode);
            long call = System.nanoTime() - start;
            stop[0] = true;
            allocator.join();  // an allocation stalled by the call records its gap when it returns
            long pause = longest[0];

            // Memory: the high-water mark of the process, reset just before a second call.
            System.gc();
            Files.writeString(Path.of("/proc/self/clear_refs"), "5");
            long before = kib("VmRSS:");
            SrgSegmenter.segment(rgb, markers, out, w, h, mode);
            long peak = kib("VmHWM:");
            System.out.printf("%d x %d mode %d: call %.2f s, longest allocation pause %.1f ms, native peak %.1f B/px%n",
                    w, h, mode, call / 1e9, pause / 1e6, (peak - before) * 1024.0 / ((double) w * h));
        }
    }

    static long kib(String field) throws Exception {
        for (String line : Files.readAllLines(Path.of("/proc/self/status"))) {
            if (line.startsWith(field)) {
                return Long.parseLong(line.replaceAll("[^0-9]", ""));
            }
        }
        return -1;
    }
}
