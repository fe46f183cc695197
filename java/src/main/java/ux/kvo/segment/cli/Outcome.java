package ux.kvo.segment.cli;

import java.awt.image.BufferedImage;
import java.util.List;

/**
 * What one job made: its pictures (one PNG file each) or, for a volume, its page lists (one
 * multi-page TIFF file each), and its summary line.
 */
final class Outcome {
    final List<BufferedImage> pictures;
    final List<List<BufferedImage>> pages;
    final String summary;

    private Outcome(List<BufferedImage> pictures, List<List<BufferedImage>> pages, String summary) {
        this.pictures = pictures;
        this.pages = pages;
        this.summary = summary;
    }

    static Outcome pictures(List<BufferedImage> pictures, String summary) {
        return new Outcome(pictures, List.of(), summary);
    }

    static Outcome pages(List<List<BufferedImage>> pages, String summary) {
        return new Outcome(List.of(), pages, summary);
    }
}
