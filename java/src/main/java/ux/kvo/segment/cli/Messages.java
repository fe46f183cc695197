package ux.kvo.segment.cli;

import java.nio.file.AccessDeniedException;
import java.nio.file.FileAlreadyExistsException;
import java.nio.file.NoSuchFileException;

/** The tool's failures and their wording: one line each, never a stack trace. */
final class Messages {
    static final String PREFIX = "srgsegment: ";
    static final String HELP_HINT = "Try 'java -jar srgsegment.jar --help'.";

    private Messages() {}

    /** Bad input (a missing file, not an image, a size mismatch...): exit status 2. */
    static class BadInput extends Exception {
        private static final long serialVersionUID = 1L;

        BadInput(String message) {
            super(message);
        }
    }

    /** A bad command line: exit status 2, and the line that points to --help. */
    static final class BadUsage extends BadInput {
        private static final long serialVersionUID = 1L;

        BadUsage(String message) {
            super(message);
        }
    }

    /** The exit status of a failure: 2 for bad usage or input, 1 for any other. */
    static int status(Throwable e) {
        return e instanceof BadInput ? 2 : 1;
    }

    /** One line for a failure of any kind. */
    static String line(Throwable e) {
        if (e instanceof BadInput) {
            return e.getMessage();
        }
        if (e instanceof java.io.IOException) {
            return describe((java.io.IOException) e);
        }
        if (e instanceof OutOfMemoryError) {
            return "out of memory (" + e.getMessage() + "); give Java more heap with java -Xmx... -jar"
                    + " srgsegment.jar, or segment a smaller image";
        }
        if (e instanceof LinkageError) {
            return nativeLibrary((LinkageError) e);
        }
        return e.toString();
    }

    /** Why the native library cannot be used: its loader's own line, without the prefix. */
    static String nativeLibrary(LinkageError e) {
        // The library throws the loader's own line, the same on every use.
        String m = String.valueOf(e.getMessage());
        return m.startsWith(PREFIX) ? m.substring(PREFIX.length()) : "cannot load the native library: " + m;
    }

    /** An I/O failure in words: its message, or its kind when it has none. */
    static String describe(java.io.IOException e) {
        String m = e.getMessage();
        if (e instanceof NoSuchFileException) {
            return "no such file or folder: " + m;
        }
        if (e instanceof AccessDeniedException) {
            return "permission denied: " + m;
        }
        if (e instanceof FileAlreadyExistsException) {
            return "exists and is not a folder: " + m;
        }
        return m == null || m.isBlank() ? e.getClass().getSimpleName() : m;
    }

    /** True when a failure or one of its causes is the system's "no space left on device". */
    static boolean diskFull(Throwable e) {
        for (Throwable t = e; t != null; t = t.getCause()) {
            if (t.getMessage() != null && t.getMessage().contains("No space left on device")) {
                return true;
            }
        }
        return false;
    }

    /** A decoding failure in words; decoders often give no message for a damaged file. */
    static String damage(Exception e) {
        String m = e.getMessage();
        Throwable cause = e.getCause();
        if (cause != null && cause.getMessage() != null && (m == null || !m.contains(cause.getMessage()))) {
            m = (m == null ? "" : m + " ") + cause.getMessage();
        }
        if (m == null || m.isBlank() || m.trim().endsWith(":")) {
            return "the file is damaged or truncated";
        }
        return m.trim();
    }
}
