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
        String result = IJ.runMacroFile(args[0], args.length > 1 ? args[1] : null);
        System.exit("[aborted]".equals(result) ? 1 : 0);
    }
}
