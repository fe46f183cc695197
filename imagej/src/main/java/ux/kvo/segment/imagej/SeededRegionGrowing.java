package ux.kvo.segment.imagej;

import ij.IJ;
import ij.ImagePlus;
import ij.Macro;
import ij.WindowManager;
import ij.gui.Overlay;
import ij.gui.Roi;
import ij.measure.ResultsTable;
import ij.plugin.PlugIn;
import ij.process.ColorProcessor;
import java.awt.Color;
import java.awt.GraphicsEnvironment;
import java.util.ArrayList;
import java.util.List;
import ux.kvo.segment.algorithm.ImageSegmenter;
import ux.kvo.segment.algorithm.RawImage;
import ux.kvo.segment.algorithm.RawSegmentation;
import ux.kvo.segment.algorithm.RawSegmenter;
import ux.kvo.segment.algorithm.Seeds;
import ux.kvo.segment.algorithm.Segmentation;

/**
 * Plugins › Segmentation › Seeded Region Growing: segments the current image (or every slice
 * of a stack) from seeds given as ROIs (ROI number k is group k) of the ROI Manager or of the
 * image's overlay, or as a marker image whose pixel values are the groups.
 *
 * <p>With "as displayed" (the default), grey images are converted to RGB as Image › Type › RGB
 * Color does, through the display range, so what the user sees is what is segmented. With "raw
 * samples", 8-, 16- and 32-bit images are grown on their own sample values, from any number of
 * groups. The result is a label image (0 = no region, otherwise the group; 8 bits while the
 * groups fit, 16 or 32 bits beyond), optionally outlines in the input's overlay and a results
 * table. The choices ({@link Settings}), the seeds ({@link SeedSources}), the pixels ({@link
 * Planes}) and what is shown ({@link Results}) each have a class of their own.
 *
 * <p>The dialog records its options for macros. In a headless JVM, where ImageJ 1.x cannot
 * build a dialog or a ROI Manager, the options are read from the macro (keys {@code values},
 * {@code connectivity}, {@code value},
 * {@code seeds}, {@code marker}, {@code mark}, {@code every}, {@code add}, {@code results}),
 * and seeds come from the overlay or a marker image.
 */
public class SeededRegionGrowing implements PlugIn {
    static final String TITLE = Settings.TITLE;

    @Override
    public void run(String arg) {
        try {
            ImagePlus imp = WindowManager.getCurrentImage();
            if (imp == null) {
                throw new Failure("there is no image open");
            }
            Settings s = GraphicsEnvironment.isHeadless() ? Settings.fromMacro(Macro.getOptions(), imp) : Settings.fromDialog(imp);
            if (s != null) {
                show(imp, compute(imp, s));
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

    /**
     * What a run computes: the label image, the results table and the outlines, none of them
     * shown. Safe to hand to another thread once computed.
     */
    public static final class Result {
        private final ImagePlus labels;
        private final ResultsTable table;
        private final Overlay outlines;

        private final String note;

        Result(ImagePlus labels, ResultsTable table, Overlay outlines, String note) {
            this.labels = labels;
            this.table = table;
            this.outlines = outlines;
            this.note = note;
        }

        /**
         * What the run left out that the user should know: how many seed pixels lay outside the
         * mask and were ignored, and the groups that lost all their seeds.
         *
         * @return that line, or null when nothing was left out
         */
        public String note() {
            return note;
        }

        /**
         * The label image: 0 where no region claimed a pixel, else its group; 8 bits up to group
         * 255, 16 up to 65535, 32 beyond; its LUT and the input's calibration set; not shown.
         *
         * @return the image
         */
        public ImagePlus labels() {
            return labels;
        }

        /**
         * The results table (option {@code results}): a row per group (and slice or frame).
         *
         * @return the table, or null without {@code results}
         */
        public ResultsTable table() {
            return table;
        }

        /**
         * The input's overlay with each region's outline added on each slice (option {@code
         * add}): a new overlay, the input's own is left as it is; set it with {@code
         * image.setOverlay(outlines)} to see it.
         *
         * @return the overlay, or null without {@code add}
         */
        public Overlay outlines() {
            return outlines;
        }
    }

    /**
     * Segments an image as the command does, without a dialog and without showing anything:
     * for scripts, plugins and headless pipelines.
     *
     * <pre>{@code
     * SeededRegionGrowing.Result r = SeededRegionGrowing.compute(cells,
     *         "values=[raw samples] connectivity=26 seeds=[Marker image] marker=nuclei.tif add results");
     * r.labels().show();
     * }</pre>
     *
     * @param image the image to segment
     * @param options the options as a recorded macro gives them (keys {@code values}, {@code
     *     connectivity}, {@code channels}, {@code value}, {@code seeds}, {@code marker}, flags {@code
     *     mark}, {@code every}, {@code add}, {@code results}); a marker image is named by its title
     *     and must be open (or, in batch mode, opened by the macro)
     * @return the label image, the results table and the outlines
     * @throws NullPointerException if the image is null
     * @throws IllegalArgumentException if the options, the seeds or the marker image do not fit,
     *     with the one line the command shows
     */
    public static Result compute(ImagePlus image, String options) {
        java.util.Objects.requireNonNull(image, "image");
        try {
            return compute(image, Settings.fromMacro(options, image));
        } catch (Failure e) {
            throw new IllegalArgumentException(e.getMessage(), e);
        }
    }

    /** Computes a run of these settings; shows nothing. */
    static Result compute(ImagePlus imp, Settings s) throws Failure {
        if (s.connectivity.spansPlanes()) {
            if (s.values != Settings.Values.RAW || imp.getProcessor() instanceof ColorProcessor) {
                throw new Failure("connectivity " + s.connectivity.neighbours() + " grows in 3D on raw samples: choose"
                        + " Values: raw samples on an 8-, 16- or 32-bit stack");
            }
            return segmentVolume(imp, s);
        }
        return segmentSlices(imp, s);
    }

    /** Shows a run's results: the label image, the outlines in the input's overlay, the table. */
    static void show(ImagePlus imp, Result r) {
        if (r.note != null) {
            IJ.log(TITLE + ": " + r.note);
        }
        r.labels.show();
        if (r.outlines != null) {
            imp.setOverlay(r.outlines);
        }
        if (r.table != null) {
            Results.showTable(r.table);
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

    /** Segments the current slice, or every slice. */
    private static Result segmentSlices(ImagePlus imp, Settings s) throws Failure {
        int w = imp.getWidth(), h = imp.getHeight();
        int n = imp.getStackSize();
        int first = s.everySlice ? 1 : imp.getCurrentSlice(), last = s.everySlice ? n : imp.getCurrentSlice();
        boolean raw = s.values == Settings.Values.RAW && !(imp.getProcessor() instanceof ColorProcessor);
        Roi[] rois = SeedSources.seedRois(imp, s, raw);
        ImagePlus markerImage = s.source == Settings.Source.MARKER_IMAGE ? SeedSources.markerSlices(imp, s.marker, n)
                : null;
        ImagePlus maskImage = SeedSources.maskSlices(imp, s.mask, n);
        List<int[]> seedPlanes = new ArrayList<>();
        List<byte[]> maskPlanes = new ArrayList<>();
        ResultsTable table = s.table ? new ResultsTable() : null;
        Overlay overlay = outlineOverlay(imp, s);
        List<int[]> planes = new ArrayList<>();
        List<Integer> planeSlices = new ArrayList<>();
        int largest = 0;
        int channel = imp.getC();
        for (int slice = first; slice <= last; slice++) {
            // Raw samples of a multi-channel image: the planes of the current channel, each
            // read alone or with its other channels as one vector per pixel.
            if (raw && imp.getNChannels() > 1 && imp.convertIndexToPosition(slice)[0] != channel) {
                continue;
            }
            Seeds seeds = new Seeds(w, h);
            // Slice k is seeded from marker slice k, or every slice from a single-slice marker image.
            int[] markerValues = markerImage == null ? null
                    : SeedSources.markerValues(markerImage, markerImage.getStackSize() == 1 ? 1 : slice, raw);
            if (markerValues == null && raw) {
                int group = 1;
                for (Roi roi : rois) {
                    group = SeedSources.addSeedRoi(seeds, group, roi, imp, slice, w, h);
                }
            } else if (markerValues == null) {
                for (int k = 0; k < rois.length; k++) {
                    if (SeedSources.onPlane(rois[k], imp, slice)) {
                        SeedSources.addRoi(seeds, k + 1, rois[k], w, h);
                    }
                }
            }
            int[] l, groups;
            byte[] mask = maskImage == null ? null : SeedSources.maskValues(maskImage, slice);
            if (mask != null) {
                seedPlanes.add(markerValues != null ? markerValues : seeds.intMarkers());
                maskPlanes.add(mask);
            }
            if (raw) {
                int[] marks = markerValues != null ? markerValues : seeds.intMarkers();
                RawImage values = s.allChannels ? Planes.channelsOf(imp, slice) : Planes.rawOf(imp, slice);
                RawSegmentation seg = RawSegmenter.segmentation(values, new int[][] {marks},
                        mask == null ? null : new byte[][] {mask}, s.connectivity, s.policy);
                l = seg.labels(0);
                groups = seg.groups();
                if (table != null) {
                    ij.measure.Calibration cal = imp.getCalibration();
                    Results.addRawRows(table, seg, n > 1 ? "Slice" : null, slice, "Pixels",
                            "Area (" + Results.unit(cal) + "^2)", cal.pixelWidth, cal.pixelHeight);
                }
            } else {
                if (markerValues != null) {
                    byte[] bytes = new byte[markerValues.length];
                    for (int i = 0; i < bytes.length; i++) {
                        bytes[i] = (byte) markerValues[i];
                    }
                    seeds.labels(bytes);
                }
                Segmentation seg = ImageSegmenter.segmentation(Planes.rgbOf(imp, slice), w, h, seeds, mask, s.space,
                        s.policy);
                l = seg.labels();
                groups = seg.groups();
                if (table != null) {
                    Results.addPhotoRows(table, seg, n > 1 ? "Slice" : null, slice);
                }
            }
            planes.add(l);
            planeSlices.add(slice);
            for (int g : groups) {
                largest = Math.max(largest, g);
            }
        }
        ImagePlus result = Results.labelImage(imp, planes, largest, n > 1 ? first : 0, 1);
        if (overlay != null) {
            for (int k = 0; k < planes.size(); k++) {
                Results.addOutlines(overlay, result.getStack().getProcessor(k + 1), n > 1 ? planeSlices.get(k) : 0, null);
            }
        }
        return new Result(result, table, overlay, SeedSources.ignoredSeeds(seedPlanes, maskPlanes, "pixel"));
    }

    /**
     * The overlay the outlines go into: a copy of the input's own (its seed ROIs first), or a new
     * one; null without outlines.
     */
    private static Overlay outlineOverlay(ImagePlus imp, Settings s) {
        if (!s.outlines) {
            return null;
        }
        return imp.getOverlay() != null ? imp.getOverlay().duplicate() : new Overlay();
    }

    /** Grows each frame's slices (of the current channel) as one volume on their raw samples. */
    private static Result segmentVolume(ImagePlus imp, Settings s) throws Failure {
        int w = imp.getWidth(), h = imp.getHeight(), nz = imp.getNSlices(), nt = imp.getNFrames(), c = imp.getC();
        Roi[] rois = SeedSources.seedRois(imp, s, true);
        Overlay overlay = outlineOverlay(imp, s);
        int[][] markerStack = s.source == Settings.Source.MARKER_IMAGE ? SeedSources.markerStack(imp, s.marker, nz) : null;
        ImagePlus maskImage = SeedSources.maskSlices(imp, s.mask, nz);
        List<int[]> seedPlanes = new ArrayList<>();
        List<byte[]> maskPlanes = new ArrayList<>();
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
                        group = SeedSources.addSeedRoi(seeds, group, roi, imp, index, w, h);
                    }
                    markers[z - 1] = seeds.intMarkers();
                }
            }
            byte[][] mask = null;
            if (maskImage != null) {
                mask = new byte[nz][];
                for (int z = 0; z < nz; z++) {
                    mask[z] = SeedSources.maskValues(maskImage, z + 1);
                    seedPlanes.add(markers[z]);
                    maskPlanes.add(mask[z]);
                }
            }
            RawSegmentation seg = RawSegmenter.segmentation(
                    RawImage.of(w, h, s.allChannels ? imp.getNChannels() : 1, values.toArray()), markers, mask,
                    s.connectivity, s.policy);
            for (int z = 0; z < nz; z++) {
                planes.add(seg.labels(z));
            }
            for (int g : seg.groups()) {
                largest = Math.max(largest, g);
            }
            if (table != null) {
                Results.addRawRows(table, seg, nt > 1 ? "Frame" : null, t, "Voxels", "Volume (" + Results.unit(cal) + "^3)",
                        cal.pixelWidth, cal.pixelHeight, cal.pixelDepth);
            }
        }
        ImagePlus result = Results.labelImage(imp, planes, largest, 0, nz);
        result.setDimensions(1, nz, nt);
        if (overlay != null) {
            // Each slice's outlines on every channel of its slice and frame.
            boolean hyper = imp.isHyperStack() || imp.getNChannels() > 1 || nt > 1;
            for (int k = 0; k < planes.size(); k++) {
                int z = k % nz + 1, t = k / nz + 1;
                Results.addOutlines(overlay, result.getStack().getProcessor(k + 1), hyper ? 0 : z,
                        hyper ? new int[] {0, z, t} : null);
            }
        }
        return new Result(result, table, overlay, SeedSources.ignoredSeeds(seedPlanes, maskPlanes, "voxel"));
    }
}
