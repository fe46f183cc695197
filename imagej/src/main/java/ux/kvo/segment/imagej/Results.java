package ux.kvo.segment.imagej;

import ij.ImagePlus;
import ij.ImageStack;
import ij.gui.Overlay;
import ij.gui.Roi;
import ij.measure.ResultsTable;
import ij.plugin.filter.ThresholdToSelection;
import ij.process.ByteProcessor;
import ij.process.FloatProcessor;
import ij.process.ImageProcessor;
import ij.process.LUT;
import ij.process.ShortProcessor;
import java.awt.Color;
import java.awt.GraphicsEnvironment;
import java.util.List;
import ux.kvo.segment.algorithm.RawSegmentation;
import ux.kvo.segment.algorithm.Segmentation;

/** What a run shows: the label image, outlines and the results table. */
final class Results {
    private Results() {}

    /**
     * The label image of a run: one slice per plane, 0 where no region claimed a pixel; 8 bits
     * while the largest group fits, 16 up to 65535, 32 (float, exact to 2^24) beyond; the label
     * LUT and the input's calibration. Slices are named "slice k" from `firstSlice` on when it
     * is not 0.
     */
    static ImagePlus labelImage(ImagePlus imp, List<int[]> planes, int largest, int firstSlice) {
        int w = imp.getWidth(), h = imp.getHeight();
        ImageStack labels = new ImageStack(w, h);
        for (int k = 0; k < planes.size(); k++) {
            int[] l = planes.get(k);
            ImageProcessor ip = largest <= 255 ? new ByteProcessor(w, h)
                    : largest <= 65535 ? new ShortProcessor(w, h) : new FloatProcessor(w, h);
            for (int i = 0; i < l.length; i++) {
                ip.setf(i, Math.max(l[i], 0));
            }
            labels.addSlice(firstSlice > 0 ? "slice " + (firstSlice + k) : null, ip);
        }
        ImagePlus result = new ImagePlus(baseTitle(imp) + " labels", labels);
        result.setCalibration(imp.getCalibration().copy());
        result.getProcessor().setLut(labelLut());
        result.setDisplayRange(0, largest <= 255 ? 255 : largest);
        return result;
    }

    /** A LUT in which each group has its own colour, 0 (no region) black: the label palette. */
    static LUT labelLut() {
        return new LUT(Segmentation.labelPalette(), 0, 255);
    }

    static void addOutlines(Overlay overlay, ImageProcessor labels, int[] groups, int position) {
        for (int g : groups) {
            ImageProcessor one = labels.duplicate();
            one.setThreshold(g, g, ImageProcessor.NO_LUT_UPDATE);
            Roi outline = ThresholdToSelection.run(new ImagePlus("", one));
            if (outline != null) {
                outline.setStrokeColor(new Color(Segmentation.groupColor((g - 1) % 255 + 1)));
                outline.setPosition(position);
                outline.setName(SeedSources.OUTLINE_NAME + g);
                outline.setProperty(SeedSources.OUTLINE_KEY, SeedSources.OUTLINE);
                overlay.add(outline);
            }
        }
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

    /** The group's raw mean: "Mean" for one channel, "Mean C1", "Mean C2", ... for several. */
    static void addMeans(ResultsTable table, RawSegmentation seg, int g) {
        int channels = seg.channels();
        for (int c = 0; c < channels; c++) {
            table.addValue(channels == 1 ? "Mean" : "Mean C" + (c + 1), seg.mean(g, c));
        }
    }

    static String baseTitle(ImagePlus imp) {
        String t = imp.getTitle();
        int dot = t.lastIndexOf('.');
        return dot > 0 ? t.substring(0, dot) : t;
    }
}
