package ux.kvo.segment.algorithm;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;
import static org.junit.jupiter.api.Assumptions.assumeTrue;

import java.io.File;
import java.io.IOException;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.Paths;
import java.util.ArrayList;
import java.util.List;
import java.util.stream.Stream;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.io.TempDir;

/** The loader, each case in a JVM of its own started on the jar. */
class NativeLibraryTest {
    @TempDir
    Path dir;

    /** Exit status and output of LoaderProbe in a new JVM with these options. */
    static Object[] probe(String... options) throws Exception {
        String jar = System.getProperty("srg.jar");
        assumeTrue(jar != null, "srg.jar is not set: the loader tests need the jar");
        String classes = Paths.get(LoaderProbe.class.getProtectionDomain().getCodeSource().getLocation().toURI())
                .toString();
        List<String> cmd = new ArrayList<>();
        cmd.add(Path.of(System.getProperty("java.home"), "bin", "java").toString());
        cmd.addAll(List.of(options));
        cmd.addAll(List.of("-cp", jar + File.pathSeparator + classes, LoaderProbe.class.getName()));
        Process p = new ProcessBuilder(cmd).redirectErrorStream(true).start();
        String out = new String(p.getInputStream().readAllBytes(), StandardCharsets.UTF_8);
        return new Object[] {p.waitFor(), out};
    }

    @Test
    void theBundledLibraryWinsOverAStrayOneOnTheLibraryPath() throws Exception {
        Files.copy(Path.of(System.getProperty("srg.otherVersion")), dir.resolve("libsrgsegment.so"));
        Object[] r = probe("-Djava.library.path=" + dir);
        assertEquals(0, r[0], (String) r[1]);
        assertTrue(((String) r[1]).contains("loaded " + Version.JAR + " 1"), (String) r[1]);
    }

    @Test
    void aLibraryOfAnotherVersionIsRefusedByName() throws Exception {
        String other = System.getProperty("srg.otherVersion");
        Object[] r = probe("-D" + NativeLibrary.PROPERTY + "=" + other);
        String out = (String) r[1];
        assertEquals(3, r[0], out);
        assertTrue(out.contains(other) && out.contains("1.9.0") && out.contains(Version.JAR), out);
    }

    @Test
    void aLibraryThatIsNotOursIsRefused() throws Exception {
        Path zip = Path.of(System.getProperty("java.home"), "lib", "libzip.so");
        assumeTrue(Files.exists(zip), "no " + zip + " to stand in for a foreign library");
        Path foreign = Files.copy(zip, dir.resolve("libsrgsegment.so"));
        Object[] r = probe("-D" + NativeLibrary.PROPERTY + "=" + foreign);
        assertEquals(3, r[0], (String) r[1]);
        assertTrue(((String) r[1]).contains("is not the srgsegment library"), (String) r[1]);
        Object[] missing = probe("-D" + NativeLibrary.PROPERTY + "=" + dir.resolve("none.so"));
        assertEquals(3, missing[0], (String) missing[1]);
        assertTrue(((String) missing[1]).contains("none.so"), (String) missing[1]);
    }

    @Test
    void aMissingTemporaryFolderFailsWithTheRemedy() throws Exception {
        Object[] r = probe("-Djava.io.tmpdir=" + dir.resolve("missing"));
        String out = (String) r[1];
        assertEquals(3, r[0], out);
        assertTrue(out.contains("missing") && out.contains("java.io.tmpdir") && out.contains(NativeLibrary.PROPERTY),
                out);
        assertEquals(1, out.strip().split("\n").length, "one line, no stack trace: " + out);
    }

    @Test
    void aNoexecTemporaryFolderFailsAndLeavesNothingBehind() throws Exception {
        Path mount = Files.createDirectory(dir.resolve("noexec"));
        Process m = new ProcessBuilder("mount", "-t", "tmpfs", "-o", "noexec,size=16m", "tmpfs", mount.toString())
                .redirectErrorStream(true).start();
        String why = new String(m.getInputStream().readAllBytes(), StandardCharsets.UTF_8).strip();
        assumeTrue(m.waitFor() == 0, "cannot mount a noexec tmpfs here, skipped: " + why);
        try {
            Object[] r = probe("-Djava.io.tmpdir=" + mount);
            String out = (String) r[1];
            assertEquals(3, r[0], out);
            assertTrue(out.contains(mount.toString()) && out.contains("java.io.tmpdir"), out);
            try (Stream<Path> left = Files.list(mount)) {
                assertEquals(0, left.count(), "the extracted files are deleted");
            }
        } finally {
            // A lazy unmount when the plain one finds the mount still busy.
            if (new ProcessBuilder("umount", mount.toString()).start().waitFor() != 0) {
                new ProcessBuilder("umount", "-l", mount.toString()).start().waitFor();
            }
        }
    }

    @Test
    void theCommandLineToolReportsAnUnloadableLibraryInOneLine() throws Exception {
        String jar = System.getProperty("srg.jar");
        assumeTrue(jar != null, "srg.jar is not set");
        Path samples = Path.of(System.getProperty("srg.samples", "samples"));
        Process p = new ProcessBuilder(Path.of(System.getProperty("java.home"), "bin", "java").toString(),
                "-D" + NativeLibrary.PROPERTY + "=" + dir.resolve("missing.so"), "-jar", jar, "--out",
                dir.toString(), samples.resolve("coffee.png").toString(),
                samples.resolve("coffee-markers.png").toString())
                .redirectErrorStream(true).start();
        String out = new String(p.getInputStream().readAllBytes(), StandardCharsets.UTF_8).strip();
        assertEquals(1, p.waitFor(), out);
        assertTrue(out.startsWith("srgsegment: ") && out.contains("missing.so"), out);
        assertEquals(1, out.lines().count(), "one line: " + out);
    }
}
