package ux.kvo.segment.cli;

import java.awt.image.BufferedImage;
import java.awt.image.DataBuffer;
import java.awt.image.Raster;
import java.util.Locale;
import ux.kvo.segment.cli.Messages.BadInput;

/**
 * The group numbers of a grey marker image of raw runs (16-bit images and --3d pages): integer
 * samples as they are (a palette image by its index), and float samples that are whole
 * numbers. Groups go up to 65535, the largest a 16-bit label image holds; negative values are
 * left to the library, which refuses them with their position.
 */
final class MarkerValues {
    /** The largest group a label image of the tool holds. */
    static final int MAX_GROUP = 65535;

    private MarkerValues() {}

    /**
     * The values of a label image of size w x h, row by row.
     *
     * @param where the image in words, for messages ("marker image m.tif page 2")
     * @param labelKind the kind of file the labels go to ("PNG", "TIFF")
     */
    static int[] of(BufferedImage markers, int w, int h, String where, String labelKind) throws BadInput {
        Raster r = markers.getRaster();
        int type = r.getDataBuffer().getDataType();
        if (type != DataBuffer.TYPE_FLOAT && type != DataBuffer.TYPE_DOUBLE) {
            int[] values = ux.kvo.segment.algorithm.PictureValues.samples(markers);
            for (int i = 0; i < values.length; i++) {
                if (values[i] > MAX_GROUP) {
                    throw tooLarge(where, Integer.toString(values[i]), i % w, i / w, labelKind);
                }
            }
            return values;
        }
        int[] values = new int[w * h];
        double[] real = new double[w];
        for (int y = 0; y < h; y++) {
            r.getSamples(r.getMinX(), r.getMinY() + y, w, 1, 0, real);
            for (int x = 0; x < w; x++) {
                double v = real[x];
                if (v != Math.rint(v)) {  // NaN and infinities too
                    throw new BadInput(String.format(Locale.ROOT, "%s has the non-integer sample %s at (%d, %d);"
                            + " group numbers are whole numbers 0 to %d", where, v, x, y, MAX_GROUP));
                }
                if (v > MAX_GROUP) {
                    throw tooLarge(where, String.format(Locale.ROOT, "%.0f", v), x, y, labelKind);
                }
                values[y * w + x] = (int) v;  // a negative value saturates, still negative
            }
        }
        return values;
    }

    private static BadInput tooLarge(String where, String value, int x, int y, String labelKind) {
        return new BadInput(String.format(Locale.ROOT, "%s: group %s at (%d, %d) does not fit a 16-bit label %s (at"
                + " most %d)", where, value, x, y, labelKind, MAX_GROUP));
    }
}
