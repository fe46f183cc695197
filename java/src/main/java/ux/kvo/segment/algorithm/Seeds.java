package ux.kvo.segment.algorithm;

import java.awt.image.BufferedImage;
import java.util.Arrays;
import java.util.LinkedHashMap;
import java.util.Map;
import java.util.Objects;

/**
 * Builds the seed markers of one image: which pixels start which group (1 or more; the RGB
 * segmentation of {@link ImageSegmenter} takes groups 1 to 255, the raw-sample segmentation
 * of {@link RawSegmenter} any number).
 *
 * <p>Seeds come as points, strokes (polylines drawn with a round brush), masks, label images
 * (pixel value = group) and colour-coded drawings (each distinct colour one group). They are
 * laid down in the order they are added: where seeds of two groups fall on one pixel, the one
 * added later wins. {@link #markers()} gives the result as the marker array that {@link
 * SrgSegmenter} and {@link ImageSegmenter} take.
 *
 * <pre>{@code
 * Seeds seeds = new Seeds(photo.getWidth(), photo.getHeight())
 *         .stroke(1, 3, 120, 80, 160, 95)     // group 1: a line from (120, 80) to (160, 95), radius 3
 *         .point(2, 5, 5);                     // group 2: one pixel
 * Segmentation s = ImageSegmenter.segmentation(photo, seeds, ValueSpace.LUV, Policy.NEAREST);
 * }</pre>
 *
 * <p>Not thread-safe: a builder is filled by one thread at a time. {@link #markers()} returns
 * a copy, which the builder never changes afterwards.
 */
public final class Seeds {
    private final int width;
    private final int height;
    private final int[] markers;
    private final Map<Integer, Integer> drawingColors = new LinkedHashMap<>();

    /**
     * An image of {@code width} x {@code height} pixels with no seed yet.
     *
     * @param width columns, 1 or more
     * @param height rows, 1 or more
     * @throws IllegalArgumentException if a size is below 1 or the image has more than {@code
     *     Integer.MAX_VALUE / 3} pixels
     */
    public Seeds(int width, int height) {
        if (width < 1 || height < 1 || (long) width * height > Integer.MAX_VALUE / 3) {
            throw new IllegalArgumentException("seed image of " + width + " x " + height
                    + " pixels: sizes must be at least 1 and the image at most " + Integer.MAX_VALUE / 3 + " pixels");
        }
        this.width = width;
        this.height = height;
        this.markers = new int[width * height];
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
     * Seeds one pixel.
     *
     * @param group 1 or more
     * @param x column, 0 to {@code width() - 1}
     * @param y row, 0 to {@code height() - 1}
     * @return this builder
     * @throws IllegalArgumentException if the group or the position is out of range
     */
    public Seeds point(int group, int x, int y) {
        checkGroup(group);
        if (x < 0 || x >= width || y < 0 || y >= height) {
            throw new IllegalArgumentException("point (" + x + ", " + y + ") is outside the " + width + " x "
                    + height + " image");
        }
        markers[y * width + x] = group;
        return this;
    }

    /**
     * Seeds a stroke: a polyline through the given points drawn with a round brush. Every pixel
     * whose centre lies within {@code radius} of the line is seeded; radius 0 seeds the pixels
     * the line passes through. Parts outside the image are clipped.
     *
     * @param group 1 or more
     * @param radius brush radius in pixels, 0 or more
     * @param xy the points as x0, y0, x1, y1, ...: at least one point
     * @return this builder
     * @throws IllegalArgumentException if the group or radius is out of range, or {@code xy} is
     *     empty or has an odd length
     */
    public Seeds stroke(int group, double radius, int... xy) {
        checkGroup(group);
        Objects.requireNonNull(xy, "xy");
        if (!(radius >= 0) || Double.isInfinite(radius)) {
            throw new IllegalArgumentException("brush radius " + radius + " must be 0 or more");
        }
        if (xy.length < 2 || xy.length % 2 != 0) {
            throw new IllegalArgumentException("a stroke needs x, y pairs, got " + xy.length + " numbers");
        }
        double r = Math.max(radius, 0.5);  // a radius-0 stroke still seeds the pixels it crosses
        if (xy.length == 2) {
            paintSegment(group, r, xy[0], xy[1], xy[0], xy[1]);
        }
        for (int k = 0; k + 3 < xy.length; k += 2) {
            paintSegment(group, r, xy[k], xy[k + 1], xy[k + 2], xy[k + 3]);
        }
        return this;
    }

    private void paintSegment(int group, double r, int x0, int y0, int x1, int y1) {
        // In double throughout: coordinates far outside the image must not overflow an int.
        double ax = x0, ay = y0, dx = (double) x1 - x0, dy = (double) y1 - y0, len2 = dx * dx + dy * dy;
        int minX = (int) Math.max(0, Math.floor(Math.min(ax, x1) - r));
        int maxX = (int) Math.min(width - 1, Math.ceil(Math.max(ax, x1) + r));
        int minY = (int) Math.max(0, Math.floor(Math.min(ay, y1) - r));
        int maxY = (int) Math.min(height - 1, Math.ceil(Math.max(ay, y1) + r));
        for (int y = minY; y <= maxY; y++) {
            for (int x = minX; x <= maxX; x++) {
                double t = len2 == 0 ? 0 : Math.max(0, Math.min(1, ((x - ax) * dx + (y - ay) * dy) / len2));
                double ex = x - (ax + t * dx), ey = y - (ay + t * dy);
                if (ex * ex + ey * ey <= r * r) {
                    markers[y * width + x] = group;
                }
            }
        }
    }

    /**
     * Seeds every pixel where {@code mask} is true.
     *
     * @param group 1 or more
     * @param mask one entry per pixel, row by row
     * @return this builder
     * @throws IllegalArgumentException if the group is out of range or the mask's length is not
     *     {@code width() * height()}
     */
    public Seeds mask(int group, boolean[] mask) {
        checkGroup(group);
        Objects.requireNonNull(mask, "mask");
        checkLength(mask.length, "mask");
        for (int i = 0; i < mask.length; i++) {
            if (mask[i]) {
                markers[i] = group;
            }
        }
        return this;
    }

    /**
     * Seeds every pixel inside a mask image, by the rule of {@link ImageSegmenter#maskBytes}:
     * a grey image where its sample is non-zero, any other where it is not black (in any
     * band) and not fully transparent; for example a 1-bit image.
     *
     * @param group 1 or more
     * @param mask an image of the same size, of any type
     * @return this builder
     * @throws IllegalArgumentException if the group is out of range or the sizes differ
     */
    public Seeds mask(int group, BufferedImage mask) {
        checkGroup(group);
        Objects.requireNonNull(mask, "mask");
        checkSize(mask.getWidth(), mask.getHeight(), "mask");
        byte[] inside = PictureValues.inside(mask);
        for (int i = 0; i < inside.length; i++) {
            if (inside[i] != 0) {
                markers[i] = group;
            }
        }
        return this;
    }

    /**
     * Seeds from a label image whose pixel values are group numbers (0 = no seed): a grey or
     * palette image as {@link ImageSegmenter#markerBytes} reads it. Pixels with value 0 leave
     * earlier seeds as they are.
     *
     * @param labels an image of the same size
     * @return this builder
     * @throws IllegalArgumentException if the sizes differ or the image is of a kind {@link
     *     ImageSegmenter#markerBytes} refuses
     */
    public Seeds labels(BufferedImage labels) {
        Objects.requireNonNull(labels, "labels");
        checkSize(labels.getWidth(), labels.getHeight(), "label image");
        return labels(PictureValues.markerBytes(labels));
    }

    /**
     * Seeds from marker values: one byte per pixel, row by row, read unsigned as the group (0
     * leaves earlier seeds as they are), as the native methods and ImageJ's 8-bit images hold
     * them.
     *
     * @param values {@code width() * height()} bytes
     * @return this builder
     * @throws IllegalArgumentException if {@code values} has another length
     */
    public Seeds labels(byte[] values) {
        Objects.requireNonNull(values, "values");
        checkLength(values.length, "values");
        for (int i = 0; i < values.length; i++) {
            if (values[i] != 0) {
                markers[i] = values[i] & 0xFF;
            }
        }
        return this;
    }

    /**
     * Seeds from a marker image of the same size, read by pixel value or by colour as the
     * image's kind says: a grey image, or a palette image whose palette is all grey or is the
     * label palette of {@link Segmentation#labelImage()}, is a label image ({@link
     * #labels(BufferedImage)}); any other image is a colour drawing ({@link
     * #drawing(BufferedImage)}).
     *
     * @param markers the marker image
     * @return this builder
     * @throws IllegalArgumentException as {@link #labels(BufferedImage)} or {@link
     *     #drawing(BufferedImage)} does
     */
    public Seeds markerImage(BufferedImage markers) {
        Objects.requireNonNull(markers, "markers");
        return isLabelImage(markers) ? labels(markers) : drawing(markers);
    }

    /**
     * Whether {@link #markerImage} reads an image by pixel value (true) or as a colour drawing
     * (false).
     *
     * @param markers the marker image
     * @return true for a grey image and for a palette image whose palette is all grey or is the
     *     label palette of {@link Segmentation#labelImage()}
     */
    public static boolean isLabelImage(BufferedImage markers) {
        return PictureValues.isLabelImage(Objects.requireNonNull(markers, "markers"));
    }

    /**
     * Seeds from a colour-coded drawing of the same size, of any image type: each distinct
     * colour is one group, numbered 1, 2, ... in the order the colours first appear in raster
     * order; black and fully transparent pixels are no seed. Alpha is otherwise ignored.
     *
     * @param drawing the drawing
     * @return this builder; {@link #drawingColors()} tells which colour became which group
     * @throws IllegalArgumentException if the sizes differ or the drawing has more than 255
     *     colours (typically from antialiased lines: draw without antialiasing)
     */
    public Seeds drawing(BufferedImage drawing) {
        return drawing(argbOf(drawing, "drawing"));
    }

    /**
     * Seeds from a colour-coded drawing given as packed ARGB ints, row by row (what a {@code
     * TYPE_INT_RGB} or {@code TYPE_INT_ARGB} raster holds), of this builder's size; as {@link
     * #drawing(BufferedImage)}. For {@code TYPE_INT_RGB} data, whose alpha byte is 0, alpha is
     * ignored altogether.
     *
     * @param argb the drawing, {@code width() * height()} ints
     * @return this builder
     * @throws IllegalArgumentException if {@code argb} has another length or there are more
     *     than 255 colours
     */
    public Seeds drawing(int[] argb) {
        Objects.requireNonNull(argb, "argb");
        checkLength(argb.length, "argb");
        return paintDrawing(argb);
    }

    /**
     * Seeds from a colour-coded drawing given as packed ARGB ints.
     *
     * @param argb the drawing, {@code width * height} ints
     * @param width its columns, equal to {@link #width()}
     * @param height its rows, equal to {@link #height()}
     * @return this builder
     * @deprecated the size is the builder's: use {@link #drawing(int[])}
     */
    @Deprecated
    public Seeds drawing(int[] argb, int width, int height) {
        Objects.requireNonNull(argb, "argb");
        checkSize(width, height, "drawing");
        return drawing(argb);
    }

    private Seeds paintDrawing(int[] argb) {
        boolean anyAlpha = false;
        for (int c : argb) {
            if ((c >>> 24) != 0) {
                anyAlpha = true;
                break;
            }
        }
        Map<Integer, Integer> groups = new LinkedHashMap<>();
        byte[] drawn = new byte[argb.length];
        for (int i = 0; i < argb.length; i++) {
            int c = argb[i];
            if ((anyAlpha && (c >>> 24) == 0) || (c & 0xFFFFFF) == 0) {
                continue;
            }
            Integer group = groups.get(c & 0xFFFFFF);
            if (group == null) {
                if (groups.size() == 255) {
                    throw new IllegalArgumentException("the drawing has more than 255 colours; each colour is one"
                            + " group, so draw the strokes in a few flat colours, without antialiasing");
                }
                group = groups.size() + 1;
                groups.put(c & 0xFFFFFF, group);
            }
            drawn[i] = (byte) (int) group;
        }
        for (int i = 0; i < drawn.length; i++) {
            if (drawn[i] != 0) {
                markers[i] = drawn[i] & 0xFF;
            }
        }
        drawingColors.clear();
        groups.forEach((colour, group) -> drawingColors.put(group, colour));
        return this;
    }

    /**
     * The colours of the last drawing, by the group each became: group number to {@code
     * 0xRRGGBB}, in group order. Empty when no drawing was added.
     *
     * @return a copy
     */
    public Map<Integer, Integer> drawingColors() {
        return new LinkedHashMap<>(drawingColors);
    }

    /**
     * The colours of the last drawing, by group.
     *
     * @return a copy
     * @deprecated use {@link #drawingColors()}
     */
    @Deprecated
    public Map<Integer, Integer> drawingColours() {
        return drawingColors();
    }

    /**
     * The markers: one byte per pixel, row by row, read unsigned: 0 no seed, otherwise the
     * group. Only while every group is at most 255, as the RGB segmentation takes them.
     *
     * @return a copy
     * @throws IllegalStateException if a group above 255 is seeded (use {@link #intMarkers()})
     */
    public byte[] markers() {
        byte[] out = new byte[markers.length];
        for (int i = 0; i < markers.length; i++) {
            if (markers[i] > 255) {
                throw new IllegalStateException("group " + markers[i] + " is seeded, but marker bytes hold groups 1 to"
                        + " 255 only; use intMarkers(), as the raw-sample segmentation does");
            }
            out[i] = (byte) markers[i];
        }
        return out;
    }

    /**
     * The markers as ints: one per pixel, row by row: 0 no seed, otherwise the group (any
     * number from 1).
     *
     * @return a copy
     */
    public int[] intMarkers() {
        return markers.clone();
    }

    /**
     * The largest group seeded so far.
     *
     * @return 0 when nothing is seeded
     */
    public int largestGroup() {
        int max = 0;
        for (int m : markers) {
            max = Math.max(max, m);
        }
        return max;
    }

    /**
     * Seeds each of several points with a group of its own: point k (from 0) gets group {@code
     * firstGroup + k}, as each maximum of ImageJ's Find Maxima or each nucleus would.
     *
     * @param firstGroup the first point's group, 1 or more
     * @param xy the points as x0, y0, x1, y1, ...
     * @return this builder
     * @throws IllegalArgumentException if a point is outside the image, a group would exceed
     *     {@link Integer#MAX_VALUE}, or {@code xy} has an odd length
     */
    public Seeds points(int firstGroup, int... xy) {
        checkGroup(firstGroup);
        Objects.requireNonNull(xy, "xy");
        if (xy.length % 2 != 0) {
            throw new IllegalArgumentException("points need x, y pairs, got " + xy.length + " numbers");
        }
        if ((long) firstGroup + xy.length / 2 - 1 > Integer.MAX_VALUE) {
            throw new IllegalArgumentException(xy.length / 2 + " points from group " + firstGroup
                    + " pass the largest group, " + Integer.MAX_VALUE);
        }
        for (int k = 0; k < xy.length; k += 2) {
            point(firstGroup + k / 2, xy[k], xy[k + 1]);
        }
        return this;
    }

    private int[] argbOf(BufferedImage image, String what) {
        Objects.requireNonNull(image, what);
        checkSize(image.getWidth(), image.getHeight(), what);
        return ImagePixels.argb(image);
    }

    private void checkSize(int w, int h, String what) {
        if (w != width || h != height) {
            throw new IllegalArgumentException(what + " is " + w + " x " + h + ", the seeds are for " + width
                    + " x " + height);
        }
    }

    private void checkLength(int length, String what) {
        if (length != width * height) {
            throw new IllegalArgumentException(what + " has " + length + " entries, the " + width + " x " + height
                    + " image needs " + width * height);
        }
    }

    private static void checkGroup(int group) {
        if (group < 1) {
            throw new IllegalArgumentException("group " + group + " is not a group: groups are 1 or more");
        }
    }
}
