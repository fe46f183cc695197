package ux.kvo.segment.cli;

import java.awt.image.BufferedImage;
import java.io.PrintStream;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.List;
import java.util.Locale;
import java.util.Map;
import ux.kvo.segment.algorithm.Connectivity;
import ux.kvo.segment.algorithm.ImageSegmenter;
import ux.kvo.segment.algorithm.Policy;
import ux.kvo.segment.algorithm.Seeds;
import ux.kvo.segment.algorithm.Segmentation;
import ux.kvo.segment.cli.Messages.BadInput;

/** One photo (8-bit, or any image that is not raw), segmented in the value space of --space. */
final class PhotoJob {
    private PhotoJob() {}

    /** Grows the photo; `mask` (one byte a pixel, non-zero inside) may be null. */
    static Outcome run(Path image, BufferedImage photo, BufferedImage markerImage, Path markers, byte[] mask,
            Options o, PrintStream err) throws BadInput {
        if (o.connectivity == Connectivity.FOUR || o.connectivity == Connectivity.SIX) {
            throw new BadInput("--connectivity " + o.connectivity.neighbours() + " applies to raw images (16-bit or"
                    + " float grey, and --3d); photos such as " + image.getFileName() + " grow 8-connected");
        }
        Seeds seeds = new Seeds(photo.getWidth(), photo.getHeight());
        boolean drawing = !Seeds.isLabelImage(markerImage);
        try {
            seeds.markerImage(markerImage);
        } catch (IllegalArgumentException e) {
            // Groups above 255 come in marker pictures of more than 8 bits: for an 8-bit grey
            // image, name the way that takes them.
            String way = RawJob.isGrey8(photo) && markerImage.getSampleModel().getSampleSize(0) > 8
                    ? "; --space raw grows an 8-bit grey image on its samples with groups up to 65535" : "";
            throw new BadInput(markers + ": " + e.getMessage() + way);
        }
        if (mask != null) {
            String ignored = Masks.ignoredSeeds(image.getFileName().toString(), new int[][] {seeds.intMarkers()},
                    new byte[][] {mask}, "pixel");
            if (ignored != null) {
                err.println(Messages.PREFIX + ignored);
            }
        }
        long start = System.nanoTime();
        Segmentation s = mask == null ? ImageSegmenter.segmentation(photo, seeds, o.space, o.policy)
                : ImageSegmenter.segmentation(photo, seeds, mask, o.space, o.policy);
        long millis = (System.nanoTime() - start) / 1_000_000;
        List<BufferedImage> pictures = new ArrayList<>(List.of(s.greyLabelImage(), s.overlay()));
        if (o.policy == Policy.BOUNDARIES) {
            pictures.add(Pictures.boundaryMask(s.width(), s.height(), s.labels()));
        }
        Map<Integer, Integer> drawn = drawing ? seeds.drawingColors() : Map.of();
        Summary line = new Summary(image.getFileName().toString(), s.width() + " x " + s.height(),
                o.space.name().toLowerCase(Locale.ROOT), "px", Integer.MAX_VALUE);
        // Every pixel is in a group, a boundary pixel or unreached.
        long unreached = (long) s.width() * s.height() - s.boundaryCount();
        for (int g : s.groups()) {
            line.group(g, drawn.get(g), String.format(Locale.ROOT, "#%06X", s.meanColor(g)), s.count(g));
            unreached -= s.count(g);
        }
        long outside = mask != null ? Masks.outside(new byte[][] {mask}) : 0;
        if (mask != null) {
            line.outside(outside);
        }
        return Outcome.pictures(pictures, line.rest(s.boundaryCount(), unreached - outside).line(millis));
    }
}
