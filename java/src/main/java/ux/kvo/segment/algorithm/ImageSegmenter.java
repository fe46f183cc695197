package ux.kvo.segment.algorithm;

import java.awt.color.ColorSpace;
import java.awt.image.BufferedImage;
import java.awt.image.ColorModel;
import java.awt.image.DataBuffer;
import java.awt.image.IndexColorModel;
import java.awt.image.Raster;
import java.util.Objects;

/**
 * Segments {@link BufferedImage}s by seeded region growing.
 *
 * <p>Markers give each seed pixel its group number (1 to 255; 0 is no seed). Every group
 * grows one region; the result holds, per pixel, the number of the group that claimed it.
 *
 * <pre>{@code
 * BufferedImage photo = ImageIO.read(new File("photo.png"));
 * byte[] markers = new byte[photo.getWidth() * photo.getHeight()];
 * markers[120 * photo.getWidth() + 200] = 1;   // object
 * markers[5 * photo.getWidth() + 5] = 2;       // background
 * int[] labels = ImageSegmenter.segment(photo, markers, ValueSpace.LUV);
 * boolean isObject = labels[y * photo.getWidth() + x] == 1;
 * }</pre>
 */
public final class ImageSegmenter {
    private ImageSegmenter() {}

    /**
     * Segments an image from a marker array.
     *
     * @param image the picture; any type {@link BufferedImage#getRGB} reads (alpha is ignored)
     * @param markers one byte per pixel, row by row, read unsigned: 0 no seed, else the group
     * @param space the value space in which pixels are compared
     * @return one label per pixel, row by row: the group number, or -1 where no region reached
     *     (only when there is no seed)
     * @throws NullPointerException if an argument is null
     * @throws IllegalArgumentException if {@code markers} does not have width x height entries,
     *     or the image has more than {@code Integer.MAX_VALUE / 3} pixels
     */
    public static int[] segment(BufferedImage image, byte[] markers, ValueSpace space) {
        Objects.requireNonNull(image, "image");
        Objects.requireNonNull(markers, "markers");
        Objects.requireNonNull(space, "space");
        int w = image.getWidth(), h = image.getHeight();
        long n = (long) w * h;
        if (3 * n > Integer.MAX_VALUE) {
            throw new IllegalArgumentException("image of " + w + " x " + h + " is too large");
        }
        if (markers.length != n) {
            throw new IllegalArgumentException(
                    "markers has " + markers.length + " entries, the " + w + " x " + h + " image needs " + n);
        }
        byte[] out = new byte[(int) n];
        SrgSegmenter.segment(rgbBytes(image), markers, out, w, h, space.mode());
        // With a seed, every pixel joins a group (255 included); without one, none does.
        boolean seeded = false;
        for (byte m : markers) {
            if (m != 0) {
                seeded = true;
                break;
            }
        }
        int[] labels = new int[out.length];
        for (int i = 0; i < out.length; i++) {
            labels[i] = seeded ? out[i] & 0xFF : -1;
        }
        return labels;
    }

    /**
     * Segments an image from a marker image of the same size whose pixel values (a grey or
     * palette image: sample values, not colours) are the group numbers; see {@link
     * #markerBytes}.
     *
     * @throws IllegalArgumentException if the sizes differ or the marker image is of a kind
     *     {@link #markerBytes} refuses
     * @see #segment(BufferedImage, byte[], ValueSpace)
     */
    public static int[] segment(BufferedImage image, BufferedImage markers, ValueSpace space) {
        Objects.requireNonNull(image, "image");
        Objects.requireNonNull(markers, "markers");
        if (markers.getWidth() != image.getWidth() || markers.getHeight() != image.getHeight()) {
            throw new IllegalArgumentException("marker image is " + markers.getWidth() + " x " + markers.getHeight()
                    + ", the image " + image.getWidth() + " x " + image.getHeight());
        }
        return segment(image, markerBytes(markers), space);
    }

    /** The image as interleaved 8-bit red, green, blue bytes, row by row. */
    public static byte[] rgbBytes(BufferedImage image) {
        int w = image.getWidth(), h = image.getHeight();
        byte[] rgb = new byte[Math.multiplyExact(3, Math.multiplyExact(w, h))];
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
     * The group numbers of a marker image, row by row: the palette index of a palette image
     * (of 1, 2, 4 or 8 bits), or the grey value of a grey image (8 bits, or 16 bits with no
     * value above 255). An alpha band, such as a PNG transparency chunk adds, is ignored.
     *
     * @throws IllegalArgumentException for a colour image, a 16-bit value above 255, or any
     *     other kind of image, saying which
     */
    public static byte[] markerBytes(BufferedImage markers) {
        Raster r = markers.getRaster();
        ColorModel cm = markers.getColorModel();
        boolean palette = cm instanceof IndexColorModel;
        boolean grey = cm != null && cm.getColorSpace().getType() == ColorSpace.TYPE_GRAY;
        int bits = r.getSampleModel().getSampleSize(0);
        if (!palette && !grey) {
            throw new IllegalArgumentException("markers are a colour image; draw them in a grey or palette image"
                    + " whose pixel values are the group numbers (0 = no seed)");
        }
        if (bits > 16 || r.getSampleModel().getDataType() == DataBuffer.TYPE_FLOAT
                || r.getSampleModel().getDataType() == DataBuffer.TYPE_DOUBLE) {
            throw new IllegalArgumentException("markers have " + bits + "-bit or non-integer samples; group numbers"
                    + " are whole numbers 0 to 255 in a grey or palette image");
        }
        int w = markers.getWidth(), h = markers.getHeight();
        byte[] out = new byte[Math.multiplyExact(w, h)];
        int[] row = new int[w];
        for (int y = 0; y < h; y++) {
            r.getSamples(0, y, w, 1, 0, row);
            for (int x = 0; x < w; x++) {
                if (row[x] > 255) {
                    throw new IllegalArgumentException("markers have the value " + row[x] + " at (" + x + ", " + y
                            + "); group numbers go up to 255");
                }
                out[y * w + x] = (byte) row[x];
            }
        }
        return out;
    }
}
