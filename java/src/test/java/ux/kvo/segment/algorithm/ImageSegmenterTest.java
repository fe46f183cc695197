package ux.kvo.segment.algorithm;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.awt.image.BufferedImage;
import java.util.Map;
import org.junit.jupiter.api.Test;

class ImageSegmenterTest {
    static int[] labelsOf(BufferedImage im, byte[] markers, ValueSpace space) {
        return ImageSegmenter.segmentation(im, markers, space, Policy.NEAREST).labels();
    }

    static int[] labelsOf(BufferedImage im, BufferedImage markers, ValueSpace space) {
        return ImageSegmenter.segmentation(im, new Seeds(im.getWidth(), im.getHeight()).labels(markers), space,
                Policy.NEAREST).labels();
    }

    @Test
    @SuppressWarnings("deprecation")
    void theDeprecatedNamesDelegateToTheirSuccessors() {
        BufferedImage im = halves(8, 4);
        byte[] markers = new byte[32];
        markers[0] = 1;
        markers[31] = 2;
        BufferedImage markerImage = new BufferedImage(8, 4, BufferedImage.TYPE_BYTE_GRAY);
        markerImage.getRaster().setDataElements(0, 0, 8, 4, markers);
        int[] want = labelsOf(im, markers, ValueSpace.RGB);
        assertArrayEquals(want, ImageSegmenter.segment(im, markers, ValueSpace.RGB));
        assertArrayEquals(want, ImageSegmenter.segment(im, markerImage, ValueSpace.RGB));
        Seeds seeds = new Seeds(8, 4).labels(markers);
        for (boolean mark : new boolean[] {false, true}) {
            Policy policy = Policy.of(mark);
            int[] labels = ImageSegmenter.segmentation(im, seeds, ValueSpace.RGB, policy).labels();
            Segmentation old = ImageSegmenter.segmentation(im, seeds, ValueSpace.RGB, mark);
            assertArrayEquals(labels, old.labels());
            assertEquals(mark, old.markBoundaries());
            assertArrayEquals(labels, ImageSegmenter.segmentation(im, markers, ValueSpace.RGB, mark).labels());
            int[] argb = im.getRGB(0, 0, 8, 4, null, 0, 8);
            assertArrayEquals(labels, ImageSegmenter.segmentation(argb, 8, 4, seeds, ValueSpace.RGB, mark).labels());
        }
        assertEquals(Segmentation.groupColor(7), Segmentation.groupColour(7));
        int[] drawing = new int[32];
        drawing[5] = 0xFF0000;
        assertArrayEquals(new Seeds(8, 4).drawing(drawing).markers(), new Seeds(8, 4).drawing(drawing, 8, 4).markers());
        assertEquals(Map.of(1, 0xFF0000), new Seeds(8, 4).drawing(drawing).drawingColours());
    }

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
        int[] labels = labelsOf(im, markers, ValueSpace.LUV);
        for (int y = 0; y < 4; y++) {
            for (int x = 0; x < 8; x++) {
                assertEquals(x < 4 ? 1 : 200, labels[y * 8 + x]);
            }
        }
        BufferedImage markerImage = new BufferedImage(8, 4, BufferedImage.TYPE_BYTE_GRAY);
        markerImage.getRaster().setSample(0, 0, 0, 1);
        markerImage.getRaster().setSample(7, 3, 0, 200);
        for (ValueSpace space : ValueSpace.values()) {
            assertArrayEquals(labels, labelsOf(im, markerImage, space), space.name());
        }
        // 255 is a group like any other, not "unreached".
        byte[] top = new byte[4];
        top[0] = 1;
        top[3] = (byte) 255;
        assertArrayEquals(new int[] {1, 1, 255, 255}, labelsOf(halves(4, 1), top, ValueSpace.RGB));
        BufferedImage topImage = new BufferedImage(4, 1, BufferedImage.TYPE_BYTE_GRAY);
        topImage.getRaster().setSample(0, 0, 0, 1);
        topImage.getRaster().setSample(3, 0, 0, 255);
        assertArrayEquals(new int[] {1, 1, 255, 255}, labelsOf(halves(4, 1), topImage, ValueSpace.RGB));
        int[] none = labelsOf(im, new byte[32], ValueSpace.GRAY);
        for (int l : none) {
            assertEquals(-1, l);
        }
    }

    @Test
    void rejectsBadArgumentsBeforeNativeCode() {
        BufferedImage im = halves(4, 2);
        assertThrows(NullPointerException.class, () -> labelsOf(null, new byte[8], ValueSpace.LUV));
        assertThrows(NullPointerException.class, () -> labelsOf(im, (byte[]) null, ValueSpace.LUV));
        assertThrows(NullPointerException.class, () -> labelsOf(im, new byte[8], null));
        IllegalArgumentException e = assertThrows(IllegalArgumentException.class,
                () -> labelsOf(im, new byte[7], ValueSpace.LUV));
        assertTrue(e.getMessage().contains("7") && e.getMessage().contains("8"), e.getMessage());
        assertThrows(IllegalArgumentException.class,
                () -> labelsOf(im, new BufferedImage(4, 3, BufferedImage.TYPE_BYTE_GRAY), ValueSpace.LUV));
        assertThrows(IllegalArgumentException.class,
                () -> labelsOf(im, new BufferedImage(4, 2, BufferedImage.TYPE_INT_RGB), ValueSpace.LUV));
    }

    @Test
    void valueSpacesByName() {
        assertEquals(ValueSpace.LUV, ValueSpace.parse("LUV"));
        assertEquals(ValueSpace.RGB, ValueSpace.parse("rgb"));
        assertEquals(ValueSpace.GRAY, ValueSpace.parse("grey"));
        assertEquals(2, ValueSpace.GRAY.mode());
        assertThrows(IllegalArgumentException.class, () -> ValueSpace.parse("hsv"));
    }

    @Test
    void markerImagesAsPeopleMakeThem() throws java.io.IOException {
        byte[] values = new byte[32];
        values[0] = 1;
        values[31] = 2;
        BufferedImage im = halves(8, 4);
        int[] want = labelsOf(im, values, ValueSpace.LUV);
        // An 8-bit grey PNG with a transparency chunk: ImageIO adds an alpha band.
        BufferedImage transparent = javax.imageio.ImageIO.read(
                new java.io.ByteArrayInputStream(Png.greyWithTransparency(8, 4, values)));
        assertEquals(2, transparent.getRaster().getNumBands());
        assertArrayEquals(want, labelsOf(im, transparent, ValueSpace.LUV));
        // 1-, 2- and 4-bit palette images: the index is the group.
        for (int bits : new int[] {1, 2, 4}) {
            int colours = 1 << bits;
            byte[] map = new byte[colours];
            java.awt.image.IndexColorModel cm = new java.awt.image.IndexColorModel(bits, colours, map, map, map);
            BufferedImage packed = new BufferedImage(8, 4, BufferedImage.TYPE_BYTE_BINARY, cm);
            packed.getRaster().setSample(0, 0, 0, 1);
            packed.getRaster().setSample(7, 3, 0, bits == 1 ? 0 : 2);
            int[] got = labelsOf(im, ImageSegmenter.markerBytes(roundTrip(packed)) , ValueSpace.LUV);
            assertArrayEquals(bits == 1 ? labelsOf(im, onlyFirst(values), ValueSpace.LUV) : want, got,
                    bits + "-bit palette");
        }
        // 16-bit grey: values up to 255 are groups, larger ones are refused by value and place.
        BufferedImage wide = new BufferedImage(8, 4, BufferedImage.TYPE_USHORT_GRAY);
        wide.getRaster().setSample(0, 0, 0, 1);
        wide.getRaster().setSample(7, 3, 0, 2);
        assertArrayEquals(want, labelsOf(im, wide, ValueSpace.LUV));
        wide.getRaster().setSample(3, 2, 0, 300);
        IllegalArgumentException big = assertThrows(IllegalArgumentException.class,
                () -> ImageSegmenter.markerBytes(wide));
        assertTrue(big.getMessage().contains("300") && big.getMessage().contains("(3, 2)"), big.getMessage());
        IllegalArgumentException colour = assertThrows(IllegalArgumentException.class,
                () -> ImageSegmenter.markerBytes(halves(8, 4)));
        assertTrue(colour.getMessage().contains("colour drawing"), colour.getMessage());
    }

    static byte[] onlyFirst(byte[] values) {
        byte[] v = values.clone();
        v[31] = 0;
        return v;
    }

    /** Through a PNG file, as a user's marker image would come. */
    static BufferedImage roundTrip(BufferedImage im) throws java.io.IOException {
        java.io.ByteArrayOutputStream bytes = new java.io.ByteArrayOutputStream();
        javax.imageio.ImageIO.write(im, "png", bytes);
        return javax.imageio.ImageIO.read(new java.io.ByteArrayInputStream(bytes.toByteArray()));
    }
}
