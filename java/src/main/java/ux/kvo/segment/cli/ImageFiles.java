package ux.kvo.segment.cli;

import java.awt.image.BufferedImage;
import java.io.IOException;
import java.nio.ByteBuffer;
import java.nio.channels.FileChannel;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.StandardOpenOption;
import java.util.ArrayList;
import java.util.Iterator;
import java.util.List;
import java.util.Locale;
import javax.imageio.ImageIO;
import javax.imageio.ImageReader;
import javax.imageio.plugins.tiff.BaselineTIFFTagSet;
import javax.imageio.plugins.tiff.TIFFDirectory;
import javax.imageio.plugins.tiff.TIFFField;
import javax.imageio.stream.ImageInputStream;
import ux.kvo.segment.cli.Messages.BadInput;

/**
 * Reading the input images: a file is checked to be a regular file before it is opened, its
 * size comes from the header before anything is decoded, and an image that the decoder
 * completes from missing data (a truncated JPEG, a PNG without its end chunk) is refused.
 */
final class ImageFiles {
    /** The largest image the library takes: 3 x width x height must fit an int. */
    static final long MAX_PIXELS = Integer.MAX_VALUE / 3;

    private ImageFiles() {}

    /** Refuses what is not a readable regular file, saying what it is instead. */
    static void checkFile(Path file, String what) throws BadInput {
        if (Files.isDirectory(file)) {
            throw new BadInput(what + " " + file + " is a folder, not an image file");
        }
        if (!Files.exists(file)) {
            throw new BadInput(what + " " + file + ": no such file");
        }
        if (!Files.isRegularFile(file)) {
            throw new BadInput(what + " " + file + " is not a regular file (a pipe or a device); give an image file");
        }
        if (!Files.isReadable(file)) {
            throw new BadInput(what + " " + file + ": permission denied");
        }
    }

    /**
     * Width, height and page count (a multi-page TIFF's; 1 for the other kinds) from the image
     * file's headers, without decoding the pixels.
     */
    static int[] size(Path file, String what) throws BadInput, IOException {
        checkFile(file, what);
        try (ImageInputStream in = ImageIO.createImageInputStream(file.toFile())) {
            ImageReader reader = reader(in, file, what, false);  // pages are counted
            try {
                int pages = reader.getFormatName().equalsIgnoreCase("tif") || reader.getFormatName()
                        .equalsIgnoreCase("tiff") ? Math.max(1, reader.getNumImages(true)) : 1;
                if (reader.getFormatName().toLowerCase(Locale.ROOT).startsWith("tif")) {
                    checkWhiteIsZero(reader, pages, file, what);
                }
                int[] size = {reader.getWidth(0), reader.getHeight(0), pages};
                if (size[0] <= 0 || size[1] <= 0 || (long) size[0] * size[1] > MAX_PIXELS) {
                    throw new BadInput(what + " " + file + " is " + size[0] + " x " + size[1]
                            + ": the largest image is " + MAX_PIXELS + " pixels");
                }
                return size;
            } finally {
                reader.dispose();
            }
        } catch (IOException | RuntimeException e) {
            throw new IOException(what + " " + file + ": cannot read the header: " + Messages.damage(e), e);
        }
    }

    /**
     * Refuses TIFF pages stored white-is-zero: the decoder would invert them, so that a mask's
     * inside and marker groups would not be what the file stores (other readers, such as the
     * Python door's, take the stored samples).
     */
    static void checkWhiteIsZero(ImageReader reader, int pages, Path file, String what)
            throws BadInput, IOException {
        for (int k = 0; k < pages; k++) {
            TIFFDirectory page = TIFFDirectory.createFromMetadata(reader.getImageMetadata(k));
            TIFFField photometric = page.getTIFFField(BaselineTIFFTagSet.TAG_PHOTOMETRIC_INTERPRETATION);
            if (photometric != null && photometric.getAsInt(0)
                    == BaselineTIFFTagSet.PHOTOMETRIC_INTERPRETATION_WHITE_IS_ZERO) {
                throw new BadInput(what + " " + file + ": page " + (k + 1) + " is stored white-is-zero, which is not"
                        + " read; save it black-is-zero (min-is-black)");
            }
        }
    }

    /** Decodes an image; a truncated file is an {@link IOException} naming it. */
    static BufferedImage read(Path file, String what) throws BadInput, IOException {
        checkFile(file, what);
        List<String> missing = new ArrayList<>();
        BufferedImage image;
        try (ImageInputStream in = ImageIO.createImageInputStream(file.toFile())) {
            ImageReader reader = reader(in, file, what, true);
            try {
                // Decoders fill missing data with grey and only warn; those warnings are
                // failures. Others (extraneous bytes before a marker, common in camera files)
                // are not.
                reader.addIIOReadWarningListener((source, warning) -> {
                    if (warning != null && warning.toLowerCase(Locale.ROOT).contains("premature end")) {
                        missing.add(warning);
                    }
                });
                if (reader.getFormatName().equalsIgnoreCase("png") && !pngHasEnd(file)) {
                    missing.add("no PNG end chunk");
                }
                image = missing.isEmpty() ? reader.read(0) : null;
            } finally {
                reader.dispose();
            }
        } catch (IOException | RuntimeException e) {
            throw new IOException(what + " " + file + ": cannot read: " + Messages.damage(e), e);
        }
        if (!missing.isEmpty()) {
            throw new IOException(what + " " + file + ": the file is truncated (" + missing.get(0) + ")");
        }
        return image;
    }

    /** A reader for the stream's format, its input set; bad input when no reader knows it. */
    private static ImageReader reader(ImageInputStream in, Path file, String what, boolean seekForwardOnly)
            throws BadInput {
        Iterator<ImageReader> readers = in == null ? null : ImageIO.getImageReaders(in);
        if (readers == null || !readers.hasNext()) {
            throw new BadInput(what + " " + file + ": not a PNG, JPEG, BMP or TIFF image");
        }
        ImageReader reader = readers.next();
        reader.setInput(in, seekForwardOnly, true);
        return reader;
    }

    /** True when the PNG file's chunks, walked from the signature on, reach an IEND chunk. */
    static boolean pngHasEnd(Path file) throws IOException {
        try (FileChannel ch = FileChannel.open(file, StandardOpenOption.READ)) {
            long size = ch.size(), pos = 8;
            ByteBuffer head = ByteBuffer.allocate(8);
            while (pos + 12 <= size) {
                head.clear();
                if (ch.read(head, pos) < 8) {
                    return false;
                }
                long length = head.getInt(0) & 0xFFFFFFFFL;
                if (head.get(4) == 'I' && head.get(5) == 'E' && head.get(6) == 'N' && head.get(7) == 'D') {
                    return true;
                }
                pos += 12 + length;
            }
            return false;
        }
    }
}
