package ux.kvo.segment.cli;

import java.nio.file.Path;
import java.util.ArrayList;
import java.util.List;
import ux.kvo.segment.algorithm.Connectivity;
import ux.kvo.segment.algorithm.Policy;
import ux.kvo.segment.algorithm.ValueSpace;
import ux.kvo.segment.cli.Messages.BadUsage;

/** The parsed command line, and the usage text that documents it. */
final class Options {
    static final String USAGE = String.join("\n",
            "usage: java -jar srgsegment.jar [options] [--] IMAGE MARKERS [IMAGE MARKERS ...]",
            "       java -jar srgsegment.jar [options] --batch DIR",
            "",
            "Segments each IMAGE (PNG, JPEG, BMP or TIFF) by seeded region growing from its",
            "MARKERS image of the same size: a label image whose pixel values are group numbers",
            "(0 = no seed): grey, or a palette image whose palette is grey or the one this",
            "tool writes into NAME.labels.png; or else a colour drawing (RGB, RGBA or any",
            "other palette) in which each colour is one group, numbered 1, 2, ... in the",
            "order the colours first appear row by row (black and transparent = no seed;",
            "draw without antialiasing). An 8-bit grey IMAGE is read by its samples. A",
            "16-bit grey PNG or TIFF, and a one-band float TIFF, is grown on its raw samples",
            "(the grey rule, whatever --space says), with marker values up to 65535 (whole",
            "numbers, in integer or float samples) and labels in a 16-bit PNG when a group is",
            "above 255. Of a multi-page TIFF without --3d, page 1 is grown, with a line",
            "saying so.",
            "",
            "For IMAGE NAME.EXT it writes, in the folder of IMAGE or in --out DIR:",
            "  NAME.labels.png      the labels: pixel value = group, 0 = no region (usable",
            "                       as a marker image)",
            "  NAME.overlay.png     the image tinted by region, region edges white, seeds drawn",
            "  NAME.boundaries.png  with --boundaries: a 1-bit mask of the boundary pixels",
            "and prints each group's mean colour and pixel count, and with a mask how many",
            "pixels lay outside it. Files are written whole or not at all, an input is never",
            "overwritten, and a run in which two outputs would be one file (two images named",
            "alike, or --labels and --overlay naming one file) is refused before anything is",
            "written.",
            "",
            "options (--name VALUE or --name=VALUE; -- ends the options):",
            "  --space luv|rgb|gray|raw",
            "                        value space in which pixels are compared (default luv);",
            "                        raw grows an 8-bit grey image on its samples as a 16-bit",
            "                        one is (marker values up to 65535, 4 or 8 neighbours)",
            "  --connectivity N      neighbours of raw images (16-bit or float grey, --3d): 4",
            "                        or 8 on an image (default 8), 6 or 26 in a volume",
            "                        (default 26); photos grow 8-connected",
            "  --3d                  IMAGE and MARKERS are multi-page TIFFs of as many pages,",
            "                        grown as one volume on their raw samples: IMAGE grey",
            "                        pages of 8-bit, 16-bit or float samples (a grey palette",
            "                        by its grey levels), MARKERS grey pages of group numbers",
            "                        (integer samples, or floats that are whole numbers; not",
            "                        colour drawings); writes NAME.labels.tif (8-bit pages up",
            "                        to group 255, 16-bit up to 65535) and, with",
            "                        --boundaries, NAME.boundaries.tif",
            "  --mask FILE           grow only inside this mask, of the image's size (with",
            "                        --3d a multi-page TIFF of as many pages): grey pages",
            "                        inside where non-zero, colour ones where not black;",
            "                        outside pixels join no region (0 in the labels), seeds",
            "                        there are ignored (one line says how many). With",
            "                        --batch, NAME.mask.png or .tif beside an image is its",
            "                        mask",
            "  --boundaries          mark pixels touching two regions as boundaries (0 in the",
            "                        labels) instead of giving them to the nearest region",
            "  --out DIR             folder for the outputs (default: beside each image)",
            "  --labels FILE         the label image's file (one IMAGE MARKERS pair only)",
            "  --overlay FILE        the overlay's file (one IMAGE MARKERS pair only)",
            "  --batch DIR           every NAME.png, .jpg, .jpeg, .bmp, .tif or .tiff in DIR",
            "                        that has a NAME.markers.png, .tif or .tiff beside it (of",
            "                        its own kind first), and its NAME.mask.* where there is",
            "                        one; without --3d a multi-page TIFF is that pair's",
            "                        failure (bad input)",
            "  --jobs N              images segmented at once (default: the number of cores,",
            "                        lowered so that their memory fits what is free)",
            "  --version             the version of the tool and of its native library",
            "  --help                this text",
            "",
            "exit status: 0 every image done; 1 an image failed (unreadable, damaged or",
            "truncated file, not enough memory, output not writable, disk full, native",
            "library not loadable); 2 bad usage or input (unknown option, missing file, not",
            "an image, size mismatch, markers of the wrong kind, image too large, a --3d",
            "volume larger than the memory free, an output over an input or over another",
            "output).",
            "Several images: the others still complete (a native library that cannot load",
            "stops the run), and the status is 2 if any image had bad input, else 1 if any",
            "failed.");

    ValueSpace space = ValueSpace.LUV;
    /** --space raw: 8-bit grey images grown on their samples, as 16-bit ones are, groups up to 65535. */
    boolean rawSpace;
    Policy policy = Policy.NEAREST;
    Path outDir;
    Path labels;
    Path overlay;
    Path batch;
    Path mask;
    int jobs;
    Connectivity connectivity;  // null: the default, 8 (26 with --3d)
    boolean threeD;
    /** --help or --version: the run prints that and does nothing else. */
    boolean help;
    boolean version;
    final List<Path> files = new ArrayList<>();

    /** The connectivity of raw runs: as given, or 8 (26 with --3d). */
    Connectivity connectivity() {
        return connectivity != null ? connectivity : threeD ? Connectivity.TWENTY_SIX : Connectivity.EIGHT;
    }

    private Options() {}

    /** The options; with --help or --version the first of them, the rest of the line unread. */
    static Options parse(String[] args) throws BadUsage {
        Options o = new Options();
        boolean optionsEnded = false;
        for (int i = 0; i < args.length; i++) {
            String arg = args[i];
            if (optionsEnded || !arg.startsWith("-") || arg.equals("-")) {
                o.files.add(Path.of(arg));
                continue;
            }
            String name = arg, inline = null;
            if (arg.startsWith("--") && arg.contains("=")) {
                name = arg.substring(0, arg.indexOf('='));
                inline = arg.substring(arg.indexOf('=') + 1);
            }
            switch (name) {
                case "--":
                    optionsEnded = true;
                    break;
                case "--help":
                case "-h":
                    o.help = true;
                    return o;
                case "--version":
                    o.version = true;
                    return o;
                case "--boundaries":
                    o.policy = Policy.BOUNDARIES;
                    break;
                case "--3d":
                    o.threeD = true;
                    break;
                case "--space":
                case "--out":
                case "--labels":
                case "--overlay":
                case "--batch":
                case "--mask":
                case "--jobs":
                case "--connectivity":
                    String value = inline;
                    if (value == null) {
                        if (++i >= args.length) {
                            throw new BadUsage(name + " needs a value");
                        }
                        value = args[i];
                    }
                    o.set(name, value);
                    break;
                default:
                    throw new BadUsage("unknown option " + arg + " (to name a file that begins with '-', put -- before it)");
            }
        }
        if (o.batch != null && !o.files.isEmpty()) {
            throw new BadUsage("--batch takes no IMAGE MARKERS pairs besides");
        }
        if (o.batch == null && (o.files.isEmpty() || o.files.size() % 2 != 0)) {
            throw new BadUsage("expected IMAGE MARKERS pairs, got " + o.files.size() + " file name(s)");
        }
        if (o.mask != null && o.batch != null) {
            throw new BadUsage("--mask is for IMAGE MARKERS pairs; with --batch, a NAME.mask.png or .tif beside an"
                    + " image is its mask");
        }
        if (o.threeD && o.overlay != null) {
            throw new BadUsage("--3d writes no overlay: name the label volume with --labels");
        }
        if (o.threeD && o.connectivity != null && !o.connectivity.spansPlanes()) {
            throw new BadUsage("--3d grows in 3D: --connectivity 6 or 26");
        }
        if ((o.labels != null || o.overlay != null) && (o.batch != null || o.files.size() != 2)) {
            throw new BadUsage("--labels and --overlay name the files of one IMAGE MARKERS pair only");
        }
        return o;
    }

    private void set(String name, String value) throws BadUsage {
        switch (name) {
            case "--space":
                if (value.equalsIgnoreCase("raw")) {
                    rawSpace = true;
                    break;
                }
                try {
                    space = ValueSpace.parse(value);
                    rawSpace = false;
                } catch (IllegalArgumentException e) {
                    throw new BadUsage(e.getMessage() + "; or raw: an 8-bit grey image grown on its samples");
                }
                break;
            case "--out":
                outDir = Path.of(value);
                break;
            case "--labels":
                labels = Path.of(value);
                break;
            case "--overlay":
                overlay = Path.of(value);
                break;
            case "--batch":
                batch = Path.of(value);
                break;
            case "--mask":
                mask = Path.of(value);
                break;
            case "--connectivity":
                try {
                    connectivity = Connectivity.of(Integer.parseInt(value));
                } catch (IllegalArgumentException e) {  // NumberFormatException too
                    throw new BadUsage("--connectivity takes 4 or 8 on images, 6 or 26 (on images they act as"
                            + " 4 and 8), not " + value);
                }
                break;
            case "--jobs":
                try {
                    jobs = Integer.parseInt(value);
                } catch (NumberFormatException e) {
                    jobs = 0;
                }
                if (jobs < 1) {
                    throw new BadUsage("--jobs takes a whole number from 1, not " + value);
                }
                break;
            default:
                throw new AssertionError("no valued option " + name);
        }
    }
}
