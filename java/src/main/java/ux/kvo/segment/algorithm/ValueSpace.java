package ux.kvo.segment.algorithm;

import java.util.Locale;

/** The space in which pixel similarity is measured. Constants: safe to share between threads. */
public enum ValueSpace {
    /** CIE L*u*v*, the default: perceptual colour differences. */
    LUV(SrgSegmenter.MODE_LUV),
    /** Red, green and blue as floats 0 to 255. */
    RGB(SrgSegmenter.MODE_RGB),
    /** Grey level (r + g + b) / 3. */
    GRAY(SrgSegmenter.MODE_GRAY);

    private final int mode;

    ValueSpace(int mode) {
        this.mode = mode;
    }

    /**
     * The mode number of {@link SrgSegmenter#segment}.
     *
     * @return 0, 1 or 2
     */
    public int mode() {
        return mode;
    }

    /**
     * The value space named {@code luv}, {@code rgb} or {@code gray} (any case; {@code grey} too).
     *
     * @param name the name
     * @return the value space
     * @throws IllegalArgumentException for any other name
     */
    public static ValueSpace parse(String name) {
        switch (name.toLowerCase(Locale.ROOT)) {
            case "luv": return LUV;
            case "rgb": return RGB;
            case "gray":
            case "grey": return GRAY;
            default: throw new IllegalArgumentException("unknown value space '" + name + "' (use luv, rgb or gray)");
        }
    }
}
