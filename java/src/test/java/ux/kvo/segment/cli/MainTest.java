package ux.kvo.segment.cli;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.awt.image.BufferedImage;
import java.io.ByteArrayOutputStream;
import java.io.IOException;
import java.io.PrintStream;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.List;
import javax.imageio.ImageIO;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.io.TempDir;

class MainTest {
    static final Path SAMPLES = Path.of(System.getProperty("srg.samples", "samples"));

    @TempDir
    Path dir;

    final ByteArrayOutputStream out = new ByteArrayOutputStream();
    final ByteArrayOutputStream err = new ByteArrayOutputStream();

    int run(String... args) {
        return Main.run(args, new PrintStream(out, true, StandardCharsets.UTF_8),
                new PrintStream(err, true, StandardCharsets.UTF_8));
    }

    @Test
    void segmentsTheSampleUnderEveryOption() throws IOException {
        Path image = SAMPLES.resolve("coffee.png"), markers = SAMPLES.resolve("coffee-markers.png");
        Path outDir = dir.resolve("result");
        String[][] cases = {
            {"--space", "rgb", "--out", outDir.toString()},
            {"--space=gray", "--out=" + outDir},
            {"--boundaries", "--out", outDir.toString()},
            {"--labels", dir.resolve("mine.png").toString(), "--overlay", dir.resolve("view.png").toString(),
                "--out", outDir.toString()},
        };
        for (String[] options : cases) {
            out.reset();
            List<String> args = new ArrayList<>(List.of(options));
            args.addAll(List.of(image.toString(), markers.toString()));
            assertEquals(0, run(args.toArray(new String[0])), err.toString(StandardCharsets.UTF_8));
            String line = out.toString(StandardCharsets.UTF_8).trim();
            boolean named = options[0].equals("--labels");
            boolean boundaries = options[0].equals("--boundaries");
            Path labels = named ? dir.resolve("mine.png") : outDir.resolve("coffee.labels.png");
            Path overlay = named ? dir.resolve("view.png") : outDir.resolve("coffee.overlay.png");
            assertTrue(line.matches("coffee.png: 600 x 400, (luv|rgb|gray), 2 groups \\(group 1: mean #[0-9A-F]{6},"
                    + " \\d+ px, group 2: mean #[0-9A-F]{6}, \\d+ px(, boundary: \\d+ px)?\\), \\d+ ms"), line);
            BufferedImage l = ImageIO.read(labels.toFile());
            int ones = 0, zeros = 0;
            for (int y = 0; y < 400; y++) {
                for (int x = 0; x < 600; x++) {
                    int v = l.getRaster().getSample(x, y, 0);
                    assertTrue(v <= 2 && (boundaries || v > 0), "label " + v);
                    ones += v == 1 ? 1 : 0;
                    zeros += v == 0 ? 1 : 0;
                }
            }
            assertTrue(line.contains("group 1: mean #") && line.contains(", " + ones + " px"), line);
            assertEquals(400, ImageIO.read(overlay.toFile()).getHeight());
            Path mask = outDir.resolve("coffee.boundaries.png");
            if (boundaries) {
                assertTrue(zeros > 0 && line.contains("boundary: " + zeros + " px"), line);
                BufferedImage m = ImageIO.read(mask.toFile());
                assertEquals(1, m.getSampleModel().getSampleSize(0), "a one-bit mask");
                int set = 0;
                for (int y = 0; y < 400; y++) {
                    for (int x = 0; x < 600; x++) {
                        set += m.getRaster().getSample(x, y, 0);
                        assertEquals(l.getRaster().getSample(x, y, 0) == 0 ? 1 : 0, m.getRaster().getSample(x, y, 0));
                    }
                }
                assertEquals(zeros, set);
                Files.delete(mask);
            } else {
                assertTrue(!Files.exists(mask));
            }
        }
        // Without --out the outputs go beside the image.
        Path copy = Files.copy(image, dir.resolve("cup.png"));
        assertEquals(0, run(copy.toString(), markers.toString()), err.toString(StandardCharsets.UTF_8));
        assertTrue(Files.exists(dir.resolve("cup.labels.png")) && Files.exists(dir.resolve("cup.overlay.png")));
        // Never over an input: --labels naming the marker image is refused, and the marker
        // image is untouched.
        byte[] before = Files.readAllBytes(markers);
        err.reset();
        assertEquals(2, run("--labels", markers.toString(), image.toString(), markers.toString()));
        assertTrue(err.toString(StandardCharsets.UTF_8).contains("would overwrite the input"));
        assertArrayEquals(before, Files.readAllBytes(markers));
    }

    @Test
    void aColourDrawingIsOneGroupPerColour() throws IOException {
        Path image = SAMPLES.resolve("coffee.png");
        BufferedImage drawing = new BufferedImage(600, 400, BufferedImage.TYPE_INT_RGB);
        java.awt.Graphics2D g = drawing.createGraphics();
        g.setColor(new java.awt.Color(0xFF2020));
        g.fillRect(280, 180, 40, 10);   // on the cup
        g.setColor(new java.awt.Color(0x20A0FF));
        g.fillRect(20, 20, 60, 10);     // on the table
        g.dispose();
        Path markers = dir.resolve("drawn.png");
        ImageIO.write(drawing, "png", markers.toFile());
        assertEquals(0, run("--out", dir.toString(), image.toString(), markers.toString()),
                err.toString(StandardCharsets.UTF_8));
        String line = out.toString(StandardCharsets.UTF_8).trim();
        // The table's blue comes first in raster order: group 1.
        assertTrue(line.contains("group 1 (drawn #20A0FF): mean #") && line.contains("group 2 (drawn #FF2020)"), line);
    }

    @Test
    void aBatchCompletesAroundABadPair() throws IOException {
        Path batch = Files.createDirectory(dir.resolve("batch"));
        Path image = SAMPLES.resolve("coffee.png"), markers = SAMPLES.resolve("coffee-markers.png");
        for (String name : new String[] {"a", "b"}) {
            Files.copy(image, batch.resolve(name + ".png"));
            Files.copy(markers, batch.resolve(name + ".markers.png"));
        }
        Files.copy(image, batch.resolve("bad.png"));
        ImageIO.write(new BufferedImage(3, 3, BufferedImage.TYPE_BYTE_GRAY), "png", batch.resolve("bad.markers.png").toFile());
        Files.copy(image, batch.resolve("lonely.png"));   // no markers: skipped
        assertEquals(1, run("--batch", batch.toString(), "--jobs", "2"));
        String text = out.toString(StandardCharsets.UTF_8);
        String errors = err.toString(StandardCharsets.UTF_8);
        assertTrue(text.contains("[1/3] a.png ") && text.contains("[2/3] b.png ") && text.contains("[3/3] bad.png failed"), text);
        assertTrue(text.contains("3 images: 2 done, 1 failed"), text);
        assertTrue(errors.contains("bad.png: size mismatch") && errors.contains("skipped") && errors.contains("lonely.png"),
                errors);
        for (String name : new String[] {"a", "b"}) {
            assertTrue(Files.exists(batch.resolve(name + ".labels.png")) && Files.exists(batch.resolve(name + ".overlay.png")));
        }
        assertTrue(!Files.exists(batch.resolve("bad.labels.png")));
        // Several pairs on the command line, into one folder.
        out.reset();
        Path outDir = dir.resolve("pairs");
        assertEquals(0, run("--out", outDir.toString(), batch.resolve("a.png").toString(),
                batch.resolve("a.markers.png").toString(), batch.resolve("b.png").toString(),
                batch.resolve("b.markers.png").toString()), err.toString(StandardCharsets.UTF_8));
        assertTrue(out.toString(StandardCharsets.UTF_8).contains("2 images: 2 done, 0 failed"));
        assertTrue(Files.exists(outDir.resolve("a.labels.png")) && Files.exists(outDir.resolve("b.overlay.png")));
    }

    @Test
    void clearErrorsAndExitCodes() throws IOException {
        Path image = SAMPLES.resolve("coffee.png"), markers = SAMPLES.resolve("coffee-markers.png");
        Path text = Files.writeString(dir.resolve("notes.png"), "not an image");
        Path small = dir.resolve("small.png");
        ImageIO.write(new BufferedImage(3, 3, BufferedImage.TYPE_BYTE_GRAY), "png", small.toFile());
        String[][] cases = {
            {"missing.png", markers.toString()},
            {text.toString(), markers.toString()},
            {image.toString(), small.toString()},
            {"--space", "hsv", image.toString(), markers.toString()},
            {image.toString()},
            {"--bogus", image.toString(), markers.toString()},
            {image.toString(), image.toString()},
            {"--labels", "x.png", image.toString(), markers.toString(), image.toString(), markers.toString()},
            {"--jobs", "0", image.toString(), markers.toString()},
        };
        String[] expected = {"no such file", "not a PNG", "size mismatch", "unknown value space", "expected IMAGE",
            "unknown option", "antialiasing", "one IMAGE MARKERS pair only", "--jobs"};
        for (int i = 0; i < cases.length; i++) {
            err.reset();
            assertEquals(2, run(cases[i]), String.join(" ", cases[i]));
            assertTrue(err.toString(StandardCharsets.UTF_8).contains(expected[i]), err.toString(StandardCharsets.UTF_8));
        }
        out.reset();
        assertEquals(0, run("--help"));
        String help = out.toString(StandardCharsets.UTF_8);
        for (String option : new String[] {"--space", "--boundaries", "--out", "--labels", "--overlay", "--batch",
            "--jobs", "--version", "--help", "exit status"}) {
            assertTrue(help.contains(option), option);
        }
        out.reset();
        assertEquals(0, run("--version"));
        assertTrue(out.toString(StandardCharsets.UTF_8).matches("srgsegment \\d+\\.\\d+\\.\\d+, native library \\d+\\.\\d+\\.\\d+\\s*"),
                out.toString(StandardCharsets.UTF_8));
    }

    @Test
    void group255IsAGroupAndLabelsFeedBackAsMarkers() throws IOException {
        BufferedImage photo = new BufferedImage(8, 4, BufferedImage.TYPE_INT_RGB);
        BufferedImage strokes = new BufferedImage(8, 4, BufferedImage.TYPE_BYTE_GRAY);
        for (int y = 0; y < 4; y++) {
            for (int x = 0; x < 8; x++) {
                photo.setRGB(x, y, x < 4 ? 0x202020 : 0xF0F0F0);
            }
        }
        strokes.getRaster().setSample(0, 0, 0, 128);
        strokes.getRaster().setSample(7, 3, 0, 255);
        Path image = dir.resolve("photo.png"), markers = dir.resolve("strokes.png");
        ImageIO.write(photo, "png", image.toFile());
        ImageIO.write(strokes, "png", markers.toFile());
        Path first = dir.resolve("first"), second = dir.resolve("second");
        assertEquals(0, run("--out", first.toString(), image.toString(), markers.toString()),
                err.toString(StandardCharsets.UTF_8));
        String line = out.toString(StandardCharsets.UTF_8).trim();
        assertTrue(line.matches(".*2 groups \\(group 128: mean #202020, 16 px, group 255: mean #F0F0F0, 16 px\\).*"), line);
        BufferedImage labels = ImageIO.read(first.resolve("photo.labels.png").toFile());
        assertEquals(255, labels.getRaster().getSample(6, 0, 0));
        assertEquals(128, labels.getRaster().getSample(1, 3, 0));
        assertTrue((labels.getRGB(6, 0) & 0xFFFFFF) != 0, "group 255 is coloured");
        // The label image is a marker image whose every pixel is a seed of its group.
        out.reset();
        assertEquals(0, run("--out", second.toString(), image.toString(), first.resolve("photo.labels.png").toString()),
                err.toString(StandardCharsets.UTF_8));
        assertTrue(out.toString(StandardCharsets.UTF_8).contains("group 128: mean #202020, 16 px, group 255: mean"));
    }

    @Test
    void failuresAreOneLineWithTheirExitCode() throws IOException {
        Path image = SAMPLES.resolve("coffee.png"), markers = SAMPLES.resolve("coffee-markers.png");
        Path huge = Files.write(dir.resolve("huge.png"), ux.kvo.segment.algorithm.Png.claiming(20000, 20000));
        Path hugeBmp = Files.write(dir.resolve("huge.bmp"), ux.kvo.segment.algorithm.Png.bmpClaiming(16000, 15000));
        Path tooLarge = Files.write(dir.resolve("large.png"), ux.kvo.segment.algorithm.Png.claiming(30000, 30000));
        byte[] bmp = Files.readAllBytes(writeBmp(dir.resolve("whole.bmp")));
        Path truncated = Files.write(dir.resolve("truncated.bmp"), java.util.Arrays.copyOf(bmp, bmp.length / 3));
        Path file = Files.writeString(dir.resolve("a-file"), "x");
        Object[][] cases = {
            {1, "needs about", new String[] {huge.toString(), huge.toString()}},
            {1, "huge.bmp", new String[] {hugeBmp.toString(), hugeBmp.toString()}},
            {2, "largest image is 715827882", new String[] {tooLarge.toString(), tooLarge.toString()}},
            {1, "truncated.bmp", new String[] {truncated.toString(), truncated.toString()}},
            {1, "is a file, not a folder", new String[] {"--out", file.toString(), image.toString(), markers.toString()}},
            {1, "cannot create the output folder", new String[] {"--out", file.resolve("sub").toString(),
                image.toString(), markers.toString()}},
        };
        for (Object[] c : cases) {
            err.reset();
            String[] args = (String[]) c[2];
            assertEquals(c[0], run(args), String.join(" ", args) + ": " + err.toString(StandardCharsets.UTF_8));
            String message = err.toString(StandardCharsets.UTF_8).strip();
            assertTrue(message.contains((String) c[1]), message);
            assertTrue(message.startsWith("srgsegment: "), message);
            assertTrue(message.lines().count() <= 2 && !message.contains("\tat "), "one line: " + message);
        }
    }

    static Path writeBmp(Path path) throws IOException {
        BufferedImage im = new BufferedImage(40, 30, BufferedImage.TYPE_3BYTE_BGR);
        for (int y = 0; y < 30; y++) {
            for (int x = 0; x < 40; x++) {
                im.setRGB(x, y, x * 6 << 16 | y * 8);
            }
        }
        ImageIO.write(im, "bmp", path.toFile());
        return path;
    }

    @Test
    void aFailedWriteLeavesNoPartialFile() throws Exception {
        Path full = Files.createDirectory(dir.resolve("small"));
        Process m = new ProcessBuilder("mount", "-t", "tmpfs", "-o", "size=64k", "tmpfs", full.toString())
                .redirectErrorStream(true).start();
        String why = new String(m.getInputStream().readAllBytes(), StandardCharsets.UTF_8).strip();
        org.junit.jupiter.api.Assumptions.assumeTrue(m.waitFor() == 0,
                "cannot mount a small tmpfs here, skipped: " + why);
        try {
            Path image = SAMPLES.resolve("coffee.png"), markers = SAMPLES.resolve("coffee-markers.png");
            assertEquals(1, run("--out", full.toString(), image.toString(), markers.toString()));
            String message = err.toString(StandardCharsets.UTF_8).strip();
            assertTrue(message.contains("cannot write") && message.contains(full.toString()), message);
            try (java.util.stream.Stream<Path> left = Files.list(full)) {
                assertEquals(0, left.count(), "nothing is left behind");
            }
        } finally {
            // A lazy unmount when the plain one finds the mount still busy.
            if (new ProcessBuilder("umount", full.toString()).start().waitFor() != 0) {
                new ProcessBuilder("umount", "-l", full.toString()).start().waitFor();
            }
        }
    }
}
