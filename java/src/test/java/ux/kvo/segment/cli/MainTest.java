package ux.kvo.segment.cli;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.awt.image.BufferedImage;
import java.io.ByteArrayOutputStream;
import java.io.IOException;
import java.io.PrintStream;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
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
    void segmentsTheSampleAndWritesBothPictures() throws IOException {
        Path image = SAMPLES.resolve("coffee.png"), markers = SAMPLES.resolve("coffee-markers.png");
        Path outDir = dir.resolve("result");
        assertEquals(0, run("--space", "rgb", "--out", outDir.toString(), image.toString(), markers.toString()),
                err.toString(StandardCharsets.UTF_8));
        String line = out.toString(StandardCharsets.UTF_8).trim();
        assertTrue(line.matches("600 x 400, rgb, 2 groups \\(group 1: \\d+ px, group 2: \\d+ px\\), \\d+ ms"), line);

        BufferedImage labels = ImageIO.read(outDir.resolve("labels.png").toFile());
        assertEquals(600, labels.getWidth());
        int ones = 0;
        for (int y = 0; y < 400; y++) {
            for (int x = 0; x < 600; x++) {
                int v = labels.getRaster().getSample(x, y, 0);
                assertTrue(v == 1 || v == 2, "label " + v);
                ones += v == 1 ? 1 : 0;
            }
        }
        assertTrue(line.contains("group 1: " + ones + " px"), line);
        BufferedImage overlay = ImageIO.read(outDir.resolve("overlay.png").toFile());
        assertEquals(400, overlay.getHeight());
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
        };
        String[] expected = {"no such file", "not a PNG", "size mismatch", "unknown value space", "expected IMAGE",
            "unknown option", "colour image"};
        for (int i = 0; i < cases.length; i++) {
            err.reset();
            assertEquals(2, run(cases[i]), String.join(" ", cases[i]));
            assertTrue(err.toString(StandardCharsets.UTF_8).contains(expected[i]), err.toString(StandardCharsets.UTF_8));
        }
        out.reset();
        assertEquals(0, run("--help"));
        assertTrue(out.toString(StandardCharsets.UTF_8).contains("--space luv|rgb|gray"));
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
        assertTrue(line.contains("2 groups (group 128: 16 px, group 255: 16 px)"), line);
        BufferedImage labels = ImageIO.read(first.resolve("labels.png").toFile());
        assertEquals(255, labels.getRaster().getSample(6, 0, 0));
        assertEquals(128, labels.getRaster().getSample(1, 3, 0));
        assertTrue((labels.getRGB(6, 0) & 0xFFFFFF) != 0, "group 255 is coloured");
        // The label image is a marker image whose every pixel is a seed of its group.
        out.reset();
        assertEquals(0, run("--out", second.toString(), image.toString(), first.resolve("labels.png").toString()),
                err.toString(StandardCharsets.UTF_8));
        assertTrue(out.toString(StandardCharsets.UTF_8).contains("group 128: 16 px, group 255: 16 px"));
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
