package ux.kvo.segment.imagej;

import ij.ImagePlus;
import ij.Macro;
import ij.WindowManager;
import ij.gui.GenericDialog;
import ij.gui.Overlay;
import ij.plugin.frame.RoiManager;
import ij.process.LUT;
import java.util.ArrayList;
import java.util.List;
import ux.kvo.segment.algorithm.Connectivity;
import ux.kvo.segment.algorithm.Policy;
import ux.kvo.segment.algorithm.Seeds;
import ux.kvo.segment.algorithm.ValueSpace;

/** The choices of one run, as the dialog shows them and macros record them. */
final class Settings {
    /** A choice the dialog shows and macros record by its label. */
    interface Labelled {
        String label();
    }

    /** The choice of a label, in any case; null if none. */
    static <E extends Enum<E> & Labelled> E choiceOf(Class<E> type, String label) {
        for (E e : type.getEnumConstants()) {
            if (e.label().equalsIgnoreCase(label)) {
                return e;
            }
        }
        return null;
    }

    /** The labels of a choice, in the dialog's order. */
    static <E extends Enum<E> & Labelled> String[] labelsOf(Class<E> type) {
        E[] all = type.getEnumConstants();
        String[] labels = new String[all.length];
        for (E e : all) {
            labels[e.ordinal()] = e.label();
        }
        return labels;
    }

    /** The value spaces in the dialog's order, with the labels it shows and macros record. */
    enum Space implements Labelled {
        LUV("L*u*v*", ValueSpace.LUV),
        RGB("RGB", ValueSpace.RGB),
        GRAY("Gray", ValueSpace.GRAY);

        private final String label;
        final ValueSpace space;

        Space(String label, ValueSpace space) {
            this.label = label;
            this.space = space;
        }

        @Override
        public String label() {
            return label;
        }

        /** The space of a label, any case; "Grey", as older macros say, too. Null if none. */
        static Space of(String label) {
            Space s = choiceOf(Space.class, label);
            return s == null && label.equalsIgnoreCase("Grey") ? GRAY : s;
        }
    }

    /** Where the seeds come from, with the labels the dialog shows and macros record. */
    enum Source implements Labelled {
        ROI_MANAGER("ROI Manager"),
        OVERLAY("Overlay"),
        MARKER_IMAGE("Marker image");

        private final String label;

        Source(String label) {
            this.label = label;
        }

        @Override
        public String label() {
            return label;
        }
    }

    /** What is segmented: the image as the screen shows it (RGB), or its raw samples. */
    enum Values implements Labelled {
        DISPLAYED("as displayed"),
        RAW("raw samples");

        private final String label;

        Values(String label) {
            this.label = label;
        }

        @Override
        public String label() {
            return label;
        }
    }

    /** What the dialog's Help button shows. */
    static final String HELP = "<html><h3>Seeded Region Growing</h3>"
            + "<p>One region grows from each seed group, always taking next the pixel most like the region that"
            + " reached it.</p><ul>"
            + "<li><b>Values</b>: <i>as displayed</i> segments what the screen shows (RGB, grey through its display"
            + " range and LUT); <i>raw samples</i> grows 8-, 16- and 32-bit images on their own values, from any"
            + " number of groups.</li>"
            + "<li><b>Connectivity</b>: 4 or 8 neighbours within a slice; 6 or 26 grow a stack's slices as one"
            + " volume (raw samples), a hyperstack frame by frame, on its current channel.</li>"
            + "<li><b>Volume</b>: grow the stack as one volume: 4 and 8 then mean 6 (faces) and 26 (full).</li>"
            + "<li><b>Value space</b>: for <i>as displayed</i>: L*u*v*, RGB or Gray.</li>"
            + "<li><b>Seeds from</b>: ROI k of the ROI Manager or the overlay is group k (with raw samples a"
            + " multi-point ROI gives each point a group of its own); or a marker image (a label stack in 3D)"
            + " whose pixel values are the groups, whatever its LUT.</li>"
            + "<li><b>Mask</b>: an image (a stack in 3D, or one slice for every slice) whose non-zero pixels are"
            + " where regions may grow, whatever its LUT; outside pixels are 0 in the labels and seeds there are"
            + " ignored. An area ROI on the image is not a mask.</li>"
            + "<li><b>Mark boundaries</b>: pixels touching two regions become 0 in the labels.</li>"
            + "<li><b>Every slice</b>: segment each slice of a stack, not only the current one.</li>"
            + "<li><b>Add outlines</b>: each region's outline on each slice in the image's overlay (never used as"
            + " seeds).</li>"
            + "<li><b>Results table</b>: group, pixel or voxel count, calibrated area or volume, mean.</li>"
            + "</ul><p>The dialog offers the last run's settings; a macro gets the defaults for what it leaves"
            + " out.</p></html>";

    /** The command's name, in its menu and in macros. */
    static final String TITLE = "Seeded Region Growing";

    /** The prefix of the keys under which the dialog remembers its settings ({@code ij.Prefs}). */
    static final String PREFS = "srgsegment.";

    Values values = Values.DISPLAYED;
    /** With raw samples of a multi-channel image: all channels as one vector per pixel. */
    boolean allChannels;
    Connectivity connectivity = Connectivity.EIGHT;
    ValueSpace space = ValueSpace.LUV;
    Source source = Source.OVERLAY;
    String marker = "";
    /** The growth mask's title; empty for none. */
    String mask = "";
    Policy policy = Policy.NEAREST;
    boolean everySlice;
    boolean outlines;
    boolean table = true;

    /** The dialog; a macro fills it from its options without showing it. Null when cancelled. */
    static Settings fromDialog(ImagePlus imp) {
        List<String> others = new ArrayList<>();
        for (int id : idsOrNone()) {
            ImagePlus other = WindowManager.getImage(id);
            if (other != null && other != imp) {
                others.add(other.getTitle());
            }
        }
        if (others.isEmpty()) {
            others.add("(none)");
        }
        Settings s = new Settings();
        // Macros recorded before the dialog said "Gray" say "Grey": the dialog takes both
        // (it reads the options when it is made).
        String options = Macro.getOptions();
        if (options != null && options.contains("value=Grey")) {
            Macro.setOptions(options.replace("value=Grey", "value=Gray"));
        }
        GenericDialog gd = new GenericDialog(Settings.TITLE);
        // The dialog offers the last run's settings; a macro gets the defaults for the keys it
        // does not give, so recorded macros replay as before.
        Remembered r = new Remembered(Macro.getOptions() == null);
        gd.addChoice("Values", labelsOf(Values.class), r.choice("values", Values.class, Values.DISPLAYED).label());
        // 4 and 8 grow each slice; 6 and 26 grow a stack's slices as one volume (raw samples).
        String[] connectivities = imp.getNSlices() > 1 ? new String[] {"8", "4", "26", "6"} : new String[] {"8", "4"};
        String connectivity = r.get("connectivity", "8");
        gd.addChoice("Connectivity", connectivities,
                java.util.Arrays.asList(connectivities).contains(connectivity) ? connectivity : "8");
        String[] channelChoices = {"current", "all"};
        if (imp.getNChannels() > 1) {
            gd.addChoice("Channels", channelChoices, r.get("channels", "current").equals("all") ? "all" : "current");
        }
        gd.addChoice("Value space", labelsOf(Space.class), r.choice("space", Space.class, Space.LUV).label());
        Source source = RoiManager.getInstance() != null ? Source.ROI_MANAGER : Source.OVERLAY;
        gd.addChoice("Seeds from", labelsOf(Source.class), r.choice("seeds", Source.class, source).label);
        String marker = r.get("marker", others.get(0));
        gd.addChoice("Marker image", others.toArray(new String[0]), others.contains(marker) ? marker : others.get(0));
        // "(none)", then the other open images (`others` is "(none)" alone when there are none).
        List<String> masks = new ArrayList<>(List.of("(none)"));
        if (!others.get(0).equals("(none)")) {
            masks.addAll(others);
        }
        String mask = r.get("mask", "(none)");
        gd.addChoice("Mask", masks.toArray(new String[0]), masks.contains(mask) ? mask : "(none)");
        if (imp.getNSlices() > 1) {
            // Recorded as the key "volume"; 6 and 26 imply it.
            gd.addCheckbox("Volume: grow the stack as one (raw samples)", r.flag("volume", false));
        }
        gd.addCheckbox("Mark boundaries", r.flag("mark", false));
        if (imp.getStackSize() > 1) {
            gd.addCheckbox("Every slice", r.flag("every", false));
        }
        gd.addCheckbox("Add outlines to the overlay", r.flag("outlines", false));
        gd.addCheckbox("Results table", r.flag("results", true));
        gd.addHelp(HELP);
        gd.showDialog();
        if (gd.wasCanceled()) {
            return null;
        }
        s.values = Values.values()[gd.getNextChoiceIndex()];
        s.connectivity = Connectivity.of(Integer.parseInt(gd.getNextChoice()));
        s.allChannels = imp.getNChannels() > 1 && gd.getNextChoiceIndex() == 1;
        Space space = Space.values()[gd.getNextChoiceIndex()];
        s.space = space.space;
        s.source = Source.values()[gd.getNextChoiceIndex()];
        s.marker = gd.getNextChoice();
        String chosenMask = gd.getNextChoice();
        s.mask = chosenMask.equals("(none)") ? "" : chosenMask;
        boolean volume = imp.getNSlices() > 1 && gd.getNextBoolean();
        s.connectivity = asVolume(s.connectivity, volume);
        s.policy = Policy.of(gd.getNextBoolean());
        boolean every = imp.getStackSize() > 1 && gd.getNextBoolean();
        s.everySlice = every;
        s.outlines = gd.getNextBoolean();
        s.table = gd.getNextBoolean();
        // What a stack or a multi-channel image alone shows is remembered only where it was shown.
        r.set("values", s.values.label());
        r.set("connectivity", String.valueOf(s.connectivity.neighbours()));
        if (imp.getNChannels() > 1) {
            r.set("channels", s.allChannels ? "all" : "current");
        }
        r.set("space", space.label());
        r.set("seeds", s.source.label);
        if (!others.get(0).equals("(none)")) {
            r.set("marker", s.marker);
        }
        r.set("mask", chosenMask);
        if (imp.getNSlices() > 1) {
            r.set("volume", String.valueOf(volume));
        }
        r.set("mark", String.valueOf(s.policy == Policy.BOUNDARIES));
        if (imp.getStackSize() > 1) {
            r.set("every", String.valueOf(every));
        }
        r.set("outlines", String.valueOf(s.outlines));
        r.set("results", String.valueOf(s.table));
        return s;
    }

    /**
     * The dialog's memory: the last run's settings in {@code ij.Prefs} (saved with ImageJ's
     * preferences when it quits), read and written only for a dialog the user fills in.
     */
    private static final class Remembered {
        private final boolean used;

        Remembered(boolean used) {
            this.used = used;
        }

        String get(String key, String otherwise) {
            return used ? ij.Prefs.get(PREFS + key, otherwise) : otherwise;
        }

        boolean flag(String key, boolean otherwise) {
            return Boolean.parseBoolean(get(key, String.valueOf(otherwise)));
        }

        <E extends Enum<E> & Labelled> E choice(String key, Class<E> type, E otherwise) {
            E e = choiceOf(type, get(key, otherwise.label()));
            return e != null ? e : otherwise;
        }

        void set(String key, String value) {
            if (used) {
                ij.Prefs.set(PREFS + key, value);
            }
        }
    }

    private static int[] idsOrNone() {
        int[] ids = WindowManager.getIDList();
        return ids != null ? ids : new int[0];
    }

    /** The options of a macro, read with the keys the dialog records. */
    static Settings fromMacro(String options, ImagePlus imp) throws Failure {
        String o = options == null ? "" : options;
        Settings s = new Settings();
        String values = Macro.getValue(o, "values", Values.DISPLAYED.label());
        s.values = choiceOf(Values.class, values);
        if (s.values == null) {
            throw new Failure("unknown values '" + values + "' (as displayed or raw samples)");
        }
        String connectivity = Macro.getValue(o, "connectivity", "8");
        if (!connectivity.matches("4|8|6|26")) {
            throw new Failure("connectivity " + connectivity + " is none of 4, 8 (each slice), 6, 26 (in 3D)");
        }
        s.connectivity = asVolume(Connectivity.of(Integer.parseInt(connectivity)), flag(o, "volume"));
        String channels = Macro.getValue(o, "channels", "current");
        if (!channels.equals("current") && !channels.equals("all")) {
            throw new Failure("channels " + channels + " is neither current nor all");
        }
        s.allChannels = imp.getNChannels() > 1 && channels.equals("all");
        String space = Macro.getValue(o, "value", Space.LUV.label());
        Space k = Space.of(space);
        if (k == null) {
            throw new Failure("unknown value space '" + space + "' (L*u*v*, RGB or Gray)");
        }
        s.space = k.space;
        String source = Macro.getValue(o, "seeds", Source.OVERLAY.label());
        s.source = choiceOf(Source.class, source);
        if (s.source == null) {
            throw new Failure("unknown seed source '" + source + "' (ROI Manager, Overlay or Marker image)");
        }
        s.marker = Macro.getValue(o, "marker", "");
        String mask = Macro.getValue(o, "mask", "");
        s.mask = mask.equals("(none)") ? "" : mask;
        s.policy = Policy.of(flag(o, "mark"));
        s.everySlice = imp.getStackSize() > 1 && flag(o, "every");
        s.outlines = flag(o, "add");
        s.table = o.isEmpty() || flag(o, "results");
        return s;
    }

    /**
     * The connectivity of a run: with the stack grown as one volume, 4 and 8 are its 6 and 26
     * (faces, full); 6 and 26 grow a stack as one volume whether the choice is made or not (as in
     * macros recorded with 2.2, which have no such key).
     */
    static Connectivity asVolume(Connectivity c, boolean volume) {
        if (!volume || c.spansPlanes()) {
            return c;
        }
        return c == Connectivity.FOUR ? Connectivity.SIX : Connectivity.TWENTY_SIX;
    }

    /**
     * Whether a macro's options hold the flag {@code key}: a whole word outside brackets, so
     * that a value such as {@code marker=[my mark add]} sets no flag.
     */
    static boolean flag(String options, String key) {
        String outside = options.replaceAll("\\[[^\\]]*\\]", " ");
        for (String word : outside.trim().split("\\s+")) {
            if (word.equals(key) || word.equals(key + "=true")) {
                return true;
            }
        }
        return false;
    }
}
