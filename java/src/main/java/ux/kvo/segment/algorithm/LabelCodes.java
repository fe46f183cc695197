package ux.kvo.segment.algorithm;

/** The label codes every result class publishes: one home for both. */
final class LabelCodes {
    /** A pixel or voxel that no region reached. */
    static final int UNREACHED = -1;
    /** A boundary pixel or voxel (boundary policy only). */
    static final int BOUNDARY = -2;

    private LabelCodes() {}
}
