package ux.kvo.segment.algorithm;

/**
 * The options of one native run, read by the native entries field by field: a new option is a
 * new field here and in the glue, never a new native method. Made by the requests of {@link
 * RawSegmenter} and {@link ImageSegmenter} after their checks; not shared.
 */
final class NativeOptions {
    /** Raw runs: mask planes of width &times; height bytes, non-zero inside; null for no mask. */
    byte[][] maskPlanes;
    /** Photo runs: width &times; height bytes, non-zero inside; null for no mask. */
    byte[] mask;
    /** Raw runs: 4, 8, 6 or 26. */
    int connectivity = 26;
    /** Photo runs: {@link ValueSpace#mode()}. */
    int space;
    /** Voxels touching two regions become boundary voxels. */
    boolean boundaries;
}
