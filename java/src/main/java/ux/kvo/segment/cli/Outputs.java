package ux.kvo.segment.cli;

import java.awt.image.BufferedImage;
import java.io.BufferedOutputStream;
import java.io.IOException;
import java.io.InterruptedIOException;
import java.io.OutputStream;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.StandardCopyOption;
import java.nio.file.StandardOpenOption;
import java.util.ArrayList;
import java.util.HashMap;
import java.util.LinkedHashSet;
import java.util.List;
import java.util.Map;
import java.util.Set;
import javax.imageio.ImageIO;
import ux.kvo.segment.algorithm.Policy;
import ux.kvo.segment.cli.Messages.BadInput;

/**
 * The output files of a run: their names, the check that no two outputs are one file and no
 * output is an input, and writing them whole or not at all.
 */
final class Outputs {
    private Outputs() {}

    /** One file a job writes, and what it is ("the labels of photo.png"). */
    static final class Output {
        final Path file;
        final String what;

        Output(Path file, String what) {
            this.file = file;
            this.what = what;
        }
    }

    /**
     * The files one image writes: labels, overlay and, with --boundaries, the mask; for a --3d
     * volume, the labels as a multi-page TIFF and, with --boundaries, the mask.
     */
    static List<Output> of(Path image, Options o) {
        Path dir = o.outDir != null ? o.outDir : parentOf(image);
        String base = baseName(image);
        if (o.threeD) {
            List<Output> outputs = new ArrayList<>(List.of(new Output(
                    o.labels != null ? o.labels : dir.resolve(base + ".labels.tif"), "the labels of " + image)));
            if (o.policy == Policy.BOUNDARIES) {
                outputs.add(new Output(dir.resolve(base + ".boundaries.tif"), "the boundaries of " + image));
            }
            return outputs;
        }
        List<Output> outputs = new ArrayList<>(List.of(
                new Output(o.labels != null ? o.labels : dir.resolve(base + ".labels.png"), "the labels of " + image),
                new Output(o.overlay != null ? o.overlay : dir.resolve(base + ".overlay.png"), "the overlay of " + image)));
        if (o.policy == Policy.BOUNDARIES) {
            outputs.add(new Output(dir.resolve(base + ".boundaries.png"), "the boundaries of " + image));
        }
        return outputs;
    }

    /**
     * Refuses a run in which two outputs are one file (by their real paths) or an output is an
     * input, naming both.
     */
    static void checkDistinct(List<Output> outputs, List<Path> inputs) throws BadInput {
        Map<Path, Output> seen = new HashMap<>();
        for (Output out : outputs) {
            Path real = canonical(out.file);
            Output before = seen.putIfAbsent(real, out);
            if (before != null) {
                throw new BadInput(before.what + " and " + out.what + " would both be written to " + out.file
                        + "; name the images apart or write them to different --out folders");
            }
        }
        for (Path input : inputs) {
            Path real = canonical(input);
            for (Output out : outputs) {
                if (canonical(out.file).equals(real) || sameExistingFile(out.file, input)) {
                    throw new BadInput(out.what + " would overwrite the input " + input + " (" + out.file + ")");
                }
            }
        }
    }

    /** The absolute path with every link of its existing part resolved. */
    static Path canonical(Path p) {
        Path abs = p.toAbsolutePath().normalize();
        Path existing = abs;
        while (existing != null && !Files.exists(existing)) {
            existing = existing.getParent();
        }
        if (existing == null) {
            return abs;
        }
        try {
            return existing.toRealPath().resolve(existing.relativize(abs)).normalize();
        } catch (IOException e) {
            return abs;
        }
    }

    private static boolean sameExistingFile(Path a, Path b) {
        try {
            return Files.exists(a) && Files.exists(b) && Files.isSameFile(a, b);
        } catch (IOException e) {
            return false;
        }
    }

    static Path parentOf(Path p) {
        Path parent = p.toAbsolutePath().getParent();
        return parent != null ? parent : Path.of(".");
    }

    /** The file name without its last extension. */
    static String baseName(Path p) {
        String name = p.getFileName().toString();
        int dot = name.lastIndexOf('.');
        return dot > 0 ? name.substring(0, dot) : name;
    }

    /** The output folder, created if needed; refuses a file, or a folder that cannot be written. */
    static void folder(Path dir) throws IOException {
        if (Files.exists(dir) && !Files.isDirectory(dir)) {
            throw new IOException("--out " + dir + " is a file, not a folder");
        }
        try {
            Files.createDirectories(dir);
        } catch (IOException e) {
            throw new IOException("cannot create the output folder " + dir + ": " + Messages.describe(e), e);
        }
        if (!Files.isWritable(dir)) {
            throw new IOException("the output folder " + dir + " is not writable");
        }
    }

    /** Writes one output file's content. */
    interface Encoder {
        void write(OutputStream out) throws IOException;
    }

    /** Pages as one multi-page TIFF file. */
    static Encoder tiffPages(List<BufferedImage> pages) {
        return out -> {
            java.util.Iterator<javax.imageio.ImageWriter> writers = ImageIO.getImageWritersByFormatName("tiff");
            if (!writers.hasNext()) {
                throw new IOException("no TIFF writer available");
            }
            javax.imageio.ImageWriter writer = writers.next();
            try (javax.imageio.stream.ImageOutputStream ios = ImageIO.createImageOutputStream(out)) {
                writer.setOutput(ios);
                writer.prepareWriteSequence(null);
                for (BufferedImage page : pages) {
                    writer.writeToSequence(new javax.imageio.IIOImage(page, null, null), null);
                }
                writer.endWriteSequence();
            } finally {
                writer.dispose();
            }
        };
    }

    /**
     * Writes the files of a run under temporary names beside them and renames each job's files
     * into place only when all of them are complete, so a failure leaves no partial file. When
     * the run is interrupted ({@link #abandon}), the temporary files are removed and nothing
     * more is renamed into place.
     */
    static final class Writer {
        private final Set<Path> parts = new LinkedHashSet<>();
        private boolean abandoned;
        private int committed;

        /** Writes the images as PNG files; all or none of the files appear. */
        void writeAll(List<Output> files, List<BufferedImage> images) throws IOException {
            List<Encoder> encoders = new ArrayList<>();
            for (BufferedImage im : images) {
                encoders.add(out -> {
                    if (!ImageIO.write(im, "png", out)) {
                        throw new IOException("no PNG writer available");
                    }
                });
            }
            encodeAll(files, encoders);
        }

        /** Writes each file with its encoder; all or none of the files appear. */
        void encodeAll(List<Output> files, List<Encoder> encoders) throws IOException {
            List<Path> written = new ArrayList<>();
            try {
                for (int i = 0; i < files.size(); i++) {
                    Path target = files.get(i).file.toAbsolutePath();
                    Path part = newPart(target);
                    written.add(part);
                    // Opened without CREATE: a part removed by an interrupt is not made again.
                    try (OutputStream out = new BufferedOutputStream(Files.newOutputStream(part,
                            StandardOpenOption.WRITE, StandardOpenOption.TRUNCATE_EXISTING))) {
                        encoders.get(i).write(out);
                    } catch (IOException e) {
                        throw new IOException("cannot write " + target + ": " + (Messages.diskFull(e)
                                ? "no space left on device" : Messages.damage(e)), e);
                    }
                }
                commit(written, files);
            } finally {
                for (Path p : written) {
                    forget(p);
                    Files.deleteIfExists(p);
                }
            }
        }

        private synchronized Path newPart(Path target) throws IOException {
            if (abandoned) {
                throw new InterruptedIOException("interrupted");
            }
            // Made like any new file (the umask decides its mode), not owner-only as a
            // temporary file would be: it becomes the output itself.
            for (;;) {
                Path part = target.resolveSibling("." + target.getFileName() + "-"
                        + Long.toUnsignedString(java.util.concurrent.ThreadLocalRandom.current().nextLong(), 36) + ".part");
                try {
                    Files.createFile(part);
                } catch (java.nio.file.FileAlreadyExistsException e) {
                    continue;
                }
                parts.add(part);
                return part;
            }
        }

        private synchronized void commit(List<Path> written, List<Output> files) throws IOException {
            if (abandoned) {
                throw new InterruptedIOException("interrupted");
            }
            for (int i = 0; i < written.size(); i++) {
                Files.move(written.get(i), files.get(i).file, StandardCopyOption.REPLACE_EXISTING);
            }
            committed++;
        }

        /** How many jobs have their files in place. */
        synchronized int committed() {
            return committed;
        }

        private synchronized void forget(Path part) {
            parts.remove(part);
        }

        /** Removes every temporary file and refuses further writes; returns how many it removed. */
        synchronized int abandon() {
            abandoned = true;
            int removed = 0;
            for (Path p : parts) {
                try {
                    removed += Files.deleteIfExists(p) ? 1 : 0;
                } catch (IOException e) {
                    // left for the system's temporary-file cleaning
                }
            }
            parts.clear();
            return removed;
        }
    }
}
