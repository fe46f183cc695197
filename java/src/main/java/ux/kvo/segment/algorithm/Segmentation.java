package ux.kvo.segment.algorithm;

import java.awt.Color;
import java.awt.image.BufferedImage;
import java.awt.image.DataBufferInt;
import java.awt.image.IndexColorModel;
import java.util.Arrays;

/**
 * The result of one segmentation: every pixel's label, the groups with their pixel counts
 * and mean colours, the boundary pixels, and pictures for display.
 *
 * <p>Labels: 1 to 255 for the group whose region claimed the pixel, -1 for a pixel no region
 * reached (with at least one seed this happens only under boundary marking, for pixels cut
 * off by boundaries), -2 for a boundary pixel (only under boundary marking).
 *
 * <p>Immutable, and so safe to share between threads; every array or image it returns is a
 * new copy.
 *
 * <p>Memory: besides its labels (4 bytes per pixel) it keeps the photo's RGB bytes and the
 * marker bytes (4 bytes per pixel more) for {@link #overlay()}, as long as it is referenced.
 */
public final class Segmentation {
    /** The label of a pixel that no region reached. */
    public static final int UNREACHED = LabelCodes.UNREACHED;
    /** The label of a boundary pixel (boundary marking only). */
    public static final int BOUNDARY = LabelCodes.BOUNDARY;

    private final int width;
    private final int height;
    private final int[] labels;
    private final byte[] rgb;
    private final byte[] markers;
    private final Policy policy;
    private final int[] counts = new int[256];
    private final int[] means = new int[256];
    private final int[] groups;
    private final int boundaryCount;

    Segmentation(int width, int height, int[] labels, byte[] rgb, byte[] markers, Policy policy) {
        this.width = width;
        this.height = height;
        this.labels = labels;
        this.rgb = rgb;
        this.markers = markers;
        this.policy = policy;
        long[][] sums = new long[256][3];
        int boundary = 0;
        for (int i = 0; i < labels.length; i++) {
            int l = labels[i];
            if (l > 0) {
                counts[l]++;
                sums[l][0] += rgb[3 * i] & 0xFF;
                sums[l][1] += rgb[3 * i + 1] & 0xFF;
                sums[l][2] += rgb[3 * i + 2] & 0xFF;
            } else if (l == BOUNDARY) {
                boundary++;
            }
        }
        boundaryCount = boundary;
        int present = 0;
        for (int g = 1; g < 256; g++) {
            if (counts[g] > 0) {
                present++;
                long n = counts[g];
                // The arithmetic mean rounded to nearest, halves up: (sum + n / 2) / n.
                means[g] = (int) ((sums[g][0] * 2 + n) / (2 * n)) << 16 | (int) ((sums[g][1] * 2 + n) / (2 * n)) << 8
                        | (int) ((sums[g][2] * 2 + n) / (2 * n));
            }
        }
        groups = new int[present];
        for (int g = 1, k = 0; g < 256; g++) {
            if (counts[g] > 0) {
                groups[k++] = g;
            }
        }
    }

    /**
     * Columns of the image.
     *
     * @return 1 or more
     */
    public int width() {
        return width;
    }

    /**
     * Rows of the image.
     *
     * @return 1 or more
     */
    public int height() {
        return height;
    }

    /**
     * The policy the segmentation ran under.
     *
     * @return {@link Policy#BOUNDARIES} when boundary pixels were marked ({@link #BOUNDARY})
     */
    public Policy policy() {
        return policy;
    }

    /**
     * Whether boundary pixels were marked ({@link #BOUNDARY}) rather than given to a region.
     *
     * @return true under {@link Policy#BOUNDARIES}
     * @deprecated use {@link #policy()}
     */
    @Deprecated
    public boolean markBoundaries() {
        return policy.marksBoundaries();
    }

    /**
     * Every pixel's label, row by row: pixel (x, y) is entry {@code y * width() + x}.
     *
     * @return a copy
     */
    public int[] labels() {
        return labels.clone();
    }

    /**
     * The label of one pixel.
     *
     * @param x column, 0 to {@code width() - 1}
     * @param y row, 0 to {@code height() - 1}
     * @return 1 to 255, {@link #UNREACHED} or {@link #BOUNDARY}
     * @throws IndexOutOfBoundsException if the position is outside the image
     */
    public int label(int x, int y) {
        if (x < 0 || x >= width || y < 0 || y >= height) {
            throw new IndexOutOfBoundsException("(" + x + ", " + y + ") is outside the " + width + " x " + height
                    + " image");
        }
        return labels[y * width + x];
    }

    /**
     * The groups that claimed at least one pixel, in ascending order.
     *
     * @return a copy
     */
    public int[] groups() {
        return groups.clone();
    }

    /**
     * The number of pixels a group claimed.
     *
     * @param group 1 to 255
     * @return 0 or more; 0 for a group that has no pixels
     * @throws IllegalArgumentException if the group is outside 1..255
     */
    public long count(int group) {
        checkGroup(group);
        return counts[group];
    }

    /**
     * The number of pixels a group claimed, as an int.
     *
     * @param group 1 to 255
     * @return 0 or more
     * @throws IllegalArgumentException if the group is outside 1..255
     * @deprecated use {@link #count(int)}, which {@link RawSegmentation} has too
     */
    @Deprecated
    public int pixelCount(int group) {
        return (int) count(group);
    }

    /**
     * The mean colour of a group's pixels in the input image: the arithmetic mean of the 8-bit
     * red, green and blue values, each rounded to nearest (halves up).
     *
     * @param group a group with at least one pixel
     * @return {@code 0xRRGGBB}
     * @throws IllegalArgumentException if the group is outside 1..255 or has no pixels
     */
    public int meanColor(int group) {
        checkGroup(group);
        if (counts[group] == 0) {
            throw new IllegalArgumentException("group " + group + " has no pixels");
        }
        return means[group];
    }

    /**
     * The number of boundary pixels.
     *
     * @return 0 or more; 0 unless boundaries were marked
     */
    public int boundaryCount() {
        return boundaryCount;
    }

    /**
     * The boundary pixels ({@link #BOUNDARY}) as indices {@code y * width() + x}, in raster
     * order; empty unless boundaries were marked.
     *
     * @return a new array
     */
    public int[] boundaryPixels() {
        int[] out = new int[boundaryCount];
        for (int i = 0, k = 0; k < out.length; i++) {
            if (labels[i] == BOUNDARY) {
                out[k++] = i;
            }
        }
        return out;
    }

    /**
     * The labels as an 8-bit indexed image: pixel value 0 for no region (unreached or
     * boundary), otherwise the group, so it can serve as a marker image; its palette is
     * {@link #labelPalette()}.
     *
     * @return a new image
     */
    public BufferedImage labelImage() {
        BufferedImage im = new BufferedImage(width, height, BufferedImage.TYPE_BYTE_INDEXED, labelPalette());
        byte[] row = new byte[width];
        for (int y = 0; y < height; y++) {
            for (int x = 0; x < width; x++) {
                int l = labels[y * width + x];
                row[x] = (byte) (l > 0 ? l : 0);
            }
            im.getRaster().setDataElements(0, y, width, 1, row);
        }
        return im;
    }

    /**
     * The labels as an 8-bit grey image: pixel value 0 for no region (unreached or boundary),
     * otherwise the group. Unlike {@link #labelImage()} it has no palette, so readers that
     * turn palette images into colours (scikit-image, imageio) read group numbers; the command-line
     * tool writes this one.
     *
     * @return a new {@code TYPE_BYTE_GRAY} image
     */
    public BufferedImage greyLabelImage() {
        return ImagePixels.greyLabels(width, height, labels, 255);
    }

    /**
     * The photo for display: each region tinted with its {@link #groupColor}, region edges
     * and boundary pixels white, unreached pixels as they are, and the seed pixels in their
     * group's colour.
     *
     * @return a new {@code TYPE_INT_RGB} image
     */
    public BufferedImage overlay() {
        BufferedImage out = new BufferedImage(width, height, BufferedImage.TYPE_INT_RGB);
        int[] px = ((DataBufferInt) out.getRaster().getDataBuffer()).getData();
        for (int y = 0; y < height; y++) {
            for (int x = 0; x < width; x++) {
                int i = y * width + x, l = labels[i];
                boolean edge = (x + 1 < width && labels[i + 1] != l) || (x > 0 && labels[i - 1] != l)
                        || (y + 1 < height && labels[i + width] != l) || (y > 0 && labels[i - width] != l);
                int seed = markers[i] & 0xFF;
                if (seed != 0) {
                    px[i] = groupColor(seed);
                } else if (l == BOUNDARY || (l > 0 && edge)) {
                    px[i] = 0xFFFFFF;
                } else if (l == UNREACHED) {
                    px[i] = (rgb[3 * i] & 0xFF) << 16 | (rgb[3 * i + 1] & 0xFF) << 8 | (rgb[3 * i + 2] & 0xFF);
                } else {
                    int c = groupColor(l);
                    px[i] = mix(rgb[3 * i], c >> 16) << 16 | mix(rgb[3 * i + 1], c >> 8) << 8 | mix(rgb[3 * i + 2], c);
                }
            }
        }
        return out;
    }

    /**
     * The display colour of a group: a saturated hue per group number, the hues of consecutive
     * numbers far apart (golden-ratio steps), so that neighbouring regions differ.
     *
     * @param group 1 to 255
     * @return {@code 0xRRGGBB}
     * @throws IllegalArgumentException if the group is outside 1..255
     */
    public static int groupColor(int group) {
        checkGroup(group);
        float hue = (group * 0.618034f) % 1f;
        return Color.HSBtoRGB(hue, 0.85f, 0.95f) & 0xFFFFFF;
    }

    /**
     * The display colour of a group.
     *
     * @param group 1 to 255
     * @return {@code 0xRRGGBB}
     * @deprecated use {@link #groupColor(int)}
     */
    @Deprecated
    public static int groupColour(int group) {
        return groupColor(group);
    }

    /**
     * The label palette: 256 entries, entry 0 black (no region), entry g {@link #groupColor
     * groupColor(g)}. {@link #labelImage()} uses it, the ImageJ plugin's label LUT is it, and a
     * palette image with this palette reads back as a label image ({@link Seeds#isLabelImage}).
     *
     * @return a new colour model
     */
    public static IndexColorModel labelPalette() {
        byte[] r = new byte[256], g = new byte[256], b = new byte[256];
        for (int i = 1; i < 256; i++) {
            int c = groupColor(i);
            r[i] = (byte) (c >> 16);
            g[i] = (byte) (c >> 8);
            b[i] = (byte) c;
        }
        return new IndexColorModel(8, 256, r, g, b);
    }

    private static int mix(int photo, int tint) {
        return ((photo & 0xFF) * 3 + (tint & 0xFF) * 2) / 5;
    }

    /** Refuses a group number outside 1..255. */
    static void checkGroup(int group) {
        if (group < 1 || group > 255) {
            throw new IllegalArgumentException("group " + group + " is outside 1..255");
        }
    }

    @Override
    public String toString() {
        return "Segmentation[" + width + " x " + height + ", groups " + Arrays.toString(groups)
                + (policy.marksBoundaries() ? ", " + boundaryCount + " boundary pixels]" : "]");
    }
}
