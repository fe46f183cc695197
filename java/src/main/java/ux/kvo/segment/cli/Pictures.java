package ux.kvo.segment.cli;

import java.awt.image.BufferedImage;
import ux.kvo.segment.algorithm.Segmentation;

/** Pictures every kind of job writes. */
final class Pictures {
    private Pictures() {}

    /** A 1-bit image of labels row by row: white for the boundary pixels (-2), black elsewhere. */
    static BufferedImage boundaryMask(int width, int height, int[] labels) {
        BufferedImage mask = new BufferedImage(width, height, BufferedImage.TYPE_BYTE_BINARY);
        for (int i = 0; i < width * height; i++) {
            if (labels[i] == Segmentation.BOUNDARY) {
                mask.getRaster().setSample(i % width, i / width, 0, 1);
            }
        }
        return mask;
    }
}
