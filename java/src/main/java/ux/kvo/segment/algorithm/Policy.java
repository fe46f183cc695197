package ux.kvo.segment.algorithm;

/** How growth treats a pixel that two regions reach. Constants: safe to share between threads. */
public enum Policy {
    /** Every reached pixel joins the region of its most similar labelled neighbour. */
    NEAREST,
    /**
     * A pixel touching two regions becomes a boundary pixel ({@link Segmentation#BOUNDARY}) and
     * growth does not pass it; pixels that boundaries cut off stay {@link
     * Segmentation#UNREACHED}.
     */
    BOUNDARIES;

    /**
     * The policy of the native methods' {@code markBoundaries} flag.
     *
     * @param markBoundaries the flag
     * @return {@link #BOUNDARIES} for true, {@link #NEAREST} for false
     */
    public static Policy of(boolean markBoundaries) {
        return markBoundaries ? BOUNDARIES : NEAREST;
    }

    /**
     * The native methods' {@code markBoundaries} flag for this policy.
     *
     * @return true for {@link #BOUNDARIES}
     */
    public boolean marksBoundaries() {
        return this == BOUNDARIES;
    }
}
