package ux.kvo.segment.cli;

import java.awt.image.BufferedImage;
import java.awt.image.IndexColorModel;
import java.io.File;
import java.io.IOException;
import java.io.PrintStream;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.List;
import java.util.Locale;
import javax.imageio.ImageIO;
import ux.kvo.segment.algorithm.ImageSegmenter;
import ux.kvo.segment.algorithm.ValueSpace;

/** Command-line segmentation: {@code java -jar srgsegment.jar [options] IMAGE MARKERS}. */
public final class Main {
    static final String USAGE = String.join("\n",
            "usage: java -jar srgsegment.jar [options] IMAGE MARKERS",
            "",
            "Segments IMAGE (PNG, JPEG or BMP) by seeded region growing from MARKERS, an 8-bit",
            "grey or palette PNG of the same size whose pixel values are seed group numbers",
            "(0 = no seed). Writes labels.png (palette colours, values = group numbers 1 to",
            "255, 0 = no region, so it can serve as a marker image) and overlay.png (the",
            "image tinted by region, with region borders).",
            "",
            "options:",
            "  --space luv|rgb|gray  value space in which pixels are compared (default luv)",
            "  --out DIR             folder for the outputs (default: the current folder)",
            "  --help                this text");

    /** Failure with a message for the user and an exit status. */
    static final class UsageException extends Exception {
        private static final long serialVersionUID = 1L;

        UsageException(String message) {
            super(message);
        }
    }

    private Main() {}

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
        } catch (IOException | RuntimeException e) {
            err.println("srgsegment: " + e.getMessage());
            return 1;
        }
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
        BufferedImage image = read(files.get(0), "image");
        BufferedImage markerImage = read(files.get(1), "marker image");
        if (image.getWidth() != markerImage.getWidth() || image.getHeight() != markerImage.getHeight()) {
            throw new UsageException("size mismatch: " + files.get(0) + " is " + image.getWidth() + " x "
                    + image.getHeight() + ", " + files.get(1) + " is " + markerImage.getWidth() + " x "
                    + markerImage.getHeight());
        }
        byte[] markers;
        try {
            markers = ImageSegmenter.markerBytes(markerImage);
        } catch (IllegalArgumentException e) {
            throw new UsageException(files.get(1) + ": " + e.getMessage());
        }

        long start = System.nanoTime();
        int[] labels = ImageSegmenter.segment(image, markers, space);
        long millis = (System.nanoTime() - start) / 1_000_000;

        Files.createDirectories(outDir);
        int w = image.getWidth(), h = image.getHeight();
        write(labelImage(labels, w, h), outDir.resolve("labels.png"));
        write(overlay(image, labels), outDir.resolve("overlay.png"));
        out.println(summary(labels, w, h, space, millis));
        return 0;
    }

    private static String value(String[] args, int i, String option) throws UsageException {
        if (i >= args.length) {
            throw new UsageException(option + " needs a value");
        }
        return args[i];
    }

    private static BufferedImage read(String name, String what) throws UsageException {
        File f = new File(name);
        if (!f.isFile()) {
            throw new UsageException(what + " " + name + ": no such file");
        }
        try {
            BufferedImage im = ImageIO.read(f);
            if (im == null) {
                throw new UsageException(what + " " + name + ": not a PNG, JPEG or BMP image");
            }
            return im;
        } catch (IOException e) {
            throw new UsageException(what + " " + name + ": cannot read: " + e.getMessage());
        }
    }

    private static void write(BufferedImage im, Path path) throws IOException {
        if (!ImageIO.write(im, "png", path.toFile())) {
            throw new IOException("no PNG writer available for " + path);
        }
    }

    /** A distinct, saturated colour per group 1 to 255; no region (0 or negative) is black. */
    static int colour(int group) {
        if (group <= 0) {
            return 0;
        }
        float hue = (group * 0.618034f) % 1f;
        return java.awt.Color.HSBtoRGB(hue, 0.85f, 0.95f) & 0xFFFFFF;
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
