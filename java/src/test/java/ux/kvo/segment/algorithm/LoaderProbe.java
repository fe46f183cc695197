package ux.kvo.segment.algorithm;

import java.net.URL;
import java.net.URLClassLoader;
import java.nio.file.Path;

/**
 * Run in a JVM of its own by the loader's tests: loads the library and segments 2 x 1 pixels.
 * With "twice", segments through {@link ImageSegmenter} twice and prints each failure; with
 * "loaders", does the same in two class loaders of their own.
 */
public final class LoaderProbe {
    private LoaderProbe() {}

    public static void main(String[] args) throws Exception {
        String mode = args.length > 0 ? args[0] : "";
        if (mode.equals("twice")) {
            for (int i = 0; i < 2; i++) {
                try {
                    System.out.println("loaded " + ImageSegmenter.nativeVersion());
                } catch (Throwable e) {
                    System.out.println("failed: " + e);
                }
            }
            return;
        }
        if (mode.equals("loaders")) {
            URL jar = Path.of(System.getProperty("srg.jar")).toUri().toURL();
            for (int i = 0; i < 2; i++) {
                try (URLClassLoader loader = new URLClassLoader(new URL[] {jar}, ClassLoader.getPlatformClassLoader())) {
                    Class<?> c = Class.forName(ImageSegmenter.class.getName(), true, loader);
                    System.out.println("loader " + i + " loaded " + c.getMethod("nativeVersion").invoke(null));
                } catch (java.lang.reflect.InvocationTargetException e) {
                    System.out.println("loader " + i + " failed: " + e.getCause());
                    System.exit(3);
                }
            }
            return;
        }
        try {
            byte[] out = new byte[2];
            SrgSegmenter.segment(new byte[6], new byte[] {1, 0}, out, 2, 1, SrgSegmenter.MODE_LUV);
            System.out.println("loaded " + SrgSegmenter.nativeVersion() + " " + out[1]);
        } catch (Throwable e) {
            System.out.println("failed: " + e);
            System.exit(3);
        }
    }
}
