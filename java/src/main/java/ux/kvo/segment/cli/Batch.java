package ux.kvo.segment.cli;

import java.io.IOException;
import java.io.PrintStream;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.List;
import java.util.Locale;
import java.util.concurrent.ExecutionException;
import java.util.concurrent.ExecutorService;
import java.util.concurrent.Executors;
import java.util.concurrent.Future;
import java.util.stream.Stream;
import ux.kvo.segment.cli.Messages.BadInput;
import ux.kvo.segment.cli.Messages.BadUsage;

/** The jobs of one run: found, checked against each other, run on --jobs threads, reported. */
final class Batch {
    private static final String IMAGE_NAME = ".*\\.(png|jpg|jpeg|bmp|tif|tiff)";
    private static final String TOOL_NAME = ".*\\.(markers|mask|labels|overlay|boundaries)\\.(png|tif|tiff)";
    /** The kinds of marker and mask file an image may have beside it, in the order they are looked for. */
    private static final String[] BESIDE_KINDS = {"png", "tif", "tiff"};

    /** How one job ended: its summary line and time, or its failure. */
    static final class Result {
        final String summary;
        final double seconds;
        final Throwable failure;

        private Result(String summary, double seconds, Throwable failure) {
            this.summary = summary;
            this.seconds = seconds;
            this.failure = failure;
        }

        static Result done(String summary, double seconds) {
            return new Result(summary, seconds, null);
        }

        static Result failed(Throwable failure) {
            return new Result(null, 0, failure);
        }
    }

    private Batch() {}

    /** The jobs: the pairs of the command line, or those found in the --batch folder. */
    static List<Pair> jobs(Options o, PrintStream err) throws BadInput, IOException {
        List<Pair> jobs = new ArrayList<>();
        if (o.batch == null) {
            for (int i = 0; i < o.files.size(); i += 2) {
                jobs.add(new Pair(o.files.get(i), o.files.get(i + 1), o.mask, o));
            }
            return jobs;
        }
        if (!Files.isDirectory(o.batch)) {
            throw new BadUsage("--batch " + o.batch + " is not a folder");
        }
        List<Path> files = new ArrayList<>();
        try (Stream<Path> s = Files.list(o.batch)) {
            s.filter(Files::isRegularFile).sorted().forEach(files::add);
        }
        for (Path p : files) {
            String lower = p.getFileName().toString().toLowerCase(Locale.ROOT);
            if (!lower.matches(IMAGE_NAME)) {
                continue;
            }
            Path markers = besideOf(p, "markers");
            boolean hasMarkers = Files.isRegularFile(markers);
            if (lower.matches(TOOL_NAME)) {
                if (hasMarkers) {
                    err.println(Messages.PREFIX + "skipped " + p + ": its name is that of a marker image, a mask or an"
                            + " output of this tool");
                }
            } else if (hasMarkers) {
                Path mask = besideOf(p, "mask");
                jobs.add(new Pair(p, markers, Files.isRegularFile(mask) ? mask : null, o));
            } else {
                err.println(Messages.PREFIX + "skipped " + p + ": no " + markers.getFileName() + " beside it");
            }
        }
        if (jobs.isEmpty()) {
            throw new BadInput("--batch " + o.batch + " holds no NAME.png (or .jpg, .jpeg, .bmp, .tif, .tiff) with a"
                    + " NAME.markers.png (or .tif, .tiff) beside it");
        }
        return jobs;
    }

    /**
     * The marker image (`role` "markers") or the mask ("mask") of a --batch image NAME.EXT:
     * NAME.ROLE.EXT where it exists (a TIFF volume's are TIFFs), else the first of
     * NAME.ROLE.png, .tif, .tiff that exists; NAME.ROLE.png where none does.
     */
    static Path besideOf(Path image, String role) {
        String base = Outputs.baseName(image), name = image.getFileName().toString();
        String ext = name.substring(name.lastIndexOf('.') + 1);
        Path same = image.resolveSibling(base + "." + role + "." + ext);
        if (Files.isRegularFile(same)) {
            return same;
        }
        for (String kind : BESIDE_KINDS) {
            Path m = image.resolveSibling(base + "." + role + "." + kind);
            if (Files.isRegularFile(m)) {
                return m;
            }
        }
        return image.resolveSibling(base + "." + role + ".png");
    }

    /** Refuses, before anything runs, jobs whose outputs would be one file or an input. */
    static void checkOutputs(List<Pair> jobs) throws BadInput {
        List<Outputs.Output> outputs = new ArrayList<>();
        List<Path> inputs = new ArrayList<>();
        for (Pair job : jobs) {
            outputs.addAll(job.outputs);
            inputs.add(job.image);
            inputs.add(job.markers);
            if (job.mask != null) {
                inputs.add(job.mask);
            }
        }
        Outputs.checkDistinct(outputs, inputs);
    }

    /**
     * Runs the jobs and reports them: one job prints its summary; several a progress line each,
     * the summaries and a closing count. Returns the exit status.
     */
    static int run(List<Pair> jobs, Options o, PrintStream out, PrintStream err, boolean terminal) {
        Outputs.Writer writer = new Outputs.Writer();
        // On an interrupt (Ctrl-C), the JVM runs this before it exits: no temporary file stays.
        Thread hook = new Thread(() -> {
            writer.abandon();
            err.println(Messages.PREFIX + "interrupted: " + writer.committed() + " of " + jobs.size() + " image"
                    + (jobs.size() == 1 ? "" : "s") + " done; the others left no file");
            err.flush();
        });
        Runtime.getRuntime().addShutdownHook(hook);
        try {
            return jobs.size() == 1 && o.batch == null ? one(jobs.get(0), o, writer, out, err, terminal)
                    : many(jobs, o, writer, out, err, terminal);
        } finally {
            try {
                Runtime.getRuntime().removeShutdownHook(hook);
            } catch (IllegalStateException e) {
                // the JVM is shutting down: the hook runs
            }
        }
    }

    private static int one(Pair job, Options o, Outputs.Writer writer, PrintStream out, PrintStream err,
            boolean terminal) {
        Result r = attempt(job, o, writer, terminal ? out : null, err);
        if (r.failure != null) {
            err.println(Messages.PREFIX + Messages.line(r.failure));
            return Messages.status(r.failure);
        }
        out.println(r.summary);
        return 0;
    }

    private static int many(List<Pair> jobs, Options o, Outputs.Writer writer, PrintStream out, PrintStream err,
            boolean terminal) {
        int threads = Math.min(o.jobs > 0 ? o.jobs : defaultThreads(jobs, o), jobs.size());
        long start = System.nanoTime();
        ExecutorService pool = Executors.newFixedThreadPool(threads);
        List<Future<Result>> futures = new ArrayList<>();
        for (Pair job : jobs) {
            futures.add(pool.submit(() -> attempt(job, o, writer, null, err)));
        }
        pool.shutdown();
        List<String> summaries = new ArrayList<>();
        int failed = 0, status = 0;
        for (int k = 0; k < jobs.size(); k++) {
            Pair job = jobs.get(k);
            Result r;
            try {
                r = futures.get(k).get();
            } catch (ExecutionException e) {
                r = Result.failed(e.getCause());
            } catch (InterruptedException e) {
                Thread.currentThread().interrupt();
                r = Result.failed(new IOException("interrupted"));
            } catch (java.util.concurrent.CancellationException e) {
                continue;
            }
            String line;
            if (r.failure == null) {
                line = String.format(Locale.ROOT, "[%d/%d] %s %.1f s", k + 1, jobs.size(), job.image.getFileName(),
                        r.seconds);
                summaries.add(r.summary);
            } else if (r.failure instanceof LinkageError) {
                // Without the native library no other image can run either: one line, and stop.
                pool.shutdownNow();
                if (terminal) {
                    out.println();
                }
                err.println(Messages.PREFIX + Messages.line(r.failure) + "; stopped after " + writer.committed()
                        + " of " + jobs.size() + " images");
                return 1;
            } else {
                failed++;
                status = Math.max(status, Messages.status(r.failure));
                line = String.format(Locale.ROOT, "[%d/%d] %s failed", k + 1, jobs.size(), job.image.getFileName());
                err.println(Messages.PREFIX + job.image + ": " + Messages.line(r.failure));
            }
            if (terminal) {
                out.print("\r\033[K" + line);
                out.flush();
            } else {
                out.println(line);
            }
        }
        if (terminal) {
            out.println();
        }
        for (String s : summaries) {
            out.println(s);
        }
        out.println(String.format(Locale.ROOT, "%d image%s: %d done, %d failed, %.1f s on %d thread%s",
                jobs.size(), jobs.size() == 1 ? "" : "s", jobs.size() - failed, failed,
                (System.nanoTime() - start) / 1e9, threads, threads == 1 ? "" : "s"));
        return status;
    }

    private static Result attempt(Pair job, Options o, Outputs.Writer writer, PrintStream progress,
            PrintStream err) {
        long t = System.nanoTime();
        try {
            String summary = job.run(o, writer, progress, err);
            return Result.done(summary, (System.nanoTime() - t) / 1e9);
        } catch (BadInput | IOException | OutOfMemoryError | LinkageError | RuntimeException e) {
            return Result.failed(e);
        }
    }

    /**
     * The cores, lowered so that the concurrent runs' estimated memory fits what is free: a
     * volume counts with all its pages.
     */
    static int defaultThreads(List<Pair> jobs, Options o) {
        long heap = 1, total = 1;
        for (Pair job : jobs) {
            long[] need = job.memoryNeed(o);
            heap = Math.max(heap, need[0]);
            total = Math.max(total, need[0] + need[1]);
        }
        int threads = Runtime.getRuntime().availableProcessors();
        threads = (int) Math.min(threads, Math.max(1, Memory.heapFree() / heap));
        long free = Memory.available();
        if (free > 0) {
            threads = (int) Math.min(threads, Math.max(1, free / total));
        }
        return threads;
    }
}
