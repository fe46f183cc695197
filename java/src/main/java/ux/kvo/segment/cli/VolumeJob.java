package ux.kvo.segment.cli;

import java.awt.image.BufferedImage;
import java.awt.image.DataBuffer;
import java.awt.image.Raster;
import java.io.IOException;
import java.io.PrintStream;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.List;
import java.util.Locale;
import javax.imageio.ImageIO;
import javax.imageio.ImageReader;
import javax.imageio.stream.ImageInputStream;
import ux.kvo.segment.algorithm.Policy;
import ux.kvo.segment.algorithm.RawImage;
import ux.kvo.segment.algorithm.RawSegmentation;
import ux.kvo.segment.algorithm.RawSegmenter;
import ux.kvo.segment.cli.Messages.BadInput;

/** One --3d volume: multi-page TIFF planes and marker planes, grown as one volume. */
final class VolumeJob {
    private VolumeJob() {}

    /** The pages of a multi-page image file. */
    static List<BufferedImage> pages(Path file, String what) throws BadInput, IOException {
        ImageFiles.checkFile(file, what);
        List<BufferedImage> pages = new ArrayList<>();
        try (ImageInputStream in = ImageIO.createImageInputStream(file.toFile())) {
            java.util.Iterator<ImageReader> readers = in == null ? null : ImageIO.getImageReaders(in);
            if (readers == null || !readers.hasNext()) {
                throw new BadInput(what + " " + file + ": not a TIFF image");
            }
            ImageReader reader = readers.next();
            try {
                reader.setInput(in, false, true);
                int n = reader.getNumImages(true);
                for (int k = 0; k < n; k++) {
                    pages.add(reader.read(k));
                }
            } finally {
                reader.dispose();
            }
        } catch (IOException | RuntimeException e) {
            throw new IOException(what + " " + file + ": cannot read: " + Messages.damage(e), e);
        }
        return pages;
    }

    /** Grows the volume; returns the label pages (and the boundary pages) and the summary line. */
    static RawJob.Outcome run(Path image, Path markersFile, Options o, PrintStream progress) throws BadInput,
            IOException {
        String name = image.getFileName().toString();
        stage(progress, name + ": reading");
        List<BufferedImage> planes = pages(image, "image");
        List<BufferedImage> markerPages = pages(markersFile, "marker image");
        int w = planes.get(0).getWidth(), h = planes.get(0).getHeight(), d = planes.size();
        if (markerPages.size() != d) {
            throw new BadInput("the image " + image + " has " + d + " planes, the markers " + markersFile + " "
                    + markerPages.size());
        }
        int type = planes.get(0).getRaster().getDataBuffer().getDataType();
        Object[] values = new Object[d];
        int[][] markers = new int[d][];
        for (int z = 0; z < d; z++) {
            BufferedImage p = planes.get(z), m = markerPages.get(z);
            if (p.getWidth() != w || p.getHeight() != h || m.getWidth() != w || m.getHeight() != h) {
                throw new BadInput("plane " + z + " is not " + w + " x " + h + " in the image or the markers");
            }
            if (p.getRaster().getNumBands() != 1 || p.getRaster().getDataBuffer().getDataType() != type) {
                throw new BadInput("plane " + z + " of " + image + " is not one grey band like plane 0: --3d takes"
                        + " grey volumes of 8-bit, 16-bit or float planes");
            }
            values[z] = samples(p, type);
            markers[z] = RawJob.markerValues(m, w, h);
        }
        RawImage raw;
        if (type == DataBuffer.TYPE_BYTE) {
            raw = RawImage.ofBytes(w, h, 1, java.util.Arrays.copyOf(values, d, byte[][].class));
        } else if (type == DataBuffer.TYPE_USHORT) {
            raw = RawImage.ofShorts(w, h, 1, java.util.Arrays.copyOf(values, d, short[][].class));
        } else {
            raw = RawImage.ofFloats(w, h, 1, java.util.Arrays.copyOf(values, d, float[][].class));
        }
        stage(progress, String.format(Locale.ROOT, "%s: growing %d x %d x %d voxels", name, w, h, d));
        long start = System.nanoTime();
        RawSegmentation s;
        try {
            s = RawSegmenter.segmentation(raw, markers, o.connectivity(), o.policy);
        } catch (IllegalArgumentException e) {
            throw new BadInput(e.getMessage());
        }
        long millis = (System.nanoTime() - start) / 1_000_000;
        stage(progress, name + ": writing");
        int[] groups = s.groups();
        if (groups.length > 0 && groups[groups.length - 1] > 65535) {
            throw new BadInput("group " + groups[groups.length - 1] + " does not fit a 16-bit label TIFF (at most"
                    + " 65535)");
        }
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
                boundaryPages.add(ImageJob.boundaryMask(w, h, l));
            }
        }
        List<BufferedImage> out = new ArrayList<>(labelPages);
        String kind = type == DataBuffer.TYPE_BYTE ? "8-bit" : type == DataBuffer.TYPE_USHORT ? "16-bit" : "float";
        RawJob.Outcome outcome = new RawJob.Outcome(out, summary(name, s, kind, millis));
        outcome.pages.add(labelPages);
        if (o.policy == Policy.BOUNDARIES) {
            outcome.pages.add(boundaryPages);
        }
        return outcome;
    }

    private static Object samples(BufferedImage page, int type) {
        Raster r = page.getRaster();
        int w = page.getWidth(), h = page.getHeight();
        if (type == DataBuffer.TYPE_FLOAT) {
            float[] f = new float[w * h];
            r.getSamples(r.getMinX(), r.getMinY(), w, h, 0, f);
            return f;
        }
        int[] all = r.getSamples(r.getMinX(), r.getMinY(), w, h, 0, (int[]) null);
        if (type == DataBuffer.TYPE_BYTE) {
            byte[] b = new byte[w * h];
            for (int i = 0; i < b.length; i++) {
                b[i] = (byte) all[i];
            }
            return b;
        }
        short[] s = new short[w * h];
        for (int i = 0; i < s.length; i++) {
            s[i] = (short) all[i];
        }
        return s;
    }

    /** A progress line on a terminal; nothing elsewhere. */
    private static void stage(PrintStream progress, String what) {
        if (progress != null) {
            progress.print("\r\033[K" + what);
            progress.flush();
        }
    }

    /** "vol.tif: 512 x 512 x 128, raw 16-bit, 3 groups (group 1: mean 1234.5, 95629 voxels, ...), 95 ms". */
    static String summary(String name, RawSegmentation s, String kind, long millis) {
        StringBuilder groups = new StringBuilder();
        int[] g = s.groups();
        for (int k = 0; k < Math.min(g.length, 10); k++) {
            groups.append(k == 0 ? "" : ", ").append(String.format(Locale.ROOT, "group %d: mean %.1f, %d voxels",
                    g[k], s.mean(g[k], 0), s.voxelCount(g[k])));
        }
        if (g.length > 10) {
            groups.append(", ... ").append(g.length - 10).append(" more");
        }
        return String.format(Locale.ROOT, "%s: %d x %d x %d, raw %s, %d group%s (%s), %d ms", name, s.width(),
                s.height(), s.depth(), kind, g.length, g.length == 1 ? "" : "s", groups, millis);
    }
}
