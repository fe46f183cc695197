package ux.kvo.segment.imagej;

import ij.CompositeImage;
import ij.ImagePlus;
import ij.process.ColorProcessor;
import ij.process.ImageProcessor;
import ij.process.LUT;
import java.awt.Color;
import java.util.ArrayList;
import java.util.List;
import ux.kvo.segment.algorithm.RawImage;

/** The pixels a run grows on: a plane as packed RGB as displayed, or raw samples. */
final class Planes {
    private Planes() {}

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

    /** Every channel at the position of stack index `slice`, as one image of that many channels. */
    static RawImage channelsOf(ImagePlus imp, int slice) {
        int[] p = imp.convertIndexToPosition(slice);
        List<Object> planes = new ArrayList<>();
        for (int c = 1; c <= imp.getNChannels(); c++) {
            planes.add(imp.getStack().getProcessor(imp.getStackIndex(c, p[1], p[2])).getPixels());
        }
        return rawVolume(planes, imp.getWidth(), imp.getHeight(), imp.getNChannels());
    }

    /** Planes of one sample type, `channels` per voxel (plane z * channels + c). */
    static RawImage rawVolume(List<Object> planes, int w, int h, int channels) {
        Object first = planes.get(0);
        if (first instanceof byte[]) {
            return RawImage.ofBytes(w, h, channels, planes.toArray(new byte[0][]));
        }
        if (first instanceof short[]) {
            return RawImage.ofShorts(w, h, channels, planes.toArray(new short[0][]));
        }
        return RawImage.ofFloats(w, h, channels, planes.toArray(new float[0][]));
    }
}
