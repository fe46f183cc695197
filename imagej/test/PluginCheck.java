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
            return;
        }
        int failures = 0;
        for (int k = 3; k < args.length; k++) {
            String kind = args[k];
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
                if (!kind.equals("marker")) {  // the marker image has no line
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

    /** The raw case: RawSegmenter on the 16-bit samples themselves, 4-connected, same seeds. */
    static int checkRaw(Path out, ImagePlus labels) {
        ImagePlus grey = IJ.openImage(out.resolve("grey-input.tif").toString());
        int w = grey.getWidth(), h = grey.getHeight();
        Seeds seeds = new Seeds(w, h).mask(1, rect(w, h, 290, 180, 20, 10)).mask(2, rect(w, h, 20, 20, 30, 10))
                .point(3, 500, 300).stroke(4, 2.5, 100, 350, 200, 380);
        short[] samples = (short[]) grey.getProcessor().getPixels();
        int[] want = ux.kvo.segment.algorithm.RawSegmenter.segmentation(
                ux.kvo.segment.algorithm.RawImage.ofShorts(w, h, 1, samples), seeds, 4, Policy.NEAREST).labels(0);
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
