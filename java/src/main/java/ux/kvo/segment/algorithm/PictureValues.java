package ux.kvo.segment.algorithm;

import java.awt.image.BufferedImage;
import java.awt.image.ColorModel;
import java.awt.image.DataBuffer;
import java.awt.image.IndexColorModel;
import java.awt.image.Raster;
import java.util.Objects;

/**
 * How a picture becomes numbers, for every door of the library (the API, the command-line tool,
 * the ImageJ plugin): the samples of its raster, whether a palette is grey, whether a marker
 * picture holds group numbers or is a colour drawing, the group numbers of a label picture, and
 * which pixels of a mask picture are inside. How a picture becomes colours is {@link
 * ImageSegmenter#rgbBytes}'s.
 */
public final class PictureValues {
    private PictureValues() {}

    /**
     * The samples of band 0 of a picture's raster, row by row from the raster's own origin:
     * the stored values, whatever its colour model makes of them (a palette index for a palette
     * picture). Float samples are truncated; read a float raster with {@link Raster#getSamples}
     * into a float array instead.
     *
     * @param picture the picture
     * @return {@code width * height} samples
     */
    public static int[] samples(BufferedImage picture) {
        Raster r = picture.getRaster();
        int w = picture.getWidth(), h = picture.getHeight();
        int[] out = new int[Math.multiplyExact(w, h)];
        int[] row = new int[w];
        for (int y = 0; y < h; y++) {
            r.getSamples(r.getMinX(), r.getMinY() + y, w, 1, 0, row);
            System.arraycopy(row, 0, out, y * w, w);
        }
        return out;
    }

    /**
     * Whether every entry of a palette is grey (red = green = blue): such a picture is read by
     * its grey levels, or as group numbers when it holds markers.
     *
     * @param palette the palette
     * @return true when all entries are grey
     */
    public static boolean isGreyPalette(IndexColorModel palette) {
        for (int i = 0; i < palette.getMapSize(); i++) {
            if (palette.getRed(i) != palette.getGreen(i) || palette.getGreen(i) != palette.getBlue(i)) {
                return false;
            }
        }
        return true;
    }

    /**
     * Whether a marker picture is read by pixel value (a label picture) rather than as a colour
     * drawing: a grey picture, or a palette picture whose entries are all grey or whose palette
     * is {@link Segmentation#labelPalette()} (entry 0 black, entry i {@link
     * Segmentation#groupColor groupColor(i)}), so that label pictures this library wrote read
     * back as the same groups.
     *
     * @param markers the marker picture
     * @return true for a label picture
     */
    public static boolean isLabelImage(BufferedImage markers) {
        ColorModel cm = markers.getColorModel();
        if (cm instanceof IndexColorModel) {
            IndexColorModel icm = (IndexColorModel) cm;
            return isGreyPalette(icm) || isLabelPalette(icm);
        }
        return ImagePixels.isGrey(markers);
    }

    private static boolean isLabelPalette(IndexColorModel icm) {
        if ((icm.getRGB(0) & 0xFFFFFF) != 0) {
            return false;
        }
        for (int i = 1; i < Math.min(icm.getMapSize(), 256); i++) {
            if ((icm.getRGB(i) & 0xFFFFFF) != Segmentation.groupColor(i)) {
                return false;
            }
        }
        return true;
    }

    /**
     * The group numbers of a label picture, row by row: the grey value of a grey picture (8
     * bits, or 16 bits with no value above 255), or the palette index of a palette picture (of
     * 1, 2, 4 or 8 bits) that {@link #isLabelImage} takes. An alpha band, such as a PNG
     * transparency chunk adds, is ignored.
     *
     * @param markers the marker picture
     * @return one byte per pixel, row by row, read unsigned: 0 no seed, otherwise the group
     * @throws IllegalArgumentException for a colour drawing, a 16-bit value above 255, or any
     *     other kind of picture, saying which
     */
    public static byte[] markerBytes(BufferedImage markers) {
        Raster r = Objects.requireNonNull(markers, "markers").getRaster();
        int bits = r.getSampleModel().getSampleSize(0);
        if (!isLabelImage(markers)) {
            throw new IllegalArgumentException("markers are a colour drawing, not a label image; draw them in a grey"
                    + " image, or a palette image with a grey or the label palette, whose pixel values are the group"
                    + " numbers (0 = no seed), or read them with Seeds.drawing");
        }
        if (bits > 16 || r.getSampleModel().getDataType() == DataBuffer.TYPE_FLOAT
                || r.getSampleModel().getDataType() == DataBuffer.TYPE_DOUBLE) {
            throw new IllegalArgumentException("markers have " + bits + "-bit or non-integer samples; group numbers"
                    + " are whole numbers 0 to 255 in a grey or palette image");
        }
        int w = markers.getWidth();
        int[] values = samples(markers);
        byte[] out = new byte[values.length];
        for (int i = 0; i < values.length; i++) {
            if (values[i] > 255) {
                throw new IllegalArgumentException("markers have the value " + values[i] + " at (" + i % w + ", "
                        + i / w + "); group numbers go up to 255");
            }
            out[i] = (byte) values[i];
        }
        return out;
    }

    /**
     * Whether a pixel of a colour or palette mask picture is inside: not black in some band and
     * not fully transparent.
     *
     * @param argb the pixel, packed ARGB
     * @return true inside
     */
    public static boolean isInk(int argb) {
        return (argb >>> 24) != 0 && (argb & 0xFFFFFF) != 0;
    }

    /**
     * The inside of a mask picture, one byte a pixel (1 inside, 0 outside): a grey picture of
     * any depth without a palette where its sample is non-zero (a 16-bit sample of 1 is inside,
     * though it shows as black); any other picture where {@link #isInk} holds.
     *
     * @param mask the mask picture
     * @return one byte per pixel, row by row
     */
    public static byte[] inside(BufferedImage mask) {
        int w = Objects.requireNonNull(mask, "mask").getWidth(), h = mask.getHeight();
        byte[] out = new byte[Math.multiplyExact(w, h)];
        if (ImagePixels.isGrey(mask)) {
            Raster r = mask.getRaster();
            double[] row = new double[w];
            for (int y = 0; y < h; y++) {
                r.getSamples(r.getMinX(), r.getMinY() + y, w, 1, 0, row);
                for (int x = 0; x < w; x++) {
                    out[y * w + x] = (byte) (row[x] != 0 ? 1 : 0);
                }
            }
            return out;
        }
        int[] argb = ImagePixels.argb(mask);
        for (int i = 0; i < argb.length; i++) {
            out[i] = (byte) (isInk(argb[i]) ? 1 : 0);
        }
        return out;
    }
}
