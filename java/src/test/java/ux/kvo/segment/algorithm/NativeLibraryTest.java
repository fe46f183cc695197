package ux.kvo.segment.algorithm;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;
import static org.junit.jupiter.api.Assumptions.assumeTrue;

import java.io.IOException;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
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
        return probeWith(new String[0], options);
    }

    /** As {@link #probe}, with arguments for the probe; a JVM that hangs is killed and fails. */
    static Object[] probeWith(String[] args, String... options) throws Exception {
        ChildJvm.Run r = ChildJvm.run(LoaderProbe.class, List.of(options), List.of(args), 60);
        return new Object[] {r.status, r.output};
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
        try (Tmpfs mount = Tmpfs.mount(dir.resolve("noexec"), "noexec,size=16m")) {
            Object[] r = probe("-Djava.io.tmpdir=" + mount.path);
            String out = (String) r[1];
            assertEquals(3, r[0], out);
            assertTrue(out.contains(mount.path.toString()) && out.contains("java.io.tmpdir"), out);
            try (Stream<Path> left = Files.list(mount.path)) {
                assertEquals(0, left.count(), "the extracted files are deleted");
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
                samples.resolve("coffee-markers.png").toString(),
                Files.copy(samples.resolve("coffee.png"), dir.resolve("other.png")).toString(),
                samples.resolve("coffee-groups.png").toString())
                .redirectErrorStream(true).start();
        String out = new String(p.getInputStream().readAllBytes(), StandardCharsets.UTF_8).strip();
        assertEquals(1, p.waitFor(), out);
        // A batch stops at the first load failure, with one line.
        assertTrue(out.startsWith("srgsegment: ") && out.contains("missing.so")
                && out.contains("stopped after 0 of 2 images"), out);
        assertEquals(1, out.lines().count(), "one line: " + out);
    }

    @Test
    void namedFilesThatAreNoLibraryAreRefusedInOneLineWithoutHanging() throws Exception {
        Path fifo = dir.resolve("fifo.so");
        boolean haveFifo = new ProcessBuilder("mkfifo", fifo.toString()).start().waitFor() == 0;
        Path folder = Files.createDirectory(dir.resolve("folder.so"));
        Path empty = Files.createFile(dir.resolve("empty.so"));
        Path text = Files.writeString(dir.resolve("text.so"), "not a library\n");
        byte[] elf32 = new byte[64];
        System.arraycopy(new byte[] {0x7F, 'E', 'L', 'F', 1, 1, 1}, 0, elf32, 0, 7);
        Path old = Files.write(dir.resolve("elf32.so"), elf32);
        Object[][] cases = {
            {folder, "is a folder"}, {empty, "no ELF header"}, {text, "no ELF header"}, {old, "32-bit"},
            {fifo, "not a regular file"},
        };
        for (Object[] c : cases) {
            if (c[0] == fifo && !haveFifo) {
                continue;
            }
            Object[] r = probe("-D" + NativeLibrary.PROPERTY + "=" + c[0]);
            String out = ((String) r[1]).strip();
            assertEquals(3, r[0], out);
            assertTrue(out.contains((String) c[1]), out);
            assertEquals(1, out.lines().count(), "one line: " + out);
            assertEquals(out.indexOf(c[0].toString()), out.lastIndexOf(c[0].toString()), "the file named once: " + out);
        }
    }

    @Test
    void everyUseAfterAFailedLoadGivesTheLoadersLineAgain() throws Exception {
        Object[] r = probeWith(new String[] {"twice"}, "-D" + NativeLibrary.PROPERTY + "=" + dir.resolve("none.so"));
        List<String> lines = ((String) r[1]).strip().lines().collect(java.util.stream.Collectors.toList());
        assertEquals(2, lines.size(), (String) r[1]);
        assertTrue(lines.get(0).startsWith("failed: java.lang.UnsatisfiedLinkError: srgsegment: ")
                && lines.get(0).contains("none.so"), lines.get(0));
        assertEquals(lines.get(0), lines.get(1));
    }

    @Test
    void twoClassLoadersWorkWithTheBundledAndWithANamedLibrary() throws Exception {
        Object[] bundled = probeWith(new String[] {"loaders"});
        assertEquals(0, bundled[0], (String) bundled[1]);
        String library = System.getProperty(NativeLibrary.PROPERTY);
        assumeTrue(library != null, "no library named for this run: the named case runs in the other JVM run");
        Object[] named = probeWith(new String[] {"loaders"}, "-D" + NativeLibrary.PROPERTY + "=" + library);
        assertEquals(0, named[0], (String) named[1]);
        assertTrue(((String) named[1]).contains("loader 1 loaded " + Version.JAR), (String) named[1]);
    }

    @Test
    void staleExtractionFoldersAreRemovedAndLiveOnesKept() throws Exception {
        Path tmp = Files.createDirectory(dir.resolve("tmp"));
        java.nio.file.attribute.FileTime old = java.nio.file.attribute.FileTime.fromMillis(
                System.currentTimeMillis() - 20 * 60 * 1000);
        Path stale = folder(tmp, "srgsegment-111", true, old);
        Path noLock = folder(tmp, "srgsegment-222", false, old);
        Path fresh = folder(tmp, "srgsegment-333", true, null);
        Path held = folder(tmp, "srgsegment-444", true, old);
        Path foreign = folder(tmp, "srgsegment-555", true, null);
        Files.writeString(foreign.resolve("notes.txt"), "someone else's");
        Files.setLastModifiedTime(foreign, old);
        try (java.nio.channels.FileChannel ch = java.nio.channels.FileChannel.open(held.resolve("lock"),
                java.nio.file.StandardOpenOption.WRITE)) {
            java.nio.channels.FileLock lock = ch.lock();
            Object[] r = probe("-Djava.io.tmpdir=" + tmp);
            assertEquals(0, r[0], (String) r[1]);
            lock.release();
        }
        assertTrue(!Files.exists(stale) && !Files.exists(noLock), "stale folders removed");
        assertTrue(Files.exists(fresh) && Files.exists(held) && Files.exists(foreign), "live and foreign folders kept");
        try (Stream<Path> left = Files.list(tmp)) {
            assertEquals(3, left.count(), "the probe's own folder is gone");
        }
    }

    static Path folder(Path tmp, String name, boolean lock, java.nio.file.attribute.FileTime time) throws IOException {
        Path d = Files.createDirectory(tmp.resolve(name));
        Files.write(d.resolve("libsrgsegment-" + Version.JAR + ".so"), new byte[] {0x7F, 'E', 'L', 'F'});
        if (lock) {
            Files.createFile(d.resolve("lock"));
        }
        if (time != null) {
            Files.setLastModifiedTime(d, time);
        }
        return d;
    }

    @Test
    void theManifestAllowsNativeAccessForJavaDashJar() throws Exception {
        String jar = System.getProperty("srg.jar");
        assumeTrue(jar != null, "srg.jar is not set");
        try (java.util.jar.JarFile j = new java.util.jar.JarFile(jar)) {
            assertEquals("ALL-UNNAMED", j.getManifest().getMainAttributes().getValue("Enable-Native-Access"));
        }
    }
}
