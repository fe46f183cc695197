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
        return RawImage.of(imp.getWidth(), imp.getHeight(), 1, imp.getStack().getProcessor(slice).getPixels());
    }

    /** Every channel at the position of stack index `slice`, as one image of that many channels. */
    static RawImage channelsOf(ImagePlus imp, int slice) {
        int[] p = imp.convertIndexToPosition(slice);
        List<Object> planes = new ArrayList<>();
        for (int c = 1; c <= imp.getNChannels(); c++) {
            planes.add(imp.getStack().getProcessor(imp.getStackIndex(c, p[1], p[2])).getPixels());
        }
        return RawImage.of(imp.getWidth(), imp.getHeight(), imp.getNChannels(), planes.toArray());
    }
}
