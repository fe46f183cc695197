package ux.kvo.segment.cli;

import java.awt.color.ColorSpace;
import java.awt.image.BufferedImage;
import java.awt.image.ColorModel;
import java.awt.image.DataBuffer;
import java.awt.image.IndexColorModel;
import java.io.IOException;
import java.nio.ByteBuffer;
import java.nio.ByteOrder;
import java.nio.channels.FileChannel;
import java.nio.file.Path;
import java.nio.file.StandardOpenOption;
import java.util.HashSet;
import java.util.Iterator;
import java.util.Set;
import javax.imageio.ImageIO;
import javax.imageio.ImageReader;
import javax.imageio.ImageTypeSpecifier;
import javax.imageio.stream.ImageInputStream;
import ux.kvo.segment.cli.Messages.BadInput;

/**
 * A multi-page TIFF file opened for --3d: the file's structure is checked for truncation and
 * its page count, sizes and sample kinds are read from the headers before any page is decoded;
 * pages are then decoded one at a time.
 */
final class VolumePages implements AutoCloseable {
    /** The sample kinds of a volume's value pages. */
    enum Samples {
        BYTE("8-bit", 1), USHORT("16-bit", 2), FLOAT("float", 4);

        final String words;
        final int bytes;

        Samples(String words, int bytes) {
            this.words = words;
            this.bytes = bytes;
        }
    }

    final Path file;
    final String what;
    private final ImageInputStream in;
    private final ImageReader reader;
    private final int pages;

    private VolumePages(Path file, String what, ImageInputStream in, ImageReader reader, int pages) {
        this.file = file;
        this.what = what;
        this.in = in;
        this.reader = reader;
        this.pages = pages;
    }

    /** Opens the file: a missing or unreadable file is bad input, a truncated one an IOException. */
    static VolumePages open(Path file, String what) throws BadInput, IOException {
        ImageFiles.checkFile(file, what);
        String cut;
        try {
            cut = truncation(file);
        } catch (IOException e) {
            throw new IOException(what + " " + file + ": cannot read: " + Messages.damage(e), e);
        }
        if (cut != null) {
            throw new IOException(what + " " + file + ": the file is truncated (" + cut + ")");
        }
        ImageInputStream in = null;
        ImageReader reader = null;
        try {
            in = ImageIO.createImageInputStream(file.toFile());
            Iterator<ImageReader> readers = in == null ? null : ImageIO.getImageReaders(in);
            if (readers == null || !readers.hasNext()) {
                throw new BadInput(what + " " + file + ": not a TIFF image");
            }
            reader = readers.next();
            reader.setInput(in, false, true);
            int n = reader.getNumImages(true);
            ImageFiles.checkWhiteIsZero(reader, n, file, what);
            VolumePages v = new VolumePages(file, what, in, reader, n);
            in = null;
            reader = null;
            return v;
        } catch (IOException | RuntimeException e) {
            throw new IOException(what + " " + file + ": cannot read: " + Messages.damage(e), e);
        } finally {
            if (reader != null) {
                reader.dispose();
            }
            if (in != null) {
                in.close();
            }
        }
    }

    int pages() {
        return pages;
    }

    int width(int page) throws IOException {
        return header(() -> reader.getWidth(page), page);
    }

    int height(int page) throws IOException {
        return header(() -> reader.getHeight(page), page);
    }

    /** The page's colour model and sample model, from its header. */
    ImageTypeSpecifier type(int page) throws IOException {
        return header(() -> {
            ImageTypeSpecifier t = reader.getRawImageType(page);
            return t != null ? t : reader.getImageTypes(page).next();
        }, page);
    }

    /** Decodes one page; a page that cannot be decoded is an IOException naming file and page. */
    BufferedImage read(int page) throws IOException {
        return header(() -> reader.read(page), page);
    }

    /** "image vol.tif page 3": pages are counted from 1, as viewers count them. */
    String page(int page) {
        return what + " " + file + " page " + (page + 1);
    }

    /** The kind of value samples a page holds; bad input for kinds a volume cannot take. */
    Samples valueKind(int page) throws BadInput, IOException {
        ImageTypeSpecifier t = type(page);
        ColorModel cm = t.getColorModel();
        if (cm instanceof IndexColorModel) {
            if (!ux.kvo.segment.algorithm.PictureValues.isGreyPalette((IndexColorModel) cm)) {
                throw new BadInput(page(page) + " has a colour palette; --3d grows grey volumes");
            }
            return Samples.BYTE;  // read by the palette's grey levels
        }
        int bands = t.getSampleModel().getNumBands();
        if (cm.getColorSpace().getType() != ColorSpace.TYPE_GRAY || bands - (cm.hasAlpha() ? 1 : 0) != 1) {
            throw new BadInput(page(page) + " is not grey; --3d takes grey pages of 8-bit, 16-bit or float samples");
        }
        switch (t.getSampleModel().getDataType()) {
            case DataBuffer.TYPE_BYTE:
                return Samples.BYTE;
            case DataBuffer.TYPE_USHORT:
                return Samples.USHORT;
            case DataBuffer.TYPE_FLOAT:
                return Samples.FLOAT;
            default:
                throw new BadInput(page(page) + " has " + sampleWords(t.getSampleModel().getDataType())
                        + " samples; --3d takes grey pages of 8-bit, 16-bit or float samples");
        }
    }

    /** Refuses a marker page that is a colour drawing, from its header. */
    void checkMarkerKind(int page) throws BadInput, IOException {
        ImageTypeSpecifier t = type(page);
        ColorModel cm = t.getColorModel();
        // A one-pixel image of the page's kind tells how marker images of that kind are read.
        if (!ux.kvo.segment.algorithm.Seeds.isLabelImage(t.createBufferedImage(1, 1))) {
            throw new BadInput(page(page) + " is a colour drawing; --3d markers are grey pages of group numbers");
        }
    }

    private static String sampleWords(int dataType) {
        switch (dataType) {
            case DataBuffer.TYPE_SHORT:
                return "signed 16-bit";
            case DataBuffer.TYPE_INT:
                return "32-bit integer";
            case DataBuffer.TYPE_DOUBLE:
                return "64-bit float";
            default:
                return "unsupported";
        }
    }

    @Override
    public void close() throws IOException {
        reader.dispose();
        in.close();
    }

    private interface Header<T> {
        T get() throws IOException;
    }

    private <T> T header(Header<T> h, int page) throws IOException {
        try {
            return h.get();
        } catch (IOException | RuntimeException e) {
            throw new IOException(page(page) + ": cannot read: " + Messages.damage(e), e);
        }
    }

    /**
     * Why a TIFF file is cut short, or null when it is whole: the chain of page directories and
     * every strip or tile they name must lie inside the file. A reader stops quietly at a
     * directory past the end, which would make a cut volume a shorter one.
     */
    static String truncation(Path file) throws IOException {
        try (FileChannel ch = FileChannel.open(file, StandardOpenOption.READ)) {
            long size = ch.size();
            if (size < 8) {
                return null;  // no TIFF header: the reader says what the file is
            }
            ByteBuffer head = read(ch, 0, (int) Math.min(16, size), size);
            ByteOrder order = head.get(0) == 'I' ? ByteOrder.LITTLE_ENDIAN : ByteOrder.BIG_ENDIAN;
            head.order(order);
            int magic = head.getShort(2) & 0xFFFF;
            boolean big = magic == 43;
            if (magic != 42 && !big) {
                return null;  // not a TIFF: the reader says what it is
            }
            if (big && head.limit() < 16) {
                return "the header is cut";
            }
            long ifd = big ? head.getLong(8) : head.getInt(4) & 0xFFFFFFFFL;
            int entrySize = big ? 20 : 12, countSize = big ? 8 : 2, offsetSize = big ? 8 : 4;
            Set<Long> seen = new HashSet<>();
            for (int page = 1; ifd != 0; page++) {
                if (!seen.add(ifd)) {
                    return "the directory of page " + page + " repeats an earlier one";
                }
                ByteBuffer c = read(ch, ifd, countSize, size);
                if (c == null) {
                    return "the directory of page " + page + " lies past the end";
                }
                c.order(order);
                long entries = big ? c.getLong(0) : c.getShort(0) & 0xFFFF;
                long tableBytes = entries * entrySize + offsetSize;
                if (entries < 0 || tableBytes > Integer.MAX_VALUE) {
                    return "the directory of page " + page + " is damaged";
                }
                ByteBuffer t = read(ch, ifd + countSize, (int) tableBytes, size);
                if (t == null) {
                    return "the directory of page " + page + " is cut";
                }
                t.order(order);
                long[][] extents = new long[4][];  // strip offsets, strip counts, tile offsets, tile counts
                for (int k = 0; k < entries; k++) {
                    int at = k * entrySize, tag = t.getShort(at) & 0xFFFF;
                    int slot = tag == 273 ? 0 : tag == 279 ? 1 : tag == 324 ? 2 : tag == 325 ? 3 : -1;
                    if (slot >= 0) {
                        extents[slot] = values(ch, t, at, big, order, size);
                        if (extents[slot] == null) {
                            return "the strip table of page " + page + " lies past the end";
                        }
                    }
                }
                for (int s = 0; s < 4; s += 2) {
                    if (extents[s] != null && extents[s + 1] != null) {
                        for (int i = 0; i < Math.min(extents[s].length, extents[s + 1].length); i++) {
                            if (extents[s][i] + extents[s + 1][i] > size) {
                                return "the image data of page " + page + " ends past the end of the file";
                            }
                        }
                    }
                }
                ifd = big ? t.getLong((int) (entries * entrySize)) : t.getInt((int) (entries * entrySize)) & 0xFFFFFFFFL;
            }
            return null;
        }
    }

    /** The SHORT, LONG or LONG8 values of a directory entry, or null when they lie past the end. */
    private static long[] values(FileChannel ch, ByteBuffer t, int at, boolean big, ByteOrder order, long size)
            throws IOException {
        int type = t.getShort(at + 2) & 0xFFFF;
        long count = big ? t.getLong(at + 4) : t.getInt(at + 4) & 0xFFFFFFFFL;
        int width = type == 3 ? 2 : type == 4 ? 4 : type == 16 ? 8 : 0;
        if (width == 0 || count > (1 << 24)) {
            return new long[0];  // not a strip table this check reads
        }
        int bytes = (int) count * width, inline = big ? 8 : 4, valueAt = at + (big ? 12 : 8);
        ByteBuffer v;
        if (bytes <= inline) {
            v = t.duplicate().order(order);
            v.position(valueAt);
            v = v.slice().order(order);
        } else {
            long offset = big ? t.getLong(valueAt) : t.getInt(valueAt) & 0xFFFFFFFFL;
            v = read(ch, offset, bytes, size);
            if (v == null) {
                return null;
            }
            v.order(order);
        }
        long[] out = new long[(int) count];
        for (int i = 0; i < out.length; i++) {
            out[i] = width == 2 ? v.getShort(2 * i) & 0xFFFF : width == 4 ? v.getInt(4 * i) & 0xFFFFFFFFL : v.getLong(8 * i);
        }
        return out;
    }

    /** The bytes [at, at + n) of the file, or null when they do not all lie inside it. */
    private static ByteBuffer read(FileChannel ch, long at, int n, long size) throws IOException {
        if (at < 0 || at + n > size) {
            return null;
        }
        ByteBuffer b = ByteBuffer.allocate(n);
        while (b.hasRemaining()) {
            if (ch.read(b, at + b.position()) < 0) {
                return null;
            }
        }
        b.flip();
        return b;
    }
}
