package ux.kvo.segment.imagej;

import ij.IJ;
import ij.Menus;
import java.io.BufferedReader;
import java.io.InputStreamReader;
import java.lang.reflect.Field;
import java.net.URL;
import java.nio.charset.StandardCharsets;
import java.util.Enumeration;
import java.util.Hashtable;

/**
 * Runs an ImageJ macro file in a headless JVM (on a server, in a pipeline):
 *
 * <pre>java -Djava.awt.headless=true -cp ij.jar:plugins/* ux.kvo.segment.imagej.Headless MACRO [ARGUMENT]</pre>
 *
 * <p>ImageJ 1.x builds its command table only together with its AWT menus, which a headless JVM
 * cannot create, so {@code ij.ImageJ -batch} fails there; this runner registers the commands
 * itself, ImageJ's own and those of every plugins.config on the class path, then runs the macro
 * with {@code getArgument()} returning ARGUMENT. Exit status 0, or 1 if the macro was aborted.
 */
public final class Headless {
    private Headless() {}

    /** The line for a macro that a command's window ended: the class that asked for it, where known. */
    static String headlessFailure(String macro, Throwable e) {
        String by = "a command";
        for (StackTraceElement f : e == null ? new StackTraceElement[0] : e.getStackTrace()) {
            String c = f.getClassName();
            if (c.startsWith("ij.plugin.") || (!c.startsWith("ij.") && !c.startsWith("java.") && !c.startsWith("javax.")
                    && !c.startsWith("sun.") && !c.startsWith(Headless.class.getPackageName()))) {
                by = c;
                break;
            }
        }
        ij.macro.Interpreter interpreter = ij.macro.Interpreter.getInstance();
        if (interpreter != null && interpreter.getLineNumber() > 0) {
            by += " (line " + interpreter.getLineNumber() + ")";
        }
        return macro + ": " + by + " needs a display (it opened a dialog or a window), which a headless JVM has not;"
                + " give the command all its options in the macro, or run it under a virtual display (xvfb-run)";
    }

    /** An output stream that drops the stack traces of HeadlessExceptions, noting that one passed. */
    static final class TraceFilter extends java.io.PrintStream {
        volatile boolean sawHeadless;
        private boolean inTrace;

        TraceFilter(java.io.PrintStream to) {
            super(to, true, StandardCharsets.UTF_8);
        }

        @Override
        public synchronized void println(String text) {
            StringBuilder kept = new StringBuilder();
            for (String line : String.valueOf(text).split("\n", -1)) {
                if (line.startsWith("java.awt.HeadlessException")) {
                    sawHeadless = true;
                    inTrace = true;
                } else if (!(inTrace && (line.startsWith("\tat ") || line.startsWith("\t..."))))  {
                    inTrace = false;
                    kept.append(kept.length() > 0 ? "\n" : "").append(line);
                }
            }
            if (kept.length() > 0 && !kept.toString().isBlank()) {
                super.println(kept.toString());
            }
        }

        @Override
        public void println(Object x) {
            println(String.valueOf(x));
        }
    }

    /**
     * Runs the macro.
     *
     * @param args the macro file, and optionally its argument
     * @throws Exception if ImageJ's command table cannot be read or set
     */
    public static void main(String[] args) throws Exception {
        if (args.length < 1) {
            System.err.println("usage: java -Djava.awt.headless=true -cp ij.jar:plugins/* "
                    + Headless.class.getName() + " MACRO [ARGUMENT]");
            System.exit(2);
        }
        Hashtable<String, String> commands = new Hashtable<>();
        try (BufferedReader in = new BufferedReader(new InputStreamReader(
                IJ.class.getResourceAsStream("/IJ_Props.txt"), StandardCharsets.ISO_8859_1))) {
            for (String line; (line = in.readLine()) != null; ) {
                // key="Label[shortcut]",class.name("arg")
                int eq = line.indexOf("=\""), q2 = line.indexOf("\",", eq + 2);
                if (eq < 0 || q2 < 0) {
                    continue;
                }
                String label = line.substring(eq + 2, q2).replaceAll("\\[.*\\]$", "");
                commands.put(label, line.substring(q2 + 2).trim());
            }
        }
        Enumeration<URL> configs = Headless.class.getClassLoader().getResources("plugins.config");
        while (configs.hasMoreElements()) {
            try (BufferedReader in = new BufferedReader(
                    new InputStreamReader(configs.nextElement().openStream(), StandardCharsets.UTF_8))) {
                for (String line; (line = in.readLine()) != null; ) {
                    // Menu>Path, "Command", class.name
                    int q1 = line.indexOf('"'), q2 = line.lastIndexOf('"');
                    if (line.startsWith("#") || q1 < 0 || q2 <= q1) {
                        continue;
                    }
                    commands.put(line.substring(q1 + 1, q2), line.substring(line.lastIndexOf(',') + 1).trim());
                }
            }
        }
        Field table = Menus.class.getDeclaredField("pluginsTable");
        table.setAccessible(true);
        table.set(null, commands);
        // ImageJ shows a macro's errors, and some commands their options, in a dialog, which a
        // headless JVM cannot open: the HeadlessException's trace is left out of the output and
        // the run ends with one line saying what failed.
        TraceFilter out = new TraceFilter(System.out), err = new TraceFilter(System.err);
        System.setOut(out);
        System.setErr(err);
        boolean[] failed = {false};
        IJ.setExceptionHandler(e -> {
            failed[0] = true;
            if (!(e instanceof java.awt.HeadlessException)) {
                System.out.println(args[0] + ": " + e);
            }
        });
        ij.macro.Interpreter interpreter = new ij.macro.Interpreter();
        java.awt.HeadlessException headless = null;  // one that reached this runner, with its stack
        String result;
        try {
            result = interpreter.run(new String(java.nio.file.Files.readAllBytes(java.nio.file.Path.of(args[0])),
                    StandardCharsets.UTF_8), args.length > 1 ? args[1] : null);
        } catch (java.awt.HeadlessException e) {
            headless = e;
            result = "[aborted]";
        } catch (RuntimeException e) {
            if (!ij.Macro.MACRO_CANCELED.equals(e.getMessage())) {
                throw e;
            }
            result = "[aborted]";  // exit() or an abort: what it had to say is in the log already
        }
        String error = interpreter.getErrorMessage();
        if (error != null && !error.isBlank()) {
            System.out.println(args[0] + ": " + error.replaceAll("\\s+", " ").strip());
            failed[0] = true;
        } else if (out.sawHeadless || err.sawHeadless || headless != null) {
            System.out.println(headlessFailure(args[0], headless));
            failed[0] = true;
        }
        System.exit("[aborted]".equals(result) || failed[0] ? 1 : 0);
    }
}
