import java.awt.image.BufferedImage;
import java.io.File;
import java.nio.file.Files;
import java.nio.file.Path;
import javax.imageio.ImageIO;
import ux.kvo.segment.algorithm.SrgSegmenter;

/**
 * The benchmark's 3D case from Java: SrgSegmenter.growLabels on the 512 x 512 x 256 16-bit
 * volume (the photo's grey, translated by (z mod 16, z / 16) pixels in plane z) with the same
 * 1,000 single-voxel seeds as the C++ benchmark (the same Mersenne Twister draws). Prints the
 * time per voxel and the native memory the call adds above the Java arrays, per voxel, to set
 * beside srg_bench's grow/volume figures.
 *
 * <p>java -Xmx4g -cp srgsegment.jar bench/GrowLabelsTiming.java samples/coffee.png [CONNECTIVITY...]
 */
public final class GrowLabelsTiming {
    private GrowLabelsTiming() {}

    /** std::mt19937, as the C++ benchmark draws its seeds. */
    static final class MersenneTwister {
        private final int[] mt = new int[624];
        private int index = 624;

        MersenneTwister(int seed) {
            mt[0] = seed;
            for (int i = 1; i < 624; i++) {
                mt[i] = 1812433253 * (mt[i - 1] ^ (mt[i - 1] >>> 30)) + i;
            }
        }

        long next() {
            if (index >= 624) {
                for (int i = 0; i < 624; i++) {
                    int y = (mt[i] & 0x80000000) | (mt[(i + 1) % 624] & 0x7fffffff);
                    mt[i] = mt[(i + 397) % 624] ^ (y >>> 1) ^ ((y & 1) != 0 ? 0x9908b0df : 0);
                }
                index = 0;
            }
            int y = mt[index++];
            y ^= y >>> 11;
            y ^= (y << 7) & 0x9d2c5680;
            y ^= (y << 15) & 0xefc60000;
            y ^= y >>> 18;
            return y & 0xFFFFFFFFL;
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

    public static void main(String[] args) throws Exception {
        BufferedImage photo = ImageIO.read(new File(args[0]));
        int ow = photo.getWidth(), oh = photo.getHeight(), w = 512, h = 512, d = 256, plane = w * h;
        short[] base = new short[plane];
        for (int y = 0; y < h; y++) {
            for (int x = 0; x < w; x++) {
                int c = photo.getRGB(x * ow / w, y * oh / h);
                base[y * w + x] = (short) (((c >> 16 & 0xFF) + (c >> 8 & 0xFF) + (c & 0xFF)) / 3 * 257);
            }
        }
        Object[] values = new Object[d];
        int[][] markers = new int[d][plane], labels = new int[d][plane];
        for (int z = 0; z < d; z++) {
            int dx = z % 16, dy = z / 16;
            short[] p = new short[plane];
            for (int y = 0; y < h; y++) {
                for (int x = 0; x < w; x++) {
                    p[y * w + x] = base[Math.max(0, y - dy) * w + Math.max(0, x - dx)];
                }
            }
            values[z] = p;
            java.util.Arrays.fill(labels[z], 1);  // resident before the call
        }
        MersenneTwister rng = new MersenneTwister(2);
        for (int k = 1; k <= 1000;) {
            int z = (int) (rng.next() % d), at = (int) (rng.next() % plane);
            if (markers[z][at] != 0) {
                continue;
            }
            markers[z][at] = k++;
        }
        SrgSegmenter.growLabels(new Object[] {new short[4]}, 1, new int[][] {new int[4]}, new int[][] {new int[4]}, 2, 2,
                8, false);  // loads the library
        double voxels = (double) plane * d;
        for (int k = 1; k < Math.max(2, args.length); k++) {
            int connectivity = args.length > 1 ? Integer.parseInt(args[k]) : 6;
            Files.writeString(Path.of("/proc/self/clear_refs"), "5");
            long before = kib("VmRSS:");
            long t = System.nanoTime();
            SrgSegmenter.growLabels(values, 1, markers, labels, w, h, connectivity, false);
            long ns = System.nanoTime() - t;
            long peak = kib("VmHWM:");
            long checksum = 0;
            for (int[] l : labels) {
                for (int v : l) {
                    checksum = checksum * 31 + v;
                }
            }
            System.out.printf("connectivity %d: %.1f ns/voxel, native peak %.2f B/voxel above the arrays, checksum %x%n",
                    connectivity, ns / voxels, (peak - before) * 1024.0 / voxels, checksum);
        }
    }
}
