package ux.kvo.segment.algorithm;

import static org.junit.jupiter.api.Assumptions.assumeTrue;

import java.io.IOException;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;

/** A small tmpfs mounted for one test (skipped where mounting is not allowed), unmounted on close. */
public final class Tmpfs implements AutoCloseable {
    /** The mount point. */
    public final Path path;

    private Tmpfs(Path path) {
        this.path = path;
    }

    /**
     * Mounts a tmpfs with the given options on a new folder, or skips the test.
     *
     * @param folder the mount point to create
     * @param options mount options, such as {@code size=64k}
     * @return the mount
     * @throws IOException if the folder cannot be made
     * @throws InterruptedException if interrupted while mounting
     */
    public static Tmpfs mount(Path folder, String options) throws IOException, InterruptedException {
        Files.createDirectory(folder);
        Process m = new ProcessBuilder("mount", "-t", "tmpfs", "-o", options, "tmpfs", folder.toString())
                .redirectErrorStream(true).start();
        String why = new String(m.getInputStream().readAllBytes(), StandardCharsets.UTF_8).strip();
        assumeTrue(m.waitFor() == 0, "cannot mount a tmpfs (" + options + ") here, skipped: " + why);
        return new Tmpfs(folder);
    }

    @Override
    public void close() throws IOException {
        try {
            // A lazy unmount when the plain one finds the mount still busy.
            if (new ProcessBuilder("umount", path.toString()).start().waitFor() != 0) {
                new ProcessBuilder("umount", "-l", path.toString()).start().waitFor();
            }
        } catch (InterruptedException e) {
            Thread.currentThread().interrupt();
            throw new IOException("interrupted while unmounting " + path, e);
        }
    }
}
