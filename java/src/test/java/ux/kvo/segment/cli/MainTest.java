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
        Path o = dir.resolve("result");
        Path labels = o.resolve("coffee.labels.png"), overlay = o.resolve("coffee.overlay.png");
        Path mask = o.resolve("coffee.boundaries.png");
        Path mine = dir.resolve("mine.png"), view = dir.resolve("view.png");
        // {options, space named in the line, labels file, overlay file, boundary mask or null}
        Object[][] cases = {
            {new String[] {"--space", "rgb", "--out", o.toString()}, "rgb", labels, overlay, null},
            {new String[] {"--space=gray", "--out=" + o}, "gray", labels, overlay, null},
            {new String[] {"--boundaries", "--out", o.toString()}, "luv", labels, overlay, mask},
            {new String[] {"--labels", mine.toString(), "--overlay", view.toString(), "--out", o.toString()}, "luv",
                mine, view, null},
        };
        for (Object[] c : cases) {
            out.reset();
            List<String> args = new ArrayList<>(List.of((String[]) c[0]));
            args.addAll(List.of(image.toString(), markers.toString()));
            assertEquals(0, run(args.toArray(new String[0])), err.toString(StandardCharsets.UTF_8));
            String line = out.toString(StandardCharsets.UTF_8).trim();
            assertTrue(line.matches("coffee.png: 600 x 400, " + c[1] + ", 2 groups \\(group 1: mean #[0-9A-F]{6},"
                    + " \\d+ px, group 2: mean #[0-9A-F]{6}, \\d+ px(, boundary: \\d+ px)?\\), \\d+ ms"), line);
            BufferedImage l = ImageIO.read(((Path) c[2]).toFile());
            BufferedImage m = c[4] != null ? ImageIO.read(((Path) c[4]).toFile()) : null;
            int ones = 0, zeros = 0;
            for (int y = 0; y < 400; y++) {
                for (int x = 0; x < 600; x++) {
                    int v = l.getRaster().getSample(x, y, 0);
                    assertTrue(v <= 2 && (m != null || v > 0), "label " + v);
                    ones += v == 1 ? 1 : 0;
                    zeros += v == 0 ? 1 : 0;
                    if (m != null) {
                        assertEquals(v == 0 ? 1 : 0, m.getRaster().getSample(x, y, 0), "mask at " + x + ", " + y);
                    }
                }
            }
            assertTrue(line.contains("group 1: mean #") && line.contains(", " + ones + " px"), line);
            assertEquals(400, ImageIO.read(((Path) c[3]).toFile()).getHeight());
            if (m != null) {
                assertEquals(1, m.getSampleModel().getSampleSize(0), "a one-bit mask");
                assertTrue(zeros > 0 && line.contains("boundary: " + zeros + " px"), line);
                Files.delete(mask);
            } else {
                assertTrue(!Files.exists(mask), "a mask only with --boundaries");
            }
        }
        // Without --out the outputs go beside the image, readable by others as new files are
        // (not owner-only, as the temporary files they were written to might be).
        Path copy = Files.copy(image, dir.resolve("cup.png"));
        assertEquals(0, run(copy.toString(), markers.toString()), err.toString(StandardCharsets.UTF_8));
        assertTrue(Files.exists(dir.resolve("cup.labels.png")) && Files.exists(dir.resolve("cup.overlay.png")));
        Path fresh = Files.createFile(dir.resolve("fresh"));
        assertEquals(Files.getPosixFilePermissions(fresh), Files.getPosixFilePermissions(dir.resolve("cup.labels.png")));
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
        assertEquals(2, run("--batch", batch.toString(), "--jobs", "2"));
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
        // {arguments, words of the error}
        Object[][] cases = {
            {new String[] {"missing.png", markers.toString()}, "no such file"},
            {new String[] {text.toString(), markers.toString()}, "not a PNG"},
            {new String[] {image.toString(), small.toString()}, "size mismatch"},
            {new String[] {"--space", "hsv", image.toString(), markers.toString()}, "unknown value space"},
            {new String[] {image.toString()}, "expected IMAGE"},
            {new String[] {"--bogus", image.toString(), markers.toString()}, "unknown option"},
            {new String[] {image.toString(), image.toString()}, "antialiasing"},
            {new String[] {"--labels", "x.png", image.toString(), markers.toString(), image.toString(),
                markers.toString()}, "one IMAGE MARKERS pair only"},
            {new String[] {"--jobs", "0", image.toString(), markers.toString()}, "--jobs"},
        };
        for (Object[] c : cases) {
            err.reset();
            String[] args = (String[]) c[0];
            assertEquals(2, run(args), String.join(" ", args));
            assertTrue(err.toString(StandardCharsets.UTF_8).contains((String) c[1]), err.toString(StandardCharsets.UTF_8));
        }
        out.reset();
        assertEquals(0, run("--help"));
        String help = out.toString(StandardCharsets.UTF_8);
        for (String option : new String[] {"--space", "--boundaries", "--out", "--labels", "--overlay", "--batch",
            "--jobs", "--version", "--help", "exit status"}) {
            assertTrue(help.contains(option), option);
        }
        // The README's copy of the help text is the tool's own, line for line.
        String readme = Files.readString(SAMPLES.resolveSibling("README.md"));
        String block = help.strip().lines().map(l -> l.isEmpty() ? "" : "    " + l)
                .collect(java.util.stream.Collectors.joining("\n"));
        assertTrue(readme.contains(block), "README.md does not hold the output of --help as an indented block");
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
        try (ux.kvo.segment.algorithm.Tmpfs full = ux.kvo.segment.algorithm.Tmpfs.mount(dir.resolve("small"),
                "size=64k")) {
            Path image = SAMPLES.resolve("coffee.png"), markers = SAMPLES.resolve("coffee-markers.png");
            assertEquals(1, run("--out", full.path.toString(), image.toString(), markers.toString()));
            String message = err.toString(StandardCharsets.UTF_8).strip();
            assertTrue(message.contains("cannot write") && message.contains(full.path.toString())
                    && message.contains("no space left on device"), message);
            try (java.util.stream.Stream<Path> left = Files.list(full.path)) {
                assertEquals(0, left.count(), "nothing is left behind");
            }
        }
    }

    /** Copies of the sample under other names, in a folder of the test's. */
    Path copy(Path source, String name) throws IOException {
        Path target = dir.resolve(name);
        Files.createDirectories(target.getParent());
        return Files.copy(source, target);
    }

    @Test
    void outputsThatWouldBeOneFileAreRefusedBeforeAnythingIsWritten() throws IOException {
        Path image = SAMPLES.resolve("coffee.png"), markers = SAMPLES.resolve("coffee-markers.png");
        BufferedImage photo = ImageIO.read(image.toFile());
        Path batch = Files.createDirectories(dir.resolve("batch"));
        copy(image, "batch/x.png");
        ImageIO.write(photo, "jpg", batch.resolve("x.jpg").toFile());
        copy(markers, "batch/x.markers.png");
        Path a1 = copy(image, "a1/p.png"), a2 = copy(image, "a2/p.png");
        Path out = dir.resolve("out"), same = dir.resolve("same.png");
        Object[][] cases = {
            {new String[] {"--batch", batch.toString()}, "x.png", "x.jpg"},
            {new String[] {"--out", out.toString(), a1.toString(), markers.toString(), a2.toString(), markers.toString()},
                a1.toString(), a2.toString()},
            {new String[] {"--labels", same.toString(), "--overlay", same.toString(), image.toString(), markers.toString()},
                "the labels of", "the overlay of"},
            {new String[] {"--out", out.toString(), "--labels", out.resolve("coffee.overlay.png").toString(),
                image.toString(), markers.toString()}, "the labels of", "the overlay of"},
            {new String[] {"--out", SAMPLES.toString(), "--overlay", markers.toString(), image.toString(),
                markers.toString()}, "would overwrite the input", markers.toString()},
        };
        for (Object[] c : cases) {
            err.reset();
            String[] args = (String[]) c[0];
            assertEquals(2, run(args), String.join(" ", args));
            String message = err.toString(StandardCharsets.UTF_8).strip();
            assertTrue(message.lines().count() == 1 && message.contains((String) c[1]) && message.contains((String) c[2]),
                    message);
        }
        try (java.util.stream.Stream<Path> left = Files.list(batch)) {
            assertEquals(3, left.count(), "nothing written into the batch folder");
        }
        assertTrue(!Files.exists(out) && !Files.exists(same), "nothing written");
    }

    @Test
    void truncatedImagesFailAndHarmlessWarningsDoNot() throws IOException {
        Path image = SAMPLES.resolve("coffee.png"), markers = SAMPLES.resolve("coffee-markers.png");
        BufferedImage photo = ImageIO.read(image.toFile());
        java.io.ByteArrayOutputStream jpeg = new java.io.ByteArrayOutputStream();
        ImageIO.write(photo, "jpg", jpeg);
        byte[] j = jpeg.toByteArray(), png = Files.readAllBytes(image);
        // Three stray bytes before the end-of-image marker, as some cameras write.
        byte[] stray = java.util.Arrays.copyOf(j, j.length + 3);
        System.arraycopy(new byte[] {1, 2, 3, (byte) 0xFF, (byte) 0xD9}, 0, stray, j.length - 2, 5);
        Object[][] cases = {
            {"cut.jpg", java.util.Arrays.copyOf(j, j.length / 3), 1, "premature end"},
            {"noend.png", java.util.Arrays.copyOf(png, png.length - 12), 1, "no PNG end chunk"},
            {"cut.png", java.util.Arrays.copyOf(png, png.length / 3), 1, "cut.png"},
            {"stray.jpg", stray, 0, "stray.jpg: 600 x 400"},
        };
        for (Object[] c : cases) {
            Path file = Files.write(dir.resolve((String) c[0]), (byte[]) c[1]);
            out.reset();
            err.reset();
            int status = run("--out", dir.resolve("out").toString(), file.toString(), markers.toString());
            String text = (out.toString(StandardCharsets.UTF_8) + err.toString(StandardCharsets.UTF_8)).strip();
            assertEquals(c[2], status, text);
            assertTrue(text.contains((String) c[3]) && text.lines().count() == 1, text);
            if (status != 0) {
                assertTrue(text.contains(file.toString()), text);
            }
        }
    }

    @Test
    void greyImagesAreSegmentedOnTheirOwnLevels() throws IOException {
        BufferedImage photo = ImageIO.read(SAMPLES.resolve("coffee.png").toFile());
        BufferedImage grey = new BufferedImage(600, 400, BufferedImage.TYPE_BYTE_GRAY);
        BufferedImage rgb = new BufferedImage(600, 400, BufferedImage.TYPE_INT_RGB);
        for (int y = 0; y < 400; y++) {
            for (int x = 0; x < 600; x++) {
                int s = (photo.getRGB(x, y) >> 8) & 0xFF;
                grey.getRaster().setSample(x, y, 0, s);
                rgb.setRGB(x, y, s * 0x010101);
            }
        }
        String markers = SAMPLES.resolve("coffee-markers.png").toString();
        List<String> lines = new ArrayList<>();
        for (BufferedImage im : new BufferedImage[] {grey, rgb}) {
            Path file = dir.resolve("g" + lines.size() + ".png");
            ImageIO.write(im, "png", file.toFile());
            out.reset();
            assertEquals(0, run("--space", "gray", "--out", dir.resolve("o").toString(), file.toString(), markers));
            lines.add(out.toString(StandardCharsets.UTF_8).replaceAll("^g\\d\\.png|, \\d+ ms\\s*$", ""));
        }
        assertEquals(lines.get(1), lines.get(0));
    }

    @Test
    void exitCodesAndMessagesSayWhatHappened() throws Exception {
        Path image = SAMPLES.resolve("coffee.png"), markers = SAMPLES.resolve("coffee-markers.png");
        Path dash = copy(image, "-x.png");
        Path folder = Files.createDirectories(dir.resolve("folder.png"));
        Path fifo = dir.resolve("fifo.png");
        boolean haveFifo = new ProcessBuilder("mkfifo", fifo.toString()).start().waitFor() == 0;
        Path small = dir.resolve("small.png");
        ImageIO.write(new BufferedImage(3, 3, BufferedImage.TYPE_BYTE_GRAY), "png", small.toFile());
        Path batch = Files.createDirectories(dir.resolve("batch"));
        copy(image, "batch/a.png");
        copy(markers, "batch/a.markers.png");
        copy(image, "batch/b.png");
        copy(small, "batch/b.markers.png");
        copy(image, "batch/c.labels.png");
        copy(markers, "batch/c.labels.markers.png");
        String o = dir.resolve("o").toString();
        // {arguments, status, words in the error output, whether it points to --help}
        Object[][] cases = {
            {new String[] {"--out", o, image.toString(), markers.toString(), "missing.png", markers.toString()}, 2,
                "missing.png: no such file", false},
            {new String[] {"--batch", batch.toString(), "--out", o}, 2, "size mismatch", false},
            {new String[] {"--batch", batch.toString(), "--out", o}, 2, "skipped " + batch.resolve("c.labels.png"), false},
            {new String[] {image.toString(), folder.toString()}, 2, "is a folder", false},
            {new String[] {"--out", o, "--", dash.toString(), markers.toString()}, 0, "", false},
            {new String[] {"-x.png", markers.toString()}, 2, "put -- before it", true},
            {new String[] {"--bogus", image.toString(), markers.toString()}, 2, "unknown option --bogus", true},
            {new String[] {image.toString(), small.toString()}, 2, "size mismatch", false},
            {new String[] {image.toString()}, 2, "expected IMAGE MARKERS pairs", true},
        };
        List<Object[]> all = new ArrayList<>(List.of(cases));
        if (haveFifo) {
            all.add(new Object[] {new String[] {fifo.toString(), markers.toString()}, 2, "not a regular file", false});
        }
        for (Object[] c : all) {
            err.reset();
            String[] args = (String[]) c[0];
            assertEquals(c[1], run(args), String.join(" ", args) + ": " + err.toString(StandardCharsets.UTF_8));
            String message = err.toString(StandardCharsets.UTF_8);
            assertTrue(message.contains((String) c[2]), message);
            assertEquals(c[3], message.contains("--help"), message);
        }
    }

    @Test
    void anInterruptedBatchLeavesNoTemporaryFile() throws Exception {
        String jar = System.getProperty("srg.jar");
        org.junit.jupiter.api.Assumptions.assumeTrue(jar != null, "srg.jar is not set");
        // Images large enough that writing their outputs takes a while.
        BufferedImage photo = ImageIO.read(SAMPLES.resolve("coffee.png").toFile());
        BufferedImage big = new BufferedImage(2400, 1600, BufferedImage.TYPE_INT_RGB);
        java.awt.Graphics2D g = big.createGraphics();
        g.drawImage(photo, 0, 0, 2400, 1600, null);
        g.dispose();
        BufferedImage marks = new BufferedImage(2400, 1600, BufferedImage.TYPE_BYTE_GRAY);
        marks.getRaster().setSample(10, 10, 0, 1);
        marks.getRaster().setSample(1200, 800, 0, 2);
        Path batch = Files.createDirectories(dir.resolve("batch")), outDir = dir.resolve("out");
        ImageIO.write(big, "png", batch.resolve("p0.png").toFile());
        ImageIO.write(marks, "png", batch.resolve("p0.markers.png").toFile());
        int n = 16;
        for (int i = 1; i < n; i++) {
            Files.copy(batch.resolve("p0.png"), batch.resolve("p" + i + ".png"));
            Files.copy(batch.resolve("p0.markers.png"), batch.resolve("p" + i + ".markers.png"));
        }
        Process p = new ProcessBuilder(Path.of(System.getProperty("java.home"), "bin", "java").toString(),
                "-Djava.awt.headless=true", "-jar", jar, "--batch", batch.toString(), "--jobs", "4", "--out",
                outDir.toString()).redirectOutput(ProcessBuilder.Redirect.DISCARD).start();
        long deadline = System.nanoTime() + 60_000_000_000L;
        while (parts(outDir) == 0 && p.isAlive() && System.nanoTime() < deadline) {
            Thread.sleep(2);
        }
        org.junit.jupiter.api.Assumptions.assumeTrue(p.isAlive(), "the batch ended before it could be interrupted");
        assertEquals(0, new ProcessBuilder("kill", "-INT", Long.toString(p.pid())).start().waitFor());
        String errors = new String(p.getErrorStream().readAllBytes(), StandardCharsets.UTF_8);
        assertEquals(130, p.waitFor(), errors);
        assertEquals(0, parts(outDir), "temporary files left");
        java.util.regex.Matcher m = java.util.regex.Pattern.compile("interrupted: (\\d+) of 16 images done").matcher(errors);
        assertTrue(m.find(), errors);
        // Every image it counts as done has both outputs in place.
        long labels;
        try (java.util.stream.Stream<Path> files = Files.list(outDir)) {
            labels = files.filter(f -> f.toString().endsWith(".labels.png")).count();
        }
        assertEquals(Long.parseLong(m.group(1)), labels, errors);
    }

    @Test
    void sixteenBitImagesGrowOnTheirRawSamplesWithManyGroups() throws IOException {
        // 40 x 30, 16-bit: dark (1000) on the left, light (50000) on the right; a 16-bit marker
        // image seeds group 300 on the left and group 2 on the right.
        int w = 40, h = 30;
        BufferedImage scan = new BufferedImage(w, h, BufferedImage.TYPE_USHORT_GRAY);
        BufferedImage marks = new BufferedImage(w, h, BufferedImage.TYPE_USHORT_GRAY);
        for (int y = 0; y < h; y++) {
            for (int x = 0; x < w; x++) {
                scan.getRaster().setSample(x, y, 0, x < 10 ? 1000 + y : 50000 + x);
            }
        }
        marks.getRaster().setSample(2, 2, 0, 300);
        marks.getRaster().setSample(30, 20, 0, 2);
        for (String format : new String[] {"png", "tif"}) {
            Path image = dir.resolve("scan-" + format + "." + format), markers = dir.resolve("m-" + format + ".png");
            assertTrue(ImageIO.write(scan, format, image.toFile()), format);
            ImageIO.write(marks, "png", markers.toFile());
            out.reset();
            assertEquals(0, run("--space", "luv", "--connectivity", "4", "--out", dir.resolve("o").toString(),
                    image.toString(), markers.toString()), err.toString(StandardCharsets.UTF_8));
            String line = out.toString(StandardCharsets.UTF_8).strip();
            assertTrue(line.matches("scan-" + format + "\\." + format + ": 40 x 30, raw 16-bit, 2 groups \\(group 2: mean "
                    + "50024\\.5, 900 px, group 300: mean 1014\\.5, 300 px\\), \\d+ ms"), line);
            BufferedImage labels = ImageIO.read(dir.resolve("o/scan-" + format + ".labels.png").toFile());
            assertEquals(16, labels.getColorModel().getComponentSize(0), "a 16-bit label image for group 300");
            assertEquals(300, labels.getRaster().getSample(9, 29, 0));
            assertEquals(2, labels.getRaster().getSample(10, 0, 0));
        }
        assertEquals(2, run("--connectivity", "5", "x.png", "y.png"));
    }

    @Test
    void aMultiPageTiffGrowsAsOneVolume() throws Exception {
        // Three 16-bit planes of 8 x 6, dark left and light right; one marker page seeds the
        // left in plane 0 (group 7) and the right in plane 2 (group 400).
        int w = 8, h = 6, d = 3;
        List<BufferedImage> planes = new ArrayList<>(), marks = new ArrayList<>();
        short[][] raw = new short[d][w * h];
        int[][] markers = new int[d][w * h];
        for (int z = 0; z < d; z++) {
            BufferedImage p = new BufferedImage(w, h, BufferedImage.TYPE_USHORT_GRAY);
            BufferedImage m = new BufferedImage(w, h, BufferedImage.TYPE_USHORT_GRAY);
            for (int i = 0; i < w * h; i++) {
                raw[z][i] = (short) (i % w < 3 ? 2000 + z : 40000 + i);
                p.getRaster().setSample(i % w, i / w, 0, raw[z][i] & 0xFFFF);
            }
            if (z == 0) {
                markers[z][w + 1] = 7;
            } else if (z == 2) {
                markers[z][4 * w + 6] = 400;
            }
            for (int i = 0; i < w * h; i++) {
                m.getRaster().setSample(i % w, i / w, 0, markers[z][i]);
            }
            planes.add(p);
            marks.add(m);
        }
        Path image = dir.resolve("vol.tif"), markerFile = dir.resolve("vol-markers.tif");
        try (java.io.OutputStream a = Files.newOutputStream(image); java.io.OutputStream b = Files.newOutputStream(markerFile)) {
            Outputs.tiffPages(planes).write(a);
            Outputs.tiffPages(marks).write(b);
        }
        assertEquals(0, run("--3d", "--out", dir.resolve("o").toString(), image.toString(), markerFile.toString()),
                err.toString(StandardCharsets.UTF_8));
        String line = out.toString(StandardCharsets.UTF_8).strip();
        assertTrue(line.startsWith("vol.tif: 8 x 6 x 3, raw 16-bit, 2 groups (group 7: mean ") && line.contains("group 400"),
                line);
        ux.kvo.segment.algorithm.RawSegmentation want = ux.kvo.segment.algorithm.RawSegmenter.segmentation(
                ux.kvo.segment.algorithm.RawImage.ofShorts(w, h, 1, raw), markers,
                ux.kvo.segment.algorithm.Connectivity.TWENTY_SIX,
                ux.kvo.segment.algorithm.Policy.NEAREST);
        List<BufferedImage> got = VolumeJob.pages(dir.resolve("o/vol.labels.tif"), "labels");
        assertEquals(d, got.size());
        for (int z = 0; z < d; z++) {
            int[] l = want.labels(z);
            for (int i = 0; i < w * h; i++) {
                assertEquals(l[i], got.get(z).getRaster().getSample(i % w, i / w, 0), "plane " + z + ", pixel " + i);
            }
        }
        assertTrue(!Files.exists(dir.resolve("o/vol.overlay.png")), "a volume writes its labels alone");
        assertEquals(2, run("--3d", "--connectivity", "8", image.toString(), markerFile.toString()));
        // In --batch, without --3d, the volume is that pair's failure (bad input), not page 1 grown.
        Path batch = Files.createDirectories(dir.resolve("batch"));
        Files.copy(image, batch.resolve("vol.tif"));
        Files.copy(markerFile, batch.resolve("vol.markers.tif"));
        ImageIO.write(planes.get(0), "png", batch.resolve("flat.png").toFile());
        ImageIO.write(marks.get(0), "png", batch.resolve("flat.markers.png").toFile());
        err.reset();
        assertEquals(2, run("--batch", batch.toString()));
        String said = err.toString(StandardCharsets.UTF_8);
        assertTrue(said.contains("vol.tif has 3 pages; --3d grows them as a volume"), said);
        assertTrue(Files.exists(batch.resolve("flat.labels.png")) && !Files.exists(batch.resolve("vol.labels.png")),
                said);
    }

    static long parts(Path folder) throws IOException {
        if (!Files.isDirectory(folder)) {
            return 0;
        }
        try (java.util.stream.Stream<Path> files = Files.list(folder)) {
            return files.filter(f -> f.getFileName().toString().endsWith(".part")).count();
        }
    }
}
