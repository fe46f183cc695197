package ux.kvo.segment.algorithm;

import static org.junit.jupiter.api.Assumptions.assumeTrue;

import java.io.File;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.Paths;
import java.util.ArrayList;
import java.util.List;
import java.util.concurrent.TimeUnit;

/**
 * A JVM of its own for a test's main class, on this build's jar and the test classes: for what
 * must not share the test JVM (the native library's loading, a race that a fault would crash).
 */
final class ChildJvm {
    private ChildJvm() {}

    /** The exit status and the output (standard output and error) of a finished run. */
    static final class Run {
        final int status;
        final String output;

        Run(int status, String output) {
            this.status = status;
            this.output = output;
        }
    }

    /**
     * Runs `main` with the JVM options and arguments; a JVM still running after `seconds` is
     * killed and gives status -1. Skips the test where srg.jar is not set.
     */
    static Run run(Class<?> main, List<String> options, List<String> args, long seconds) throws Exception {
        String jar = System.getProperty("srg.jar");
        assumeTrue(jar != null, "srg.jar is not set: " + main.getSimpleName() + " runs in a JVM started on the jar");
        String classes = Paths.get(main.getProtectionDomain().getCodeSource().getLocation().toURI()).toString();
        List<String> cmd = new ArrayList<>();
        cmd.add(Path.of(System.getProperty("java.home"), "bin", "java").toString());
        cmd.addAll(options);
        cmd.addAll(List.of("-Dsrg.jar=" + jar, "-cp", jar + File.pathSeparator + classes, main.getName()));
        cmd.addAll(args);
        Path log = Files.createTempFile("child-jvm", ".log");
        try {
            Process p = new ProcessBuilder(cmd).redirectErrorStream(true).redirectOutput(log.toFile()).start();
            if (!p.waitFor(seconds, TimeUnit.SECONDS)) {
                p.destroyForcibly().waitFor();
                return new Run(-1, "timed out: " + Files.readString(log));
            }
            return new Run(p.exitValue(), Files.readString(log));
        } finally {
            Files.deleteIfExists(log);
        }
    }
}
