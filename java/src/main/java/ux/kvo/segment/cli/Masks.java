package ux.kvo.segment.cli;

import ux.kvo.segment.algorithm.SeedsOutsideMask;

/**
 * Growth masks of the tool: how many pixels lie outside, and the one line on the seeds that lie
 * outside. Which pixels of a mask picture are inside is {@link
 * ux.kvo.segment.algorithm.PictureValues#inside}'s rule.
 */
final class Masks {
    private Masks() {}

    /** The pixels outside the mask. */
    static long outside(byte[][] mask) {
        long n = 0;
        for (byte[] p : mask) {
            for (byte b : p) {
                n += b == 0 ? 1 : 0;
            }
        }
        return n;
    }

    /** "NAME: 3 seed voxels were outside the mask and ignored; ...", or null when none was. */
    static String ignoredSeeds(String name, int[][] markers, byte[][] mask, String unit) {
        String sentence = SeedsOutsideMask.of(markers, mask).sentence(unit);
        return sentence == null ? null : name + ": " + sentence;
    }
}
