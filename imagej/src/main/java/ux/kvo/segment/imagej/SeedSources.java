package ux.kvo.segment.imagej;

import ij.ImagePlus;
import ij.WindowManager;
import ij.gui.Line;
import ij.gui.Overlay;
import ij.gui.Roi;
import ij.plugin.frame.RoiManager;
import ij.process.ColorProcessor;
import ij.process.FloatPolygon;
import ij.process.ImageProcessor;
import ij.process.LUT;
import java.awt.GraphicsEnvironment;
import java.awt.Point;
import java.util.ArrayList;
import java.util.List;
import ux.kvo.segment.algorithm.Seeds;

/**
 * Where seeds come from: ROIs of the ROI Manager or the overlay (ROI k is group k; outlines this
 * plugin added are skipped), and marker images or label stacks read by pixel value.
 */
final class SeedSources {
    /** The ROI property that marks the outlines this plugin adds, so they never become seeds. */
    static final String OUTLINE_KEY = "srgsegment";
    static final String OUTLINE = "outline";
    static final String OUTLINE_NAME = "outline of group ";

    private SeedSources() {}

    /** The seed ROIs in order: ROI k is group k (at most 255 of them unless raw). */
    static Roi[] seedRois(ImagePlus imp, Settings s, boolean raw) throws Failure {
        Roi[] rois;
        if (s.source == Settings.Source.ROI_MANAGER) {
            if (GraphicsEnvironment.isHeadless()) {
                throw new Failure("the ROI Manager is not available headless; put the seeds in the overlay or a"
                        + " marker image (seeds=Overlay or seeds=[Marker image])");
            }
            RoiManager rm = RoiManager.getInstance();
            if (rm == null || rm.getCount() == 0) {
                throw new Failure("the ROI Manager holds no ROIs: add one ROI per group");
            }
            rois = seedsOnly(rm.getRoisAsArray());
        } else if (s.source == Settings.Source.OVERLAY) {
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

    /** The open marker image of that title; a failure naming it when there is none. */
    static ImagePlus markerImagePlus(ImagePlus imp, String title) throws Failure {
        ImagePlus markers = WindowManager.getImage(title);
        if (markers == null || title.isEmpty() || markers == imp) {
            throw new Failure("no marker image '" + title + "' is open: open it and choose it in the dialog, or name"
                    + " it in a macro: run(\"" + Settings.TITLE + "\", \"seeds=[Marker image]"
                    + " marker=[its title] ...\")");
        }
        checkSize(imp, markers, "the marker image");
        checkStoredBlackIsZero(markers, "the marker image");
        return markers;
    }

    /**
     * Refuses an image read from a TIFF stored white-is-zero: ImageJ inverts some of those (16-bit)
     * and not others (8-bit, through an inverting LUT), so its values would not be the stored
     * group numbers or inside; the other doors refuse such files too.
     */
    private static void checkStoredBlackIsZero(ImagePlus other, String what) throws Failure {
        ij.io.FileInfo info = other.getOriginalFileInfo();
        if (info != null && info.whiteIsZero) {
            throw new Failure(what + " '" + other.getTitle() + "' was stored white-is-zero, which is not read; save it"
                    + " black-is-zero (min-is-black)");
        }
    }

    /** Refuses an image (`what`, "the mask") of another size than the image segmented. */
    private static void checkSize(ImagePlus imp, ImagePlus other, String what) throws Failure {
        if (other.getWidth() != imp.getWidth() || other.getHeight() != imp.getHeight()) {
            throw new Failure(what + " is " + other.getWidth() + " x " + other.getHeight() + ", the image "
                    + imp.getWidth() + " x " + imp.getHeight());
        }
    }

    /**
     * Refuses an image (`what`) whose slice count is neither 1, which `verb` ("seeds") every
     * slice, nor the image's `slices`, one for each.
     */
    private static void checkSlices(ImagePlus other, String what, String verb, int slices) throws Failure {
        int n = other.getStackSize();
        if (n != 1 && n != slices) {
            throw new Failure(what + " has " + n + " slices; give one slice, which " + verb + " every slice, or "
                    + slices + ", one for each slice of the image");
        }
    }

    /**
     * The pixel values (the groups) of one slice of a marker image, read by value whatever its
     * LUT: up to 255 for the displayed path; for raw samples up to 65535 (16-bit), and 32-bit
     * values that are whole numbers up to 2^24. The marker image stays on the slice it shows.
     */
    static int[] markerValues(ImagePlus markers, int slice, boolean raw) throws Failure {
        ImageProcessor ip = markers.getStack().getProcessor(slice);
        if (ip instanceof ColorProcessor || (!raw && ip.getBitDepth() == 32)) {
            throw new Failure("the marker image must be 8-bit or 16-bit" + (raw ? " or 32-bit" : "")
                    + ", its pixel values the groups");
        }
        int w = markers.getWidth();
        int limit = raw ? 1 << 24 : 255;
        int[] values = new int[w * markers.getHeight()];
        for (int i = 0; i < values.length; i++) {
            float f = ip.getf(i);
            if (f != Math.rint(f) || f < 0 || f > limit) {
                throw new Failure("the marker image has the value " + f + " at (" + i % w + ", " + i / w
                        + (markers.getStackSize() > 1 ? ", slice " + slice : "") + "); groups are whole numbers up to "
                        + limit);
            }
            values[i] = (int) f;
        }
        return values;
    }

    /**
     * The marker slices of a slice-by-slice run over an image of `slices` slices: a single-slice
     * marker image seeds every slice (one entry), a stack of as many slices seeds slice k from
     * its slice k (one entry a slice, read when asked); any other count is refused.
     */
    static ImagePlus markerSlices(ImagePlus imp, String title, int slices) throws Failure {
        ImagePlus markers = markerImagePlus(imp, title);
        checkSlices(markers, "the marker image", "seeds", slices);
        return markers;
    }

    /** A label stack's values plane by plane: nz slices, read by value as markerValues reads one. */
    static int[][] markerStack(ImagePlus imp, String title, int nz) throws Failure {
        ImagePlus markers = markerImagePlus(imp, title);
        if (markers.getStackSize() != nz) {
            throw new Failure("the marker stack has " + markers.getStackSize() + " slices, the image " + nz);
        }
        int[][] out = new int[nz][];
        for (int z = 1; z <= nz; z++) {
            out[z - 1] = markerValues(markers, z, true);
        }
        return out;
    }

    /**
     * The growth mask of a run over an image of `slices` slices (null without one): an open
     * image of the same size, of one slice (masking every slice) or as many slices as the image
     * (slice k masking slice k); any other count is refused.
     */
    static ImagePlus maskSlices(ImagePlus imp, String title, int slices) throws Failure {
        if (title == null || title.isEmpty() || title.equals("(none)")) {
            return null;
        }
        ImagePlus mask = WindowManager.getImage(title);
        if (mask == null) {
            throw new Failure("no mask image '" + title + "' is open: open it and choose it in the dialog, or name it"
                    + " in a macro: run(\"" + Settings.TITLE + "\", \"... mask=[its title]\")");
        }
        checkSize(imp, mask, "the mask");
        checkStoredBlackIsZero(mask, "the mask");
        checkSlices(mask, "the mask", "masks", slices);
        return mask;
    }

    /**
     * One slice of a mask: inside where the pixel value is non-zero, whatever the LUT (Convert to
     * Mask may give an inverting one); slice 1 of a single-slice mask for every slice.
     */
    static byte[] maskValues(ImagePlus mask, int slice) {
        ImageProcessor ip = mask.getStack().getProcessor(mask.getStackSize() == 1 ? 1 : slice);
        if (ip instanceof ColorProcessor) {
            // RGB: inside where not black
            int[] argb = (int[]) ip.getPixels();
            byte[] out = new byte[argb.length];
            for (int i = 0; i < argb.length; i++) {
                out[i] = (byte) ((argb[i] & 0xFFFFFF) != 0 ? 1 : 0);
            }
            return out;
        }
        byte[] out = new byte[mask.getWidth() * mask.getHeight()];
        for (int i = 0; i < out.length; i++) {
            out[i] = (byte) (ip.getf(i) != 0 ? 1 : 0);
        }
        return out;
    }

    /**
     * The one line on seeds that a mask left out, or null: how many seed pixels lay outside, and
     * the groups that lost all their seeds.
     */
    static String ignoredSeeds(List<int[]> markers, List<byte[]> masks, String unit) {
        return ux.kvo.segment.algorithm.SeedsOutsideMask.of(markers.toArray(new int[0][]),
                masks.toArray(new byte[0][])).sentence(unit);
    }
}
