package ux.kvo.segment.algorithm;

import java.io.IOException;
import java.io.InputStream;
import java.nio.ByteBuffer;
import java.nio.channels.FileChannel;
import java.nio.channels.FileLock;
import java.nio.file.DirectoryStream;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.StandardOpenOption;
import java.util.Locale;

/**
 * Loads the native library: the file named by the system property {@value #PROPERTY} when
 * it is set, otherwise the copy carried in this jar (extracted to a private temporary folder
 * under a versioned name, loaded, and deleted). Then checks that the library is the version
 * this jar was built with. Every failure is one {@link UnsatisfiedLinkError} whose message
 * names the file, the cause and the remedy; {@link #require} throws the same line again on
 * every later use.
 *
 * <p>The load itself runs in {@link SrgSegmenter}'s class initialiser, so that class is never
 * usable over a library that failed its checks.
 */
final class NativeLibrary {
    /** System property naming a library file to load instead of the bundled copy. */
    static final String PROPERTY = "ux.kvo.segment.library";
    static final String RESOURCE = "/ux/kvo/segment/algorithm/native/linux-x86_64/libsrgsegment.so";
    /** Prefix of the temporary folders this loader extracts into. */
    static final String FOLDER_PREFIX = "srgsegment-";
    static final String LOCK_FILE = "lock";
    /** Age after which an unlocked extraction folder is taken as left by a killed JVM. */
    static final long STALE_MILLIS = 10 * 60 * 1000;

    /** The first load failure's message, once there was one. */
    private static volatile String failure;

    private NativeLibrary() {}

    /**
     * Makes sure the library is loaded; throws the loader's one-line error if it is not, on the
     * first use and on every later one alike.
     */
    static void require() {
        String f = failure;
        if (f != null) {
            throw new UnsatisfiedLinkError(f);
        }
        try {
            Class.forName(SrgSegmenter.class.getName(), true, NativeLibrary.class.getClassLoader());
        } catch (ClassNotFoundException e) {
            throw new AssertionError(e);
        } catch (LinkageError e) {
            throw new UnsatisfiedLinkError(failure != null ? failure : String.valueOf(e.getMessage()));
        }
    }

    /** Loads and checks the library; called once, from {@link SrgSegmenter}'s initialiser. */
    static void load() {
        try {
            String named = System.getProperty(PROPERTY);
            String file = named != null && !named.isEmpty() ? loadNamed(named) : loadBundled();
            String version;
            try {
                version = SrgSegmenter.nativeVersion();
            } catch (UnsatisfiedLinkError e) {
                throw failure(file + " is not the srgsegment library (it has no version function)");
            }
            if (!Version.JAR.equals(version)) {
                throw failure(file + " is version " + version + ", but this jar is version " + Version.JAR
                        + "; use the library built with the jar");
            }
        } catch (UnsatisfiedLinkError e) {
            failure = e.getMessage();
            throw e;
        }
    }

    private static String loadNamed(String named) {
        Path path = Path.of(named).toAbsolutePath();
        String why = "cannot load " + path + " (named by -D" + PROPERTY + "): ";
        String problem = notASharedObject(path);
        if (problem != null) {
            throw failure(why + problem);
        }
        try {
            System.load(path.toString());
            return path.toString();
        } catch (UnsatisfiedLinkError e) {
            String m = String.valueOf(e.getMessage());
            if (!m.contains("already loaded in another classloader")) {
                throw failure(why + cause(e));
            }
        }
        // The JVM maps a file into one class loader only: another loader takes a copy of its own.
        try (InputStream in = Files.newInputStream(path)) {
            return extractAndLoad(in, path.getFileName().toString());
        } catch (IOException | UnsatisfiedLinkError e) {
            throw failure(why + "it is loaded in another class loader, and a copy for this one failed: " + cause(e)
                    + "; set -Djava.io.tmpdir to a writable folder that allows running programs");
        }
    }

    /** Why a file cannot be a 64-bit ELF shared object, or null when it may be one. */
    static String notASharedObject(Path path) {
        if (!Files.exists(path)) {
            return "no such file";
        }
        if (Files.isDirectory(path)) {
            return "it is a folder, not a library file";
        }
        if (!Files.isRegularFile(path)) {
            return "it is not a regular file (a pipe or a device)";
        }
        try (FileChannel ch = FileChannel.open(path, StandardOpenOption.READ)) {
            ByteBuffer head = ByteBuffer.allocate(5);
            while (head.hasRemaining() && ch.read(head) > 0) {
                // read the ELF identification
            }
            if (head.position() < 5 || head.get(0) != 0x7F || head.get(1) != 'E' || head.get(2) != 'L'
                    || head.get(3) != 'F') {
                return "it is not a shared library (no ELF header)";
            }
            if (head.get(4) != 2) {
                return "it is a 32-bit library; a 64-bit one is needed";
            }
            return null;
        } catch (IOException e) {
            return cause(e);
        }
    }

    private static String loadBundled() {
        String os = System.getProperty("os.name", "?"), arch = System.getProperty("os.arch", "?");
        boolean linux = os.toLowerCase(Locale.ROOT).startsWith("linux");
        boolean x64 = arch.equals("amd64") || arch.equals("x86_64");
        if (!linux || !x64) {
            throw failure("this jar carries a native library for Linux x86-64 only, not for " + os + " " + arch
                    + "; build the library for this platform and name it with -D" + PROPERTY + "=FILE");
        }
        if (NativeLibrary.class.getResource(RESOURCE) == null) {
            throw failure("the jar does not carry " + RESOURCE + "; name a library file with -D" + PROPERTY);
        }
        try (InputStream in = NativeLibrary.class.getResourceAsStream(RESOURCE)) {
            return extractAndLoad(in, "libsrgsegment-" + Version.JAR + ".so");
        } catch (IOException | UnsatisfiedLinkError e) {
            throw failure("cannot extract and load the native library into " + System.getProperty("java.io.tmpdir")
                    + " (java.io.tmpdir): " + cause(e) + "; set -Djava.io.tmpdir to a writable folder that allows"
                    + " running programs, or name the library file with -D" + PROPERTY);
        }
    }

    /**
     * Copies a library into a new private temporary folder, loads it and deletes the copy. The
     * folder holds a locked file while this runs, so a later start can tell a folder left by a
     * killed JVM (unlocked, and old) from one in use, and removes the former.
     */
    private static String extractAndLoad(InputStream in, String name) throws IOException {
        Path tmp = Path.of(System.getProperty("java.io.tmpdir"));
        removeStaleFolders(tmp);
        // A private (owner-only) folder, so nobody can swap the file before it is loaded.
        Path dir = Files.createTempDirectory(tmp, FOLDER_PREFIX);
        Path lockFile = dir.resolve(LOCK_FILE), lib = dir.resolve(name);
        try (FileChannel ch = FileChannel.open(lockFile, StandardOpenOption.CREATE_NEW, StandardOpenOption.WRITE)) {
            FileLock lock = ch.lock();
            try {
                Files.copy(in, lib);
                System.load(lib.toString());
                return lib.toString();
            } finally {
                lock.release();
            }
        } finally {
            // A loaded library stays mapped, so nothing extracted needs to stay.
            Files.deleteIfExists(lib);
            Files.deleteIfExists(lockFile);
            Files.deleteIfExists(dir);
        }
    }

    /**
     * Removes extraction folders of this loader's naming that are older than {@link
     * #STALE_MILLIS} and whose lock nobody holds: what a JVM killed while extracting left.
     * Folders holding anything but a lock file and a library are left alone.
     */
    static void removeStaleFolders(Path tmp) {
        long now = System.currentTimeMillis();
        try (DirectoryStream<Path> folders = Files.newDirectoryStream(tmp, FOLDER_PREFIX + "*")) {
            for (Path dir : folders) {
                try {
                    if (Files.isDirectory(dir) && !Files.isSymbolicLink(dir) && Files.isWritable(dir)
                            && now - Files.getLastModifiedTime(dir).toMillis() > STALE_MILLIS) {
                        removeIfUnlocked(dir);
                    }
                } catch (IOException | RuntimeException e) {
                    // another user's folder, or one that went away meanwhile: not ours to clean
                }
            }
        } catch (IOException | RuntimeException e) {
            // the extraction itself will say what is wrong with the folder
        }
    }

    private static void removeIfUnlocked(Path dir) throws IOException {
        try (DirectoryStream<Path> files = Files.newDirectoryStream(dir)) {
            for (Path f : files) {
                String n = f.getFileName().toString();
                if (!n.equals(LOCK_FILE) && !(n.startsWith("lib") && n.endsWith(".so"))) {
                    return;
                }
            }
        }
        Path lockFile = dir.resolve(LOCK_FILE);
        if (Files.exists(lockFile)) {
            try (FileChannel ch = FileChannel.open(lockFile, StandardOpenOption.WRITE);
                    FileLock lock = ch.tryLock()) {
                if (lock == null) {
                    return;  // a JVM is extracting there now
                }
                deleteLibraries(dir);
                Files.delete(lockFile);
            }
        } else {
            deleteLibraries(dir);
        }
        Files.deleteIfExists(dir);
    }

    private static void deleteLibraries(Path dir) throws IOException {
        try (DirectoryStream<Path> libs = Files.newDirectoryStream(dir, "lib*.so")) {
            for (Path lib : libs) {
                Files.deleteIfExists(lib);
            }
        }
    }

    /** What went wrong, without the file name that the message already gives. */
    private static String cause(Throwable e) {
        if (e instanceof java.nio.file.NoSuchFileException) {
            return "no such folder";
        }
        if (e instanceof java.nio.file.AccessDeniedException) {
            return "permission denied";
        }
        String m = String.valueOf(e.getMessage());
        int colon = m.lastIndexOf(": ");
        return colon >= 0 ? m.substring(colon + 2) : m;
    }

    private static UnsatisfiedLinkError failure(String message) {
        return new UnsatisfiedLinkError("srgsegment: " + message);
    }
}
