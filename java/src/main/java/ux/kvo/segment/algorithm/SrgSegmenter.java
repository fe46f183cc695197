package ux.kvo.segment.algorithm;

/**
 * Seeded region growing segmentation of 8-bit RGB images, computed natively.
 *
 * <p>The caller marks a few pixels with seed group numbers; one region grows from
 * each group, always taking next the pixel most similar to the region that reached
 * it, until every pixel connected to a seed belongs to a region. The class keeps no
 * state: calls on different threads with different arrays are independent.
 *
 * <p>The native library is the copy carried inside this jar, extracted to a private
 * temporary folder and loaded when the class is first used; the system property
 * {@code ux.kvo.segment.library} names another library file to load instead. Either way
 * the library must be the version of the jar. A library that cannot be loaded fails the
 * first use with an {@link UnsatisfiedLinkError} that says why.
 *
 * <pre>{@code
 * byte[] out = new byte[width * height];
 * SrgSegmenter.segment(rgb, markers, out, width, height, SrgSegmenter.MODE_LUV);
 * }</pre>
 */
public final class SrgSegmenter {
    /** Compare pixels in CIE L*u*v* (the default; any mode other than 1 and 2 selects it). */
    public static final int MODE_LUV = 0;
    /** Compare pixels by their red, green and blue values. */
    public static final int MODE_RGB = 1;
    /** Compare pixels by their grey level (r + g + b) / 3. */
    public static final int MODE_GRAY = 2;

    static {
        NativeLibrary.load();
    }

    private SrgSegmenter() {}

    /**
     * Segments an image by seeded region growing.
     *
     * @param rgb the image, 3 bytes per pixel (red, green, blue, each read unsigned), row by row;
     *     at least {@code 3 * width * height} bytes; not modified
     * @param markers one byte per pixel, read unsigned: 0 for no seed, otherwise the seed group
     *     number; at least {@code width * height} bytes; not modified
     * @param out receives one byte per pixel: the group number of the region that claimed the
     *     pixel, or -1 (255) for a pixel no region reached, which happens only when there is no
     *     seed at all; bytes past {@code width * height} are left as they are
     * @param width columns, 0 or more
     * @param height rows, 0 or more
     * @param mode {@link #MODE_LUV}, {@link #MODE_RGB} or {@link #MODE_GRAY}
     * @throws NullPointerException if an array is null
     * @throws IllegalArgumentException if width or height is negative, {@code 3 * width * height}
     *     exceeds {@link Integer#MAX_VALUE}, or an array is too short; nothing is written then
     * @throws OutOfMemoryError if native memory runs out
     */
    public static native void segment(byte[] rgb, byte[] markers, byte[] out, int width, int height, int mode);

    /**
     * Segments an image by seeded region growing under either growth policy and writes every
     * pixel's label as an int. The arguments and their checks are those of {@link #segment}.
     *
     * @param rgb the image, 3 bytes per pixel (red, green, blue), row by row; not modified
     * @param markers one byte per pixel, read unsigned: 0 no seed, otherwise the group 1 to 255;
     *     not modified
     * @param labels receives one int per pixel: the group of the region that claimed it (1 to
     *     255), -1 where no region reached it, and -2 for a boundary pixel (only with
     *     {@code markBoundaries}); entries past {@code width * height} are left as they are
     * @param width columns, 0 or more
     * @param height rows, 0 or more
     * @param mode {@link #MODE_LUV}, {@link #MODE_RGB} or {@link #MODE_GRAY}
     * @param markBoundaries true: a pixel touching two regions becomes a boundary pixel and
     *     growth does not pass it (pixels cut off by boundaries stay -1); false: every reached
     *     pixel joins the region of its most similar labelled neighbour, as {@link #segment} does
     * @throws NullPointerException if an array is null
     * @throws IllegalArgumentException if width or height is negative, {@code 3 * width * height}
     *     exceeds {@link Integer#MAX_VALUE}, or an array is too short; nothing is written then
     * @throws OutOfMemoryError if native memory runs out
     */
    public static native void segmentLabels(byte[] rgb, byte[] markers, int[] labels, int width, int height,
            int mode, boolean markBoundaries);

    /**
     * Seeded region growing on raw samples: 8-bit, 16-bit or float planes, one or more
     * channels, one plane or a volume, any number of seed groups. The planes map onto an
     * ImageJ stack as they are, with no copy on the Java side.
     *
     * <p>Rules: marker 0 is no seed and every value k &gt;= 1 seeds group k; regions are taken in
     * increasing marker value, each region's seeds in storage order (plane, row, column). With
     * one channel a voxel's difference to a region is the absolute difference to its
     * single-precision running mean; with two or more, the squared distance, the squares added
     * in channel order in single precision. Connectivity 4 or 8 on one plane, 6 or 26 on any
     * depth (on one plane they act as 4 and 8); the neighbour orders that decide ties are those
     * of the native {@code srg::grow}, documented in the README.
     *
     * <p>The arrays are checked before any native work, copied into native memory, grown there
     * without holding the Java heap, and the labels copied back. Each of the three lists is read
     * once, at the start: the planes it held then are the ones checked, read and written, whatever
     * another thread stores into the list while the call runs.
     *
     * @param values depth &times; channels planes, plane z &times; channels + c being channel c of
     *     plane z: all {@code byte[]} (read unsigned), all {@code short[]} (read unsigned, as
     *     ImageJ stores 16-bit images) or all {@code float[]}, each of at least width &times;
     *     height samples, row by row
     * @param channels samples per voxel, 1 or more
     * @param markers depth planes of at least width &times; height ints: 0 no seed, k &gt;= 1 group
     *     k; not modified unless a plane is also a label plane
     * @param labels depth planes of at least width &times; height ints that receive the group k
     *     whose region claimed the voxel, -1 where none did, -2 for a boundary voxel (only with
     *     {@code markBoundaries}); {@code labels[z]} may be {@code markers[z]}; entries past width
     *     &times; height are left as they are
     * @param width columns, 0 or more
     * @param height rows, 0 or more
     * @param connectivity 4 or 8 (one plane), 6 or 26
     * @param markBoundaries true: a voxel touching two regions becomes a boundary voxel and
     *     growth does not pass it; false: every reached voxel joins the region of its most
     *     similar labelled neighbour
     * @throws NullPointerException if an array or a plane is null
     * @throws IllegalArgumentException if the sizes are negative or exceed 2147483647 voxels, the
     *     plane counts or lengths do not fit, the value planes are of mixed or other types,
     *     channels is below 1, the connectivity does not fit the depth, a marker is negative, or
     *     a label plane is another label plane or a marker plane of another index; nothing is
     *     written then
     * @throws OutOfMemoryError if native memory runs out
     */
    public static native void growLabels(Object[] values, int channels, int[][] markers, int[][] labels, int width,
            int height, int connectivity, boolean markBoundaries);

    /**
     * {@link #segmentLabels} keeping out the pixels outside a growth mask: a pixel outside is
     * never seeded, queued or labelled (its label is -1) and is no neighbour of anything, so
     * the neighbour order with outside pixels dropped decides every tie; a marker on it is
     * ignored; a mask that is non-zero everywhere gives the labels of no mask. A method of its
     * own name, not an overload: the JVM binds a native method to the library's symbol by its
     * name alone.
     *
     * @param rgb the image, 3 bytes per pixel, row by row; not modified
     * @param markers one byte per pixel, read unsigned: 0 no seed, otherwise the group
     * @param mask one byte per pixel, non-zero inside; null for no mask; copied once (1 byte a
     *     pixel of native memory)
     * @param labels receives one int per pixel, as for {@link #segmentLabels}
     * @param width columns, 0 or more
     * @param height rows, 0 or more
     * @param mode {@link #MODE_LUV}, {@link #MODE_RGB} or {@link #MODE_GRAY}
     * @param markBoundaries as for {@link #segmentLabels}
     * @throws NullPointerException if an array other than the mask is null
     * @throws IllegalArgumentException as {@link #segmentLabels}, or if the mask is too short
     * @throws OutOfMemoryError if native memory runs out
     */
    public static native void segmentMaskedLabels(byte[] rgb, byte[] markers, byte[] mask, int[] labels, int width,
            int height, int mode, boolean markBoundaries);

    /**
     * {@link #growLabels} keeping out the voxels outside a growth mask: a voxel outside is
     * never seeded, queued or labelled (its label is -1) and is no neighbour of anything, so the
     * neighbour order with outside voxels dropped decides every tie; a marker on it is ignored
     * (a negative one is still refused); a group whose seeds all lie outside has no region; a
     * mask that is non-zero everywhere gives the labels of no mask. A method of its own name,
     * not an overload: the JVM binds a native method to the library's symbol by its name
     * alone, and {@code growLabels} keeps its own.
     *
     * @param values as for {@link #growLabels}
     * @param channels samples per voxel, 1 or more
     * @param markers as for {@link #growLabels}
     * @param mask depth planes of at least width &times; height bytes, non-zero inside; null
     *     for no mask; read once and copied (1 byte a voxel of native memory)
     * @param labels as for {@link #growLabels}
     * @param width columns, 0 or more
     * @param height rows, 0 or more
     * @param connectivity 4 or 8 (one plane), 6 or 26
     * @param markBoundaries as for {@link #growLabels}; a voxel is a boundary voxel only by
     *     touching two regions, which lie inside
     * @throws NullPointerException if an array or a plane is null (a null mask is no mask)
     * @throws IllegalArgumentException as {@link #growLabels}, or if the mask's plane count or a
     *     plane's length does not fit; nothing is written then
     * @throws OutOfMemoryError if native memory runs out
     */
    public static native void growMaskedLabels(Object[] values, int channels, int[][] markers, byte[][] mask,
            int[][] labels, int width, int height, int connectivity, boolean markBoundaries);

    /**
     * The raw entry of this jar's own doors: {@link #growMaskedLabels} with its options as one
     * value, so that a new option is a field of {@link NativeOptions}. The arguments are those of
     * {@link #growMaskedLabels}, checked natively the same way.
     */
    static native void growWith(Object[] values, int channels, int[][] markers, int[][] labels, int width,
            int height, NativeOptions options);

    /**
     * The photo entry of this jar's own doors: {@link #segmentMaskedLabels} with its options as one
     * value ({@link NativeOptions}).
     */
    static native void segmentWith(byte[] rgb, byte[] markers, int[] labels, int width, int height,
            NativeOptions options);

    /**
     * The version of the loaded native library; the loader has checked that it is the jar's
     * own.
     *
     * @return "MAJOR.MINOR.PATCH"
     */
    public static native String nativeVersion();
}
