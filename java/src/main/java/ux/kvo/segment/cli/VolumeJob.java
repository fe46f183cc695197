package ux.kvo.segment.cli;

import java.awt.image.BufferedImage;
import java.awt.image.IndexColorModel;
import java.awt.image.Raster;
import java.io.IOException;
import java.io.PrintStream;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.List;
import java.util.Locale;
import ux.kvo.segment.algorithm.Policy;
import ux.kvo.segment.algorithm.RawImage;
import ux.kvo.segment.algorithm.RawSegmentation;
import ux.kvo.segment.algorithm.RawSegmenter;
import ux.kvo.segment.cli.Messages.BadInput;

/** One --3d volume: multi-page TIFF planes and marker planes, grown as one volume. */
final class VolumeJob {
    private VolumeJob() {}

    /** The pages of a multi-page image file, decoded (for reading a volume back). */
    static List<BufferedImage> pages(Path file, String what) throws BadInput, IOException {
        try (VolumePages v = VolumePages.open(file, what)) {
            List<BufferedImage> pages = new ArrayList<>();
            for (int k = 0; k < v.pages(); k++) {
                pages.add(v.read(k));
            }
            return pages;
        }
    }

    /**
     * The Java heap and native memory a volume's run needs, in bytes, from the headers of its
     * image; {0, 0} where they cannot be read (the run then reports why).
     */
    static long[] memoryNeed(Path image, Options o) {
        try (VolumePages v = VolumePages.open(image, "image")) {
            if (v.pages() == 0) {
                return new long[2];
            }
            return need((long) v.width(0) * v.height(0) * v.pages(), v.valueKind(0), o, v.width(0), v.height(0));
        } catch (BadInput | IOException e) {
            return new long[2];
        }
    }

    /** Heap and native bytes for a volume of this many voxels and sample kind. */
    private static long[] need(long voxels, VolumePages.Samples kind, Options o, int w, int h) {
        long perVoxel = Memory.RAW_HEAP_PER_VOXEL + kind.bytes + (o.policy == Policy.BOUNDARIES ? 1 : 0);
        // Besides: the page being decoded and its samples.
        long heap = voxels * perVoxel + (long) w * h * 8;
        return new long[] {heap, voxels * (Memory.RAW_NATIVE_PER_VOXEL + kind.bytes)};
    }

    /** Grows the volume; returns the label pages (and the boundary pages) and the summary line. */
    /** Grows the volume; `maskFile` (a multi-page TIFF of as many pages) may be null. */
    static Outcome run(Path image, Path markersFile, Path maskFile, Options o, PrintStream progress, PrintStream err)
            throws BadInput, IOException {
        String name = image.getFileName().toString();
        stage(progress, name + ": reading");
        int w, h, d;
        VolumePages.Samples kind;
        Object[] values;
        int[][] markers;
        byte[][] mask = null;
        // The files are checked whole (truncation, sizes, kinds, memory) before a page is decoded.
        try (VolumePages im = VolumePages.open(image, "image");
                VolumePages marks = VolumePages.open(markersFile, "marker image");
                VolumePages inside = maskFile != null ? VolumePages.open(maskFile, "mask") : null) {
            d = im.pages();
            if (d == 0) {
                throw new BadInput("image " + image + " has no pages");
            }
            if (marks.pages() != d) {
                throw new BadInput("the image " + image + " has " + d + " planes, the markers " + markersFile + " "
                        + marks.pages());
            }
            if (inside != null && inside.pages() != d) {
                throw new BadInput("the image " + image + " has " + d + " planes, the mask " + maskFile + " "
                        + inside.pages());
            }
            w = im.width(0);
            h = im.height(0);
            if ((long) w * h * d > Integer.MAX_VALUE) {
                throw new BadInput(String.format(Locale.ROOT, "image %s is %d x %d x %d: the largest volume is %d"
                        + " voxels", image, w, h, d, Integer.MAX_VALUE));
            }
            kind = im.valueKind(0);
            for (int z = 0; z < d; z++) {
                for (VolumePages f : new VolumePages[] {im, marks, inside}) {
                    if (f != null && (f.width(z) != w || f.height(z) != h)) {
                        throw new BadInput(String.format(Locale.ROOT, "%s is %d x %d, page 1 of the image %d x %d",
                                f.page(z), f.width(z), f.height(z), w, h));
                    }
                }
                VolumePages.Samples k = im.valueKind(z);
                if (k != kind) {
                    throw new BadInput(im.page(z) + " holds " + k.words + " samples, page 1 " + kind.words
                            + ": the pages of a volume are of one kind");
                }
                marks.checkMarkerKind(z);
            }
            checkMemory(image, w, h, d, kind, inside != null, o);
            values = new Object[d];
            markers = new int[d][];
            mask = inside != null ? new byte[d][] : null;
            for (int z = 0; z < d; z++) {
                values[z] = samples(im.read(z), kind);
                markers[z] = MarkerValues.of(marks.read(z), w, h, marks.page(z), "TIFF");
                if (mask != null) {
                    mask[z] = ux.kvo.segment.algorithm.PictureValues.inside(inside.read(z));
                }
            }
        }
        if (mask != null) {
            String ignored = Masks.ignoredSeeds(name, markers, mask, "voxel");
            if (ignored != null) {
                err.println(Messages.PREFIX + ignored);
            }
        }
        RawImage raw = RawImage.of(w, h, 1, values);
        stage(progress, String.format(Locale.ROOT, "%s: growing %d x %d x %d voxels", name, w, h, d));
        long start = System.nanoTime();
        RawSegmentation s;
        try {
            s = RawSegmenter.segmentation(raw, markers, mask, o.connectivity(), o.policy);
        } catch (IllegalArgumentException e) {
            throw new BadInput(e.getMessage());
        }
        long millis = (System.nanoTime() - start) / 1_000_000;
        stage(progress, name + ": writing");
        int[] groups = s.groups();
        List<BufferedImage> labelPages = new ArrayList<>(), boundaryPages = new ArrayList<>();
        for (int z = 0; z < d; z++) {
            BufferedImage labels = new BufferedImage(w, h, groups.length > 0 && groups[groups.length - 1] > 255
                    ? BufferedImage.TYPE_USHORT_GRAY : BufferedImage.TYPE_BYTE_GRAY);
            int[] l = s.labels(z), row = new int[w];
            for (int y = 0; y < h; y++) {
                for (int x = 0; x < w; x++) {
                    row[x] = Math.max(l[y * w + x], 0);
                }
                labels.getRaster().setSamples(0, y, w, 1, 0, row);
            }
            labelPages.add(labels);
            if (o.policy == Policy.BOUNDARIES) {
                boundaryPages.add(Pictures.boundaryMask(w, h, l));
            }
        }
        List<List<BufferedImage>> pages = new ArrayList<>(List.of(labelPages));
        if (o.policy == Policy.BOUNDARIES) {
            pages.add(boundaryPages);
        }
        return Outcome.pages(pages, summary(name, s, kind.words, mask != null ? Masks.outside(mask) : -1, millis));
    }

    /** Refuses a volume whose run would not get the Java heap or native memory it needs. */
    private static void checkMemory(Path image, int w, int h, int d, VolumePages.Samples kind, boolean masked,
            Options o) throws BadInput, IOException {
        long voxels = (long) w * h * d;
        long[] need = need(voxels, kind, o, w, h);
        if (masked) {  // the mask's bytes, on the heap and their native copy
            need[0] += voxels;
            need[1] += voxels;
        }
        Memory.check(image.toString(), w + " x " + h + " x " + d, "growing", need[0], need[1], true);
    }

    /** A page's samples as the volume's planes take them; a grey palette by its grey levels. */
    private static Object samples(BufferedImage page, VolumePages.Samples kind) {
        Raster r = page.getRaster();
        int w = page.getWidth(), h = page.getHeight();
        if (kind == VolumePages.Samples.FLOAT) {
            float[] f = new float[w * h];
            r.getSamples(r.getMinX(), r.getMinY(), w, h, 0, f);
            return f;
        }
        IndexColorModel palette = page.getColorModel() instanceof IndexColorModel
                ? (IndexColorModel) page.getColorModel() : null;
        byte[] b = kind == VolumePages.Samples.BYTE ? new byte[w * h] : null;
        short[] s = b == null ? new short[w * h] : null;
        int[] values = ux.kvo.segment.algorithm.PictureValues.samples(page);
        for (int i = 0; i < values.length; i++) {
            int v = palette != null ? palette.getRed(values[i]) : values[i];
            if (b != null) {
                b[i] = (byte) v;
            } else {
                s[i] = (short) v;
            }
        }
        return b != null ? b : s;
    }

    /** A progress line on a terminal; nothing elsewhere. */
    private static void stage(PrintStream progress, String what) {
        if (progress != null) {
            progress.print("\r\033[K" + what);
            progress.flush();
        }
    }

    /** "vol.tif: 512 x 512 x 128, raw 16-bit, 3 groups (group 1: mean 1234.5, 95629 voxels, ...), 95 ms". */
    static String summary(String name, RawSegmentation s, String kind, long outside, long millis) {
        Summary line = new Summary(name, s.width() + " x " + s.height() + " x " + s.depth(), "raw " + kind, "voxels",
                10);
        if (outside >= 0) {
            line.outside(outside);
        }
        for (int g : s.groups()) {
            line.group(g, null, String.format(Locale.ROOT, "%.1f", s.mean(g, 0)), s.count(g));
        }
        return line.rest(0, 0).line(millis);
    }
}
