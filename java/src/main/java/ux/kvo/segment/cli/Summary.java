package ux.kvo.segment.cli;

import java.util.Locale;

/**
 * The one line a job prints: "NAME: SIZE, KIND, N groups (ENTRIES), T ms", each entry "group
 * G: mean M, COUNT UNIT", then the boundary and unreached counts where there are any.
 */
final class Summary {
    private final String name;
    private final String size;
    private final String kind;
    private final String unit;
    private final int limit;
    private final StringBuilder entries = new StringBuilder();
    private int groups;
    private long outside = -1;  // -1: no mask

    /**
     * A summary of `name` ("photo.png"), its size ("600 x 400") and kind ("luv", "raw
     * 16-bit"), counting in `unit` ("px", "voxels") and listing at most `limit` groups.
     */
    Summary(String name, String size, String kind, String unit, int limit) {
        this.name = name;
        this.size = size;
        this.kind = kind;
        this.unit = unit;
        this.limit = limit;
    }

    /** A group: "group G[ (drawn #RRGGBB)]: mean MEAN, COUNT UNIT"; drawn is null unless drawn. */
    Summary group(int group, Integer drawn, String mean, long count) {
        if (groups < limit) {
            entry(String.format(Locale.ROOT, "group %d%s: mean %s, %d %s", group,
                    drawn == null ? "" : String.format(Locale.ROOT, " (drawn #%06X)", drawn), mean, count, unit));
        }
        groups++;
        return this;
    }

    /** The boundary and unreached counts, each listed when above 0. */
    Summary rest(long boundary, long unreached) {
        if (groups > limit) {
            entries.append(", ... ").append(groups - limit).append(" more");
        }
        if (boundary > 0) {
            entry("boundary: " + boundary + " " + unit);
        }
        if (unreached > 0) {
            entry("unreached: " + unreached + " " + unit);
        }
        return this;
    }

    /** With a mask: the pixels outside it, listed last. */
    Summary outside(long pixels) {
        outside = pixels;
        return this;
    }

    String line(long millis) {
        if (outside >= 0) {
            entry("outside the mask: " + outside + " " + unit);
        }
        return String.format(Locale.ROOT, "%s: %s, %s, %d group%s (%s), %d ms", name, size, kind, groups,
                groups == 1 ? "" : "s", entries, millis);
    }

    private void entry(String text) {
        entries.append(entries.length() == 0 ? "" : ", ").append(text);
    }
}
