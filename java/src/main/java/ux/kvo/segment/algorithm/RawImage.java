package ux.kvo.segment.algorithm;

import java.lang.reflect.Array;
import java.util.Objects;

/**
 * Raw samples for {@link RawSegmenter}: depth &times; channels planes of width &times; height
 * samples, row by row, plane z &times; channels + c being channel c of plane z (ImageJ's stack
 * order): all 8-bit (read unsigned), all 16-bit (read unsigned, as ImageJ stores them) or all
 * float.
 *
 * <p>A view of the caller's arrays, not a copy: they must not change while a segmentation reads
 * them. Safe to share between threads as long as nobody writes the arrays.
 */
public final class RawImage {
    private final int width;
    private final int height;
    private final int depth;
    private final int channels;
    private final Object[] planes;

    private RawImage(int width, int height, int channels, Object[] planes) {
        if (width < 0 || height < 0) {
            throw new IllegalArgumentException("negative size " + width + " x " + height);
        }
        if (channels < 1) {
            throw new IllegalArgumentException("channels must be 1 or more (got " + channels + ")");
        }
        if (planes.length == 0 || planes.length % channels != 0) {
            throw new IllegalArgumentException(planes.length + " planes are no whole number of planes of " + channels
                    + " channel(s)");
        }
        long plane = (long) width * height;
        if (plane * (planes.length / channels) > Integer.MAX_VALUE) {
            throw new IllegalArgumentException(width + " x " + height + " x " + planes.length / channels
                    + " is more than " + Integer.MAX_VALUE + " voxels");
        }
        for (int k = 0; k < planes.length; k++) {
            int length = Array.getLength(planes[k]);
            if (length < plane) {
                throw new IllegalArgumentException("plane " + k + " has " + length + " samples, needs " + plane);
            }
        }
        this.width = width;
        this.height = height;
        this.channels = channels;
        this.depth = planes.length / channels;
        this.planes = planes;
    }

    /**
     * Planes of any of the three sample types, all of one: byte[] (read unsigned), short[] (read
     * unsigned) or float[]; for callers that hold planes as objects, such as ImageJ's stacks.
     * The list is read once, into the copy that is checked and kept.
     *
     * @param width columns, 0 or more
     * @param height rows, 0 or more
     * @param channels samples per voxel, 1 or more
     * @param planes depth &times; channels planes, each of at least width &times; height samples
     * @return the view
     * @throws NullPointerException if the list or a plane is null
     * @throws IllegalArgumentException if the planes are of other or mixed types, or the sizes or
     *     plane counts do not fit
     */
    public static RawImage of(int width, int height, int channels, Object... planes) {
        Object[] list = Objects.requireNonNull(planes, "planes").clone();
        Class<?> kind = null;
        for (int k = 0; k < list.length; k++) {
            Class<?> c = Objects.requireNonNull(list[k], "plane " + k).getClass();
            if (c != byte[].class && c != short[].class && c != float[].class) {
                throw new IllegalArgumentException("plane " + k + " is a " + c.getSimpleName()
                        + ", not a byte[], short[] or float[]");
            }
            if (kind == null) {
                kind = c;
            } else if (c != kind) {
                throw new IllegalArgumentException("plane " + k + " is a " + c.getSimpleName() + ", plane 0 a "
                        + kind.getSimpleName() + ": all planes are byte[], all short[] or all float[]");
            }
        }
        return new RawImage(width, height, channels, list);
    }

    /**
     * 8-bit planes, read unsigned.
     *
     * @param width columns, 0 or more
     * @param height rows, 0 or more
     * @param channels samples per voxel, 1 or more
     * @param planes depth &times; channels planes, each of at least width &times; height samples
     * @return the view
     * @throws NullPointerException if the list or a plane is null
     * @throws IllegalArgumentException if the sizes or plane counts do not fit
     */
    public static RawImage ofBytes(int width, int height, int channels, byte[]... planes) {
        return of(width, height, channels, (Object[]) planes);
    }

    /**
     * 16-bit planes, read unsigned.
     *
     * @param width columns, 0 or more
     * @param height rows, 0 or more
     * @param channels samples per voxel, 1 or more
     * @param planes depth &times; channels planes, each of at least width &times; height samples
     * @return the view
     * @throws NullPointerException if the list or a plane is null
     * @throws IllegalArgumentException if the sizes or plane counts do not fit
     */
    public static RawImage ofShorts(int width, int height, int channels, short[]... planes) {
        return of(width, height, channels, (Object[]) planes);
    }

    /**
     * Float planes.
     *
     * @param width columns, 0 or more
     * @param height rows, 0 or more
     * @param channels samples per voxel, 1 or more
     * @param planes depth &times; channels planes, each of at least width &times; height samples
     * @return the view
     * @throws NullPointerException if the list or a plane is null
     * @throws IllegalArgumentException if the sizes or plane counts do not fit
     */
    public static RawImage ofFloats(int width, int height, int channels, float[]... planes) {
        return of(width, height, channels, (Object[]) planes);
    }

    /**
     * Columns.
     *
     * @return 0 or more
     */
    public int width() {
        return width;
    }

    /**
     * Rows.
     *
     * @return 0 or more
     */
    public int height() {
        return height;
    }

    /**
     * Planes (1 for an image).
     *
     * @return 1 or more
     */
    public int depth() {
        return depth;
    }

    /**
     * Samples per voxel.
     *
     * @return 1 or more
     */
    public int channels() {
        return channels;
    }

    /** The planes, as growLabels takes them. */
    Object[] planes() {
        return planes;
    }

    /** Channel c of voxel i (index z * width * height + y * width + x), in raw units. */
    double sample(int c, int z, int offset) {
        Object p = planes[z * channels + c];
        if (p instanceof byte[]) {
            return ((byte[]) p)[offset] & 0xFF;
        }
        if (p instanceof short[]) {
            return ((short[]) p)[offset] & 0xFFFF;
        }
        return ((float[]) p)[offset];
    }
}
