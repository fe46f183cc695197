package ux.kvo.segment.algorithm;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.awt.image.BufferedImage;
import org.junit.jupiter.api.Test;

class ImageSegmenterTest {
    /** Left half dark, right half light. */
    static BufferedImage halves(int w, int h) {
        BufferedImage im = new BufferedImage(w, h, BufferedImage.TYPE_INT_RGB);
        for (int y = 0; y < h; y++) {
            for (int x = 0; x < w; x++) {
                im.setRGB(x, y, x < w / 2 ? 0x102030 : 0xE0D0C0);
            }
        }
        return im;
    }

    @Test
    void segmentsFromArrayOrMarkerImage() {
        BufferedImage im = halves(8, 4);
        byte[] markers = new byte[32];
        markers[0] = 1;
        markers[31] = (byte) 200;
        int[] labels = ImageSegmenter.segment(im, markers, ValueSpace.LUV);
        for (int y = 0; y < 4; y++) {
            for (int x = 0; x < 8; x++) {
                assertEquals(x < 4 ? 1 : 200, labels[y * 8 + x]);
            }
        }
        BufferedImage markerImage = new BufferedImage(8, 4, BufferedImage.TYPE_BYTE_GRAY);
        markerImage.getRaster().setSample(0, 0, 0, 1);
        markerImage.getRaster().setSample(7, 3, 0, 200);
        for (ValueSpace space : ValueSpace.values()) {
            assertArrayEquals(labels, ImageSegmenter.segment(im, markerImage, space), space.name());
        }
        // 255 is a group like any other, not "unreached".
        byte[] top = new byte[4];
        top[0] = 1;
        top[3] = (byte) 255;
        assertArrayEquals(new int[] {1, 1, 255, 255}, ImageSegmenter.segment(halves(4, 1), top, ValueSpace.RGB));
        int[] none = ImageSegmenter.segment(im, new byte[32], ValueSpace.GRAY);
        for (int l : none) {
            assertEquals(-1, l);
        }
    }

    @Test
    void rejectsBadArgumentsBeforeNativeCode() {
        BufferedImage im = halves(4, 2);
        assertThrows(NullPointerException.class, () -> ImageSegmenter.segment(null, new byte[8], ValueSpace.LUV));
        assertThrows(NullPointerException.class, () -> ImageSegmenter.segment(im, (byte[]) null, ValueSpace.LUV));
        assertThrows(NullPointerException.class, () -> ImageSegmenter.segment(im, new byte[8], null));
        IllegalArgumentException e = assertThrows(IllegalArgumentException.class,
                () -> ImageSegmenter.segment(im, new byte[7], ValueSpace.LUV));
        assertTrue(e.getMessage().contains("7") && e.getMessage().contains("8"), e.getMessage());
        assertThrows(IllegalArgumentException.class,
                () -> ImageSegmenter.segment(im, new BufferedImage(4, 3, BufferedImage.TYPE_BYTE_GRAY), ValueSpace.LUV));
        assertThrows(IllegalArgumentException.class,
                () -> ImageSegmenter.segment(im, new BufferedImage(4, 2, BufferedImage.TYPE_INT_RGB), ValueSpace.LUV));
    }

    @Test
    void valueSpacesByName() {
        assertEquals(ValueSpace.LUV, ValueSpace.parse("LUV"));
        assertEquals(ValueSpace.RGB, ValueSpace.parse("rgb"));
        assertEquals(ValueSpace.GRAY, ValueSpace.parse("grey"));
        assertEquals(2, ValueSpace.GRAY.mode());
        assertThrows(IllegalArgumentException.class, () -> ValueSpace.parse("hsv"));
    }
}
