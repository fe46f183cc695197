package ux.kvo.segment.algorithm;

import java.awt.color.ColorSpace;
import java.awt.image.BufferedImage;
import java.awt.image.ColorModel;
import java.awt.image.DataBuffer;
import java.awt.image.DataBufferByte;
import java.awt.image.DataBufferInt;
import java.awt.image.IndexColorModel;
import java.awt.image.PixelInterleavedSampleModel;
import java.awt.image.Raster;
import java.awt.image.SinglePixelPackedSampleModel;

/**
 * How this library reads the pixels of a {@link BufferedImage}: the one place that decides
 * how an image becomes colours and how a marker image is told from a colour drawing.
 *
 * <ul>
 *   <li>A grey image (a grey colour space, not a palette) is read by its samples, not through
 *       Java2D's conversion of linear grey to sRGB: an 8-bit sample s gives r = g = b = s; a
 *       sample of 1, 2, 4 or 16 bits is scaled to 0..255 as round(s &times; 255 / (2^bits -
 *       1)). An alpha band is ignored.
 *   <li>Every other image is read as {@link BufferedImage#getRGB} gives it, directly from the
 *       raster where it already holds 8-bit RGB with no offset or padding.
 *   <li>A marker image is read by pixel value (a label image) when it is grey, or a palette
 *       image whose entries are all grey, or whose palette is the label palette that {@link
 *       Segmentation#labelImage()} writes (entry 0 black, entry i the colour {@link
 *       Segmentation#groupColor groupColor(i)}); any other image is a colour drawing.
 * </ul>
 */
final class ImagePixels {
    private ImagePixels() {}

    /** True for a grey image that is not a palette image. */
    static boolean isGrey(BufferedImage image) {
        ColorModel cm = image.getColorModel();
        return !(cm instanceof IndexColorModel) && cm != null && cm.getColorSpace().getType() == ColorSpace.TYPE_GRAY;
    }

    /** The grey level 0..255 of one integer sample of the given bit depth. */
    static int greyLevel(int sample, int bits) {
        if (bits == 8) {
            return sample;
        }
        long max = (1L << bits) - 1;
        return (int) ((Math.min(sample, max) * 510L + max) / (2 * max));
    }

    /** The significant bits of a grey image's samples, as its colour model counts them. */
    private static int greyBits(BufferedImage image) {
        return Math.min(image.getColorModel().getComponentSize(0), image.getSampleModel().getSampleSize(0));
    }

    /** True for a grey image whose samples {@link #greyLevel} reads (integer, 1 to 16 bits). */
    private static boolean greyBySamples(BufferedImage image) {
        if (!isGrey(image)) {
            return false;
        }
        int type = image.getRaster().getDataBuffer().getDataType();
        int bits = greyBits(image);
        return (type == DataBuffer.TYPE_BYTE || type == DataBuffer.TYPE_USHORT || type == DataBuffer.TYPE_SHORT)
                && bits >= 1 && bits <= 16;
    }

    /**
     * The pixels as interleaved 8-bit red, green, blue bytes, row by row.
     *
     * @throws IllegalArgumentException if the image has more than {@code Integer.MAX_VALUE / 3}
     *     pixels
     */
    static byte[] rgbBytes(BufferedImage image) {
        int w = image.getWidth(), h = image.getHeight();
        if ((long) w * h > Integer.MAX_VALUE / 3) {
            throw new IllegalArgumentException("image of " + w + " x " + h + " is too large");
        }
        byte[] rgb = new byte[3 * w * h];
        Raster r = image.getRaster();
        if (greyBySamples(image)) {
            int bits = greyBits(image);
            int[] row = new int[w];
            for (int y = 0, k = 0; y < h; y++) {
                r.getSamples(r.getMinX(), r.getMinY() + y, w, 1, 0, row);
                for (int x = 0; x < w; x++) {
                    byte v = (byte) greyLevel(row[x], bits);
                    rgb[k++] = v;
                    rgb[k++] = v;
                    rgb[k++] = v;
                }
            }
            return rgb;
        }
        if (image.getType() == BufferedImage.TYPE_3BYTE_BGR && plain(r, 3 * w, 3L * w * h)) {
            byte[] bgr = ((DataBufferByte) r.getDataBuffer()).getData();
            for (int i = 0; i < w * h; i++) {
                rgb[3 * i] = bgr[3 * i + 2];
                rgb[3 * i + 1] = bgr[3 * i + 1];
                rgb[3 * i + 2] = bgr[3 * i];
            }
            return rgb;
        }
        if ((image.getType() == BufferedImage.TYPE_INT_RGB || image.getType() == BufferedImage.TYPE_INT_ARGB)
                && plain(r, w, (long) w * h)) {
            return pack(((DataBufferInt) r.getDataBuffer()).getData(), rgb, w * h);
        }
        int[] row = new int[w];
        for (int y = 0, k = 0; y < h; y++) {
            image.getRGB(0, y, w, 1, row, 0, w);
            for (int x = 0; x < w; x++) {
                rgb[k++] = (byte) (row[x] >> 16);
                rgb[k++] = (byte) (row[x] >> 8);
                rgb[k++] = (byte) row[x];
            }
        }
        return rgb;
    }

    /**
     * The pixels as packed ARGB ints, row by row, with grey images read by their samples
     * (opaque). May return the image's own array where it already holds exactly that: the
     * caller must not write it.
     */
    static int[] argb(BufferedImage image) {
        int w = image.getWidth(), h = image.getHeight();
        Raster r = image.getRaster();
        if (image.getType() == BufferedImage.TYPE_INT_ARGB && plain(r, w, (long) w * h)
                && ((DataBufferInt) r.getDataBuffer()).getData().length == w * h) {
            return ((DataBufferInt) r.getDataBuffer()).getData();
        }
        if (greyBySamples(image)) {
            int bits = greyBits(image);
            int[] out = new int[Math.multiplyExact(w, h)];
            int[] row = new int[w];
            for (int y = 0; y < h; y++) {
                r.getSamples(r.getMinX(), r.getMinY() + y, w, 1, 0, row);
                for (int x = 0; x < w; x++) {
                    int v = greyLevel(row[x], bits);
                    out[y * w + x] = 0xFF000000 | v << 16 | v << 8 | v;
                }
            }
            return out;
        }
        return image.getRGB(0, 0, w, h, null, 0, w);
    }

    /**
     * True when the raster's one data bank holds the image from element 0 on, row after row
     * with no padding ({@code stride} elements a row), as the fast paths read it.
     */
    private static boolean plain(Raster r, int stride, long elements) {
        DataBuffer db = r.getDataBuffer();
        if (r.getMinX() != 0 || r.getMinY() != 0 || r.getSampleModelTranslateX() != 0
                || r.getSampleModelTranslateY() != 0 || db.getNumBanks() != 1 || db.getOffset() != 0
                || db.getSize() < elements) {
            return false;
        }
        if (r.getSampleModel() instanceof PixelInterleavedSampleModel) {
            return ((PixelInterleavedSampleModel) r.getSampleModel()).getScanlineStride() == stride
                    && db instanceof DataBufferByte;
        }
        if (r.getSampleModel() instanceof SinglePixelPackedSampleModel) {
            return ((SinglePixelPackedSampleModel) r.getSampleModel()).getScanlineStride() == stride
                    && db instanceof DataBufferInt;
        }
        return false;
    }

    /** Packed ARGB ints into interleaved red, green, blue bytes (alpha is dropped). */
    static byte[] pack(int[] argb, byte[] rgb, int n) {
        for (int i = 0; i < n; i++) {
            int c = argb[i];
            rgb[3 * i] = (byte) (c >> 16);
            rgb[3 * i + 1] = (byte) (c >> 8);
            rgb[3 * i + 2] = (byte) c;
        }
        return rgb;
    }

    /**
     * Labels as a grey picture without a palette, 0 where no region claimed a pixel: 8-bit when
     * `largest` is at most 255, else 16-bit.
     */
    static BufferedImage greyLabels(int width, int height, int[] labels, int largest) {
        return withLabels(new BufferedImage(width, height,
                largest <= 255 ? BufferedImage.TYPE_BYTE_GRAY : BufferedImage.TYPE_USHORT_GRAY), labels);
    }

    /** Writes labels into a picture's band 0, 0 where no region claimed a pixel; returns it. */
    static BufferedImage withLabels(BufferedImage im, int[] labels) {
        int width = im.getWidth();
        int[] row = new int[width];
        for (int y = 0; y < im.getHeight(); y++) {
            for (int x = 0; x < width; x++) {
                row[x] = Math.max(labels[y * width + x], 0);
            }
            im.getRaster().setSamples(0, y, width, 1, 0, row);
        }
        return im;
    }

}
