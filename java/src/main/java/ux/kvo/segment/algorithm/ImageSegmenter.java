package ux.kvo.segment.algorithm;

import java.awt.image.BufferedImage;
import java.util.Objects;

/**
 * Segments {@link BufferedImage}s by seeded region growing.
 *
 * <p>Markers give each seed pixel its group number (1 to 255; 0 is no seed): as a {@link Seeds}
 * builder, a marker array or a marker image. Every group grows one region. The {@code
 * segmentation} methods return a {@link Segmentation} (labels, groups, pixel counts, mean
 * colours, boundaries, pictures).
 *
 * <p>The fast paths read the pixel arrays of {@code TYPE_3BYTE_BGR}, {@code TYPE_INT_RGB} and
 * {@code TYPE_INT_ARGB} images through {@code DataBuffer.getData()}, which makes Java2D stop
 * accelerating (caching in video memory) that image; copy an image first if that matters.
 *
 * <p>The native library is loaded on the first call that segments; if it cannot be loaded,
 * that call and every later one throw an {@link UnsatisfiedLinkError} with the loader's
 * one-line message. (A direct first call of a native method of {@link SrgSegmenter} throws
 * that error too, later direct calls the JVM's own {@link NoClassDefFoundError}.)
 *
 * <p>All methods are static and keep no state: calls on different threads are independent.
 * An image must not be changed by another thread while a call reads it.
 *
 * <pre>{@code
 * BufferedImage photo = ImageIO.read(new File("photo.png"));
 * byte[] markers = new byte[photo.getWidth() * photo.getHeight()];
 * markers[120 * photo.getWidth() + 200] = 1;   // object
 * markers[5 * photo.getWidth() + 5] = 2;       // background
 * Segmentation s = ImageSegmenter.segmentation(photo, markers, ValueSpace.LUV, Policy.NEAREST);
 * boolean isObject = s.label(x, y) == 1;
 * int objectColour = s.meanColor(1);           // 0xRRGGBB
 * }</pre>
 */
public final class ImageSegmenter {
    private ImageSegmenter() {}

    /**
     * The version of this jar, which is also that of the native library it carries.
     *
     * @return "MAJOR.MINOR.PATCH"
     */
    public static String version() {
        return Version.JAR;
    }

    /**
     * The version of the native library, loading it first if needed.
     *
     * @return "MAJOR.MINOR.PATCH", equal to {@link #version()}
     * @throws UnsatisfiedLinkError if the library cannot be loaded, with the loader's one-line
     *     message (the same on every call)
     */
    public static String nativeVersion() {
        NativeLibrary.require();
        return SrgSegmenter.nativeVersion();
    }

    /**
     * A request to segment a picture, its options set one by one: seeds or marker bytes, a
     * growth mask (bytes or a picture), the value space (by default LUV) and the policy (by
     * default NEAREST). Each setter returns a new request; a request is immutable and may be
     * shared across threads and run many times. It keeps references to the caller's arrays and
     * pictures, which it never writes, and reads them when it runs.
     *
     * <pre>{@code
     * Segmentation s = ImageSegmenter.request(photo).seeds(seeds).mask(inside)
     *         .space(ValueSpace.RGB).policy(Policy.BOUNDARIES).run();
     * }</pre>
     *
     * @param image the picture; any type (alpha is ignored; grey images are read by their
     *     samples, see {@link #rgbBytes(BufferedImage)})
     * @return a request with the defaults
     * @throws NullPointerException if the image is null
     */
    public static ImageRequest request(BufferedImage image) {
        Objects.requireNonNull(image, "image");
        return new ImageRequest(image, null, image.getWidth(), image.getHeight(), null, null, null, null,
                ValueSpace.LUV, Policy.NEAREST);
    }

    /**
     * A request to segment packed ARGB pixels, row by row (what {@code TYPE_INT_RGB} rasters and
     * ImageJ's {@code ColorProcessor} hold; alpha is ignored); see {@link #request(BufferedImage)}.
     *
     * @param argb {@code width * height} pixels
     * @param width columns, 1 or more
     * @param height rows, 1 or more
     * @return a request with the defaults
     * @throws NullPointerException if argb is null
     */
    public static ImageRequest request(int[] argb, int width, int height) {
        return new ImageRequest(null, Objects.requireNonNull(argb, "argb"), width, height, null, null, null, null,
                ValueSpace.LUV, Policy.NEAREST);
    }

    /**
     * Segments an image from seeds and returns the whole result.
     *
     * @param image the picture; any type (alpha is ignored; grey images are read by their samples,
     *     see {@link #rgbBytes(BufferedImage)})
     * @param seeds seeds built for an image of the same size
     * @param space the value space in which pixels are compared
     * @param policy how growth treats pixels that two regions reach
     * @return the segmentation
     * @throws NullPointerException if an argument is null
     * @throws IllegalArgumentException if the sizes differ or a group above 255 is seeded
     * @throws UnsatisfiedLinkError if the native library cannot be loaded
     */
    public static Segmentation segmentation(BufferedImage image, Seeds seeds, ValueSpace space, Policy policy) {
        return segmentation(image, seeds, (byte[]) null, space, policy);
    }

    /**
     * Segments an image given as packed ARGB ints, row by row (what {@code TYPE_INT_RGB}
     * rasters and ImageJ's {@code ColorProcessor} hold; alpha is ignored), from seeds.
     *
     * @param argb {@code width * height} pixels
     * @param width columns, 1 or more
     * @param height rows, 1 or more
     * @param seeds seeds built for an image of the same size
     * @param space the value space in which pixels are compared
     * @param policy how growth treats pixels that two regions reach
     * @return the segmentation
     * @throws NullPointerException if an argument is null
     * @throws IllegalArgumentException if the sizes differ or {@code argb} has not {@code width *
     *     height} entries
     * @throws UnsatisfiedLinkError if the native library cannot be loaded
     */
    public static Segmentation segmentation(int[] argb, int width, int height, Seeds seeds, ValueSpace space,
            Policy policy) {
        return segmentation(argb, width, height, seeds, (byte[]) null, space, policy);
    }

    /**
     * Segments an image from a marker array and returns the whole result.
     *
     * @param image the picture; any type (alpha is ignored)
     * @param markers one byte per pixel, row by row, read unsigned: 0 no seed, else the group
     * @param space the value space in which pixels are compared
     * @param policy how growth treats pixels that two regions reach
     * @return the segmentation
     * @throws NullPointerException if an argument is null
     * @throws IllegalArgumentException if {@code markers} does not have width x height entries
     * @throws UnsatisfiedLinkError if the native library cannot be loaded
     */
    public static Segmentation segmentation(BufferedImage image, byte[] markers, ValueSpace space, Policy policy) {
        return segmentation(image, markers, (byte[]) null, space, policy);
    }

    /**
     * Segments an image from seeds.
     *
     * @param image the picture
     * @param seeds seeds built for an image of the same size
     * @param space the value space
     * @param markBoundaries true for {@link Policy#BOUNDARIES}, false for {@link Policy#NEAREST}
     * @return the segmentation
     * @deprecated use {@link #segmentation(BufferedImage, Seeds, ValueSpace, Policy)}
     */
    @Deprecated
    public static Segmentation segmentation(BufferedImage image, Seeds seeds, ValueSpace space,
            boolean markBoundaries) {
        return segmentation(image, seeds, space, Policy.of(markBoundaries));
    }

    /**
     * Segments packed ARGB pixels from seeds.
     *
     * @param argb {@code width * height} pixels
     * @param width columns
     * @param height rows
     * @param seeds seeds built for an image of the same size
     * @param space the value space
     * @param markBoundaries true for {@link Policy#BOUNDARIES}, false for {@link Policy#NEAREST}
     * @return the segmentation
     * @deprecated use {@link #segmentation(int[], int, int, Seeds, ValueSpace, Policy)}
     */
    @Deprecated
    public static Segmentation segmentation(int[] argb, int width, int height, Seeds seeds, ValueSpace space,
            boolean markBoundaries) {
        return segmentation(argb, width, height, seeds, space, Policy.of(markBoundaries));
    }

    /**
     * Segments an image from a marker array.
     *
     * @param image the picture
     * @param markers one byte per pixel, row by row, read unsigned
     * @param space the value space
     * @param markBoundaries true for {@link Policy#BOUNDARIES}, false for {@link Policy#NEAREST}
     * @return the segmentation
     * @deprecated use {@link #segmentation(BufferedImage, byte[], ValueSpace, Policy)}
     */
    @Deprecated
    public static Segmentation segmentation(BufferedImage image, byte[] markers, ValueSpace space,
            boolean markBoundaries) {
        return segmentation(image, markers, space, Policy.of(markBoundaries));
    }

    /**
     * Segments an image from a marker array and returns the labels alone.
     *
     * @param image the picture; any type (alpha is ignored)
     * @param markers one byte per pixel, row by row, read unsigned: 0 no seed, else the group
     * @param space the value space in which pixels are compared
     * @return one label per pixel, row by row: the group number, or -1 where no region reached
     *     (only when there is no seed)
     * @throws NullPointerException if an argument is null
     * @throws IllegalArgumentException if {@code markers} does not have width x height entries,
     *     or the image has more than {@code Integer.MAX_VALUE / 3} pixels
     * @deprecated easy to confuse with {@code segmentation}: use {@link
     *     #segmentation(BufferedImage, byte[], ValueSpace, Policy)} with {@link Policy#NEAREST}
     *     and its {@link Segmentation#labels()}
     */
    @Deprecated
    public static int[] segment(BufferedImage image, byte[] markers, ValueSpace space) {
        return segmentation(image, markers, space, Policy.NEAREST).labels();
    }

    /**
     * Segments an image from a marker image and returns the labels alone.
     *
     * @param image the picture; any type (alpha is ignored)
     * @param markers the marker image, of the same size, read as {@link #markerBytes} reads it
     * @param space the value space in which pixels are compared
     * @return one label per pixel, row by row: the group number, or -1 where no region reached
     *     (only when there is no seed)
     * @throws NullPointerException if an argument is null
     * @throws IllegalArgumentException if the sizes differ or the marker image is of a kind
     *     {@link #markerBytes} refuses
     * @deprecated use {@link #segmentation(BufferedImage, Seeds, ValueSpace, Policy)} with {@link
     *     Seeds#labels(BufferedImage)} and {@link Segmentation#labels()}
     */
    @Deprecated
    public static int[] segment(BufferedImage image, BufferedImage markers, ValueSpace space) {
        Objects.requireNonNull(image, "image");
        Objects.requireNonNull(markers, "markers");
        if (markers.getWidth() != image.getWidth() || markers.getHeight() != image.getHeight()) {
            throw new IllegalArgumentException("marker image is " + markers.getWidth() + " x " + markers.getHeight()
                    + ", the image " + image.getWidth() + " x " + image.getHeight());
        }
        return segmentation(image, markerBytes(markers), space, Policy.NEAREST).labels();
    }

    /**
     * Segments an image from seeds within a growth mask (not to be mistaken for {@link
     * Seeds#mask}, which seeds a group): pixels outside it are never seeded, queued or labelled
     * ({@link Segmentation#UNREACHED}) and no neighbour of anything; seeds on them are ignored.
     * See {@link SrgSegmenter#segmentMaskedLabels}.
     *
     * @param image the picture
     * @param seeds seeds built for an image of the same size
     * @param mask one byte per pixel, row by row, non-zero inside; null for no mask
     * @param space the value space in which pixels are compared
     * @param policy how growth treats pixels that two regions reach
     * @return the segmentation
     * @throws NullPointerException if an argument other than the mask is null
     * @throws IllegalArgumentException if the sizes differ or a group above 255 is seeded
     * @throws UnsatisfiedLinkError if the native library cannot be loaded
     */
    public static Segmentation segmentation(BufferedImage image, Seeds seeds, byte[] mask, ValueSpace space,
            Policy policy) {
        return request(image).seeds(seeds).mask(mask).space(space).policy(policy).run();
    }

    /**
     * Segments an image from seeds within a growth mask image: inside where the mask is not
     * black in some band and not fully transparent ({@link #maskBytes}).
     *
     * @param image the picture
     * @param seeds seeds built for an image of the same size
     * @param mask the growth mask, of the image's size, any type
     * @param space the value space in which pixels are compared
     * @param policy how growth treats pixels that two regions reach
     * @return the segmentation
     * @throws NullPointerException if an argument is null
     * @throws IllegalArgumentException if the sizes differ or a group above 255 is seeded
     * @throws UnsatisfiedLinkError if the native library cannot be loaded
     */
    public static Segmentation segmentation(BufferedImage image, Seeds seeds, BufferedImage mask, ValueSpace space,
            Policy policy) {
        return request(image).seeds(seeds).mask(Objects.requireNonNull(mask, "mask")).space(space).policy(policy)
                .run();
    }

    /**
     * Segments packed ARGB pixels (alpha ignored) from seeds within a growth mask.
     *
     * @param argb {@code width * height} pixels
     * @param width columns, 1 or more
     * @param height rows, 1 or more
     * @param seeds seeds built for an image of the same size
     * @param mask one byte per pixel, row by row, non-zero inside; null for no mask
     * @param space the value space in which pixels are compared
     * @param policy how growth treats pixels that two regions reach
     * @return the segmentation
     * @throws NullPointerException if an argument other than the mask is null
     * @throws IllegalArgumentException if the sizes differ or an array has not {@code width *
     *     height} entries
     * @throws UnsatisfiedLinkError if the native library cannot be loaded
     */
    public static Segmentation segmentation(int[] argb, int width, int height, Seeds seeds, byte[] mask,
            ValueSpace space, Policy policy) {
        return request(argb, width, height).seeds(seeds).mask(mask).space(space).policy(policy).run();
    }

    /**
     * Segments an image from a marker array within a growth mask.
     *
     * @param image the picture; any type (alpha is ignored)
     * @param markers one byte per pixel, row by row, read unsigned: 0 no seed, else the group
     * @param mask one byte per pixel, row by row, non-zero inside; null for no mask
     * @param space the value space in which pixels are compared
     * @param policy how growth treats pixels that two regions reach
     * @return the segmentation
     * @throws NullPointerException if an argument other than the mask is null
     * @throws IllegalArgumentException if {@code markers} or {@code mask} does not have width x
     *     height entries
     * @throws UnsatisfiedLinkError if the native library cannot be loaded
     */
    public static Segmentation segmentation(BufferedImage image, byte[] markers, byte[] mask, ValueSpace space,
            Policy policy) {
        return request(image).markers(markers).mask(mask).space(space).policy(policy).run();
    }

    /**
     * Segments an image from a marker array within a growth mask image ({@link #maskBytes}).
     *
     * @param image the picture; any type (alpha is ignored)
     * @param markers one byte per pixel, row by row, read unsigned: 0 no seed, else the group
     * @param mask the growth mask, of the image's size, any type
     * @param space the value space in which pixels are compared
     * @param policy how growth treats pixels that two regions reach
     * @return the segmentation
     * @throws NullPointerException if an argument is null
     * @throws IllegalArgumentException if the sizes differ
     * @throws UnsatisfiedLinkError if the native library cannot be loaded
     */
    public static Segmentation segmentation(BufferedImage image, byte[] markers, BufferedImage mask, ValueSpace space,
            Policy policy) {
        return request(image).markers(markers).mask(Objects.requireNonNull(mask, "mask")).space(space).policy(policy)
                .run();
    }

    /**
     * A growth mask image as bytes, 1 inside and 0 outside: a grey image of any depth
     * without a palette is inside where its sample is non-zero; any other image where it
     * is not black in some band and not fully transparent. The rule of the tool's
     * {@code --mask} and of {@link Seeds#mask(int, BufferedImage)}.
     *
     * @param mask the mask image
     * @return one byte per pixel, row by row
     */
    public static byte[] maskBytes(BufferedImage mask) {
        return PictureValues.inside(mask);
    }



    /**
     * The image as interleaved 8-bit red, green, blue bytes, row by row. A grey image is read by
     * its samples (8 bits: r = g = b = the sample; 1, 2, 4 and 16 bits scaled to 0..255 as
     * round(s &times; 255 / (2^bits - 1))), not through Java2D's conversion of linear grey to
     * sRGB, which would brighten it; every other image as {@link BufferedImage#getRGB} reads it
     * (alpha is dropped).
     *
     * @param image the picture
     * @return a new array of {@code 3 * width * height} bytes
     * @throws IllegalArgumentException if the image has more than {@code Integer.MAX_VALUE / 3}
     *     pixels
     */
    public static byte[] rgbBytes(BufferedImage image) {
        return ImagePixels.rgbBytes(image);
    }

    /**
     * Packed ARGB ints as interleaved 8-bit red, green, blue bytes (alpha is dropped).
     *
     * @param argb the pixels
     * @return a new array of {@code 3 * argb.length} bytes
     * @throws IllegalArgumentException if there are more than {@code Integer.MAX_VALUE / 3} pixels
     */
    public static byte[] rgbBytes(int[] argb) {
        if (argb.length > Integer.MAX_VALUE / 3) {
            throw new IllegalArgumentException(argb.length + " pixels are too many");
        }
        return ImagePixels.pack(argb, new byte[3 * argb.length], argb.length);
    }

    /**
     * The group numbers of a label image, row by row: the grey value of a grey image (8 bits, or
     * 16 bits with no value above 255), or the palette index of a palette image (of 1, 2, 4 or 8
     * bits) whose palette is all grey or is the label palette that {@link
     * Segmentation#labelImage()} writes (entry 0 black, entry i {@link Segmentation#groupColor
     * groupColor(i)}), so a label image this library wrote reads back as the same groups. Any
     * other palette image is a colour drawing ({@link Seeds#drawing(BufferedImage)}). An alpha
     * band, such as a PNG transparency chunk adds, is ignored.
     *
     * @param markers the marker image
     * @return one byte per pixel, row by row, read unsigned: 0 no seed, otherwise the group
     * @throws IllegalArgumentException for a colour drawing, a 16-bit value above 255, or any
     *     other kind of image, saying which
     */
    public static byte[] markerBytes(BufferedImage markers) {
        return PictureValues.markerBytes(markers);
    }
}
