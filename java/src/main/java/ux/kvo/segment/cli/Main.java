package ux.kvo.segment.cli;

import java.awt.image.BufferedImage;
import java.awt.image.IndexColorModel;
import java.io.File;
import java.io.IOException;
import java.io.PrintStream;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.StandardCopyOption;
import java.util.ArrayList;
import java.util.Iterator;
import java.util.List;
import java.util.Locale;
import javax.imageio.ImageIO;
import javax.imageio.ImageReader;
import javax.imageio.stream.ImageInputStream;
import ux.kvo.segment.algorithm.ImageSegmenter;
import ux.kvo.segment.algorithm.ValueSpace;

/**
 * Command-line segmentation: {@code java -jar srgsegment.jar [options] IMAGE MARKERS}. Each run
 * is independent and keeps no state; the class is not meant to be used as a library.
 */
public final class Main {
    static final String USAGE = String.join("\n",
            "usage: java -jar srgsegment.jar [options] IMAGE MARKERS",
            "",
            "Segments IMAGE (PNG, JPEG or BMP) by seeded region growing from MARKERS, a grey",
            "or palette PNG of the same size whose pixel values are seed group numbers",
            "(0 = no seed). Writes labels.png (palette colours, values = group numbers 1 to",
            "255, 0 = no region, so it can serve as a marker image) and overlay.png (the",
            "image tinted by region, with region borders).",
            "",
            "options:",
            "  --space luv|rgb|gray  value space in which pixels are compared (default luv)",
            "  --out DIR             folder for the outputs (default: the current folder)",
            "  --help                this text",
            "",
            "exit status: 0 done; 1 the run failed (unreadable or damaged file, not enough",
            "memory, output not writable, native library not loadable); 2 bad usage or input",
            "(missing file, not an image, size mismatch, markers of the wrong kind, image",
            "too large, unknown option).");

    /** Failure with a message for the user and an exit status. */
    static final class UsageException extends Exception {
        private static final long serialVersionUID = 1L;

        UsageException(String message) {
            super(message);
        }
    }

    private Main() {}

    /**
     * Runs the tool and exits with its status (see {@code --help}).
     *
     * @param args the command line
     */
    public static void main(String[] args) {
        System.exit(run(args, System.out, System.err));
    }

    /** Runs the tool; returns the exit status (0 success, 1 failure, 2 bad usage). */
    static int run(String[] args, PrintStream out, PrintStream err) {
        try {
            return runChecked(args, out);
        } catch (UsageException e) {
            err.println("srgsegment: " + e.getMessage());
            err.println("Try 'java -jar srgsegment.jar --help'.");
            return 2;
        } catch (IOException e) {
            err.println("srgsegment: " + describe(e));
            return 1;
        } catch (OutOfMemoryError e) {
            err.println("srgsegment: out of memory (" + e.getMessage() + "); give Java more heap with"
                    + " java -Xmx... -jar srgsegment.jar, or segment a smaller image");
            return 1;
        } catch (LinkageError e) {
            // The native library could not be loaded; its loader says why.
            Throwable why = e;
            while (why.getCause() != null) {
                why = why.getCause();
            }
            err.println(why.getMessage() != null && why.getMessage().startsWith("srgsegment:") ? why.getMessage()
                    : "srgsegment: cannot load the native library: " + why.getMessage());
            return 1;
        } catch (RuntimeException e) {
            err.println("srgsegment: " + e);
            return 1;
        }
    }

    /** An I/O failure in words: its message, or its kind when it has none. */
    static String describe(IOException e) {
        String m = e.getMessage();
        if (e instanceof java.nio.file.NoSuchFileException) {
            return "no such file or folder: " + m;
        }
        if (e instanceof java.nio.file.AccessDeniedException) {
            return "permission denied: " + m;
        }
        if (e instanceof java.nio.file.FileAlreadyExistsException) {
            return "exists and is not a folder: " + m;
        }
        return m == null || m.isBlank() ? e.getClass().getSimpleName() : m;
    }

    private static int runChecked(String[] args, PrintStream out) throws UsageException, IOException {
        ValueSpace space = ValueSpace.LUV;
        Path outDir = Path.of(".");
        List<String> files = new ArrayList<>();
        for (int i = 0; i < args.length; i++) {
            switch (args[i]) {
                case "--help":
                case "-h":
                    out.println(USAGE);
                    return 0;
                case "--space":
                    try {
                        space = ValueSpace.parse(value(args, ++i, "--space"));
                    } catch (IllegalArgumentException e) {
                        throw new UsageException(e.getMessage());
                    }
                    break;
                case "--out":
                    outDir = Path.of(value(args, ++i, "--out"));
                    break;
                default:
                    if (args[i].startsWith("--")) {
                        throw new UsageException("unknown option " + args[i]);
                    }
                    files.add(args[i]);
            }
        }
        if (files.size() != 2) {
            throw new UsageException("expected IMAGE and MARKERS, got " + files.size() + " file name(s)");
        }
        // Sizes come from the file headers, so nothing is decoded that cannot be segmented.
        int[] size = imageSize(files.get(0), "image");
        int[] markerSize = imageSize(files.get(1), "marker image");
        if (size[0] != markerSize[0] || size[1] != markerSize[1]) {
            throw new UsageException("size mismatch: " + files.get(0) + " is " + size[0] + " x " + size[1] + ", "
                    + files.get(1) + " is " + markerSize[0] + " x " + markerSize[1]);
        }
        checkMemory(files.get(0), size[0], size[1]);
        Path outputs = outputFolder(outDir);
        BufferedImage image = read(files.get(0), "image");
        BufferedImage markerImage = read(files.get(1), "marker image");
        byte[] markers;
        try {
            markers = ImageSegmenter.markerBytes(markerImage);
        } catch (IllegalArgumentException e) {
            throw new UsageException(files.get(1) + ": " + e.getMessage());
        }

        long start = System.nanoTime();
        int[] labels = ImageSegmenter.segment(image, markers, space);
        long millis = (System.nanoTime() - start) / 1_000_000;

        int w = image.getWidth(), h = image.getHeight();
        writeAll(outputs, new String[] {"labels.png", "overlay.png"},
                new BufferedImage[] {labelImage(labels, w, h), overlay(image, labels)});
        out.println(summary(labels, w, h, space, millis));
        return 0;
    }

    /** The largest image the library takes: 3 x width x height must fit an int. */
    static final long MAX_PIXELS = Integer.MAX_VALUE / 3;
    /** Java heap one run takes per pixel: decoded image, RGB and marker bytes, labels, outputs. */
    static final long HEAP_PER_PIXEL = 20;
    /** Native memory one run takes per pixel at most (L*u*v* with a plain value array). */
    static final long NATIVE_PER_PIXEL = 36;

    /** Width and height from the image file's header, without decoding the pixels. */
    private static int[] imageSize(String name, String what) throws UsageException, IOException {
        File f = new File(name);
        if (!f.isFile()) {
            throw new UsageException(what + " " + name + ": no such file");
        }
        try (ImageInputStream in = ImageIO.createImageInputStream(f)) {
            Iterator<ImageReader> readers = in == null ? null : ImageIO.getImageReaders(in);
            if (readers == null || !readers.hasNext()) {
                throw new UsageException(what + " " + name + ": not a PNG, JPEG or BMP image");
            }
            ImageReader reader = readers.next();
            try {
                reader.setInput(in, true, true);
                int[] size = {reader.getWidth(0), reader.getHeight(0)};
                if (size[0] <= 0 || size[1] <= 0 || (long) size[0] * size[1] > MAX_PIXELS) {
                    throw new UsageException(what + " " + name + " is " + size[0] + " x " + size[1]
                            + ": the largest image is " + MAX_PIXELS + " pixels");
                }
                return size;
            } finally {
                reader.dispose();
            }
        } catch (IOException | RuntimeException e) {
            throw new IOException(what + " " + name + ": cannot read the header: " + damage(e), e);
        }
    }

    /** Refuses an image whose run would not get the Java heap or native memory it needs. */
    private static void checkMemory(String name, int w, int h) throws IOException {
        long n = (long) w * h;
        Runtime rt = Runtime.getRuntime();
        long heapFree = rt.maxMemory() - (rt.totalMemory() - rt.freeMemory());
        long heapNeed = n * HEAP_PER_PIXEL;
        if (heapNeed > heapFree) {
            throw new IOException(String.format(Locale.ROOT,
                    "%s is %d x %d: segmenting it needs about %d MB of Java heap, %d MB are free;"
                            + " raise the limit with java -Xmx%dm -jar srgsegment.jar ...",
                    name, w, h, heapNeed >> 20, heapFree >> 20, (heapNeed + rt.totalMemory() - rt.freeMemory()) * 5 / 4 >> 20));
        }
        long nativeFree = availableMemory();
        long nativeNeed = n * NATIVE_PER_PIXEL;
        if (nativeFree >= 0 && nativeNeed + heapNeed > nativeFree) {
            throw new IOException(String.format(Locale.ROOT,
                    "%s is %d x %d: segmenting it needs about %d MB of memory, the system has %d MB available",
                    name, w, h, (nativeNeed + heapNeed) >> 20, nativeFree >> 20));
        }
    }

    /** MemAvailable of /proc/meminfo in bytes, or -1 where it cannot be read. */
    private static long availableMemory() {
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

    /** The output folder, created if needed; refuses a file, or a folder that cannot be written. */
    private static Path outputFolder(Path dir) throws IOException {
        if (Files.exists(dir) && !Files.isDirectory(dir)) {
            throw new IOException("--out " + dir + " is a file, not a folder");
        }
        try {
            Files.createDirectories(dir);
        } catch (IOException e) {
            throw new IOException("cannot create the output folder " + dir + ": " + describe(e), e);
        }
        if (!Files.isWritable(dir)) {
            throw new IOException("the output folder " + dir + " is not writable");
        }
        return dir;
    }

    /** A decoding failure in words; decoders often give no message for a damaged file. */
    private static String damage(Exception e) {
        String m = e.getMessage();
        Throwable cause = e.getCause();
        if (cause != null && cause.getMessage() != null && (m == null || !m.contains(cause.getMessage()))) {
            m = (m == null ? "" : m + " ") + cause.getMessage();
        }
        if (m == null || m.isBlank() || m.trim().endsWith(":")) {
            return "the file is damaged or truncated";
        }
        return m.trim();
    }

    private static String value(String[] args, int i, String option) throws UsageException {
        if (i >= args.length) {
            throw new UsageException(option + " needs a value");
        }
        return args[i];
    }

    private static BufferedImage read(String name, String what) throws IOException {
        try {
            BufferedImage im = ImageIO.read(new File(name));
            if (im == null) {
                throw new IOException("not a PNG, JPEG or BMP image");
            }
            return im;
        } catch (IOException | RuntimeException e) {
            throw new IOException(what + " " + name + ": cannot read: " + damage(e), e);
        }
    }

    /**
     * Writes the pictures under temporary names in the folder and renames them into place
     * when all are complete, so a failure (a full disk) leaves no partial file.
     */
    private static void writeAll(Path dir, String[] names, BufferedImage[] images) throws IOException {
        Path[] parts = new Path[names.length];
        try {
            for (int i = 0; i < names.length; i++) {
                parts[i] = Files.createTempFile(dir, "." + names[i] + "-", ".part");
                try {
                    if (!ImageIO.write(images[i], "png", parts[i].toFile())) {
                        throw new IOException("no PNG writer available");
                    }
                } catch (IOException e) {
                    throw new IOException("cannot write " + dir.resolve(names[i]) + ": " + describe(e), e);
                }
            }
            for (int i = 0; i < names.length; i++) {
                Files.move(parts[i], dir.resolve(names[i]), StandardCopyOption.REPLACE_EXISTING);
            }
        } finally {
            for (Path p : parts) {
                if (p != null) {
                    Files.deleteIfExists(p);
                }
            }
        }
    }

    /** The display colour of a group 1 to 255; no region (0 or negative) is black. */
    static int colour(int group) {
        return group <= 0 ? 0 : ux.kvo.segment.algorithm.Segmentation.groupColour(group);
    }

    static BufferedImage labelImage(int[] labels, int w, int h) {
        byte[] r = new byte[256], g = new byte[256], b = new byte[256];
        for (int i = 0; i < 256; i++) {
            int c = colour(i);
            r[i] = (byte) (c >> 16);
            g[i] = (byte) (c >> 8);
            b[i] = (byte) c;
        }
        BufferedImage im = new BufferedImage(w, h, BufferedImage.TYPE_BYTE_INDEXED, new IndexColorModel(8, 256, r, g, b));
        byte[] row = new byte[w];
        for (int y = 0; y < h; y++) {
            for (int x = 0; x < w; x++) {
                row[x] = (byte) (labels[y * w + x] < 0 ? 0 : labels[y * w + x]);
            }
            im.getRaster().setDataElements(0, y, w, 1, row);
        }
        return im;
    }

    static BufferedImage overlay(BufferedImage image, int[] labels) {
        int w = image.getWidth(), h = image.getHeight();
        BufferedImage out = new BufferedImage(w, h, BufferedImage.TYPE_INT_RGB);
        for (int y = 0; y < h; y++) {
            for (int x = 0; x < w; x++) {
                int l = labels[y * w + x];
                boolean border = (x + 1 < w && labels[y * w + x + 1] != l) || (y + 1 < h && labels[(y + 1) * w + x] != l)
                        || (x > 0 && labels[y * w + x - 1] != l) || (y > 0 && labels[(y - 1) * w + x] != l);
                int p = image.getRGB(x, y), c = colour(l);
                int rgb;
                if (border) {
                    rgb = 0xFFFFFF;
                } else {
                    rgb = mix(p >> 16, c >> 16) << 16 | mix(p >> 8, c >> 8) << 8 | mix(p, c);
                }
                out.setRGB(x, y, rgb);
            }
        }
        return out;
    }

    private static int mix(int photo, int tint) {
        return ((photo & 0xFF) * 3 + (tint & 0xFF) * 2) / 5;
    }

    static String summary(int[] labels, int w, int h, ValueSpace space, long millis) {
        long[] count = new long[257];
        for (int l : labels) {
            count[l < 0 ? 256 : l]++;
        }
        StringBuilder groups = new StringBuilder();
        int n = 0;
        for (int g = 1; g < 256; g++) {
            if (count[g] > 0) {
                groups.append(n++ == 0 ? "" : ", ").append("group ").append(g).append(": ").append(count[g]).append(" px");
            }
        }
        if (count[256] > 0) {
            groups.append(n == 0 ? "" : ", ").append("unreached: ").append(count[256]).append(" px");
        }
        return String.format(Locale.ROOT, "%d x %d, %s, %d group%s (%s), %d ms", w, h,
                space.name().toLowerCase(Locale.ROOT), n, n == 1 ? "" : "s", groups, millis);
    }
}
