package ux.kvo.segment.cli;

import java.awt.image.BufferedImage;
import java.io.IOException;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.List;
import java.util.Locale;
import java.util.Map;
import ux.kvo.segment.algorithm.ImageSegmenter;
import ux.kvo.segment.algorithm.Policy;
import ux.kvo.segment.algorithm.Seeds;
import ux.kvo.segment.algorithm.Segmentation;
import ux.kvo.segment.algorithm.ValueSpace;
import ux.kvo.segment.cli.Messages.BadInput;

/** One image with its markers: check, decode, segment, write. */
final class ImageJob {
    /** Java heap one run takes per pixel: decoded images, RGB and marker bytes, labels, outputs. */
    static final long HEAP_PER_PIXEL = 24;
    /** Native memory one run takes per pixel at most (L*u*v* with a plain value array). */
    static final long NATIVE_PER_PIXEL = 36;

    final Path image;
    final Path markers;
    final List<Outputs.Output> outputs;

    ImageJob(Path image, Path markers, Options o) {
        this.image = image;
        this.markers = markers;
        this.outputs = Outputs.of(image, o);
    }

    /**
     * Segments the image and writes its outputs; returns its summary line. A --3d run shows its
     * stages on `progress` (a terminal), when not null; notes on what was read go to `err`.
     */
    String run(Options o, Outputs.Writer writer, java.io.PrintStream progress, java.io.PrintStream err)
            throws BadInput, IOException {
        if (o.threeD) {
            for (Outputs.Output out : outputs) {
                Outputs.folder(Outputs.parentOf(out.file));
            }
            RawJob.Outcome v = VolumeJob.run(image, markers, o, progress);
            List<Outputs.Encoder> encoders = new ArrayList<>();
            for (List<BufferedImage> pages : v.pages) {
                encoders.add(Outputs.tiffPages(pages));
            }
            writer.encodeAll(outputs, encoders);
            if (progress != null) {
                progress.print("\r\033[K");
            }
            return v.summary;
        }
        // Sizes come from the file headers, so nothing is decoded that cannot be segmented.
        int[] size = ImageFiles.size(image, "image");
        int[] markerSize = ImageFiles.size(markers, "marker image");
        if (size[0] != markerSize[0] || size[1] != markerSize[1]) {
            throw new BadInput("size mismatch: " + image + " is " + size[0] + " x " + size[1] + ", " + markers
                    + " is " + markerSize[0] + " x " + markerSize[1]);
        }
        checkMemory(image.toString(), size[0], size[1]);
        if (size[2] > 1) {
            err.println(Messages.PREFIX + image.getFileName() + ": only page 1 of " + size[2]
                    + " used; --3d grows all pages as a volume");
        }
        for (Outputs.Output out : outputs) {
            Outputs.folder(Outputs.parentOf(out.file));
        }

        BufferedImage photo = ImageFiles.read(image, "image");
        BufferedImage markerImage = ImageFiles.read(markers, "marker image");
        if (RawJob.isRaw(photo)) {
            RawJob.Outcome raw = RawJob.run(image.getFileName().toString(), photo, markerImage,
                    "marker image " + markers, o);
            writer.writeAll(outputs, raw.pictures);
            return raw.summary;
        }
        if (o.connectivity == 4 || o.connectivity == 6) {
            throw new BadInput("--connectivity " + o.connectivity + " applies to raw images (16-bit or float grey,"
                    + " and --3d); photos such as " + image.getFileName() + " grow 8-connected");
        }
        Seeds seeds = new Seeds(size[0], size[1]);
        boolean drawing = !Seeds.isLabelImage(markerImage);
        try {
            seeds.markerImage(markerImage);
        } catch (IllegalArgumentException e) {
            throw new BadInput(markers + ": " + e.getMessage());
        }

        long start = System.nanoTime();
        Segmentation s = ImageSegmenter.segmentation(photo, seeds, o.space, o.policy);
        long millis = (System.nanoTime() - start) / 1_000_000;

        List<BufferedImage> pictures = new ArrayList<>(List.of(s.labelImage(), s.overlay()));
        if (o.policy == Policy.BOUNDARIES) {
            pictures.add(boundaryMask(s.width(), s.height(), s.labels()));
        }
        writer.writeAll(outputs, pictures);
        return summary(image, s, o.space, drawing ? seeds.drawingColors() : Map.of(), millis);
    }

    /**
     * The Java heap and native memory this job's run needs, in bytes, estimated from the file
     * headers; {0, 0} where they cannot be read (the run then reports why).
     */
    long[] memoryNeed(Options o) {
        if (o.threeD) {
            return VolumeJob.memoryNeed(image, o);
        }
        try {
            int[] size = ImageFiles.size(image, "image");
            long n = (long) size[0] * size[1];
            return new long[] {n * HEAP_PER_PIXEL, n * NATIVE_PER_PIXEL};
        } catch (BadInput | IOException e) {
            return new long[2];
        }
    }

    /** A 1-bit image of labels row by row: white for the boundary pixels (-2), black elsewhere. */
    static BufferedImage boundaryMask(int width, int height, int[] labels) {
        BufferedImage mask = new BufferedImage(width, height, BufferedImage.TYPE_BYTE_BINARY);
        for (int i = 0; i < width * height; i++) {
            if (labels[i] == Segmentation.BOUNDARY) {
                mask.getRaster().setSample(i % width, i / width, 0, 1);
            }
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
    static long availableMemory() {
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
}
