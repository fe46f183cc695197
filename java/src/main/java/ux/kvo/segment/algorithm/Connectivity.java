package ux.kvo.segment.algorithm;

/**
 * Which neighbours a region grows into, as image analysts count them: 4 or 8 in a plane, 6 or
 * 26 in a volume. On one plane SIX acts as FOUR and TWENTY_SIX as EIGHT. Constants: safe to
 * share between threads.
 *
 * <p>The neighbour orders, which decide ties, are those of the native {@code srg::grow},
 * documented in the README. Only raw samples ({@link RawSegmenter}) grow across planes; photos
 * ({@link ImageSegmenter}) grow 8-connected in their plane.
 */
public enum Connectivity {
    /** The 4 pixels that share a side: above, left, right, below. */
    FOUR(4),
    /** The 8 pixels of the 3 &times; 3 block around a pixel. */
    EIGHT(8),
    /** The 6 voxels that share a face: the 4 of {@link #FOUR} and those in the planes either side. */
    SIX(6),
    /** The 26 voxels of the 3 &times; 3 &times; 3 block around a voxel. */
    TWENTY_SIX(26);

    private final int neighbours;

    Connectivity(int neighbours) {
        this.neighbours = neighbours;
    }

    /**
     * The neighbour count, as the native methods take it.
     *
     * @return 4, 8, 6 or 26
     */
    public int neighbours() {
        return neighbours;
    }

    /**
     * Whether this connectivity grows across planes (SIX, TWENTY_SIX): a stack of planes is
     * then one volume, which only raw samples can be.
     *
     * @return true for {@link #SIX} and {@link #TWENTY_SIX}
     */
    public boolean spansPlanes() {
        return this == SIX || this == TWENTY_SIX;
    }

    /**
     * The connectivity of a neighbour count.
     *
     * @param neighbours 4, 8, 6 or 26
     * @return the connectivity
     * @throws IllegalArgumentException for any other count, in the native library's words
     */
    public static Connectivity of(int neighbours) {
        for (Connectivity c : values()) {
            if (c.neighbours == neighbours) {
                return c;
            }
        }
        throw new IllegalArgumentException("connectivity " + neighbours + " is none of 4, 8, 6, 26");
    }
}
