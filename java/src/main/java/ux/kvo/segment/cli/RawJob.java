package ux.kvo.segment.cli;

import java.awt.image.BufferedImage;
import java.awt.image.DataBuffer;
import java.awt.image.Raster;
import java.io.PrintStream;
import java.util.ArrayList;
import java.util.List;
import java.util.Locale;
import ux.kvo.segment.algorithm.PictureValues;
import ux.kvo.segment.algorithm.Policy;
import ux.kvo.segment.algorithm.RawImage;
import ux.kvo.segment.algorithm.RawSegmentation;
import ux.kvo.segment.algorithm.RawSegmenter;
import ux.kvo.segment.algorithm.Seeds;
import ux.kvo.segment.algorithm.Segmentation;
import ux.kvo.segment.cli.Messages.BadInput;

/**
 * One raw grey image, 16-bit or float (or 8-bit with --space raw), grown on its raw samples (the
 * grey rule), with marker values up to 65535: the pictures and the summary line.
 */
final class RawJob {
    private RawJob() {}

    /** True for a 16-bit grey image (an alpha band aside): those are grown on their raw samples. */
    static boolean isRaw16(BufferedImage image) {
        return !(image.getColorModel() instanceof java.awt.image.IndexColorModel)
                && image.getColorModel().getColorSpace().getType() == java.awt.color.ColorSpace.TYPE_GRAY
                && image.getColorModel().getComponentSize(0) == 16
                && image.getRaster().getDataBuffer().getDataType() == DataBuffer.TYPE_USHORT;
    }

    /** True for a one-band float grey image (a float TIFF): grown on its raw samples too. */
    static boolean isRawFloat(BufferedImage image) {
        return image.getColorModel().getColorSpace().getType() == java.awt.color.ColorSpace.TYPE_GRAY
                && image.getRaster().getNumBands() == 1
                && image.getRaster().getDataBuffer().getDataType() == DataBuffer.TYPE_FLOAT;
    }

    /** True for an 8-bit grey image without a palette: grown here with --space raw. */
    static boolean isGrey8(BufferedImage image) {
        return !(image.getColorModel() instanceof java.awt.image.IndexColorModel)
                && image.getColorModel().getColorSpace().getType() == java.awt.color.ColorSpace.TYPE_GRAY
                && image.getRaster().getNumBands() == 1
                && image.getRaster().getDataBuffer().getDataType() == DataBuffer.TYPE_BYTE;
    }

    /** True for the images this job grows without --space raw: 16-bit and float grey. */
    static boolean isRaw(BufferedImage image) {
        return isRaw16(image) || isRawFloat(image);
    }

    /** Grows the image; `mask` (one byte a pixel, non-zero inside) may be null. */
    static Outcome run(String name, BufferedImage photo, BufferedImage markerImage, String markerName, byte[] mask,
            Options o, PrintStream err) throws BadInput {
        int w = photo.getWidth(), h = photo.getHeight();
        boolean floats = isRawFloat(photo);
        Raster r = photo.getRaster();
        RawImage raw;
        double[] grey = new double[w * h];  // the samples, for the overlay
        if (floats) {
            float[] samples = new float[w * h];
            r.getSamples(r.getMinX(), r.getMinY(), w, h, 0, samples);
            for (int i = 0; i < samples.length; i++) {
                grey[i] = samples[i];
            }
            raw = RawImage.ofFloats(w, h, 1, samples);
        } else {
            // 8- or 16-bit integer samples.
            int[] values = PictureValues.samples(photo);
            boolean bytes = isGrey8(photo);
            byte[] b = bytes ? new byte[w * h] : null;
            short[] s = bytes ? null : new short[w * h];
            for (int i = 0; i < values.length; i++) {
                grey[i] = values[i];
                if (bytes) {
                    b[i] = (byte) values[i];
                } else {
                    s[i] = (short) values[i];
                }
            }
            raw = bytes ? RawImage.ofBytes(w, h, 1, b) : RawImage.ofShorts(w, h, 1, s);
        }
        int[] markers = markerValues(markerImage, w, h, markerName);
        long start = System.nanoTime();
        RawSegmentation s;
        try {
            byte[][] masks = mask != null ? new byte[][] {mask} : null;
            if (masks != null) {
                String ignored = Masks.ignoredSeeds(name, new int[][] {markers}, masks, "pixel");
                if (ignored != null) {
                    err.println(Messages.PREFIX + ignored);
                }
            }
            s = RawSegmenter.segmentation(raw, new int[][] {markers}, masks, o.connectivity(), o.policy);
        } catch (IllegalArgumentException e) {
            throw new BadInput(e.getMessage());
        }
        long millis = (System.nanoTime() - start) / 1_000_000;
        List<BufferedImage> pictures = new ArrayList<>(List.of(s.greyLabelImage(0), overlay(s, grey, markers)));
        if (o.policy == Policy.BOUNDARIES) {
            pictures.add(Pictures.boundaryMask(w, h, s.labels(0)));
        }
        return Outcome.pictures(pictures, summary(name, s, floats ? "float" : isGrey8(photo) ? "8-bit" : "16-bit",
                mask != null ? Masks.outside(new byte[][] {mask}) : -1, millis));
    }

    /** A marker image's values: samples of a label image (up to 65535), or a drawing's groups. */
    static int[] markerValues(BufferedImage markers, int w, int h, String markerName) throws BadInput {
        if (!Seeds.isLabelImage(markers)) {
            try {
                return new Seeds(w, h).drawing(markers).intMarkers();
            } catch (IllegalArgumentException e) {
                throw new BadInput(e.getMessage());
            }
        }
        return MarkerValues.of(markers, w, h, markerName, "PNG");
    }

    /** The image's grey, each region tinted with its group's colour, edges white, seeds drawn. */
    static BufferedImage overlay(RawSegmentation s, double[] samples, int[] markers) {
        int w = s.width(), h = s.height();
        int[] l = s.labels(0);
        // Grey levels spread over the image's own finite range, 16-bit and float alike: a 10- or
        // 12-bit camera fills a small part of the 16-bit scale.
        double lo = Double.POSITIVE_INFINITY, hi = Double.NEGATIVE_INFINITY;
        for (double v : samples) {
            if (Double.isFinite(v)) {
                lo = Math.min(lo, v);
                hi = Math.max(hi, v);
            }
        }
        double span = hi > lo ? hi - lo : 1;
        BufferedImage out = new BufferedImage(w, h, BufferedImage.TYPE_INT_RGB);
        for (int y = 0; y < h; y++) {
            for (int x = 0; x < w; x++) {
                int i = y * w + x, label = l[i];
                double v = samples[i];
                int grey = !Double.isFinite(v) ? (v > 0 ? 255 : 0) : (int) Math.round((v - lo) / span * 255);
                boolean edge = (x + 1 < w && l[i + 1] != label) || (x > 0 && l[i - 1] != label)
                        || (y + 1 < h && l[i + w] != label) || (y > 0 && l[i - w] != label);
                int rgb;
                if (markers[i] != 0) {
                    rgb = colour(markers[i]);
                } else if (label == RawSegmentation.BOUNDARY || (label > 0 && edge)) {
                    rgb = 0xFFFFFF;
                } else if (label == RawSegmentation.UNREACHED) {
                    rgb = grey * 0x010101;
                } else {
                    int c = colour(label);
                    rgb = mix(grey, c >> 16) << 16 | mix(grey, c >> 8) << 8 | mix(grey, c);
                }
                out.setRGB(x, y, rgb);
            }
        }
        return out;
    }

    private static int colour(int group) {
        return Segmentation.groupColor((group - 1) % 255 + 1);
    }

    private static int mix(int grey, int tint) {
        return (grey * 3 + (tint & 0xFF) * 2) / 5;
    }

    /** "scan.png: 600 x 400, raw 16-bit, 2 groups (group 1: mean 1234.5, 95629 px, ...), 95 ms". */
    static String summary(String name, RawSegmentation s, String kind, long outside, long millis) {
        Summary line = new Summary(name, s.width() + " x " + s.height(), "raw " + kind, "px", Integer.MAX_VALUE);
        if (outside >= 0) {
            line.outside(outside);
        }
        long claimed = 0;
        for (int g : s.groups()) {
            line.group(g, null, String.format(Locale.ROOT, "%.1f", s.mean(g, 0)), s.count(g));
            claimed += s.count(g);
        }
        long boundary = 0;
        for (int l : s.labels(0)) {
            boundary += l == RawSegmentation.BOUNDARY ? 1 : 0;
        }
        return line.rest(boundary, (long) s.width() * s.height() - claimed - boundary - Math.max(outside, 0))
                .line(millis);
    }
}
