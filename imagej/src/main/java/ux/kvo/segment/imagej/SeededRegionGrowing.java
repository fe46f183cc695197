package ux.kvo.segment.imagej;

import ij.CompositeImage;
import ij.IJ;
import ij.ImagePlus;
import ij.ImageStack;
import ij.Macro;
import ij.WindowManager;
import ij.gui.GenericDialog;
import ij.gui.Line;
import ij.gui.Overlay;
import ij.gui.Roi;
import ij.measure.ResultsTable;
import ij.plugin.PlugIn;
import ij.plugin.filter.ThresholdToSelection;
import ij.plugin.frame.RoiManager;
import ij.process.ByteProcessor;
import ij.process.ColorProcessor;
import ij.process.FloatPolygon;
import ij.process.ImageProcessor;
import ij.process.LUT;
import java.awt.Color;
import java.awt.GraphicsEnvironment;
import java.awt.Point;
import java.util.ArrayList;
import java.util.List;
import ux.kvo.segment.algorithm.ImageSegmenter;
import ux.kvo.segment.algorithm.Policy;
import ux.kvo.segment.algorithm.RawImage;
import ux.kvo.segment.algorithm.RawSegmentation;
import ux.kvo.segment.algorithm.RawSegmenter;
import ux.kvo.segment.algorithm.Seeds;
import ux.kvo.segment.algorithm.Segmentation;
import ux.kvo.segment.algorithm.ValueSpace;

/**
 * Plugins › Segmentation › Seeded Region Growing: segments the current image (or every slice
 * of a stack) from seeds given as ROIs (ROI number k is group k) of the ROI Manager or of the
 * image's overlay, or as a marker image whose pixel values are the groups.
 *
 * <p>With "as displayed" (the default), grey images are converted to RGB as Image › Type › RGB
 * Color does, through the display range, so what the user sees is what is segmented. With "raw
 * samples", 8-, 16- and 32-bit images are grown on their own sample values, from any number of
 * groups, and the label image is 8, 16 or 32 bits as the largest group needs. The result is an 8-bit label image (0 = no
 * region, otherwise the group), optionally outlines in the input's overlay and a results table.
 *
 * <p>The dialog records its options for macros. In a headless JVM, where ImageJ 1.x cannot
 * build a dialog or a ROI Manager, the options are read from the macro (keys {@code values},
 * {@code connectivity}, {@code value},
 * {@code seeds}, {@code marker}, {@code mark}, {@code every}, {@code add}, {@code results}),
 * and seeds come from the overlay or a marker image.
 */
public class SeededRegionGrowing implements PlugIn {
    static final String TITLE = "Seeded Region Growing";

    /** The value spaces in the dialog's order, with the labels it shows and macros record. */
    enum Space {
        LUV("L*u*v*", ValueSpace.LUV),
        RGB("RGB", ValueSpace.RGB),
        GRAY("Gray", ValueSpace.GRAY);

        final String label;
        final ValueSpace space;

        Space(String label, ValueSpace space) {
            this.label = label;
            this.space = space;
        }

        /** The space of a label, any case; "Grey", as older macros say, too. Null if none. */
        static Space of(String label) {
            for (Space s : values()) {
                if (s.label.equalsIgnoreCase(label)) {
                    return s;
                }
            }
            return label.equalsIgnoreCase("Grey") ? GRAY : null;
        }

        static String[] labels() {
            String[] l = new String[values().length];
            for (Space s : values()) {
                l[s.ordinal()] = s.label;
            }
            return l;
        }
    }

    /** Where the seeds come from, with the labels the dialog shows and macros record. */
    enum Source {
        ROI_MANAGER("ROI Manager"),
        OVERLAY("Overlay"),
        MARKER_IMAGE("Marker image");

        final String label;

        Source(String label) {
            this.label = label;
        }

        /** The source of a label, any case; null if none. */
        static Source of(String label) {
            for (Source s : values()) {
                if (s.label.equalsIgnoreCase(label)) {
                    return s;
                }
            }
            return null;
        }

        static String[] labels() {
            String[] l = new String[values().length];
            for (Source s : values()) {
                l[s.ordinal()] = s.label;
            }
            return l;
        }
    }

    /** The ROI property that marks the outlines this plugin adds, so they never become seeds. */
    static final String OUTLINE_KEY = "srgsegment";
    static final String OUTLINE = "outline";
    static final String OUTLINE_NAME = "outline of group ";

    /** What is segmented: the image as the screen shows it (RGB), or its raw samples. */
    enum Values {
        DISPLAYED("as displayed"),
        RAW("raw samples");

        final String label;

        Values(String label) {
            this.label = label;
        }

        static Values of(String label) {
            for (Values v : values()) {
                if (v.label.equalsIgnoreCase(label)) {
                    return v;
                }
            }
            return null;
        }

        static String[] labels() {
            return new String[] {DISPLAYED.label, RAW.label};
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
            + "<li><b>Value space</b>: for <i>as displayed</i>: L*u*v*, RGB or Gray.</li>"
            + "<li><b>Seeds from</b>: ROI k of the ROI Manager or the overlay is group k (with raw samples a"
            + " multi-point ROI gives each point a group of its own); or a marker image (a label stack in 3D)"
            + " whose pixel values are the groups, whatever its LUT.</li>"
            + "<li><b>Mark boundaries</b>: pixels touching two regions become 0 in the labels.</li>"
            + "<li><b>Every slice</b>: segment each slice of a stack, not only the current one.</li>"
            + "<li><b>Add outlines</b>: each region's outline in the image's overlay (never used as seeds).</li>"
            + "<li><b>Results table</b>: group, pixel or voxel count, calibrated area or volume, mean.</li>"
            + "</ul></html>";

    /** The key under which the dialog remembers its Values choice. */
    static final String VALUES_PREF = "srgsegment.values";

    /** The choices of one run. */
    static final class Settings {
        Values values = Values.DISPLAYED;
        /** With raw samples of a multi-channel image: all channels as one vector per pixel. */
        boolean allChannels;
        int connectivity = 8;
        ValueSpace space = ValueSpace.LUV;
        Source source = Source.OVERLAY;
        String marker = "";
        Policy policy = Policy.NEAREST;
        boolean everySlice;
        boolean outlines;
        boolean table = true;
    }

    /** A failure to report in one line. */
    static final class Failure extends Exception {
        private static final long serialVersionUID = 1L;

        Failure(String message) {
            super(message);
        }
    }

    @Override
    public void run(String arg) {
        try {
            ImagePlus imp = WindowManager.getCurrentImage();
            if (imp == null) {
                throw new Failure("there is no image open");
            }
            Settings s = GraphicsEnvironment.isHeadless() ? fromMacro(Macro.getOptions(), imp) : fromDialog(imp);
            if (s != null) {
                segment(imp, s);
            }
        } catch (Failure e) {
            fail(e.getMessage());
        } catch (OutOfMemoryError e) {
            fail("out of memory: " + e.getMessage() + " (Edit > Options > Memory & Threads)");
        } catch (LinkageError e) {
            // The library throws its loader's one line, the same on every use.
            fail(String.valueOf(e.getMessage()));
        } catch (RuntimeException e) {
            fail(e.toString());
        }
    }

    /** One line: a dialog in the GUI, a log line headless and in batch mode (ImageJ -batch). */
    private static void fail(String message) {
        if (GraphicsEnvironment.isHeadless() || ij.macro.Interpreter.isBatchMode()) {
            IJ.log(TITLE + ": " + message);
        } else {
            IJ.error(TITLE, message);
        }
    }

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
        GenericDialog gd = new GenericDialog(TITLE);
        // The dialog remembers its Values choice; a macro without the key keeps "as displayed",
        // so recorded macros replay as before.
        String valuesDefault = Macro.getOptions() != null ? Values.DISPLAYED.label
                : ij.Prefs.get(VALUES_PREF, Values.DISPLAYED.label);
        if (Values.of(valuesDefault) == null) {
            valuesDefault = Values.DISPLAYED.label;
        }
        gd.addChoice("Values", Values.labels(), valuesDefault);
        // 4 and 8 grow each slice; 6 and 26 grow a stack's slices as one volume (raw samples).
        String[] connectivities = imp.getNSlices() > 1 ? new String[] {"8", "4", "26", "6"} : new String[] {"8", "4"};
        gd.addChoice("Connectivity", connectivities, "8");
        if (imp.getNChannels() > 1) {
            gd.addChoice("Channels", new String[] {"current", "all"}, "current");
        }
        gd.addChoice("Value space", Space.labels(), Space.LUV.label);
        gd.addChoice("Seeds from", Source.labels(),
                (RoiManager.getInstance() != null ? Source.ROI_MANAGER : Source.OVERLAY).label);
        gd.addChoice("Marker image", others.toArray(new String[0]), others.get(0));
        gd.addCheckbox("Mark boundaries", false);
        if (imp.getStackSize() > 1) {
            gd.addCheckbox("Every slice", false);
        }
        gd.addCheckbox("Add outlines to the overlay", false);
        gd.addCheckbox("Results table", true);
        gd.addHelp(HELP);
        gd.showDialog();
        if (gd.wasCanceled()) {
            return null;
        }
        s.values = Values.values()[gd.getNextChoiceIndex()];
        s.connectivity = Integer.parseInt(gd.getNextChoice());
        s.allChannels = imp.getNChannels() > 1 && gd.getNextChoiceIndex() == 1;
        if (Macro.getOptions() == null) {
            ij.Prefs.set(VALUES_PREF, s.values.label);
        }
        s.space = Space.values()[gd.getNextChoiceIndex()].space;
        s.source = Source.values()[gd.getNextChoiceIndex()];
        s.marker = gd.getNextChoice();
        s.policy = Policy.of(gd.getNextBoolean());
        s.everySlice = imp.getStackSize() > 1 && gd.getNextBoolean();
        s.outlines = gd.getNextBoolean();
        s.table = gd.getNextBoolean();
        return s;
    }

    private static int[] idsOrNone() {
        int[] ids = WindowManager.getIDList();
        return ids != null ? ids : new int[0];
    }

    /** The options of a macro, read with the keys the dialog records. */
    static Settings fromMacro(String options, ImagePlus imp) throws Failure {
        String o = options == null ? "" : options;
        Settings s = new Settings();
        String values = Macro.getValue(o, "values", Values.DISPLAYED.label);
        s.values = Values.of(values);
        if (s.values == null) {
            throw new Failure("unknown values '" + values + "' (as displayed or raw samples)");
        }
        String connectivity = Macro.getValue(o, "connectivity", "8");
        if (!connectivity.matches("4|8|6|26")) {
            throw new Failure("connectivity " + connectivity + " is none of 4, 8 (each slice), 6, 26 (in 3D)");
        }
        s.connectivity = Integer.parseInt(connectivity);
        String channels = Macro.getValue(o, "channels", "current");
        if (!channels.equals("current") && !channels.equals("all")) {
            throw new Failure("channels " + channels + " is neither current nor all");
        }
        s.allChannels = imp.getNChannels() > 1 && channels.equals("all");
        String space = Macro.getValue(o, "value", Space.LUV.label);
        Space k = Space.of(space);
        if (k == null) {
            throw new Failure("unknown value space '" + space + "' (L*u*v*, RGB or Gray)");
        }
        s.space = k.space;
        String source = Macro.getValue(o, "seeds", Source.OVERLAY.label);
        s.source = Source.of(source);
        if (s.source == null) {
            throw new Failure("unknown seed source '" + source + "' (ROI Manager, Overlay or Marker image)");
        }
        s.marker = Macro.getValue(o, "marker", "");
        s.policy = Policy.of(flag(o, "mark"));
        s.everySlice = imp.getStackSize() > 1 && flag(o, "every");
        s.outlines = flag(o, "add");
        s.table = o.isEmpty() || flag(o, "results");
        return s;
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

    /** Segments the current slice, or every slice, and shows the results. */
    static ImagePlus segment(ImagePlus imp, Settings s) throws Failure {
        if (s.connectivity == 6 || s.connectivity == 26) {
            if (s.values != Values.RAW || imp.getProcessor() instanceof ColorProcessor) {
                throw new Failure("connectivity " + s.connectivity + " grows in 3D on raw samples: choose Values: raw"
                        + " samples on an 8-, 16- or 32-bit stack");
            }
            return segmentVolume(imp, s);
        }
        int w = imp.getWidth(), h = imp.getHeight();
        int n = imp.getStackSize();
        int first = s.everySlice ? 1 : imp.getCurrentSlice(), last = s.everySlice ? n : imp.getCurrentSlice();
        boolean raw = s.values == Values.RAW && !(imp.getProcessor() instanceof ColorProcessor);
        Roi[] rois = seedRois(imp, s, raw);
        int[] markerValues = s.source == Source.MARKER_IMAGE ? markerImage(imp, s.marker, raw) : null;
        ResultsTable table = s.table ? new ResultsTable() : null;
        Overlay overlay = s.outlines ? (imp.getOverlay() != null ? imp.getOverlay() : new Overlay()) : null;
        List<int[]> planes = new ArrayList<>();
        List<int[]> planeGroups = new ArrayList<>();
        int largest = 0;
        int channel = imp.getC();
        for (int slice = first; slice <= last; slice++) {
            // Raw samples of a multi-channel image: the planes of the current channel, each
            // read alone or with its other channels as one vector per pixel.
            if (raw && imp.getNChannels() > 1 && imp.convertIndexToPosition(slice)[0] != channel) {
                continue;
            }
            Seeds seeds = new Seeds(w, h);
            if (markerValues == null && raw) {
                int group = 1;
                for (Roi roi : rois) {
                    group = addSeedRoi(seeds, group, roi, imp, slice, w, h);
                }
            } else if (markerValues == null) {
                for (int k = 0; k < rois.length; k++) {
                    if (onPlane(rois[k], imp, slice)) {
                        addRoi(seeds, k + 1, rois[k], w, h);
                    }
                }
            }
            int[] l, groups;
            if (raw) {
                int[] marks = markerValues != null ? markerValues : seeds.intMarkers();
                RawImage values = s.allChannels ? channelsOf(imp, slice) : rawOf(imp, slice);
                RawSegmentation seg = RawSegmenter.segmentation(values, new int[][] {marks}, s.connectivity,
                        s.policy);
                l = seg.labels(0);
                groups = seg.groups();
                for (int g : groups) {
                    if (table != null) {
                        table.incrementCounter();
                        if (n > 1) {
                            table.addValue("Slice", slice);
                        }
                        table.addValue("Group", g);
                        table.addValue("Pixels", seg.voxelCount(g));
                        table.addValue("Area (" + imp.getCalibration().getUnit() + "^2)", seg.voxelCount(g)
                                * imp.getCalibration().pixelWidth * imp.getCalibration().pixelHeight);
                        addMeans(table, seg, g);
                    }
                }
            } else {
                if (markerValues != null) {
                    byte[] bytes = new byte[markerValues.length];
                    for (int i = 0; i < bytes.length; i++) {
                        bytes[i] = (byte) markerValues[i];
                    }
                    seeds.labels(bytes);
                }
                Segmentation seg = ImageSegmenter.segmentation(rgbOf(imp, slice), w, h, seeds, s.space, s.policy);
                l = seg.labels();
                groups = seg.groups();
                if (table != null) {
                    for (int g : groups) {
                        table.incrementCounter();
                        if (n > 1) {
                            table.addValue("Slice", slice);
                        }
                        int c = seg.meanColor(g);
                        table.addValue("Group", g);
                        table.addValue("Pixels", seg.pixelCount(g));
                        table.addValue("Mean R", c >> 16 & 0xFF);
                        table.addValue("Mean G", c >> 8 & 0xFF);
                        table.addValue("Mean B", c & 0xFF);
                    }
                }
            }
            planes.add(l);
            planeGroups.add(groups);
            for (int g : groups) {
                largest = Math.max(largest, g);
            }
        }
        // 8-bit labels while every group fits, 16-bit up to 65535, 32-bit (float, exact to 2^24) beyond.
        ImageStack labels = new ImageStack(w, h);
        for (int k = 0; k < planes.size(); k++) {
            int[] l = planes.get(k);
            ImageProcessor ip = largest <= 255 ? new ByteProcessor(w, h)
                    : largest <= 65535 ? new ij.process.ShortProcessor(w, h) : new ij.process.FloatProcessor(w, h);
            for (int i = 0; i < l.length; i++) {
                ip.setf(i, Math.max(l[i], 0));
            }
            labels.addSlice(n > 1 ? "slice " + (first + k) : null, ip);
            if (overlay != null) {
                addOutlines(overlay, ip, planeGroups.get(k), n > 1 ? first + k : 0);
            }
        }
        ImagePlus result = new ImagePlus(baseTitle(imp) + " labels", labels);
        result.setCalibration(imp.getCalibration().copy());
        result.getProcessor().setLut(labelLut());
        result.setDisplayRange(0, largest <= 255 ? 255 : largest);
        result.show();
        if (overlay != null) {
            imp.setOverlay(overlay);
        }
        if (table != null) {
            showTable(table);
        }
        return result;
    }

    /**
     * Grows each frame's slices (of the current channel) as one volume on their raw samples, and
     * shows the label stack and the results table.
     */
    static ImagePlus segmentVolume(ImagePlus imp, Settings s) throws Failure {
        int w = imp.getWidth(), h = imp.getHeight(), nz = imp.getNSlices(), nt = imp.getNFrames(), c = imp.getC();
        Roi[] rois = seedRois(imp, s, true);
        int[][] markerStack = s.source == Source.MARKER_IMAGE ? markerStack(imp, s.marker, nz) : null;
        ResultsTable table = s.table ? new ResultsTable() : null;
        ij.measure.Calibration cal = imp.getCalibration();
        List<int[]> planes = new ArrayList<>();
        int largest = 0;
        for (int t = 1; t <= nt; t++) {
            int[][] markers = new int[nz][];
            List<Object> values = new ArrayList<>();
            for (int z = 1; z <= nz; z++) {
                int index = imp.getStackIndex(c, z, t);
                if (s.allChannels) {
                    for (int k = 1; k <= imp.getNChannels(); k++) {
                        values.add(imp.getStack().getProcessor(imp.getStackIndex(k, z, t)).getPixels());
                    }
                } else {
                    values.add(imp.getStack().getProcessor(index).getPixels());
                }
                if (markerStack != null) {
                    markers[z - 1] = markerStack[z - 1];
                } else {
                    Seeds seeds = new Seeds(w, h);
                    int group = 1;
                    for (Roi roi : rois) {
                        group = addSeedRoi(seeds, group, roi, imp, index, w, h);
                    }
                    markers[z - 1] = seeds.intMarkers();
                }
            }
            RawSegmentation seg = RawSegmenter.segmentation(
                    rawVolume(values, w, h, s.allChannels ? imp.getNChannels() : 1), markers, s.connectivity, s.policy);
            for (int z = 0; z < nz; z++) {
                planes.add(seg.labels(z));
            }
            for (int g : seg.groups()) {
                largest = Math.max(largest, g);
                if (table != null) {
                    table.incrementCounter();
                    if (nt > 1) {
                        table.addValue("Frame", t);
                    }
                    table.addValue("Group", g);
                    table.addValue("Voxels", seg.voxelCount(g));
                    table.addValue("Volume (" + cal.getUnit() + "^3)",
                            seg.voxelCount(g) * cal.pixelWidth * cal.pixelHeight * cal.pixelDepth);
                    addMeans(table, seg, g);
                }
            }
        }
        ImageStack labels = new ImageStack(w, h);
        for (int[] l : planes) {
            ImageProcessor ip = largest <= 255 ? new ByteProcessor(w, h)
                    : largest <= 65535 ? new ij.process.ShortProcessor(w, h) : new ij.process.FloatProcessor(w, h);
            for (int i = 0; i < l.length; i++) {
                ip.setf(i, Math.max(l[i], 0));
            }
            labels.addSlice(null, ip);
        }
        ImagePlus result = new ImagePlus(baseTitle(imp) + " labels", labels);
        result.setDimensions(1, nz, nt);
        result.setCalibration(cal.copy());
        result.getProcessor().setLut(labelLut());
        result.setDisplayRange(0, largest <= 255 ? 255 : largest);
        result.show();
        if (table != null) {
            showTable(table);
        }
        return result;
    }

    /**
     * Shows the results table as "Segmentation results"; headless, where ImageJ shows no
     * table, makes it the standard Results table, so a macro can read and save it.
     */
    static void showTable(ResultsTable table) {
        if (GraphicsEnvironment.isHeadless()) {
            ij.plugin.filter.Analyzer.setResultsTable(table);
        } else {
            table.show("Segmentation results");
        }
    }

    /** Planes of one sample type, `channels` per voxel (plane z * channels + c). */
    private static RawImage rawVolume(List<Object> planes, int w, int h, int channels) {
        Object first = planes.get(0);
        if (first instanceof byte[]) {
            return RawImage.ofBytes(w, h, channels, planes.toArray(new byte[0][]));
        }
        if (first instanceof short[]) {
            return RawImage.ofShorts(w, h, channels, planes.toArray(new short[0][]));
        }
        return RawImage.ofFloats(w, h, channels, planes.toArray(new float[0][]));
    }

    /**
     * Seeds one ROI on the plane of stack index `index`, if it is bound there: a multi-point ROI
     * gives each point a group of its own, any other ROI one group. Returns the next group.
     */
    static int addSeedRoi(Seeds seeds, int group, Roi roi, ImagePlus imp, int index, int w, int h) {
        boolean multiPoint = roi instanceof ij.gui.PointRoi && roi.getFloatPolygon().npoints > 1;
        int groups = multiPoint ? roi.getFloatPolygon().npoints : 1;
        if (onPlane(roi, imp, index)) {
            if (multiPoint) {
                FloatPolygon p = roi.getFloatPolygon();
                for (int k = 0; k < p.npoints; k++) {
                    int x = Math.round(p.xpoints[k]), y = Math.round(p.ypoints[k]);
                    if (x >= 0 && x < w && y >= 0 && y < h) {
                        seeds.point(group + k, x, y);
                    }
                }
            } else {
                addRoi(seeds, group, roi, w, h);
            }
        }
        return group + groups;
    }

    /** A label stack's values plane by plane: nz slices, read by value as markerImage reads one. */
    static int[][] markerStack(ImagePlus imp, String title, int nz) throws Failure {
        ImagePlus markers = WindowManager.getImage(title);
        if (markers == null || title.isEmpty() || markers == imp) {
            throw new Failure("no marker image '" + title + "' is open (marker=[TITLE])");
        }
        if (markers.getStackSize() != nz) {
            throw new Failure("the marker stack has " + markers.getStackSize() + " slices, the image " + nz);
        }
        int[][] out = new int[nz][];
        for (int z = 1; z <= nz; z++) {
            markers.setSliceWithoutUpdate(z);
            out[z - 1] = markerImage(imp, title, true);
        }
        return out;
    }

    /** The group's raw mean: "Mean" for one channel, "Mean C1", "Mean C2", ... for several. */
    private static void addMeans(ResultsTable table, RawSegmentation seg, int g) {
        int channels = seg.channels();
        for (int c = 0; c < channels; c++) {
            table.addValue(channels == 1 ? "Mean" : "Mean C" + (c + 1), seg.mean(g, c));
        }
    }

    /** Every channel at the position of stack index `slice`, as one image of that many channels. */
    static RawImage channelsOf(ImagePlus imp, int slice) {
        int[] p = imp.convertIndexToPosition(slice);
        List<Object> planes = new ArrayList<>();
        for (int c = 1; c <= imp.getNChannels(); c++) {
            planes.add(imp.getStack().getProcessor(imp.getStackIndex(c, p[1], p[2])).getPixels());
        }
        return rawVolume(planes, imp.getWidth(), imp.getHeight(), imp.getNChannels());
    }

    /** One plane's raw samples: 8-bit, 16-bit or 32-bit. */
    static RawImage rawOf(ImagePlus imp, int slice) {
        ImageProcessor ip = imp.getStack().getProcessor(slice);
        int w = imp.getWidth(), h = imp.getHeight();
        Object pixels = ip.getPixels();
        if (pixels instanceof byte[]) {
            return RawImage.ofBytes(w, h, 1, (byte[]) pixels);
        }
        if (pixels instanceof short[]) {
            return RawImage.ofShorts(w, h, 1, (short[]) pixels);
        }
        return RawImage.ofFloats(w, h, 1, (float[]) pixels);
    }

    /** The seed ROIs in order: ROI k is group k (at most 255 of them unless raw). */
    static Roi[] seedRois(ImagePlus imp, Settings s, boolean raw) throws Failure {
        Roi[] rois;
        if (s.source == Source.ROI_MANAGER) {
            if (GraphicsEnvironment.isHeadless()) {
                throw new Failure("the ROI Manager is not available headless; put the seeds in the overlay or a"
                        + " marker image (seeds=Overlay or seeds=[Marker image])");
            }
            RoiManager rm = RoiManager.getInstance();
            if (rm == null || rm.getCount() == 0) {
                throw new Failure("the ROI Manager holds no ROIs: add one ROI per group");
            }
            rois = seedsOnly(rm.getRoisAsArray());
        } else if (s.source == Source.OVERLAY) {
            Overlay o = imp.getOverlay();
            if (o == null || o.size() == 0) {
                throw new Failure("the image has no overlay: add one ROI per group (Image > Overlay > Add Selection)");
            }
            rois = seedsOnly(o.toArray());
            if (rois.length == 0) {
                throw new Failure("the image's overlay holds only outlines of an earlier run: add one ROI per group");
            }
        } else {
            return new Roi[0];
        }
        if (!raw && rois.length > 255) {
            throw new Failure(rois.length + " ROIs, but at most 255 groups: one ROI per group");
        }
        return rois;
    }

    /**
     * Whether a ROI seeds the plane of stack index {@code index}: a ROI bound to a channel, slice
     * or frame (0 for any) seeds the planes at that position; one bound to a stack index that
     * plane; one bound to nothing every plane.
     */
    static boolean onPlane(Roi roi, ImagePlus imp, int index) {
        if (roi.hasHyperStackPosition()) {
            int[] p = imp.convertIndexToPosition(index);
            int c = roi.getCPosition(), z = roi.getZPosition(), t = roi.getTPosition();
            return (c == 0 || c == p[0]) && (z == 0 || z == p[1]) && (t == 0 || t == p[2]);
        }
        int position = roi.getPosition();
        return position == 0 || position == index;
    }

    /** The ROIs without the outlines an earlier run added: ROI k of what remains is group k. */
    static Roi[] seedsOnly(Roi[] rois) {
        List<Roi> seeds = new ArrayList<>();
        for (Roi r : rois) {
            boolean outline = OUTLINE.equals(r.getProperty(OUTLINE_KEY))
                    || (r.getName() != null && r.getName().startsWith(OUTLINE_NAME));
            if (!outline) {
                seeds.add(r);
            }
        }
        return seeds.toArray(new Roi[0]);
    }

    /** Seeds of one ROI: the line of a line ROI with its stroke width, else the pixels inside. */
    static void addRoi(Seeds seeds, int group, Roi roi, int w, int h) {
        if (roi.isLine()) {
            int[] xy;
            if (roi instanceof Line) {  // its polygon is the outline of the wide line: take the ends
                Line l = (Line) roi;
                xy = new int[] {(int) Math.round(l.x1d), (int) Math.round(l.y1d), (int) Math.round(l.x2d),
                    (int) Math.round(l.y2d)};
            } else {
                FloatPolygon p = roi.getFloatPolygon();
                xy = new int[2 * p.npoints];
                for (int i = 0; i < p.npoints; i++) {
                    xy[2 * i] = Math.round(p.xpoints[i]);
                    xy[2 * i + 1] = Math.round(p.ypoints[i]);
                }
            }
            seeds.stroke(group, Math.max(roi.getStrokeWidth(), 1f) / 2.0, xy);
            return;
        }
        boolean[] mask = new boolean[w * h];
        boolean any = false;
        for (Point q : roi.getContainedPoints()) {
            if (q.x >= 0 && q.x < w && q.y >= 0 && q.y < h) {
                mask[q.y * w + q.x] = true;
                any = true;
            }
        }
        if (any) {
            seeds.mask(group, mask);
        }
    }

    /**
     * The marker image's pixel values (the groups), read by value whatever its LUT: up to 255
     * for the displayed path; for raw samples up to 65535 (16-bit), and 32-bit values that are
     * whole numbers up to 2^24.
     */
    static int[] markerImage(ImagePlus imp, String title, boolean raw) throws Failure {
        ImagePlus markers = WindowManager.getImage(title);
        if (markers == null || title.isEmpty() || markers == imp) {
            throw new Failure("no marker image '" + title + "' is open (marker=[TITLE])");
        }
        if (markers.getWidth() != imp.getWidth() || markers.getHeight() != imp.getHeight()) {
            throw new Failure("the marker image is " + markers.getWidth() + " x " + markers.getHeight() + ", the image "
                    + imp.getWidth() + " x " + imp.getHeight());
        }
        ImageProcessor ip = markers.getProcessor();
        if (ip instanceof ColorProcessor || (!raw && ip.getBitDepth() == 32)) {
            throw new Failure("the marker image must be 8-bit or 16-bit" + (raw ? " or 32-bit" : "")
                    + ", its pixel values the groups");
        }
        int limit = raw ? 1 << 24 : 255;
        int[] values = new int[imp.getWidth() * imp.getHeight()];
        for (int i = 0; i < values.length; i++) {
            float f = ip.getf(i);
            if (f != Math.rint(f) || f < 0 || f > limit) {
                throw new Failure("the marker image has the value " + f + " at (" + i % imp.getWidth() + ", "
                        + i / imp.getWidth() + "); groups are whole numbers up to " + limit);
            }
            values[i] = (int) f;
        }
        return values;
    }

    /**
     * A plane as packed RGB: RGB as it is; other types as Image > Type > RGB Color converts them,
     * through the LUT and display range of the plane's own channel in a composite image.
     */
    static int[] rgbOf(ImagePlus imp, int slice) {
        ImageProcessor ip = imp.getStack().getProcessor(slice);
        if (!(ip instanceof ColorProcessor)) {
            ip = ip.duplicate();
            if (imp instanceof CompositeImage) {
                LUT lut = ((CompositeImage) imp).getChannelLut(imp.convertIndexToPosition(slice)[0]);
                ip.setLut(lut);
                ip.setMinAndMax(lut.min, lut.max);
            } else {
                ip.setLut(imp.getProcessor().getLut());
                ip.setMinAndMax(imp.getDisplayRangeMin(), imp.getDisplayRangeMax());
            }
            ip = ip.convertToRGB();
        }
        return (int[]) ip.getPixels();
    }

    /** A LUT in which each group has its own colour, 0 (no region) black: the label palette. */
    static LUT labelLut() {
        return new LUT(Segmentation.labelPalette(), 0, 255);
    }

    private static void addOutlines(Overlay overlay, ImageProcessor labels, int[] groups, int position) {
        for (int g : groups) {
            ImageProcessor one = labels.duplicate();
            one.setThreshold(g, g, ImageProcessor.NO_LUT_UPDATE);
            Roi outline = ThresholdToSelection.run(new ImagePlus("", one));
            if (outline != null) {
                outline.setStrokeColor(new Color(Segmentation.groupColor((g - 1) % 255 + 1)));
                outline.setPosition(position);
                outline.setName(OUTLINE_NAME + g);
                outline.setProperty(OUTLINE_KEY, OUTLINE);
                overlay.add(outline);
            }
        }
    }

    private static String baseTitle(ImagePlus imp) {
        String t = imp.getTitle();
        int dot = t.lastIndexOf('.');
        return dot > 0 ? t.substring(0, dot) : t;
    }
}
