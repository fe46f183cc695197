package ux.kvo.segment.algorithm;

import java.util.Arrays;
import java.util.Locale;
import java.util.TreeSet;

/**
 * The seeds a growth mask leaves out: how many seed pixels (or voxels) lie outside it, and which
 * groups lost all their seeds there. Every door of the library reports them in {@link
 * #sentence(String)}. Immutable.
 */
public final class SeedsOutsideMask {
    private final long seeds;
    private final int[] lost;

    private SeedsOutsideMask(long seeds, int[] lost) {
        this.seeds = seeds;
        this.lost = lost;
    }

    /**
     * Counts them.
     *
     * @param markers marker planes: 0 no seed, k &gt; 0 group k (negative values are no seed)
     * @param mask mask planes of the same lengths, non-zero inside
     * @return the count
     * @throws NullPointerException if an argument or a plane is null
     * @throws IllegalArgumentException if the plane counts or lengths differ
     */
    public static SeedsOutsideMask of(int[][] markers, byte[][] mask) {
        if (markers.length != mask.length) {
            throw new IllegalArgumentException(markers.length + " marker planes, " + mask.length + " mask planes");
        }
        long outside = 0;
        TreeSet<Integer> inside = new TreeSet<>(), left = new TreeSet<>();
        for (int z = 0; z < markers.length; z++) {
            if (markers[z].length != mask[z].length) {
                throw new IllegalArgumentException("marker plane " + z + " has " + markers[z].length
                        + " entries, mask plane " + z + " " + mask[z].length);
            }
            for (int i = 0; i < markers[z].length; i++) {
                int m = markers[z][i];
                if (m <= 0) {
                    continue;
                }
                if (mask[z][i] == 0) {
                    outside++;
                    left.add(m);
                } else {
                    inside.add(m);
                }
            }
        }
        left.removeAll(inside);
        return new SeedsOutsideMask(outside, left.stream().mapToInt(Integer::intValue).toArray());
    }

    /** @return the seed pixels or voxels outside the mask */
    public long seeds() {
        return seeds;
    }

    /** @return the groups all of whose seeds are outside, in increasing order */
    public int[] lostGroups() {
        return lost.clone();
    }

    /**
     * The library's one sentence on them, for example "3 seed voxels were outside the mask and
     * ignored; group 400 lost all its seeds"; null when no seed is outside.
     *
     * @param unit "pixel" or "voxel" (singular)
     * @return the sentence, or null
     */
    public String sentence(String unit) {
        if (seeds == 0) {
            return null;
        }
        String line = String.format(Locale.ROOT, "%d seed %s%s %s outside the mask and ignored", seeds, unit,
                seeds == 1 ? "" : "s", seeds == 1 ? "was" : "were");
        if (lost.length > 0) {
            String groups = Arrays.toString(lost).replaceAll("[\\[\\]]", "");
            line += lost.length == 1 ? "; group " + groups + " lost all its seeds"
                    : "; groups " + groups + " lost all their seeds";
        }
        return line;
    }

    @Override
    public String toString() {
        return "SeedsOutsideMask[" + seeds + " seeds, lost groups " + Arrays.toString(lost) + "]";
    }
}
