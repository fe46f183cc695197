package ux.kvo.segment.cli;

import java.awt.image.BufferedImage;
import ux.kvo.segment.algorithm.ImageSegmenter;
import ux.kvo.segment.algorithm.SeedsOutsideMask;

/**
 * Growth masks of the tool: which pixels of a mask picture are inside, and the one line on the
 * seeds that lie outside.
 */
final class Masks {
    private Masks() {}

    /**
     * The inside of a mask picture, one byte a pixel: a grey picture (any depth, no palette)
     * where its sample is non-zero; any other (colour, palette) where it is not black and not
     * fully transparent.
     */
    static byte[] inside(BufferedImage mask) {
        return ImageSegmenter.maskBytes(mask);
    }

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
