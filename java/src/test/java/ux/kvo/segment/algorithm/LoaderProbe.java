package ux.kvo.segment.algorithm;

/** Run in a JVM of its own by the loader's tests: loads the library and segments 2 x 1 pixels. */
public final class LoaderProbe {
    private LoaderProbe() {}

    public static void main(String[] args) {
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
