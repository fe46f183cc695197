package ux.kvo.segment.algorithm;

import java.awt.image.BufferedImage;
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
     * Segments an image from a marker image of the same size whose pixel values (an 8-bit
     * grey or palette image: sample values, not colours) are the group numbers.
     *
     * @throws IllegalArgumentException if the sizes differ or the marker image is not 8-bit
     *     grey or palette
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
     * The sample values of an 8-bit grey or palette image, row by row.
     *
     * @throws IllegalArgumentException for any other kind of image
     */
    public static byte[] markerBytes(BufferedImage markers) {
        Raster r = markers.getRaster();
        if (r.getNumBands() != 1 || r.getSampleModel().getSampleSize(0) != 8) {
            throw new IllegalArgumentException(
                    "markers must be an 8-bit grey or palette image (one 8-bit value per pixel)");
        }
        int w = markers.getWidth(), h = markers.getHeight();
        byte[] out = new byte[Math.multiplyExact(w, h)];
        int[] row = new int[w];
        for (int y = 0; y < h; y++) {
            r.getSamples(0, y, w, 1, 0, row);
            for (int x = 0; x < w; x++) {
                out[y * w + x] = (byte) row[x];
            }
        }
        return out;
    }
}
