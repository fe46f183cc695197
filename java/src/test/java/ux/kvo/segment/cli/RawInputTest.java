package ux.kvo.segment.cli;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;
import static org.junit.jupiter.api.Assumptions.assumeTrue;

import java.awt.Transparency;
import java.awt.color.ColorSpace;
import java.awt.image.BufferedImage;
import java.awt.image.ColorModel;
import java.awt.image.ComponentColorModel;
import java.awt.image.DataBuffer;
import java.awt.image.IndexColorModel;
import java.io.ByteArrayOutputStream;
import java.io.IOException;
import java.io.OutputStream;
import java.io.PrintStream;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;
import java.util.concurrent.TimeUnit;
import java.util.function.IntBinaryOperator;
import javax.imageio.IIOImage;
import javax.imageio.ImageIO;
import javax.imageio.ImageWriteParam;
import javax.imageio.ImageWriter;
import javax.imageio.stream.ImageOutputStream;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.io.TempDir;

/** The tool on raw inputs: --3d volumes of every page kind, float and multi-page TIFFs in 2D. */
class RawInputTest {
    static final int W = 8, H = 6, D = 3;

    @TempDir
    Path dir;

    final ByteArrayOutputStream out = new ByteArrayOutputStream();
    final ByteArrayOutputStream err = new ByteArrayOutputStream();

    int run(String... args) {
        out.reset();
        err.reset();
        return Main.run(args, new PrintStream(out, true, StandardCharsets.UTF_8),
                new PrintStream(err, true, StandardCharsets.UTF_8));
    }

    String errors() {
        return err.toString(StandardCharsets.UTF_8).strip();
    }

    String output() {
        return out.toString(StandardCharsets.UTF_8).strip();
    }

    /** A one-band grey image of the given data type. */
    static BufferedImage grey(int dataType, int w, int h) {
        ColorModel cm = new ComponentColorModel(ColorSpace.getInstance(ColorSpace.CS_GRAY), false, false,
                Transparency.OPAQUE, dataType);
        return new BufferedImage(cm, cm.createCompatibleWritableRaster(w, h), false, null);
    }

    /** D pages of W x H made by `page(z)`, each sample set to value(z, i). */
    static List<BufferedImage> pages(java.util.function.IntFunction<BufferedImage> page, IntBinaryOperator value) {
        List<BufferedImage> pages = new ArrayList<>();
        for (int z = 0; z < D; z++) {
            BufferedImage p = page.apply(z);
            for (int i = 0; i < W * H; i++) {
                p.getRaster().setSample(i % W, i / W, 0, value.applyAsInt(z, i));
            }
            pages.add(p);
        }
        return pages;
    }

    static Path tiff(Path file, List<BufferedImage> pages) throws IOException {
        try (OutputStream o = Files.newOutputStream(file)) {
            Outputs.tiffPages(pages).write(o);
        }
        return file;
    }

    /** Dark left columns, light right ones. */
    static int value(int z, int i) {
        return i % W < 3 ? 20 + z + i % 5 : 200 - i % 7;
    }

    /** Group 7 on the left of plane 0, group 400 on the right of plane 2. */
    static int marker(int z, int i) {
        return z == 0 && i == W + 1 ? 7 : z == 2 && i == 4 * W + 6 ? 400 : 0;
    }

    Path volume(String name, int dataType) throws IOException {
        return tiff(dir.resolve(name), pages(z -> grey(dataType, W, H), RawInputTest::value));
    }

    Path markers(String name, int dataType) throws IOException {
        return tiff(dir.resolve(name), pages(z -> grey(dataType, W, H), RawInputTest::marker));
    }

    /** The label pages written for IMAGE into dir/o, flat. */
    int[] labels(String image) throws Exception {
        List<BufferedImage> pages = VolumeJob.pages(dir.resolve("o/" + image + ".labels.tif"), "labels");
        int[] all = new int[W * H * pages.size()];
        for (int z = 0; z < pages.size(); z++) {
            int[] p = pages.get(z).getRaster().getSamples(0, 0, W, H, 0, (int[]) null);
            System.arraycopy(p, 0, all, z * W * H, W * H);
        }
        return all;
    }

    /** The summary line without its file name and time. */
    static String figures(String line) {
        return line.substring(line.indexOf(':')).replaceAll(", \\d+ ms$", "");
    }

    @Test
    void volumePagesOfEveryKindTheToolTakesOrRefuses() throws Exception {
        Path marks = markers("m.tif", DataBuffer.TYPE_USHORT);
        assertEquals(0, run("--3d", "--out", dir.resolve("o").toString(), volume("v8.tif", DataBuffer.TYPE_BYTE)
                .toString(), marks.toString()), errors());
        String want = figures(output());
        int[] wantLabels = labels("v8");

        // A grey palette is read by its grey levels (entry i is grey i * i / 255): the same volume
        // as 8-bit pages of those levels.
        byte[] squares = new byte[256];
        for (int i = 0; i < 256; i++) {
            squares[i] = (byte) (i * i / 255);
        }
        IndexColorModel greyPalette = new IndexColorModel(8, 256, squares, squares, squares);
        Path paletteVolume = tiff(dir.resolve("pal.tif"), pages(
                z -> new BufferedImage(W, H, BufferedImage.TYPE_BYTE_INDEXED, greyPalette), RawInputTest::value));
        Path levelVolume = tiff(dir.resolve("lev.tif"), pages(z -> grey(DataBuffer.TYPE_BYTE, W, H),
                (z, i) -> value(z, i) * value(z, i) / 255));
        assertEquals(0, run("--3d", "--out", dir.resolve("o").toString(), paletteVolume.toString(), marks.toString()),
                errors());
        String palette = figures(output());
        assertEquals(0, run("--3d", "--out", dir.resolve("o").toString(), levelVolume.toString(), marks.toString()),
                errors());
        assertEquals(figures(output()), palette);
        assertTrue(palette.contains("raw 8-bit"), palette);

        // Whole-number float and 32-bit integer marker pages are group numbers.
        for (int type : new int[] {DataBuffer.TYPE_FLOAT, DataBuffer.TYPE_INT}) {
            Path m = markers("m" + type + ".tif", type);
            assertEquals(0, run("--3d", "--out", dir.resolve("o").toString(), dir.resolve("v8.tif").toString(),
                    m.toString()), errors());
            assertEquals(want, figures(output()));
            assertTrue(Arrays.equals(wantLabels, labels("v8")));
        }

        byte[] red = new byte[256], none = new byte[256];
        red[1] = (byte) 255;
        IndexColorModel colourPalette = new IndexColorModel(8, 256, red, none, none);
        Path colourVolume = tiff(dir.resolve("colour.tif"), pages(
                z -> new BufferedImage(W, H, BufferedImage.TYPE_BYTE_INDEXED, colourPalette), (z, i) -> i % 2));
        Path drawn = tiff(dir.resolve("drawn.tif"), pages(z -> new BufferedImage(W, H, BufferedImage.TYPE_INT_RGB),
                (z, i) -> marker(z, i) == 0 ? 0 : 0xFF0000 + z));
        Path v16 = volume("v16.tif", DataBuffer.TYPE_USHORT);
        // {image, markers, exit status, words of the one line}
        Object[][] cases = {
            {colourVolume, marks, 2, "colour.tif page 1 has a colour palette; --3d grows grey volumes"},
            {volume("s16.tif", DataBuffer.TYPE_SHORT), marks, 2, "s16.tif page 1 has signed 16-bit samples; --3d"
                + " takes grey pages of 8-bit, 16-bit or float samples"},
            {volume("i32.tif", DataBuffer.TYPE_INT), marks, 2, "i32.tif page 1 has 32-bit integer samples"},
            {v16, drawn, 2, "drawn.tif page 1 is a colour drawing; --3d markers are grey pages of group numbers"},
            {v16, markerPages("big.tif", (z, i) -> z == 1 && i == 9 ? 70000 : marker(z, i)), 2,
                "big.tif page 2: group 70000 at (1, 1) does not fit a 16-bit label TIFF (at most 65535)"},
            {v16, markerPages("neg.tif", (z, i) -> z == 2 && i == 3 ? -4 : marker(z, i)), 2,
                "negative marker -4 at (3, 0, 2)"},
            {v16, floatMarkers("half.tif", 2.5f), 2, "half.tif page 2 has the non-integer sample 2.5 at (1, 1)"},
            {v16, floatMarkers("nan.tif", Float.NaN), 2, "non-integer sample NaN"},
        };
        for (Object[] c : cases) {
            int status = run("--3d", "--out", dir.resolve("o").toString(), c[0].toString(), c[1].toString());
            assertEquals((int) c[2], status, errors());
            assertTrue(errors().contains((String) c[3]), errors());
            assertEquals(1, errors().lines().count(), errors());
        }
    }

    Path markerPages(String name, IntBinaryOperator value) throws IOException {
        return tiff(dir.resolve(name), pages(z -> grey(DataBuffer.TYPE_INT, W, H), value));
    }

    /** Float marker pages whose voxel (1, 1, 1) is v. */
    Path floatMarkers(String name, float v) throws IOException {
        List<BufferedImage> p = pages(z -> grey(DataBuffer.TYPE_FLOAT, W, H), RawInputTest::marker);
        p.get(1).getRaster().setSample(1, 1, 0, v);
        return tiff(dir.resolve(name), p);
    }

    @Test
    void aCutVolumeIsDamagedAndNamedWhicheverFileIsCut() throws Exception {
        Path image = volume("v.tif", DataBuffer.TYPE_USHORT), marks = markers("m.tif", DataBuffer.TYPE_USHORT);
        byte[] whole = Files.readAllBytes(image), wholeMarks = Files.readAllBytes(marks);
        assertEquals(wholeMarks.length, whole.length);
        for (int cut : new int[] {whole.length - 10, whole.length * 2 / 3, whole.length / 3 + 5}) {
            Path a = Files.write(dir.resolve("cut.tif"), Arrays.copyOf(whole, cut));
            Path b = Files.write(dir.resolve("cut.markers.tif"), Arrays.copyOf(wholeMarks, cut));
            // {image, markers, the file named}
            Path[][] cases = {{a, b, a}, {image, b, b}, {a, marks, a}};
            for (Path[] c : cases) {
                assertEquals(1, run("--3d", "--out", dir.resolve("o").toString(), c[0].toString(), c[1].toString()),
                        errors());
                assertTrue(errors().contains(c[2] + ": the file is truncated"), cut + ": " + errors());
                assertEquals(1, errors().lines().count(), errors());
            }
        }
        assertTrue(!Files.exists(dir.resolve("o/cut.labels.tif")));
    }

    @Test
    void aVolumeTooLargeForTheHeapIsRefusedFromItsHeaders() throws Exception {
        String jar = System.getProperty("srg.jar");
        assumeTrue(jar != null, "srg.jar is not set: the check runs in a JVM with a small heap");
        // 4 pages of 3000 x 3000 zeros, deflated to a small file; 128 MB of heap cannot hold the run.
        int w = 3000, h = 3000;
        BufferedImage page = new BufferedImage(w, h, BufferedImage.TYPE_BYTE_GRAY);
        Path image = dir.resolve("big.tif");
        ImageWriter writer = ImageIO.getImageWritersByFormatName("tiff").next();
        try (ImageOutputStream ios = ImageIO.createImageOutputStream(image.toFile())) {
            writer.setOutput(ios);
            ImageWriteParam p = writer.getDefaultWriteParam();
            p.setCompressionMode(ImageWriteParam.MODE_EXPLICIT);
            p.setCompressionType("Deflate");
            writer.prepareWriteSequence(null);
            for (int z = 0; z < 4; z++) {
                writer.writeToSequence(new IIOImage(page, null, null), p);
            }
            writer.endWriteSequence();
        } finally {
            writer.dispose();
        }
        assertTrue(Files.size(image) < 1 << 20, "a small file: " + Files.size(image));
        Process proc = new ProcessBuilder(Path.of(System.getProperty("java.home"), "bin", "java").toString(),
                "-Xmx128m", "-jar", jar, "--3d", "--out", dir.resolve("o").toString(), image.toString(),
                image.toString()).redirectErrorStream(true).start();
        String text = new String(proc.getInputStream().readAllBytes(), StandardCharsets.UTF_8).strip();
        assertTrue(proc.waitFor(60, TimeUnit.SECONDS));
        assertEquals(2, proc.exitValue(), text);
        assertTrue(text.matches("srgsegment: \\S*big.tif is 3000 x 3000 x 4: growing it needs about \\d+ MB of Java"
                + " heap, \\d+ MB are free; raise the limit with java -Xmx\\d+m -jar srgsegment.jar \\.\\.\\."), text);
    }

    @Test
    void aBatchPairsTiffVolumesWithTheirTiffMarkers() throws Exception {
        Path batch = Files.createDirectory(dir.resolve("batch"));
        tiff(batch.resolve("a.tif"), pages(z -> grey(DataBuffer.TYPE_USHORT, W, H), RawInputTest::value));
        tiff(batch.resolve("a.markers.tif"), pages(z -> grey(DataBuffer.TYPE_USHORT, W, H), RawInputTest::marker));
        tiff(batch.resolve("b.tiff"), pages(z -> grey(DataBuffer.TYPE_BYTE, W, H), RawInputTest::value));
        tiff(batch.resolve("b.markers.tiff"), pages(z -> grey(DataBuffer.TYPE_USHORT, W, H), RawInputTest::marker));
        assertEquals(0, run("--3d", "--batch", batch.toString()), errors());
        assertTrue(output().contains("2 images: 2 done, 0 failed"), output());
        assertTrue(output().contains("a.tif: 8 x 6 x 3, raw 16-bit, 2 groups") && output().contains("b.tiff: 8 x 6 x 3"),
                output());
        assertEquals("", errors(), "no markers file is taken for an image");
        assertTrue(Files.exists(batch.resolve("a.labels.tif")) && Files.exists(batch.resolve("b.labels.tif")));
        // Run again: the outputs are not taken for images either.
        assertEquals(0, run("--3d", "--batch", batch.toString()), errors());
        assertTrue(output().contains("2 images: 2 done"), output());
    }

    @Test
    void floatAndMultiPageTiffsInTwoDimensions() throws Exception {
        // A one-band float TIFF grows on its raw samples, as a 16-bit image does.
        List<BufferedImage> floats = pages(z -> grey(DataBuffer.TYPE_FLOAT, W, H), RawInputTest::value);
        Path image = tiff(dir.resolve("f.tif"), floats.subList(0, 1));
        Path marks = dir.resolve("f.markers.png");
        BufferedImage m = grey(DataBuffer.TYPE_USHORT, W, H);
        m.getRaster().setSample(1, 1, 0, 7);
        m.getRaster().setSample(6, 4, 0, 400);
        ImageIO.write(m, "png", marks.toFile());
        assertEquals(0, run("--out", dir.resolve("o").toString(), image.toString(), marks.toString()), errors());
        assertTrue(output().matches("f.tif: 8 x 6, raw float, 2 groups \\(group 7: mean 21\\.8, 18 px, group 400:"
                + " mean .*, 30 px\\), \\d+ ms"), output());
        assertTrue(Files.exists(dir.resolve("o/f.overlay.png")));
        // Float markers of whole numbers for a 16-bit image; a multi-page TIFF grows its first page and says so.
        Path pagesFile = tiff(dir.resolve("p.tif"), pages(z -> grey(DataBuffer.TYPE_USHORT, W, H), RawInputTest::value));
        BufferedImage fm = grey(DataBuffer.TYPE_FLOAT, W, H);
        fm.getRaster().setSample(1, 1, 0, 7f);
        fm.getRaster().setSample(6, 4, 0, 400f);
        Path floatMarks = tiff(dir.resolve("p.markers.tif"), List.of(fm));
        assertEquals(0, run("--out", dir.resolve("o").toString(), pagesFile.toString(), floatMarks.toString()),
                errors());
        assertTrue(output().startsWith("p.tif: 8 x 6, raw 16-bit, 2 groups (group 7: "), output());
        assertEquals("srgsegment: p.tif: only page 1 of 3 used; --3d grows all pages as a volume", errors());
        fm.getRaster().setSample(2, 2, 0, 0.5f);
        tiff(floatMarks, List.of(fm));
        assertEquals(2, run("--out", dir.resolve("o").toString(), image.toString(), floatMarks.toString()));
        assertTrue(errors().contains("non-integer sample 0.5 at (2, 2)"), errors());
    }

    @Test
    void connectivityOnAPhotoIsRefused() throws Exception {
        Path photo = dir.resolve("photo.png"), marks = dir.resolve("photo.markers.png");
        BufferedImage rgb = new BufferedImage(W, H, BufferedImage.TYPE_INT_RGB);
        BufferedImage m = new BufferedImage(W, H, BufferedImage.TYPE_BYTE_GRAY);
        m.getRaster().setSample(1, 1, 0, 1);
        ImageIO.write(rgb, "png", photo.toFile());
        ImageIO.write(m, "png", marks.toFile());
        for (String c : new String[] {"4", "6"}) {
            assertEquals(2, run("--connectivity", c, "--out", dir.resolve("o").toString(), photo.toString(),
                    marks.toString()));
            assertEquals("srgsegment: --connectivity " + c + " applies to raw images (16-bit or float grey, and --3d);"
                    + " photos such as photo.png grow 8-connected", errors());
        }
        assertEquals(0, run("--connectivity", "8", "--out", dir.resolve("o").toString(), photo.toString(),
                marks.toString()), errors());
    }

    /** Inside everywhere but column 4 (any plane), and not the left of plane 2's first row. */
    static int inside(int z, int i) {
        return i % W == 4 || (z == 2 && i < 3) ? 0 : 1 + i % 3;
    }

    @Test
    void aMaskKeepsItsOutsideOutOfEveryDoorsRegions() throws Exception {
        // A volume, its mask as grey pages of varied non-zero values, and the tool's labels
        // against RawSegmenter's on the same mask.
        Path image = volume("v.tif", DataBuffer.TYPE_USHORT), marks = markers("v.markers.tif", DataBuffer.TYPE_USHORT);
        Path maskFile = tiff(dir.resolve("v.mask.tif"), pages(z -> grey(DataBuffer.TYPE_BYTE, W, H), RawInputTest::inside));
        assertEquals(0, run("--3d", "--mask", maskFile.toString(), "--out", dir.resolve("o").toString(),
                image.toString(), marks.toString()), errors());
        short[][] raw = new short[D][W * H];
        int[][] markers = new int[D][W * H];
        byte[][] mask = new byte[D][W * H];
        long outside = 0;
        for (int z = 0; z < D; z++) {
            for (int i = 0; i < W * H; i++) {
                raw[z][i] = (short) value(z, i);
                markers[z][i] = marker(z, i);
                mask[z][i] = (byte) inside(z, i);
                outside += inside(z, i) == 0 ? 1 : 0;
            }
        }
        ux.kvo.segment.algorithm.RawSegmentation want = ux.kvo.segment.algorithm.RawSegmenter.segmentation(
                ux.kvo.segment.algorithm.RawImage.ofShorts(W, H, 1, raw), markers, mask,
                ux.kvo.segment.algorithm.Connectivity.TWENTY_SIX, ux.kvo.segment.algorithm.Policy.NEAREST);
        int[] got = labels("v");
        for (int z = 0; z < D; z++) {
            for (int i = 0; i < W * H; i++) {
                assertEquals(Math.max(want.labels(z)[i], 0), got[z * W * H + i], "plane " + z + ", voxel " + i);
            }
        }
        assertTrue(output().contains("outside the mask: " + outside + " voxels"), output());
        assertEquals("", errors(), "no seed lies outside");
        // Group 400's only seed (plane 2, column 6) outside a mask that also cuts column 6.
        Path cut = tiff(dir.resolve("cut.mask.tif"), pages(z -> grey(DataBuffer.TYPE_BYTE, W, H),
                (z, i) -> i % W == 6 ? 0 : 1));
        assertEquals(0, run("--3d", "--mask", cut.toString(), "--out", dir.resolve("o").toString(), image.toString(),
                marks.toString()), errors());
        assertEquals("srgsegment: v.tif: 1 seed voxel was outside the mask and ignored; group 400 lost all its seeds",
                errors());
        assertTrue(output().contains("1 group (group 7:"), output());
        // {arguments, exit status, words of the one line}
        Path small = tiff(dir.resolve("small.tif"), List.of(grey(DataBuffer.TYPE_BYTE, W, H)));
        Object[][] cases = {
            {new String[] {"--3d", "--mask", small.toString(), image.toString(), marks.toString()}, 2,
                "has 3 planes, the mask"},
            {new String[] {"--mask", small.toString(), "--batch", dir.toString()}, 2, "--mask is for IMAGE MARKERS pairs"},
        };
        for (Object[] c : cases) {
            assertEquals((int) c[1], run((String[]) c[0]), errors());
            assertTrue(errors().contains((String) c[2]), errors());
        }
        // A batch takes NAME.mask.tif as the mask of NAME.tif, never as an image.
        Path batch = Files.createDirectory(dir.resolve("batch"));
        for (Path f : new Path[] {image, marks, maskFile}) {
            Files.copy(f, batch.resolve(f.getFileName()));
        }
        assertEquals(0, run("--3d", "--batch", batch.toString()), errors());
        assertTrue(output().contains("1 image: 1 done") && output().contains("outside the mask: " + outside),
                output());
    }

    @Test
    void maskPicturesAreReadByOneRule() throws Exception {
        // A 16-bit plane (dark left, light right), group 7 seeded twice on the left and group
        // 400 once on the right; the mask cuts column 4 and one of group 7's seeds (1, 1).
        BufferedImage plane = grey(DataBuffer.TYPE_USHORT, W, H), seeds = grey(DataBuffer.TYPE_USHORT, W, H);
        short[] raw = new short[W * H];
        int[] markers = new int[W * H];
        byte[] inside = new byte[W * H];
        for (int i = 0; i < W * H; i++) {
            raw[i] = (short) value(0, i);
            plane.getRaster().setSample(i % W, i / W, 0, value(0, i));
            markers[i] = i == W + 1 || i == 3 * W + 1 ? 7 : i == 4 * W + 6 ? 400 : 0;
            seeds.getRaster().setSample(i % W, i / W, 0, markers[i]);
            inside[i] = (byte) (i % W == 4 || i == W + 1 ? 0 : 1);
        }
        Path image = dir.resolve("p.png"), marks = dir.resolve("p.markers.png");
        ImageIO.write(plane, "png", image.toFile());
        ImageIO.write(seeds, "png", marks.toFile());
        int[] want = ux.kvo.segment.algorithm.RawSegmenter.segmentation(
                ux.kvo.segment.algorithm.RawImage.ofShorts(W, H, 1, raw), new int[][] {markers},
                new byte[][] {inside}, ux.kvo.segment.algorithm.Connectivity.EIGHT,
                ux.kvo.segment.algorithm.Policy.NEAREST).labels(0);
        // Mask pictures that all mean `inside`: 16-bit grey of dark samples (1) and of samples
        // with an empty low byte (256, 512); an RGBA picture whose outside is white but fully
        // transparent.
        BufferedImage dark = grey(DataBuffer.TYPE_USHORT, W, H), wide = grey(DataBuffer.TYPE_USHORT, W, H);
        BufferedImage clear = new BufferedImage(W, H, BufferedImage.TYPE_INT_ARGB);
        for (int i = 0; i < W * H; i++) {
            dark.getRaster().setSample(i % W, i / W, 0, inside[i]);
            wide.getRaster().setSample(i % W, i / W, 0, inside[i] * (256 << (i % 2)));
            clear.setRGB(i % W, i / W, inside[i] != 0 ? 0xFF808080 : 0x00FFFFFF);
        }
        for (BufferedImage mask : new BufferedImage[] {dark, wide, clear}) {
            Path file = dir.resolve("p.mask.png");
            ImageIO.write(mask, "png", file.toFile());
            assertEquals(0, run("--mask", file.toString(), "--out", dir.resolve("o").toString(), image.toString(),
                    marks.toString()), errors());
            BufferedImage got = ImageIO.read(dir.resolve("o/p.labels.png").toFile());
            for (int i = 0; i < W * H; i++) {
                assertEquals(Math.max(want[i], 0), got.getRaster().getSample(i % W, i / W, 0),
                        "mask type " + mask.getType() + ", pixel " + i);
            }
            // The overlay's grey spans the image's own range (samples 20 to 200 of 65535): an
            // unreached light pixel outside the mask is light, not black.
            int shown = ImageIO.read(dir.resolve("o/p.overlay.png").toFile()).getRGB(4, 2) & 0xFF;
            assertTrue(shown > 200, "overlay grey " + shown);
            // Group 7 keeps a seed: the line names no lost group.
            assertEquals("srgsegment: p.png: 1 seed pixel was outside the mask and ignored", errors());
        }
        // A mask of another height is refused before anything is grown.
        Path tall = dir.resolve("tall.png");
        ImageIO.write(grey(DataBuffer.TYPE_BYTE, W, H + 1), "png", tall.toFile());
        assertEquals(2, run("--mask", tall.toString(), "--out", dir.resolve("o2").toString(), image.toString(),
                marks.toString()));
        assertTrue(errors().contains("size mismatch") && errors().contains("the mask"), errors());
        assertTrue(!Files.exists(dir.resolve("o2/p.labels.png")));
    }
}
