package ux.kvo.segment.cli;

import java.awt.color.ColorSpace;
import java.awt.image.BufferedImage;
import java.awt.image.IndexColorModel;
import java.io.IOException;
import java.io.PrintStream;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.StandardCopyOption;
import java.util.ArrayList;
import java.util.Iterator;
import java.util.List;
import java.util.Locale;
import java.util.Map;
import java.util.concurrent.ExecutionException;
import java.util.concurrent.ExecutorService;
import java.util.concurrent.Executors;
import java.util.concurrent.Future;
import java.util.stream.Stream;
import javax.imageio.ImageIO;
import javax.imageio.ImageReader;
import javax.imageio.stream.ImageInputStream;
import ux.kvo.segment.algorithm.ImageSegmenter;
import ux.kvo.segment.algorithm.Seeds;
import ux.kvo.segment.algorithm.Segmentation;
import ux.kvo.segment.algorithm.ValueSpace;

/**
 * Command-line segmentation: {@code java -jar srgsegment.jar [options] IMAGE MARKERS [IMAGE
 * MARKERS ...]} or {@code --batch DIR}. Each run is independent and keeps no state; the class
 * is not meant to be used as a library.
 */
public final class Main {
    static final String USAGE = String.join("\n",
            "usage: java -jar srgsegment.jar [options] IMAGE MARKERS [IMAGE MARKERS ...]",
            "       java -jar srgsegment.jar [options] --batch DIR",
            "",
            "Segments each IMAGE (PNG, JPEG or BMP) by seeded region growing from its MARKERS",
            "image of the same size: a grey or palette image whose pixel values are group",
            "numbers (0 = no seed), or a colour drawing (RGB or RGBA) in which each colour is",
            "one group, numbered 1, 2, ... in the order the colours first appear row by row",
            "(black and transparent = no seed; draw without antialiasing).",
            "",
            "For IMAGE NAME.EXT it writes, in the folder of IMAGE or in --out DIR:",
            "  NAME.labels.png      the labels: pixel value = group, 0 = no region (usable",
            "                       as a marker image)",
            "  NAME.overlay.png     the image tinted by region, region edges white, seeds drawn",
            "  NAME.boundaries.png  with --boundaries: a 1-bit mask of the boundary pixels",
            "and prints each group's mean colour and pixel count. Files are written whole or",
            "not at all, and an input is never overwritten.",
            "",
            "options (--name VALUE or --name=VALUE):",
            "  --space luv|rgb|gray  value space in which pixels are compared (default luv)",
            "  --boundaries          mark pixels touching two regions as boundaries (0 in the",
            "                        labels) instead of giving them to the nearest region",
            "  --out DIR             folder for the outputs (default: beside each image)",
            "  --labels FILE         the label image's file (one IMAGE MARKERS pair only)",
            "  --overlay FILE        the overlay's file (one IMAGE MARKERS pair only)",
            "  --batch DIR           every NAME.png, .jpg, .jpeg or .bmp in DIR that has a",
            "                        NAME.markers.png beside it",
            "  --jobs N              images segmented at once (default: the number of cores,",
            "                        lowered so that their memory fits what is free)",
            "  --version             the version of the tool and of its native library",
            "  --help                this text",
            "",
            "exit status: 0 every image done; 1 an image failed (unreadable or damaged file,",
            "not enough memory, output not writable, native library not loadable; in a batch",
            "the others still complete); 2 bad usage or input (missing file, not an image,",
            "size mismatch, markers of the wrong kind, image too large, unknown option, an",
            "output that would overwrite an input).");

    /** Failure with a message for the user and exit status 2. */
    static final class UsageException extends Exception {
        private static final long serialVersionUID = 1L;

        UsageException(String message) {
            super(message);
        }
    }

    /** The parsed command line. */
    static final class Options {
        ValueSpace space = ValueSpace.LUV;
        boolean boundaries;
        Path outDir;
        Path labels;
        Path overlay;
        Path batch;
        int jobs;
        final List<Path> files = new ArrayList<>();
    }

    /** One image with its markers. */
    static final class Item {
        private final Path image;
        private final Path markers;

        Item(Path image, Path markers) {
            this.image = image;
            this.markers = markers;
        }

        Path image() {
            return image;
        }

        Path markers() {
            return markers;
        }
    }

    private Main() {}

    /**
     * Runs the tool and exits with its status (see {@code --help}).
     *
     * @param args the command line
     */
    public static void main(String[] args) {
        System.exit(run(args, System.out, System.err, System.console() != null));
    }

    static int run(String[] args, PrintStream out, PrintStream err) {
        return run(args, out, err, false);
    }

    /** Runs the tool; returns the exit status (0 success, 1 failure, 2 bad usage). */
    static int run(String[] args, PrintStream out, PrintStream err, boolean terminal) {
        try {
            Options o = parse(args, out);
            if (o == null) {
                return 0;
            }
            List<Item> items = items(o, err);
            if (items.size() == 1 && o.batch == null) {
                out.println(segment(items.get(0), o));
                return 0;
            }
            return batch(items, o, out, err, terminal);
        } catch (UsageException e) {
            err.println("srgsegment: " + e.getMessage());
            err.println("Try 'java -jar srgsegment.jar --help'.");
            return 2;
        } catch (IOException | OutOfMemoryError | LinkageError | RuntimeException e) {
            err.println("srgsegment: " + failure(e));
            return 1;
        }
    }

    /** One line for a failure of any kind; never a stack trace. */
    static String failure(Throwable e) {
        if (e instanceof IOException) {
            return describe((IOException) e);
        }
        if (e instanceof OutOfMemoryError) {
            return "out of memory (" + e.getMessage() + "); give Java more heap with java -Xmx... -jar"
                    + " srgsegment.jar, or segment a smaller image";
        }
        if (e instanceof LinkageError) {
            // The native library could not be loaded; its loader says why.
            Throwable why = e;
            while (why.getCause() != null) {
                why = why.getCause();
            }
            String m = String.valueOf(why.getMessage());
            return m.startsWith("srgsegment: ") ? m.substring("srgsegment: ".length())
                    : "cannot load the native library: " + m;
        }
        return e.toString();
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

    /** The options, or null when the run is done (--help, --version). */
    static Options parse(String[] args, PrintStream out) throws UsageException {
        Options o = new Options();
        for (int i = 0; i < args.length; i++) {
            String arg = args[i], name = arg, inline = null;
            if (arg.startsWith("--") && arg.contains("=")) {
                name = arg.substring(0, arg.indexOf('='));
                inline = arg.substring(arg.indexOf('=') + 1);
            }
            switch (name) {
                case "--help":
                case "-h":
                    out.println(USAGE);
                    return null;
                case "--version":
                    out.println(version());
                    return null;
                case "--boundaries":
                    o.boundaries = true;
                    break;
                case "--space":
                case "--out":
                case "--labels":
                case "--overlay":
                case "--batch":
                case "--jobs":
                    String value = inline;
                    if (value == null) {
                        if (++i >= args.length) {
                            throw new UsageException(name + " needs a value");
                        }
                        value = args[i];
                    }
                    set(o, name, value);
                    break;
                default:
                    if (arg.startsWith("-") && arg.length() > 1) {
                        throw new UsageException("unknown option " + arg);
                    }
                    o.files.add(Path.of(arg));
            }
        }
        if (o.batch != null && !o.files.isEmpty()) {
            throw new UsageException("--batch takes no IMAGE MARKERS pairs besides");
        }
        if (o.batch == null && (o.files.isEmpty() || o.files.size() % 2 != 0)) {
            throw new UsageException("expected IMAGE MARKERS pairs, got " + o.files.size() + " file name(s)");
        }
        if ((o.labels != null || o.overlay != null) && (o.batch != null || o.files.size() != 2)) {
            throw new UsageException("--labels and --overlay name the files of one IMAGE MARKERS pair only");
        }
        return o;
    }

    private static void set(Options o, String name, String value) throws UsageException {
        switch (name) {
            case "--space":
                try {
                    o.space = ValueSpace.parse(value);
                } catch (IllegalArgumentException e) {
                    throw new UsageException(e.getMessage());
                }
                break;
            case "--out":
                o.outDir = Path.of(value);
                break;
            case "--labels":
                o.labels = Path.of(value);
                break;
            case "--overlay":
                o.overlay = Path.of(value);
                break;
            case "--batch":
                o.batch = Path.of(value);
                break;
            default:
                try {
                    o.jobs = Integer.parseInt(value);
                } catch (NumberFormatException e) {
                    o.jobs = 0;
                }
                if (o.jobs < 1) {
                    throw new UsageException("--jobs takes a whole number from 1, not " + value);
                }
        }
    }

    static String version() {
        String tool = "srgsegment " + ImageSegmenter.version();
        try {
            return tool + ", native library " + ux.kvo.segment.algorithm.SrgSegmenter.nativeVersion();
        } catch (LinkageError e) {
            return tool + ", native library not loadable: " + failure(e);
        }
    }

    /** The pairs to segment: from the command line, or found in the --batch folder. */
    static List<Item> items(Options o, PrintStream err) throws UsageException, IOException {
        List<Item> items = new ArrayList<>();
        if (o.batch == null) {
            for (int i = 0; i < o.files.size(); i += 2) {
                items.add(new Item(o.files.get(i), o.files.get(i + 1)));
            }
            return items;
        }
        if (!Files.isDirectory(o.batch)) {
            throw new UsageException("--batch " + o.batch + " is not a folder");
        }
        List<Path> images = new ArrayList<>();
        try (Stream<Path> s = Files.list(o.batch)) {
            s.filter(Files::isRegularFile).sorted().forEach(images::add);
        }
        for (Path p : images) {
            String name = p.getFileName().toString();
            String lower = name.toLowerCase(Locale.ROOT);
            if (!lower.matches(".*\\.(png|jpg|jpeg|bmp)") || lower.matches(".*\\.(markers|labels|overlay|boundaries)\\.png")) {
                continue;
            }
            Path markers = p.resolveSibling(baseName(p) + ".markers.png");
            if (Files.isRegularFile(markers)) {
                items.add(new Item(p, markers));
            } else {
                err.println("srgsegment: skipped " + p + ": no " + markers.getFileName() + " beside it");
            }
        }
        if (items.isEmpty()) {
            throw new UsageException("--batch " + o.batch + " holds no NAME.png (or .jpg, .jpeg, .bmp) with a"
                    + " NAME.markers.png beside it");
        }
        return items;
    }

    /** The file name without its last extension. */
    static String baseName(Path p) {
        String name = p.getFileName().toString();
        int dot = name.lastIndexOf('.');
        return dot > 0 ? name.substring(0, dot) : name;
    }

    /** Segments many items on --jobs threads, with a progress line each and a summary. */
    private static int batch(List<Item> items, Options o, PrintStream out, PrintStream err, boolean terminal)
            throws IOException {
        int jobs = Math.min(o.jobs > 0 ? o.jobs : defaultJobs(items), items.size());
        long start = System.nanoTime();
        ExecutorService pool = Executors.newFixedThreadPool(jobs);
        List<Future<String[]>> results = new ArrayList<>();  // {time, summary} per item
        for (Item item : items) {
            results.add(pool.submit(() -> {
                long t = System.nanoTime();
                String summary = segment(item, o);
                return new String[] {String.format(Locale.ROOT, "%.1f s", (System.nanoTime() - t) / 1e9), summary};
            }));
        }
        pool.shutdown();
        List<String> summaries = new ArrayList<>();
        int failed = 0;
        for (int k = 0; k < items.size(); k++) {
            String name = items.get(k).image().getFileName().toString();
            String line;
            try {
                String[] r = results.get(k).get();
                line = String.format(Locale.ROOT, "[%d/%d] %s %s", k + 1, items.size(), name, r[0]);
                summaries.add(r[1]);
            } catch (ExecutionException e) {
                failed++;
                Throwable cause = e.getCause();
                String why = cause instanceof UsageException ? cause.getMessage() : failure(cause);
                line = String.format(Locale.ROOT, "[%d/%d] %s failed", k + 1, items.size(), name);
                err.println("srgsegment: " + items.get(k).image() + ": " + why);
            } catch (InterruptedException e) {
                Thread.currentThread().interrupt();
                throw new IOException("interrupted");
            }
            if (terminal) {
                out.print("\r\033[K" + line);
                out.flush();
            } else {
                out.println(line);
            }
        }
        if (terminal) {
            out.println();
        }
        for (String s : summaries) {
            out.println(s);
        }
        out.println(String.format(Locale.ROOT, "%d image%s: %d done, %d failed, %.1f s on %d thread%s",
                items.size(), items.size() == 1 ? "" : "s", items.size() - failed, failed,
                (System.nanoTime() - start) / 1e9, jobs, jobs == 1 ? "" : "s"));
        return failed == 0 ? 0 : 1;
    }

    /** The cores, lowered so that the concurrent runs' estimated memory fits what is free. */
    static int defaultJobs(List<Item> items) {
        long largest = 1;
        for (Item item : items) {
            try {
                int[] size = imageSize(item.image(), "image");
                largest = Math.max(largest, (long) size[0] * size[1]);
            } catch (UsageException | IOException e) {
                // reported when the item runs
            }
        }
        int jobs = Runtime.getRuntime().availableProcessors();
        Runtime rt = Runtime.getRuntime();
        long heapFree = rt.maxMemory() - (rt.totalMemory() - rt.freeMemory());
        jobs = (int) Math.min(jobs, Math.max(1, heapFree / (largest * HEAP_PER_PIXEL)));
        long free = availableMemory();
        if (free > 0) {
            jobs = (int) Math.min(jobs, Math.max(1, free / (largest * (NATIVE_PER_PIXEL + HEAP_PER_PIXEL))));
        }
        return jobs;
    }

    /** Segments one item and writes its outputs; returns its summary line. */
    static String segment(Item item, Options o) throws UsageException, IOException {
        // Sizes come from the file headers, so nothing is decoded that cannot be segmented.
        int[] size = imageSize(item.image(), "image");
        int[] markerSize = imageSize(item.markers(), "marker image");
        if (size[0] != markerSize[0] || size[1] != markerSize[1]) {
            throw new UsageException("size mismatch: " + item.image() + " is " + size[0] + " x " + size[1] + ", "
                    + item.markers() + " is " + markerSize[0] + " x " + markerSize[1]);
        }
        Path dir = o.outDir != null ? o.outDir : parentOf(item.image());
        String base = baseName(item.image());
        List<Path> outputs = new ArrayList<>(List.of(
                o.labels != null ? o.labels : dir.resolve(base + ".labels.png"),
                o.overlay != null ? o.overlay : dir.resolve(base + ".overlay.png")));
        if (o.boundaries) {
            outputs.add(dir.resolve(base + ".boundaries.png"));
        }
        for (Path p : outputs) {
            for (Path input : List.of(item.image(), item.markers())) {
                if (sameFile(p, input)) {
                    throw new UsageException("the output " + p + " would overwrite the input " + input);
                }
            }
        }
        checkMemory(item.image().toString(), size[0], size[1]);
        for (Path p : outputs) {
            outputFolder(parentOf(p));
        }

        BufferedImage image = read(item.image(), "image");
        BufferedImage markerImage = read(item.markers(), "marker image");
        Seeds seeds = new Seeds(size[0], size[1]);
        boolean drawing = !(markerImage.getColorModel() instanceof IndexColorModel)
                && markerImage.getColorModel().getColorSpace().getType() != ColorSpace.TYPE_GRAY;
        try {
            if (drawing) {
                seeds.drawing(markerImage);
            } else {
                seeds.labels(markerImage);
            }
        } catch (IllegalArgumentException e) {
            throw new UsageException(item.markers() + ": " + e.getMessage());
        }

        long start = System.nanoTime();
        Segmentation s = ImageSegmenter.segmentation(image, seeds, o.space, o.boundaries);
        long millis = (System.nanoTime() - start) / 1_000_000;

        List<BufferedImage> pictures = new ArrayList<>(List.of(s.labelImage(), s.overlay()));
        if (o.boundaries) {
            pictures.add(boundaryMask(s));
        }
        writeAll(outputs, pictures);
        return summary(item.image(), s, o.space, drawing ? seeds.drawingColours() : Map.of(), millis);
    }

    private static Path parentOf(Path p) {
        Path parent = p.toAbsolutePath().getParent();
        return parent != null ? parent : Path.of(".");
    }

    private static boolean sameFile(Path a, Path b) {
        if (a.toAbsolutePath().normalize().equals(b.toAbsolutePath().normalize())) {
            return true;
        }
        try {
            return Files.exists(a) && Files.exists(b) && Files.isSameFile(a, b);
        } catch (IOException e) {
            return false;
        }
    }

    /** A 1-bit image: white for the boundary pixels, black elsewhere. */
    static BufferedImage boundaryMask(Segmentation s) {
        BufferedImage mask = new BufferedImage(s.width(), s.height(), BufferedImage.TYPE_BYTE_BINARY);
        int w = s.width();
        for (int i : s.boundaryPixels()) {
            mask.getRaster().setSample(i % w, i / w, 0, 1);
        }
        return mask;
    }

    /** "photo.png: 600 x 400, luv, 2 groups (group 1: mean #6B4A3A, 95629 px, ...), 95 ms". */
    static String summary(Path image, Segmentation s, ValueSpace space, Map<Integer, Integer> drawn, long millis) {
        StringBuilder groups = new StringBuilder();
        for (int g : s.groups()) {
            groups.append(groups.length() == 0 ? "" : ", ").append("group ").append(g);
            if (drawn.containsKey(g)) {
                groups.append(String.format(Locale.ROOT, " (drawn #%06X)", drawn.get(g)));
            }
            groups.append(String.format(Locale.ROOT, ": mean #%06X, %d px", s.meanColor(g), s.pixelCount(g)));
        }
        // Every pixel is in a group, a boundary pixel or unreached.
        long unreached = (long) s.width() * s.height() - s.boundaryCount();
        for (int g : s.groups()) {
            unreached -= s.pixelCount(g);
        }
        if (s.boundaryCount() > 0) {
            groups.append(groups.length() == 0 ? "" : ", ").append("boundary: ").append(s.boundaryCount()).append(" px");
        }
        if (unreached > 0) {
            groups.append(groups.length() == 0 ? "" : ", ").append("unreached: ").append(unreached).append(" px");
        }
        int n = s.groups().length;
        return String.format(Locale.ROOT, "%s: %d x %d, %s, %d group%s (%s), %d ms", image.getFileName(), s.width(),
                s.height(), space.name().toLowerCase(Locale.ROOT), n, n == 1 ? "" : "s", groups, millis);
    }

    /** The largest image the library takes: 3 x width x height must fit an int. */
    static final long MAX_PIXELS = Integer.MAX_VALUE / 3;
    /** Java heap one run takes per pixel: decoded images, RGB and marker bytes, labels, outputs. */
    static final long HEAP_PER_PIXEL = 24;
    /** Native memory one run takes per pixel at most (L*u*v* with a plain value array). */
    static final long NATIVE_PER_PIXEL = 36;

    /** Width and height from the image file's header, without decoding the pixels. */
    static int[] imageSize(Path file, String what) throws UsageException, IOException {
        if (!Files.isRegularFile(file)) {
            throw new UsageException(what + " " + file + ": no such file");
        }
        try (ImageInputStream in = ImageIO.createImageInputStream(file.toFile())) {
            Iterator<ImageReader> readers = in == null ? null : ImageIO.getImageReaders(in);
            if (readers == null || !readers.hasNext()) {
                throw new UsageException(what + " " + file + ": not a PNG, JPEG or BMP image");
            }
            ImageReader reader = readers.next();
            try {
                reader.setInput(in, true, true);
                int[] size = {reader.getWidth(0), reader.getHeight(0)};
                if (size[0] <= 0 || size[1] <= 0 || (long) size[0] * size[1] > MAX_PIXELS) {
                    throw new UsageException(what + " " + file + " is " + size[0] + " x " + size[1]
                            + ": the largest image is " + MAX_PIXELS + " pixels");
                }
                return size;
            } finally {
                reader.dispose();
            }
        } catch (IOException | RuntimeException e) {
            throw new IOException(what + " " + file + ": cannot read the header: " + damage(e), e);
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
                    name, w, h, heapNeed >> 20, heapFree >> 20,
                    (heapNeed + rt.totalMemory() - rt.freeMemory()) * 5 / 4 >> 20));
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

    private static BufferedImage read(Path file, String what) throws IOException {
        try {
            BufferedImage im = ImageIO.read(file.toFile());
            if (im == null) {
                throw new IOException("not a PNG, JPEG or BMP image");
            }
            return im;
        } catch (IOException | RuntimeException e) {
            throw new IOException(what + " " + file + ": cannot read: " + damage(e), e);
        }
    }

    /**
     * Writes the pictures under temporary names beside their files and renames them into
     * place when all are complete, so a failure (a full disk) leaves no partial file.
     */
    private static void writeAll(List<Path> files, List<BufferedImage> images) throws IOException {
        Path[] parts = new Path[files.size()];
        try {
            for (int i = 0; i < parts.length; i++) {
                Path target = files.get(i).toAbsolutePath();
                parts[i] = Files.createTempFile(target.getParent(), "." + target.getFileName() + "-", ".part");
                try {
                    if (!ImageIO.write(images.get(i), "png", parts[i].toFile())) {
                        throw new IOException("no PNG writer available");
                    }
                } catch (IOException e) {
                    throw new IOException("cannot write " + target + ": " + describe(e), e);
                }
            }
            for (int i = 0; i < parts.length; i++) {
                Files.move(parts[i], files.get(i), StandardCopyOption.REPLACE_EXISTING);
            }
        } finally {
            for (Path p : parts) {
                if (p != null) {
                    Files.deleteIfExists(p);
                }
            }
        }
    }
}
