import ij.IJ;
import ij.ImagePlus;
import ij.ImageStack;
import ij.process.ColorProcessor;
import ij.process.ImageConverter;
import ij.process.StackConverter;
import java.nio.file.Files;
import java.nio.file.Path;
import ux.kvo.segment.algorithm.ImageSegmenter;
import ux.kvo.segment.algorithm.Policy;
import ux.kvo.segment.algorithm.Seeds;
import ux.kvo.segment.algorithm.ValueSpace;

/**
 * The plugin's results against ImageSegmenter on the same seeds.
 *
 * <p>PluginCheck prepare PHOTO OUTDIR: writes the inputs of the grey and stack cases.
 * PluginCheck check PHOTO OUTDIR CASE...: compares OUTDIR/CASE.tif, written by seeds.ijm, with
 * the labels ImageSegmenter gives for the seeds that macro draws.
 */
public final class PluginCheck {
    private PluginCheck() {}

    public static void main(String[] args) throws Exception {
        String photo = args[1];
        Path out = Path.of(args[2]);
        ImagePlus rgb = IJ.openImage(photo);
        if (args[0].equals("prepare")) {
            ImagePlus grey = rgb.duplicate();
            new ImageConverter(grey).convertToGray8();
            new ImageConverter(grey).convertToGray16();
            if (grey.getBitDepth() != 16) {
                throw new IllegalStateException("the grey input is " + grey.getBitDepth() + "-bit, not 16-bit");
            }
            IJ.saveAsTiff(grey, out.resolve("grey-input.tif").toString());
            ImageStack pair = new ImageStack(rgb.getWidth(), rgb.getHeight());
            pair.addSlice(rgb.getProcessor().duplicate());
            pair.addSlice(rgb.getProcessor().duplicate());
            IJ.saveAsTiff(new ImagePlus("pair", pair), out.resolve("stack-input.tif").toString());
            IJ.saveAsTiff(composite(rgb), out.resolve("composite-input.tif").toString());
            ImagePlus[] cells = cells();
            IJ.saveAsTiff(cells[0], out.resolve("cells-input.tif").toString());
            IJ.saveAsTiff(cells[1], out.resolve("nuclei-labels.tif").toString());
            IJ.saveAsTiff(cellMask(cells[0]), out.resolve("cells-mask.tif").toString());
            IJ.saveAsTiff(grid(rgb.getWidth(), rgb.getHeight()), out.resolve("grid-labels.tif").toString());
            // Two seeds and a mask of the photo's size, stored white-is-zero.
            int w = rgb.getWidth(), h = rgb.getHeight();
            byte[] marks = new byte[w * h], inside = new byte[w * h];
            marks[20 * w + 20] = 1;
            marks[(h - 20) * w + w - 20] = 2;
            java.util.Arrays.fill(inside, (byte) 255);
            whiteIsZeroTiff(out.resolve("white-markers.tif"), w, h, marks);
            // The seeds of seeds.ijm's marker case as the tool's 2.2 label pictures were: a palette PNG.
            java.awt.image.BufferedImage palette = new java.awt.image.BufferedImage(w, h,
                    java.awt.image.BufferedImage.TYPE_BYTE_INDEXED, ux.kvo.segment.algorithm.Segmentation.labelPalette());
            for (int y = 0; y < 10; y++) {
                for (int x = 0; x < 30; x++) {
                    palette.getRaster().setSample(20 + x, 20 + y, 0, 2);
                    if (x < 20) {
                        palette.getRaster().setSample(290 + x, 180 + y, 0, 1);
                    }
                }
            }
            palette.getRaster().setSample(500, 300, 0, 3);
            javax.imageio.ImageIO.write(palette, "png", out.resolve("palette-markers.png").toFile());
            whiteIsZeroTiff(out.resolve("white-mask.tif"), w, h, inside);
            return;
        }
        if (args[0].equals("dialog")) {
            System.exit(checkDialogMemory(out));
        }
        int failures = 0;
        for (int k = 3; k < args.length; k++) {
            String kind = args[k];
            if (kind.equals("lut")) {
                failures += checkLabelDisplay(out);
                continue;
            }
            Path result = out.resolve(kind + ".tif");
            if (!Files.exists(result)) {
                System.out.println(kind + ": no " + result + " (the macro failed)");
                failures++;
                continue;
            }
            ImagePlus labels = IJ.openImage(result.toString());
            if (kind.equals("raw")) {
                failures += checkRaw(out, labels);
                continue;
            }
            if (kind.equals("channels")) {
                failures += checkChannels(out, labels);
                continue;
            }
            if (kind.equals("cells")) {
                failures += checkCells(out, labels) + checkLut(kind, labels) + checkOutlines(out, labels);
                continue;
            }
            if (kind.equals("everymask")) {
                failures += checkEveryMask(rgb, out, labels);
                continue;
            }
            if (kind.equals("maskcells")) {
                failures += checkMaskedCells(out, labels);
                continue;
            }
            if (kind.equals("compute")) {
                failures += checkCells(out, labels, kind);
                continue;
            }
            if (kind.equals("everymarker")) {
                failures += checkEveryMarker(rgb, out, labels);
                continue;
            }
            if (kind.equals("grid")) {
                failures += checkGrid(out, labels) + checkLut(kind, labels);
                continue;
            }
            ImagePlus input = rgb;
            ImagePlus composite = kind.equals("composite")
                    ? IJ.openImage(out.resolve("composite-input.tif").toString()) : null;
            if (kind.equals("grey")) {
                // What the user sees: ImageJ's own RGB conversion through the display range.
                input = IJ.openImage(out.resolve("grey-input.tif").toString());
                input.setDisplayRange(20, 200);
                new ImageConverter(input).convertToRGB();
            }
            boolean twoPlanes = kind.equals("stack") || kind.equals("hyper") || kind.equals("composite");
            int slices = twoPlanes ? 2 : 1;
            if (labels.getStackSize() != slices) {
                System.out.println(kind + ": " + labels.getStackSize() + " label slices, expected " + slices);
                failures++;
                continue;
            }
            for (int s = 1; s <= slices; s++) {
                int w = input.getWidth(), h = input.getHeight();
                // The ROIs of seeds.ijm: ROI k is group k; the point is bound to slice 2 in a stack.
                Seeds seeds = new Seeds(w, h).mask(1, rect(w, h, 290, 180, 20, 10)).mask(2, rect(w, h, 20, 20, 30, 10));
                if (!twoPlanes || s == 2) {
                    seeds.point(3, 500, 300);
                }
                if (!kind.equals("marker") && !kind.equals("palettemarker")) {  // marker images have no line
                    seeds.stroke(4, 2.5, 100, 350, 200, 380);
                }
                int[] argb = (int[]) ((ColorProcessor) input.getProcessor()).getPixels();
                if (composite != null) {
                    // Each channel as the screen shows it: through its own LUT and display range.
                    ij.process.ImageProcessor plane = composite.getStack().getProcessor(s).duplicate();
                    ij.process.LUT lut = ((ij.CompositeImage) composite).getChannelLut(s);
                    plane.setLut(lut);
                    plane.setMinAndMax(lut.min, lut.max);
                    argb = (int[]) plane.convertToRGB().getPixels();
                }
                boolean mark = kind.equals("readme");  // its line marks boundaries
                int[] want = ImageSegmenter.segmentation(argb, w, h, seeds, ValueSpace.RGB,
                        mark ? Policy.BOUNDARIES : Policy.NEAREST).labels();
                byte[] got = (byte[]) labels.getStack().getProcessor(s).getPixels();
                int differ = 0;
                for (int i = 0; i < want.length; i++) {
                    differ += (got[i] & 0xFF) != Math.max(want[i], 0) ? 1 : 0;
                }
                System.out.println(kind + " slice " + s + ": " + (differ == 0 ? "labels equal" : differ + " labels differ"));
                failures += differ == 0 ? 0 : 1;
            }
            if (composite == null && labels.getCalibration().pixelWidth != input.getCalibration().pixelWidth) {
                System.out.println(kind + ": calibration not copied");
                failures++;
            }
        }
        System.exit(failures == 0 ? 0 : 1);
    }

    /**
     * The real case: a 2-channel, 4-slice 16-bit stack of 64 x 48 (channel 1 nuclei, channel 2
     * cytoplasm: three cells of different brightness with noise), and a 16-bit label stack of
     * the nuclei (groups 7, 120 and 300) in the middle slices.
     */
    static ImagePlus[] cells() {
        int w = 64, h = 48, d = 4;
        ImageStack values = new ImageStack(w, h), nuclei = new ImageStack(w, h);
        java.util.Random r = new java.util.Random(4);
        int[][] centres = {{14, 14}, {44, 16}, {30, 36}};
        int[] groups = {7, 120, 300};
        for (int z = 0; z < d; z++) {
            ij.process.ShortProcessor nucleus = new ij.process.ShortProcessor(w, h);
            ij.process.ShortProcessor cytoplasm = new ij.process.ShortProcessor(w, h);
            ij.process.ShortProcessor labels = new ij.process.ShortProcessor(w, h);
            for (int y = 0; y < h; y++) {
                for (int x = 0; x < w; x++) {
                    int best = 0;
                    double dist = Double.MAX_VALUE;
                    for (int k = 0; k < 3; k++) {
                        double dd = Math.hypot(x - centres[k][0], y - centres[k][1]);
                        if (dd < dist) {
                            dist = dd;
                            best = k;
                        }
                    }
                    // Cells on a dark background, which a growth mask keeps out.
                    cytoplasm.set(x, y, dist < 14 ? 8000 + best * 9000 + r.nextInt(600) : 300 + r.nextInt(100));
                    nucleus.set(x, y, dist < 5 ? 30000 + r.nextInt(1000) : 500 + r.nextInt(100));
                    if (dist < 3 && (z == 1 || z == 2)) {
                        labels.set(x, y, groups[best]);
                    }
                }
            }
            values.addSlice(nucleus);
            values.addSlice(cytoplasm);
            nuclei.addSlice(labels);
        }
        ImagePlus stack = new ImagePlus("cells", values);
        stack.setDimensions(2, d, 1);
        stack = new ij.CompositeImage(stack, ij.CompositeImage.COMPOSITE);
        stack.getCalibration().pixelWidth = 0.5;
        stack.getCalibration().pixelHeight = 0.5;
        stack.getCalibration().pixelDepth = 2;
        stack.getCalibration().setUnit("um");
        return new ImagePlus[] {stack, new ImagePlus("nuclei", nuclei)};
    }

    /** An 8-bit one-strip TIFF whose photometric interpretation is white-is-zero (0). */
    static void whiteIsZeroTiff(Path file, int w, int h, byte[] px) throws java.io.IOException {
        int entries = 9, ifd = 8 + px.length;
        java.nio.ByteBuffer b = java.nio.ByteBuffer.allocate(ifd + 2 + entries * 12 + 4)
                .order(java.nio.ByteOrder.LITTLE_ENDIAN);
        b.put((byte) 'I').put((byte) 'I').putShort((short) 42).putInt(ifd).put(px);
        b.putShort((short) entries);
        int[][] tags = {{256, 4, w}, {257, 4, h}, {258, 3, 8}, {259, 3, 1}, {262, 3, 0}, {273, 4, 8}, {277, 3, 1},
            {278, 4, h}, {279, 4, px.length}};
        for (int[] t : tags) {
            b.putShort((short) t[0]).putShort((short) t[1]).putInt(1);
            if (t[1] == 3) {
                b.putShort((short) t[2]).putShort((short) 0);
            } else {
                b.putInt(t[2]);
            }
        }
        b.putInt(0);
        java.nio.file.Files.write(file, b.array());
    }

    /**
     * The cells' mask, as a threshold of the cytoplasm channel and Convert to Mask give it: 255
     * inside, 0 on the background, shown through an inverting LUT.
     */
    static ImagePlus cellMask(ImagePlus cells) {
        ImageStack mask = new ImageStack(cells.getWidth(), cells.getHeight());
        for (int z = 1; z <= cells.getNSlices(); z++) {
            ij.process.ImageProcessor c = cells.getStack().getProcessor(cells.getStackIndex(2, z, 1));
            ij.process.ByteProcessor m = new ij.process.ByteProcessor(cells.getWidth(), cells.getHeight());
            for (int i = 0; i < c.getPixelCount(); i++) {
                m.set(i, c.get(i) > 2000 ? 255 : 0);
            }
            m.invertLut();
            mask.addSlice(m);
        }
        return new ImagePlus("cells-mask", mask);
    }

    /**
     * The cells grown within their mask: RawSegmenter with the same mask, and no label on any
     * background voxel (which the run without a mask gives to the cells).
     */
    static int checkMaskedCells(Path out, ImagePlus labels) {
        ImagePlus cells = IJ.openImage(out.resolve("cells-input.tif").toString());
        ImagePlus nuclei = IJ.openImage(out.resolve("nuclei-labels.tif").toString());
        ImagePlus mask = IJ.openImage(out.resolve("cells-mask.tif").toString());
        int w = cells.getWidth(), h = cells.getHeight(), d = cells.getNSlices();
        short[][] cytoplasm = new short[d][];
        int[][] markers = new int[d][w * h];
        byte[][] inside = new byte[d][w * h];
        for (int z = 1; z <= d; z++) {
            cytoplasm[z - 1] = (short[]) cells.getStack().getProcessor(cells.getStackIndex(2, z, 1)).getPixels();
            for (int i = 0; i < w * h; i++) {
                markers[z - 1][i] = nuclei.getStack().getProcessor(z).get(i);
                inside[z - 1][i] = (byte) (mask.getStack().getProcessor(z).get(i) != 0 ? 1 : 0);
            }
        }
        ux.kvo.segment.algorithm.RawSegmentation want = ux.kvo.segment.algorithm.RawSegmenter.segmentation(
                ux.kvo.segment.algorithm.RawImage.ofShorts(w, h, 1, cytoplasm), markers, inside,
                ux.kvo.segment.algorithm.Connectivity.TWENTY_SIX, Policy.NEAREST);
        int differ = 0, background = 0, outside = 0;
        for (int z = 0; z < d; z++) {
            for (int i = 0; i < w * h; i++) {
                int got = (int) labels.getStack().getProcessor(z + 1).getf(i);
                differ += got != Math.max(want.labels(z)[i], 0) ? 1 : 0;
                outside += inside[z][i] == 0 ? 1 : 0;
                background += inside[z][i] == 0 && got != 0 ? 1 : 0;
            }
        }
        System.out.println("masked cells: " + (differ == 0 ? "labels equal" : differ + " labels differ") + ", "
                + background + " of " + outside + " background voxels labelled");
        return differ == 0 && background == 0 && outside > 0 ? 0 : 1;
    }

    /** The real case against RawSegmenter on the cytoplasm channel, and the results table against it. */
    static int checkCells(Path out, ImagePlus labels) throws java.io.IOException {
        return checkCells(out, labels, "cells");
    }

    /** As checkCells, the table read from OUTDIR/KIND.csv. */
    static int checkCells(Path out, ImagePlus labels, String kind) throws java.io.IOException {
        ImagePlus cells = IJ.openImage(out.resolve("cells-input.tif").toString());
        ImagePlus nuclei = IJ.openImage(out.resolve("nuclei-labels.tif").toString());
        int w = cells.getWidth(), h = cells.getHeight(), d = cells.getNSlices();
        short[][] cytoplasm = new short[d][];
        int[][] markers = new int[d][w * h];
        for (int z = 1; z <= d; z++) {
            cytoplasm[z - 1] = (short[]) cells.getStack().getProcessor(cells.getStackIndex(2, z, 1)).getPixels();
            ij.process.ImageProcessor m = nuclei.getStack().getProcessor(z);
            for (int i = 0; i < w * h; i++) {
                markers[z - 1][i] = m.get(i);
            }
        }
        ux.kvo.segment.algorithm.RawSegmentation want = ux.kvo.segment.algorithm.RawSegmenter.segmentation(
                ux.kvo.segment.algorithm.RawImage.ofShorts(w, h, 1, cytoplasm), markers,
                ux.kvo.segment.algorithm.Connectivity.TWENTY_SIX, Policy.NEAREST);
        int failures = 0;
        if (labels.getStackSize() != d || labels.getBitDepth() != 16) {
            System.out.println("cells: " + labels.getStackSize() + " slices of " + labels.getBitDepth()
                    + " bits, expected " + d + " of 16 (group 300)");
            return 1;
        }
        int differ = 0;
        for (int z = 0; z < d; z++) {
            int[] l = want.labels(z);
            ij.process.ImageProcessor got = labels.getStack().getProcessor(z + 1);
            for (int i = 0; i < w * h; i++) {
                differ += got.get(i) != Math.max(l[i], 0) ? 1 : 0;
            }
        }
        System.out.println("cells volume: " + (differ == 0 ? "labels equal" : differ + " labels differ"));
        failures += differ == 0 ? 0 : 1;
        java.util.List<String> rows = Files.readAllLines(out.resolve(kind + ".csv"));
        java.util.List<String> header = java.util.Arrays.asList(rows.get(0).split(","));
        int group = header.indexOf("Group"), voxels = header.indexOf("Voxels"), mean = header.indexOf("Mean");
        int volume = -1;
        for (int k = 0; k < header.size(); k++) {
            volume = header.get(k).startsWith("Volume") ? k : volume;
        }
        int checked = 0;
        for (String row : rows.subList(1, rows.size())) {
            String[] f = row.split(",");
            int g = (int) Double.parseDouble(f[group]);
            boolean ok = Double.parseDouble(f[voxels]) == want.count(g)
                    && Math.abs(Double.parseDouble(f[mean]) - want.mean(g, 0)) < 1e-3
                    && Math.abs(Double.parseDouble(f[volume]) - want.count(g) * 0.5 * 0.5 * 2) < 1e-6;
            if (!ok) {
                System.out.println("cells table row differs: " + row);
                failures++;
            }
            checked++;
        }
        if (checked != want.groups().length) {
            System.out.println("cells table: " + checked + " rows, " + want.groups().length + " groups");
            failures++;
        } else {
            System.out.println("cells table: " + checked + " rows match");
        }
        return failures;
    }

    /**
     * Under a display: the dialog offers the settings of the last run (as ij.Prefs holds them),
     * and what the user sets in it is remembered for the next. A helper thread reads the
     * dialog's choices and checkboxes, changes the connectivity, then presses OK.
     */
    static int checkDialogMemory(Path out) throws Exception {
        String[][] remembered = {{"values", "raw samples"}, {"connectivity", "4"}, {"space", "Gray"},
            {"seeds", "Overlay"}, {"mark", "true"}, {"outlines", "true"}, {"results", "false"}};
        for (String[] kv : remembered) {
            ij.Prefs.set("srgsegment." + kv[0], kv[1]);
        }
        ImagePlus grey = IJ.openImage(out.resolve("grey-input.tif").toString());
        ij.gui.Overlay seeds = new ij.gui.Overlay();
        seeds.add(new ij.gui.Roi(290, 180, 20, 10));
        seeds.add(new ij.gui.Roi(20, 20, 30, 10));
        grey.setOverlay(seeds);
        grey.show();
        IJ.wait(500);
        java.util.List<String> shown = new java.util.ArrayList<>();
        Thread ok = new Thread(() -> {
            for (int tries = 0; tries < 200; tries++) {
                for (java.awt.Window w : java.awt.Window.getWindows()) {
                    if (w instanceof ij.gui.GenericDialog && w.isShowing()) {
                        ij.gui.GenericDialog gd = (ij.gui.GenericDialog) w;
                        for (Object c : gd.getChoices()) {
                            shown.add(((java.awt.Choice) c).getSelectedItem());
                        }
                        for (Object c : gd.getCheckboxes()) {
                            shown.add(String.valueOf(((java.awt.Checkbox) c).getState()));
                        }
                        // The user changes the connectivity: the next dialog offers that.
                        ((java.awt.Choice) gd.getChoices().get(1)).select("8");
                        java.awt.EventQueue.invokeLater(() -> gd.actionPerformed(
                                new java.awt.event.ActionEvent(gd.getButtons()[0], java.awt.event.ActionEvent.ACTION_PERFORMED, "OK")));
                        return;
                    }
                }
                IJ.wait(50);
            }
        });
        ok.start();
        // The plugin jar is on the class path when this runs, not when it is compiled.
        ((ij.plugin.PlugIn) Class.forName("ux.kvo.segment.imagej.SeededRegionGrowing").getDeclaredConstructor()
                .newInstance()).run("");
        ok.join();
        // Values, connectivity, value space, seeds, marker image, mask; mark, outlines, results.
        String want = "[raw samples, 4, Gray, Overlay, (none), (none), true, true, false]";
        ImagePlus labels = ij.WindowManager.getCurrentImage();
        boolean ran = labels != null && labels != grey && labels.getBitDepth() == 8;
        boolean kept = true;
        for (String[] kv : remembered) {
            String now = kv[0].equals("connectivity") ? "8" : kv[1];
            kept &= now.equals(ij.Prefs.get("srgsegment." + kv[0], ""));
        }
        System.out.println("dialog shown with " + shown + (ran ? ", ran" : ", no label image")
                + (kept ? ", settings remembered" : ", settings not remembered"));
        return shown.toString().equals(want) && ran && kept ? 0 : 1;
    }

    /** A 16-bit marker image of 1000 single-pixel seeds, a 40 x 25 grid numbered in raster order. */
    static ImagePlus grid(int w, int h) {
        ij.process.ShortProcessor m = new ij.process.ShortProcessor(w, h);
        for (int j = 0; j < 25; j++) {
            for (int i = 0; i < 40; i++) {
                m.set(7 + i * w / 40, 8 + j * h / 25, 1 + j * 40 + i);
            }
        }
        return new ImagePlus("grid", m);
    }

    /** The grid case: RawSegmenter on the 16-bit grey from the 1000 grid seeds, 4-connected. */
    static int checkGrid(Path out, ImagePlus labels) {
        ImagePlus grey = IJ.openImage(out.resolve("grey-input.tif").toString());
        int w = grey.getWidth(), h = grey.getHeight();
        ij.process.ImageProcessor m = grid(w, h).getProcessor();
        int[] markers = new int[w * h];
        for (int i = 0; i < markers.length; i++) {
            markers[i] = m.get(i);
        }
        int[] want = ux.kvo.segment.algorithm.RawSegmenter.segmentation(
                ux.kvo.segment.algorithm.RawImage.ofShorts(w, h, 1, (short[]) grey.getProcessor().getPixels()),
                new int[][] {markers}, ux.kvo.segment.algorithm.Connectivity.FOUR, Policy.NEAREST).labels(0);
        int differ = labels.getBitDepth() == 16 ? 0 : 1;
        for (int i = 0; i < want.length; i++) {
            differ += labels.getProcessor().get(i) != Math.max(want[i], 0) ? 1 : 0;
        }
        System.out.println("grid: " + labels.getBitDepth() + " bits, "
                + (differ == 0 ? "labels equal" : differ + " labels differ"));
        return differ == 0 ? 0 : 1;
    }

    /**
     * A label image of more than 255 groups as ImageJ shows it: touching regions (side by side,
     * or one above the other in a stack) whose values fall on different LUT entries differ in
     * colour, and no region shows black unless its value shares entry 0 with the background.
     */
    /**
     * Called by seeds.ijm with the cell stack and its nuclei labels open: the scriptable entry
     * computes the cells run without showing anything or touching the input, and refuses bad
     * options with the command's line; writes OUTDIR/compute.tif and compute.csv.
     */
    public static String compute(String out) {
        ImagePlus cells = ij.WindowManager.getImage("cells-input.tif");
        int open = ij.WindowManager.getImageCount();
        ux.kvo.segment.imagej.SeededRegionGrowing.Result r = ux.kvo.segment.imagej.SeededRegionGrowing.compute(cells,
                "values=[raw samples] connectivity=26 seeds=[Marker image] marker=nuclei-labels.tif add results");
        String refused;
        try {
            ux.kvo.segment.imagej.SeededRegionGrowing.compute(cells, "values=[raw samples] connectivity=5");
            refused = "connectivity=5 was not refused";
        } catch (IllegalArgumentException e) {
            refused = e.getMessage();
        }
        IJ.saveAsTiff(r.labels(), out + "/compute.tif");
        r.table().save(out + "/compute.csv");
        // The explicit volume choice: 8 with "volume" is 26.
        ij.ImageStack a = ux.kvo.segment.imagej.SeededRegionGrowing.compute(cells,
                "values=[raw samples] connectivity=8 volume seeds=[Marker image] marker=nuclei-labels.tif").labels()
                .getStack();
        ij.ImageStack b = r.labels().getStack();
        boolean same = a.getSize() == b.getSize();
        for (int z = 1; same && z <= a.getSize(); z++) {
            for (int i = 0; same && i < a.getWidth() * a.getHeight(); i++) {
                same = a.getProcessor(z).getf(i) == b.getProcessor(z).getf(i);
            }
        }
        // A blank unit, as some writers leave it, is ImageJ's "pixel".
        ImagePlus blank = cells.duplicate();
        blank.getCalibration().setUnit(" ");
        blank.setTitle("blank unit");
        String[] headings = ux.kvo.segment.imagej.SeededRegionGrowing.compute(blank,
                "values=[raw samples] connectivity=26 seeds=[Marker image] marker=nuclei-labels.tif results").table()
                .getHeadings();
        String volume = java.util.Arrays.stream(headings).filter(h -> h.startsWith("Volume")).findFirst().orElse("none");
        return "compute: " + (ij.WindowManager.getImageCount() - open) + " images shown, input overlay "
                + (cells.getOverlay() == null ? "untouched" : "changed") + ", " + r.outlines().size() + " outlines, "
                + r.table().size() + " rows; " + refused + "; blank unit: " + volume + "; volume key: "
                + (same ? "the labels of 26" : "other labels");
    }

    /** Each slice of the stack against ImageSegmenter with the seeds of seeds.ijm and its own mask slice. */
    static int checkEveryMask(ImagePlus rgb, Path out, ImagePlus labels) {
        ImagePlus mask = IJ.openImage(out.resolve("everymask-mask.tif").toString());
        int w = rgb.getWidth(), h = rgb.getHeight();
        return checkSlices("everymask", rgb, labels, s -> new Seeds(w, h).mask(1, rect(w, h, 290, 180, 20, 10))
                .mask(2, rect(w, h, 20, 20, 30, 10)).mask(3, rect(w, h, 500, 300, 5, 5)),
                s -> (byte[]) mask.getStack().getProcessor(s).getPixels());
    }

    /** Each slice of the stack against ImageSegmenter with the seeds of its own marker slice. */
    static int checkEveryMarker(ImagePlus rgb, Path out, ImagePlus labels) {
        ImagePlus markers = IJ.openImage(out.resolve("everymarker-markers.tif").toString());
        int w = rgb.getWidth(), h = rgb.getHeight();
        return checkSlices("everymarker", rgb, labels,
                s -> new Seeds(w, h).labels((byte[]) markers.getStack().getProcessor(s).getPixels()), s -> null);
    }

    /**
     * The two label slices of an every-slice run of the RGB photo against ImageSegmenter with
     * each slice's seeds and mask (null: none); no pixel outside the mask may be labelled.
     */
    static int checkSlices(String kind, ImagePlus rgb, ImagePlus labels,
            java.util.function.IntFunction<Seeds> seedsOf, java.util.function.IntFunction<byte[]> maskOf) {
        int w = rgb.getWidth(), h = rgb.getHeight(), failures = 0;
        if (labels.getStackSize() != 2) {
            System.out.println(kind + ": " + labels.getStackSize() + " label slices, expected 2");
            return 1;
        }
        for (int s = 1; s <= 2; s++) {
            byte[] m = maskOf.apply(s);
            int[] want = ImageSegmenter.segmentation((int[]) rgb.getProcessor().getPixels(), w, h, seedsOf.apply(s), m,
                    ValueSpace.RGB, Policy.NEAREST).labels();
            byte[] got = (byte[]) labels.getStack().getProcessor(s).getPixels();
            int differ = 0, outside = 0;
            for (int i = 0; i < want.length; i++) {
                differ += (got[i] & 0xFF) != Math.max(want[i], 0) ? 1 : 0;
                outside += m != null && m[i] == 0 && got[i] != 0 ? 1 : 0;
            }
            System.out.println(kind + " slice " + s + ": " + (differ == 0 ? "labels equal" : differ + " labels differ")
                    + (m != null ? ", " + outside + " outside pixels labelled" : ""));
            failures += differ == 0 && outside == 0 ? 0 : 1;
        }
        return failures;
    }

    /**
     * The label images of largest group G, every group 1 to G present: no group is shown
     * through the background's LUT entry, except (ImageJ's 16-bit display maps a value v to
     * entry round(v * 256 / (G + 1))) the groups below (G + 1) / 512 from G = 512 on.
     */
    static int checkLabelDisplay(Path out) {
        int failures = 0;
        for (int g : new int[] {255, 256, 511, 512, 600, 65535}) {
            ImagePlus labels = IJ.openImage(out.resolve("lut-" + g + ".tif").toString());
            ij.process.ImageProcessor ip = labels.getProcessor().duplicate();
            ip.setMinAndMax(labels.getDisplayRangeMin(), labels.getDisplayRangeMax());
            byte[] index = (byte[]) ip.convertToByte(true).getPixels();
            ij.process.LUT lut = labels.getProcessor().getLut();
            java.util.BitSet present = new java.util.BitSet(), background = new java.util.BitSet();
            for (int i = 0; i < index.length; i++) {
                int v = (int) ip.getf(i);
                present.set(v);
                if (v > 0 && ((index[i] & 0xFF) == 0 || lut.getRGB(index[i] & 0xFF) == lut.getRGB(0))) {
                    background.set(v);
                }
            }
            int expected = 0;
            while (g >= 512 && expected + 1 < (g + 1) / 512.0) {
                expected++;
            }
            int groups = present.get(1, g + 1).cardinality();
            boolean ok = groups == g && background.cardinality() == expected
                    && (expected == 0 || background.nextClearBit(1) == expected + 1);
            System.out.println("label display, largest group " + g + ": " + groups + " groups, "
                    + background.cardinality() + " shown as the background (expected " + expected + ")");
            failures += ok ? 0 : 1;
        }
        return failures;
    }

    static int checkLut(String kind, ImagePlus labels) {
        if (labels.getBitDepth() == 8) {
            return 0;
        }
        ij.process.LUT lut = labels.getProcessor().getLut();
        int w = labels.getWidth(), h = labels.getHeight(), n = labels.getStackSize();
        int[][] index = new int[n][], value = new int[n][];
        for (int k = 0; k < n; k++) {
            ij.process.ImageProcessor ip = labels.getStack().getProcessor(k + 1).duplicate();
            ip.setMinAndMax(labels.getDisplayRangeMin(), labels.getDisplayRangeMax());
            byte[] b = (byte[]) ip.convertToByte(true).getPixels();
            index[k] = new int[w * h];
            value[k] = new int[w * h];
            for (int i = 0; i < w * h; i++) {
                index[k][i] = b[i] & 0xFF;
                value[k][i] = (int) ip.getf(i);
            }
        }
        int same = 0, black = 0, pairs = 0;
        for (int k = 0; k < n; k++) {
            for (int i = 0; i < w * h; i++) {
                if (value[k][i] > 0 && index[k][i] != 0 && lut.getRGB(index[k][i]) == lut.getRGB(0)) {
                    black++;
                }
                int[] others = {i % w + 1 < w ? i + 1 : -1, i + w < w * h ? i + w : -1};
                for (int o : others) {
                    if (o >= 0 && value[k][i] > 0 && value[k][o] > 0 && index[k][i] != index[k][o]) {
                        pairs++;
                        same += near(lut.getRGB(index[k][i]), lut.getRGB(index[k][o])) ? 1 : 0;
                    }
                }
                if (k + 1 < n && value[k][i] > 0 && value[k + 1][i] > 0 && index[k][i] != index[k + 1][i]) {
                    pairs++;
                    same += near(lut.getRGB(index[k][i]), lut.getRGB(index[k + 1][i])) ? 1 : 0;
                }
            }
        }
        System.out.println(kind + " LUT: " + pairs + " touching pairs on different entries, " + same
                + " of them in near colours; " + black + " region pixels black");
        return same == 0 && black == 0 && pairs > 0 ? 0 : 1;
    }

    /** Whether two colours are less than 80 apart in RGB: too near to tell regions apart. */
    static boolean near(int a, int b) {
        int dr = (a >> 16 & 0xFF) - (b >> 16 & 0xFF), dg = (a >> 8 & 0xFF) - (b >> 8 & 0xFF), db = (a & 0xFF) - (b & 0xFF);
        return dr * dr + dg * dg + db * db < 80 * 80;
    }

    /** The outlines a 3D run added to the input: one per group and slice, each its region there. */
    static int checkOutlines(Path out, ImagePlus labels) {
        ImagePlus outlined = IJ.openImage(out.resolve("cells-outlined.tif").toString());
        ij.gui.Overlay overlay = outlined.getOverlay();
        int w = labels.getWidth(), h = labels.getHeight(), want = 0, bad = 0;
        for (int z = 1; z <= labels.getStackSize(); z++) {
            java.util.Set<Integer> present = new java.util.TreeSet<>();
            ij.process.ImageProcessor l = labels.getStack().getProcessor(z);
            for (int i = 0; i < w * h; i++) {
                if (l.get(i) > 0) {
                    present.add(l.get(i));
                }
            }
            want += present.size();
        }
        int got = 0;
        for (int k = 0; overlay != null && k < overlay.size(); k++) {
            ij.gui.Roi roi = overlay.get(k);
            if (roi.getName() == null || !roi.getName().startsWith("outline of group ")) {
                continue;
            }
            got++;
            int g = Integer.parseInt(roi.getName().substring("outline of group ".length()));
            ij.process.ImageProcessor l = labels.getStack().getProcessor(roi.getZPosition());
            for (int y = 0; y < h; y++) {
                for (int x = 0; x < w; x++) {
                    bad += roi.contains(x, y) != (l.get(x, y) == g) ? 1 : 0;
                }
            }
        }
        System.out.println("cells outlines: " + got + " of " + want + ", " + bad + " pixels wrong");
        return got == want && bad == 0 ? 0 : 1;
    }

    /** Both channels of the composite as one vector per pixel, against RawSegmenter. */
    static int checkChannels(Path out, ImagePlus labels) {
        ImagePlus c = IJ.openImage(out.resolve("composite-input.tif").toString());
        int w = c.getWidth(), h = c.getHeight();
        Seeds seeds = new Seeds(w, h).mask(1, rect(w, h, 290, 180, 20, 10)).mask(2, rect(w, h, 20, 20, 30, 10))
                .point(3, 500, 300).stroke(4, 2.5, 100, 350, 200, 380);
        byte[] c1 = (byte[]) c.getStack().getProcessor(1).getPixels(), c2 = (byte[]) c.getStack().getProcessor(2).getPixels();
        int[] want = ux.kvo.segment.algorithm.RawSegmenter.segmentation(
                ux.kvo.segment.algorithm.RawImage.ofBytes(w, h, 2, c1, c2), seeds, ux.kvo.segment.algorithm.Connectivity.EIGHT, Policy.NEAREST).labels(0);
        ij.process.ImageProcessor got = labels.getProcessor();
        int differ = labels.getStackSize() == 1 ? 0 : 1;
        for (int i = 0; i < want.length; i++) {
            differ += got.get(i) != Math.max(want[i], 0) ? 1 : 0;
        }
        System.out.println("channels slice 1: " + (differ == 0 ? "labels equal" : differ + " labels differ"));
        return differ == 0 ? 0 : 1;
    }

    /** The raw case: RawSegmenter on the 16-bit samples themselves, 4-connected, same seeds. */
    static int checkRaw(Path out, ImagePlus labels) {
        ImagePlus grey = IJ.openImage(out.resolve("grey-input.tif").toString());
        int w = grey.getWidth(), h = grey.getHeight();
        Seeds seeds = new Seeds(w, h).mask(1, rect(w, h, 290, 180, 20, 10)).mask(2, rect(w, h, 20, 20, 30, 10))
                .point(3, 500, 300).stroke(4, 2.5, 100, 350, 200, 380);
        short[] samples = (short[]) grey.getProcessor().getPixels();
        int[] want = ux.kvo.segment.algorithm.RawSegmenter.segmentation(
                ux.kvo.segment.algorithm.RawImage.ofShorts(w, h, 1, samples), seeds, ux.kvo.segment.algorithm.Connectivity.FOUR, Policy.NEAREST).labels(0);
        ij.process.ImageProcessor got = labels.getProcessor();
        int differ = 0;
        for (int i = 0; i < want.length; i++) {
            differ += got.get(i) != Math.max(want[i], 0) ? 1 : 0;
        }
        System.out.println("raw slice 1: " + (differ == 0 ? "labels equal" : differ + " labels differ"));
        return differ == 0 ? 0 : 1;
    }

    /** Two 8-bit channels of the photo's grey, shown red (full range) and green (range 60..140). */
    static ImagePlus composite(ImagePlus rgb) {
        ImagePlus grey = rgb.duplicate();
        new ImageConverter(grey).convertToGray8();
        ImageStack planes = new ImageStack(rgb.getWidth(), rgb.getHeight());
        planes.addSlice(grey.getProcessor().duplicate());
        ij.process.ImageProcessor inverted = grey.getProcessor().duplicate();
        inverted.invert();
        planes.addSlice(inverted);
        ImagePlus two = new ImagePlus("two channels", planes);
        two.setDimensions(2, 1, 1);
        ij.CompositeImage c = new ij.CompositeImage(two, ij.CompositeImage.COMPOSITE);
        c.setChannelLut(ij.process.LUT.createLutFromColor(java.awt.Color.RED), 1);
        c.setChannelLut(ij.process.LUT.createLutFromColor(java.awt.Color.GREEN), 2);
        c.setC(1);
        c.setDisplayRange(0, 255);
        c.setC(2);
        c.setDisplayRange(60, 140);
        c.setC(1);
        return c;
    }

    static boolean[] rect(int w, int h, int x0, int y0, int rw, int rh) {
        boolean[] m = new boolean[w * h];
        for (int y = y0; y < y0 + rh; y++) {
            for (int x = x0; x < x0 + rw; x++) {
                m[y * w + x] = true;
            }
        }
        return m;
    }
}
