package ux.kvo.segment.cli;

import java.awt.image.BufferedImage;
import java.io.IOException;
import java.io.PrintStream;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.List;
import ux.kvo.segment.cli.Messages.BadInput;

/**
 * One IMAGE MARKERS pair of a run: its files and outputs, the checks made from the file headers
 * before anything is decoded, and the job that grows it (a photo, a raw image or a volume).
 */
final class Pair {
    final Path image;
    final Path markers;
    /** The growth mask, or null. */
    final Path mask;
    final List<Outputs.Output> outputs;

    Pair(Path image, Path markers, Path mask, Options o) {
        this.image = image;
        this.markers = markers;
        this.mask = mask;
        this.outputs = Outputs.of(image, o);
    }

    /**
     * Grows the pair and writes its outputs; returns its summary line. A --3d run shows its
     * stages on `progress` (a terminal), when not null; notes on what was read go to `err`.
     */
    String run(Options o, Outputs.Writer writer, PrintStream progress, PrintStream err) throws BadInput, IOException {
        if (o.threeD) {
            for (Outputs.Output out : outputs) {
                Outputs.folder(Outputs.parentOf(out.file));
            }
            Outcome v = VolumeJob.run(image, markers, mask, o, progress, err);
            List<Outputs.Encoder> encoders = new ArrayList<>();
            for (List<BufferedImage> pages : v.pages) {
                encoders.add(Outputs.tiffPages(pages));
            }
            writer.encodeAll(outputs, encoders);
            if (progress != null) {
                progress.print("\r\033[K");
            }
            return v.summary;
        }
        // Sizes come from the file headers, so nothing is decoded that cannot be segmented.
        int[] size = ImageFiles.size(image, "image");
        int[] markerSize = ImageFiles.size(markers, "marker image");
        if (size[0] != markerSize[0] || size[1] != markerSize[1]) {
            throw new BadInput("size mismatch: " + image + " is " + size[0] + " x " + size[1] + ", " + markers
                    + " is " + markerSize[0] + " x " + markerSize[1]);
        }
        if (mask != null) {
            int[] maskSize = ImageFiles.size(mask, "mask");
            if (maskSize[0] != size[0] || maskSize[1] != size[1] || maskSize[2] != size[2]) {
                throw new BadInput("size mismatch: " + image + " is " + pages(size) + ", the mask " + mask + " is "
                        + pages(maskSize));
            }
        }
        long n = (long) size[0] * size[1];
        Memory.check(image.toString(), size[0] + " x " + size[1], "segmenting", n * Memory.PHOTO_HEAP_PER_PIXEL,
                n * Memory.PHOTO_NATIVE_PER_PIXEL, false);
        if (size[2] > 1 && o.batch != null) {
            // Unattended, a warning would be lost among the progress lines: the pair fails.
            throw new BadInput(image + " has " + size[2] + " pages; --3d grows them as a volume (without it, a --batch"
                    + " run grows no multi-page image)");
        }
        if (size[2] > 1) {
            err.println(Messages.PREFIX + image.getFileName() + ": only page 1 of " + size[2]
                    + " used; --3d grows all pages as a volume");
        }
        for (Outputs.Output out : outputs) {
            Outputs.folder(Outputs.parentOf(out.file));
        }
        BufferedImage photo = ImageFiles.read(image, "image");
        BufferedImage markerImage = ImageFiles.read(markers, "marker image");
        byte[] inside = mask != null ? ux.kvo.segment.algorithm.PictureValues.inside(ImageFiles.read(mask, "mask")) : null;
        if (o.rawSpace && !RawJob.isRaw(photo) && !RawJob.isGrey8(photo)) {
            throw new BadInput("--space raw takes grey images; " + image + " is a colour image");
        }
        Outcome r = RawJob.isRaw(photo) || o.rawSpace
                ? RawJob.run(image.getFileName().toString(), photo, markerImage, "marker image " + markers, inside, o,
                        err)
                : PhotoJob.run(image, photo, markerImage, markers, inside, o, err);
        writer.writeAll(outputs, r.pictures);
        return r.summary;
    }

    /** "600 x 400", or "600 x 400 x 3 pages". */
    private static String pages(int[] size) {
        return size[0] + " x " + size[1] + (size[2] > 1 ? " x " + size[2] + " pages" : "");
    }

    /**
     * The Java heap and native memory this pair's run needs, in bytes, estimated from the file
     * headers; {0, 0} where they cannot be read (the run then reports why).
     */
    long[] memoryNeed(Options o) {
        if (o.threeD) {
            return VolumeJob.memoryNeed(image, o);
        }
        try {
            int[] size = ImageFiles.size(image, "image");
            long n = (long) size[0] * size[1];
            return new long[] {n * Memory.PHOTO_HEAP_PER_PIXEL, n * Memory.PHOTO_NATIVE_PER_PIXEL};
        } catch (BadInput | IOException e) {
            return new long[2];
        }
    }
}
