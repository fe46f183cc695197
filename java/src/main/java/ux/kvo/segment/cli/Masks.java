package ux.kvo.segment.cli;

import java.awt.image.BufferedImage;
import java.util.Locale;
import java.util.TreeSet;
import ux.kvo.segment.algorithm.ImageSegmenter;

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

    /**
     * "NAME: 3 seed px outside the mask were ignored; group 5 lost all its seeds", or null when
     * no seed lies outside.
     */
    static String ignoredSeeds(String name, int[][] markers, byte[][] mask, String unit) {
        long ignored = 0;
        TreeSet<Integer> inside = new TreeSet<>(), lost = new TreeSet<>();
        for (int z = 0; z < markers.length; z++) {
            for (int i = 0; i < mask[z].length; i++) {
                int m = markers[z][i];
                if (m <= 0) {
                    continue;
                }
                if (mask[z][i] == 0) {
                    ignored++;
                    lost.add(m);
                } else {
                    inside.add(m);
                }
            }
        }
        if (ignored == 0) {
            return null;
        }
        lost.removeAll(inside);
        String line = String.format(Locale.ROOT, "%s: %d seed %s outside the mask %s ignored", name, ignored,
                ignored == 1 && unit.equals("voxels") ? "voxel" : unit, ignored == 1 ? "was" : "were");
        if (!lost.isEmpty()) {
            StringBuilder groups = new StringBuilder();
            for (int g : lost) {
                groups.append(groups.length() == 0 ? "" : ", ").append(g);
            }
            line += "; " + (lost.size() == 1 ? "group " + groups + " lost all its seeds"
                    : "groups " + groups + " lost all their seeds");
        }
        return line;
    }
}
