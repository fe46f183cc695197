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
     * while the largest group fits, 16 up to 65535, 32 (float, exact to 2^24) beyond; a LUT
     * that tells touching regions apart ({@link #labelLut}) and the input's calibration. Slices
     * are named "slice k" from `firstSlice` on when it is not 0. `depth` planes in a row form
     * one volume (1 for slice-by-slice runs): touching across them counts too.
     */
    /** The calibration's unit for column headings; "pixel", as ImageJ says it, where the file left it blank. */
    static String unit(ij.measure.Calibration cal) {
        String unit = cal.getUnit();
        return unit == null || unit.isBlank() ? "pixel" : unit.strip();
    }

    static ImagePlus labelImage(ImagePlus imp, List<int[]> planes, int largest, int firstSlice, int depth) {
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
        if (largest <= 255) {
            result.getProcessor().setLut(labelLut());
            result.setDisplayRange(0, 255);
        } else {
            byte[] index = displayIndex(result.getProcessor(), largest);
            result.getProcessor().setLut(labelLut(planes, w, h, depth, index));
            result.setDisplayRange(0, largest);
        }
        return result;
    }

    /** A LUT in which each group has its own colour, 0 (no region) black: the label palette. */
    static LUT labelLut() {
        return new LUT(Segmentation.labelPalette(), 0, 255);
    }

    /**
     * The LUT index at which ImageJ shows each value 0 to `largest` of a label image through its
     * display range (asked of ImageJ itself, so that it holds for its rounding).
     */
    private static byte[] displayIndex(ImageProcessor like, int largest) {
        byte[] index = new byte[largest + 1];
        int chunk = 65536;
        for (int from = 0; from <= largest; from += chunk) {
            int n = Math.min(chunk, largest + 1 - from);
            ImageProcessor some = like.createProcessor(n, 1);
            for (int v = 0; v < n; v++) {
                some.setf(v, from + v);
            }
            some.setMinAndMax(0, largest);
            System.arraycopy((byte[]) some.convertToByte(true).getPixels(), 0, index, from, n);
        }
        return index;
    }

    /**
     * A LUT for more groups than colours: ImageJ shows a 16- or 32-bit image through 256
     * entries, each entry a band of consecutive groups. The bands are coloured so that no two
     * bands whose regions touch (side by side in a plane, or one above the other within a volume
     * of `depth` planes) get colours far apart where the palette allows (the palette colour
     * farthest from the touching bands' where the band's own is too near); entry 0 stays black.
     * Regions within one band share its colour, and from a largest group of 512 on the lowest share
     * entry 0 with the background (ImageJ's rounding): outlines tell those apart.
     */
    static LUT labelLut(List<int[]> planes, int w, int h, int depth, byte[] index) {
        boolean[][] touch = new boolean[256][256];
        for (int k = 0; k < planes.size(); k++) {
            int[] l = planes.get(k);
            int[] above = k % depth + 1 < depth && k + 1 < planes.size() ? planes.get(k + 1) : null;
            for (int i = 0; i < l.length; i++) {
                if (l[i] <= 0) {
                    continue;
                }
                int a = index[l[i]] & 0xFF;
                if (i % w + 1 < w) {
                    touchOf(touch, a, l[i + 1], index);
                }
                if (i + w < l.length) {
                    touchOf(touch, a, l[i + w], index);
                }
                if (above != null) {
                    touchOf(touch, a, above[i], index);
                }
            }
        }
        byte[] r = new byte[256], g = new byte[256], b = new byte[256];
        int[] colour = new int[256];
        for (int band = 1; band < 256; band++) {
            // The band's own palette colour while it is far from every touching band's colour
            // chosen so far, else the palette colour farthest from them.
            int c = band;
            if (nearest(touch[band], colour, band, c) < FAR) {
                int best = -1;
                for (int k = 1; k < 256; k++) {
                    int d = nearest(touch[band], colour, band, k);
                    if (d > best) {
                        best = d;
                        c = k;
                    }
                }
            }
            colour[band] = c;
            int rgb = Segmentation.groupColor(c);
            r[band] = (byte) (rgb >> 16);
            g[band] = (byte) (rgb >> 8);
            b[band] = (byte) rgb;
        }
        return new LUT(r, g, b);
    }

    /** Squared RGB distance at which two colours tell regions apart at a glance. */
    private static final int FAR = 90 * 90;

    /**
     * The squared RGB distance from palette colour `c` to the nearest colour of the bands below
     * `band` that it touches; MAX_VALUE if none.
     */
    private static int nearest(boolean[] touches, int[] colour, int band, int c) {
        int rgb = Segmentation.groupColor(c), d = Integer.MAX_VALUE;
        for (int other = 1; other < band; other++) {
            if (touches[other]) {
                int o = Segmentation.groupColor(colour[other]);
                int dr = (rgb >> 16 & 0xFF) - (o >> 16 & 0xFF), dg = (rgb >> 8 & 0xFF) - (o >> 8 & 0xFF);
                int db = (rgb & 0xFF) - (o & 0xFF);
                d = Math.min(d, dr * dr + dg * dg + db * db);
            }
        }
        return d;
    }

    private static void touchOf(boolean[][] touch, int band, int label, byte[] index) {
        if (label > 0) {
            int other = index[label] & 0xFF;
            touch[band][other] = true;
            touch[other][band] = true;
        }
    }

    /**
     * Adds the outline of each region present on one label plane to an overlay, at `position`
     * (a stack index, 0 for every slice) or, when `hyper` holds {channel, slice, frame}, at that
     * hyperstack position. Each outline is traced within its region's bounding box, so a plane
     * costs its pixels plus its regions' boxes, however many groups the run has.
     */
    static void addOutlines(Overlay overlay, ImageProcessor labels, int position, int[] hyper) {
        int w = labels.getWidth(), h = labels.getHeight();
        java.util.TreeMap<Integer, int[]> boxes = new java.util.TreeMap<>();
        for (int y = 0; y < h; y++) {
            for (int x = 0; x < w; x++) {
                int g = (int) labels.getf(x, y);
                if (g > 0) {
                    int[] box = boxes.get(g);
                    if (box == null) {
                        box = new int[] {x, y, x, y};
                        boxes.put(g, box);
                    }
                    box[0] = Math.min(box[0], x);
                    box[1] = Math.min(box[1], y);
                    box[2] = Math.max(box[2], x);
                    box[3] = Math.max(box[3], y);
                }
            }
        }
        for (java.util.Map.Entry<Integer, int[]> e : boxes.entrySet()) {
            int g = e.getKey();
            int[] box = e.getValue();
            labels.setRoi(box[0], box[1], box[2] - box[0] + 1, box[3] - box[1] + 1);
            ImageProcessor one = labels.crop();
            labels.resetRoi();
            one.setThreshold(g, g, ImageProcessor.NO_LUT_UPDATE);
            Roi outline = ThresholdToSelection.run(new ImagePlus("", one));
            if (outline != null) {
                outline.setLocation(outline.getXBase() + box[0], outline.getYBase() + box[1]);
                outline.setStrokeColor(new Color(Segmentation.groupColor((g - 1) % 255 + 1)));
                if (hyper != null) {
                    outline.setPosition(hyper[0], hyper[1], hyper[2]);
                } else {
                    outline.setPosition(position);
                }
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

    /**
     * One row per group of a raw-sample run: the position (`positionKey`, if not null), the
     * group, its voxel count, its calibrated size (the count times each of `voxelSides` in
     * turn) and its raw means.
     */
    static void addRawRows(ResultsTable table, RawSegmentation seg, String positionKey, int position,
            String countKey, String sizeKey, double... voxelSides) {
        for (int g : seg.groups()) {
            table.incrementCounter();
            if (positionKey != null) {
                table.addValue(positionKey, position);
            }
            table.addValue("Group", g);
            table.addValue(countKey, seg.count(g));
            double size = seg.count(g);
            for (double side : voxelSides) {
                size *= side;
            }
            table.addValue(sizeKey, size);
            addMeans(table, seg, g);
        }
    }

    /**
     * One row per group of a photo run: the position (`positionKey`, if not null), the group,
     * its pixel count and its mean colour's red, green and blue.
     */
    static void addPhotoRows(ResultsTable table, Segmentation seg, String positionKey, int position) {
        for (int g : seg.groups()) {
            table.incrementCounter();
            if (positionKey != null) {
                table.addValue(positionKey, position);
            }
            int c = seg.meanColor(g);
            table.addValue("Group", g);
            table.addValue("Pixels", seg.count(g));
            table.addValue("Mean R", c >> 16 & 0xFF);
            table.addValue("Mean G", c >> 8 & 0xFF);
            table.addValue("Mean B", c & 0xFF);
        }
    }

    /** The group's raw mean: "Mean" for one channel, "Mean C1", "Mean C2", ... for several. */
    private static void addMeans(ResultsTable table, RawSegmentation seg, int g) {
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
