package ux.kvo.segment.cli;

import java.io.IOException;
import java.io.PrintStream;
import java.util.List;
import ux.kvo.segment.algorithm.ImageSegmenter;
import ux.kvo.segment.cli.Messages.BadInput;
import ux.kvo.segment.cli.Messages.BadUsage;

/**
 * Command-line segmentation: {@code java -jar srgsegment.jar [options] IMAGE MARKERS [IMAGE
 * MARKERS ...]} or {@code --batch DIR}. Each run is independent and keeps no state; the class
 * is not meant to be used as a library.
 */
public final class Main {
    private Main() {}

    /**
     * Runs the tool and exits with its status (see {@code --help}).
     *
     * @param args the command line
     */
    public static void main(String[] args) {
        System.exit(run(args, System.out, System.err, System.console() != null));
    }

    static int run(String[] args, PrintStream out, PrintStream err) {
        return run(args, out, err, false);
    }

    /** Runs the tool; returns the exit status (0 success, 1 failure, 2 bad usage or input). */
    static int run(String[] args, PrintStream out, PrintStream err, boolean terminal) {
        try {
            Options o = Options.parse(args);
            if (o.help) {
                out.println(Options.USAGE);
                return 0;
            }
            if (o.version) {
                out.println(version());
                return 0;
            }
            List<Pair> jobs = Batch.jobs(o, err);
            Batch.checkOutputs(jobs);
            return Batch.run(jobs, o, out, err, terminal);
        } catch (BadInput | IOException | RuntimeException e) {
            err.println(Messages.PREFIX + Messages.line(e));
            if (e instanceof BadUsage) {
                err.println(Messages.HELP_HINT);
            }
            return Messages.status(e);
        }
    }

    static String version() {
        String tool = "srgsegment " + ImageSegmenter.version();
        try {
            return tool + ", native library " + ImageSegmenter.nativeVersion();
        } catch (LinkageError e) {
            return tool + ", native library not loadable: " + Messages.nativeLibrary(e);
        }
    }
}
