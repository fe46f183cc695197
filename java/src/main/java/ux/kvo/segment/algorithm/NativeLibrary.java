package ux.kvo.segment.algorithm;

import java.io.IOException;
import java.io.InputStream;
import java.io.UncheckedIOException;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.StandardCopyOption;

/** Loads the native library: from java.library.path if present, else from this jar. */
final class NativeLibrary {
    static final String NAME = "srgsegment";
    static final String RESOURCE = "/ux/kvo/segment/algorithm/native/linux-x86_64/libsrgsegment.so";

    private NativeLibrary() {}

    static void load() {
        try {
            System.loadLibrary(NAME);
            return;
        } catch (UnsatisfiedLinkError notOnPath) {
            // fall through to the bundled copy
        }
        try (InputStream in = NativeLibrary.class.getResourceAsStream(RESOURCE)) {
            if (in == null) {
                throw new UnsatisfiedLinkError(
                        "lib" + NAME + ".so is neither on java.library.path nor bundled as " + RESOURCE);
            }
            // A private directory (owner-only) so nobody can swap the file before it is loaded.
            Path dir = Files.createTempDirectory("srgsegment-");
            Path lib = dir.resolve("lib" + NAME + ".so");
            Files.copy(in, lib, StandardCopyOption.REPLACE_EXISTING);
            System.load(lib.toAbsolutePath().toString());
            // Loaded libraries stay mapped, so the file can go at once.
            Files.deleteIfExists(lib);
            Files.deleteIfExists(dir);
        } catch (IOException e) {
            throw new UncheckedIOException("cannot extract the native library", e);
        }
    }
}
