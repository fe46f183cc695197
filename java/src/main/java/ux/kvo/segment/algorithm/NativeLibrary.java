package ux.kvo.segment.algorithm;

import java.io.IOException;
import java.io.InputStream;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.Locale;

/**
 * Loads the native library: the file named by the system property {@value #PROPERTY} when
 * it is set, otherwise the copy carried in this jar (extracted to a private temporary folder
 * under a versioned name, loaded, and deleted). Then checks that the library is the version
 * this jar was built with. Every failure is one {@link UnsatisfiedLinkError} whose message
 * names the file, the cause and the remedy.
 */
final class NativeLibrary {
    /** System property naming a library file to load instead of the bundled copy. */
    static final String PROPERTY = "ux.kvo.segment.library";
    static final String RESOURCE = "/ux/kvo/segment/algorithm/native/linux-x86_64/libsrgsegment.so";

    private NativeLibrary() {}

    static void load() {
        String named = System.getProperty(PROPERTY);
        String file;
        if (named != null && !named.isEmpty()) {
            file = Path.of(named).toAbsolutePath().toString();
            try {
                System.load(file);
            } catch (UnsatisfiedLinkError e) {
                throw failure("cannot load " + file + " (named by -D" + PROPERTY + "): " + e.getMessage());
            }
        } else {
            file = loadBundled();
        }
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
        Path dir = null, lib = null;
        try (InputStream in = NativeLibrary.class.getResourceAsStream(RESOURCE)) {
            // A private (owner-only) folder, so nobody can swap the file before it is loaded.
            dir = Files.createTempDirectory("srgsegment-");
            lib = dir.resolve("libsrgsegment-" + Version.JAR + ".so");
            Files.copy(in, lib);
            System.load(lib.toString());
            return lib.toString();
        } catch (IOException | UnsatisfiedLinkError e) {
            String where = lib != null ? lib.toString()
                    : "a folder in " + System.getProperty("java.io.tmpdir") + " (java.io.tmpdir)";
            throw failure("cannot extract and load the native library as " + where + ": " + cause(e)
                    + "; set -Djava.io.tmpdir to a writable folder that allows running programs,"
                    + " or name the library file with -D" + PROPERTY);
        } finally {
            // A loaded library stays mapped, so nothing extracted needs to stay.
            try {
                if (lib != null) {
                    Files.deleteIfExists(lib);
                }
                if (dir != null) {
                    Files.deleteIfExists(dir);
                }
            } catch (IOException ignored) {
                // the temporary folder is left to the system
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
