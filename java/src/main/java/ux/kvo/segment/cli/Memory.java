package ux.kvo.segment.cli;

import java.io.IOException;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.Locale;
import ux.kvo.segment.cli.Messages.BadInput;

/**
 * What a run needs of the Java heap and of the machine's memory, and the check that refuses a
 * run which would not get it, before anything is decoded.
 */
final class Memory {
    /** Java heap a photo run takes per pixel: decoded images, RGB and marker bytes, labels, outputs. */
    static final long PHOTO_HEAP_PER_PIXEL = 24;
    /** Native memory a photo run takes per pixel at most (L*u*v* with a plain value array). */
    static final long PHOTO_NATIVE_PER_PIXEL = 36;
    /**
     * Java heap a raw run takes per voxel besides its samples: marker and label ints, label
     * pages of up to 16 bits.
     */
    static final long RAW_HEAP_PER_VOXEL = 10;
    /** Native memory the library takes per voxel besides the samples' copy: markers, labels, queue. */
    static final long RAW_NATIVE_PER_VOXEL = 12;

    private Memory() {}

    /** The heap free now: the limit less what is in use. */
    static long heapFree() {
        Runtime rt = Runtime.getRuntime();
        return rt.maxMemory() - (rt.totalMemory() - rt.freeMemory());
    }

    /** MemAvailable of /proc/meminfo in bytes, or -1 where it cannot be read. */
    static long available() {
        try {
            for (String line : Files.readAllLines(Path.of("/proc/meminfo"))) {
                if (line.startsWith("MemAvailable:")) {
                    return Long.parseLong(line.replaceAll("[^0-9]", "")) * 1024;
                }
            }
        } catch (IOException | RuntimeException e) {
            // not Linux, or not readable: no check
        }
        return -1;
    }

    /**
     * Refuses a run of `name` (of `size`, "600 x 400") that needs more heap or memory than is
     * free, in one line with what it needs and the -Xmx that would do. `doing` names the run
     * ("segmenting"); a volume's refusal is bad input (exit 2), an image's a failure (exit 1).
     */
    static void check(String name, String size, String doing, long heapNeed, long nativeNeed, boolean badInput)
            throws BadInput, IOException {
        Runtime rt = Runtime.getRuntime();
        long used = rt.totalMemory() - rt.freeMemory();
        long heapFree = rt.maxMemory() - used;
        String why = null;
        if (heapNeed > heapFree) {
            why = String.format(Locale.ROOT, "%s is %s: %s it needs about %d MB of Java heap, %d MB are free;"
                    + " raise the limit with java -Xmx%dm -jar srgsegment.jar ...", name, size, doing, heapNeed >> 20,
                    heapFree >> 20, (heapNeed + used) * 5 / 4 >> 20);
        } else {
            long free = available();
            if (free >= 0 && nativeNeed + heapNeed > free) {
                why = String.format(Locale.ROOT, "%s is %s: %s it needs about %d MB of memory, the system has %d MB"
                        + " available", name, size, doing, (nativeNeed + heapNeed) >> 20, free >> 20);
            }
        }
        if (why != null) {
            if (badInput) {
                throw new BadInput(why);
            }
            throw new IOException(why);
        }
    }
}
