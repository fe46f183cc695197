package ux.kvo.segment.algorithm;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.awt.image.BufferedImage;
import java.util.Map;
import org.junit.jupiter.api.Test;

class SegmentationTest {
    /** 6 x 2: three dark columns (10, 20, 30 in red), three light (200, 210, 221 in red). */
    static BufferedImage twoHalves() {
        BufferedImage im = new BufferedImage(6, 2, BufferedImage.TYPE_INT_RGB);
        int[] red = {10, 20, 30, 200, 210, 221};
        for (int y = 0; y < 2; y++) {
            for (int x = 0; x < 6; x++) {
                im.setRGB(x, y, red[x] << 16 | (y * 3) << 8 | 7);
            }
        }
        return im;
    }

    @Test
    void groupsCountsMeansAndPictures() {
        BufferedImage im = twoHalves();
        Seeds seeds = new Seeds(6, 2).point(3, 0, 0).point(200, 5, 1);
        Segmentation s = ImageSegmenter.segmentation(im, seeds, ValueSpace.RGB, Policy.NEAREST);
        assertArrayEquals(new int[] {3, 200}, s.groups());
        assertEquals(6, s.count(3));
        assertEquals(0, s.count(4));
        // Group 3: red (10 + 20 + 30) * 2 / 6 = 20, green (0 * 3 + 3 * 3) / 6 = 1.5 -> 2, blue 7.
        assertEquals(20 << 16 | 2 << 8 | 7, s.meanColor(3));
        // Group 200: red (200 + 210 + 221) * 2 / 6 = 210.33 -> 210.
        assertEquals(210 << 16 | 2 << 8 | 7, s.meanColor(200));
        assertThrows(IllegalArgumentException.class, () -> s.meanColor(4));
        assertThrows(IllegalArgumentException.class, () -> s.count(0));
        assertEquals(0, s.boundaryCount());
        assertEquals(0, s.boundaryPixels().length);
        assertEquals(200, s.label(4, 0));
        int[] copy = s.labels();
        copy[0] = 99;
        assertEquals(3, s.label(0, 0), "labels() is a copy");
        BufferedImage labelImage = s.labelImage();
        assertEquals(3, labelImage.getRaster().getSample(2, 1, 0));
        assertEquals(200, labelImage.getRaster().getSample(3, 0, 0));
        BufferedImage overlay = s.overlay();
        assertEquals(Segmentation.groupColor(3), overlay.getRGB(0, 0) & 0xFFFFFF, "seeds drawn in their colour");
        assertEquals(0xFFFFFF, overlay.getRGB(2, 0) & 0xFFFFFF, "region edges are white");
        assertTrue(s.toString().contains("[3, 200]"), s.toString());

        Segmentation marked = ImageSegmenter.segmentation(im, new Seeds(6, 2).point(1, 0, 0).point(2, 5, 0)
                .point(2, 2, 1), ValueSpace.RGB, Policy.BOUNDARIES);
        assertTrue(marked.boundaryCount() > 0);
        for (int i : marked.boundaryPixels()) {
            assertEquals(Segmentation.BOUNDARY, marked.labels()[i]);
            assertEquals(0, marked.labelImage().getRaster().getSample(i % 6, i / 6, 0));
        }
    }

    @Test
    void everyKindOfSeedGivesTheLabelsOfItsMarkerArray() {
        int w = 12, h = 8;
        BufferedImage photo = new BufferedImage(w, h, BufferedImage.TYPE_3BYTE_BGR);
        for (int y = 0; y < h; y++) {
            for (int x = 0; x < w; x++) {
                photo.setRGB(x, y, (x * 20) << 16 | (y * 30) << 8 | (x * y) % 256);
            }
        }
        byte[] want = new byte[w * h];
        want[2 * w + 3] = 1;                                // point
        for (int x = 5; x <= 9; x++) {                      // stroke (5, 6) - (9, 6), radius 0
            want[6 * w + x] = 2;
        }
        want[0] = 3;                                        // mask
        want[w - 1] = 3;
        BufferedImage maskImage = new BufferedImage(w, h, BufferedImage.TYPE_BYTE_BINARY);
        maskImage.getRaster().setSample(0, 0, 0, 1);
        maskImage.getRaster().setSample(w - 1, 0, 0, 1);
        boolean[] mask = new boolean[w * h];
        mask[0] = mask[w - 1] = true;
        BufferedImage labelImage = new BufferedImage(w, h, BufferedImage.TYPE_BYTE_GRAY);
        labelImage.getRaster().setSample(3, 2, 0, 1);
        for (int x = 5; x <= 9; x++) {
            labelImage.getRaster().setSample(x, 6, 0, 2);
        }
        labelImage.getRaster().setSample(0, 0, 0, 3);
        labelImage.getRaster().setSample(w - 1, 0, 0, 3);

        Seeds[] kinds = {
            new Seeds(w, h).point(1, 3, 2).stroke(2, 0, 5, 6, 9, 6).mask(3, mask),
            new Seeds(w, h).point(1, 3, 2).stroke(2, 0, 5, 6, 7, 6, 9, 6).mask(3, maskImage),
            new Seeds(w, h).labels(labelImage),
            new Seeds(w, h).point(2, 0, 0).point(3, 0, 0).point(3, w - 1, 0).point(1, 3, 2)
                    .stroke(2, 0.3, 5, 6, 9, 6),  // the later seed wins where two fall on one pixel
        };
        int[] expected = ImageSegmenter.segmentation(photo, want, ValueSpace.LUV, Policy.NEAREST).labels();
        for (int k = 0; k < kinds.length; k++) {
            assertArrayEquals(want, kinds[k].markers(), "kind " + k);
            assertArrayEquals(expected, ImageSegmenter.segmentation(photo, kinds[k], ValueSpace.LUV, Policy.NEAREST).labels());
        }
        // The photo as packed ARGB gives the same result as the image.
        int[] argb = photo.getRGB(0, 0, w, h, null, 0, w);
        assertArrayEquals(expected, ImageSegmenter.segmentation(argb, w, h, kinds[0], ValueSpace.LUV, Policy.NEAREST).labels());
        // A wide stroke covers a disc around each point.
        byte[] disc = new Seeds(w, h).stroke(4, 2, 6, 4).markers();
        int count = 0;
        for (int y = 0; y < h; y++) {
            for (int x = 0; x < w; x++) {
                boolean inside = (x - 6) * (x - 6) + (y - 4) * (y - 4) <= 4;
                assertEquals(inside ? 4 : 0, disc[y * w + x], "(" + x + ", " + y + ")");
                count += inside ? 1 : 0;
            }
        }
        assertEquals(13, count);
    }

    @Test
    void aColourDrawingNumbersItsColoursInRasterOrder() {
        BufferedImage drawing = new BufferedImage(4, 3, BufferedImage.TYPE_INT_ARGB);
        drawing.setRGB(3, 0, 0xFF00FF00);   // green first in raster order: group 1
        drawing.setRGB(1, 1, 0xFFFF0000);   // red: group 2
        drawing.setRGB(0, 2, 0xFF00FF00);   // green again
        drawing.setRGB(2, 2, 0xFF000000);   // black: no seed
        drawing.setRGB(3, 2, 0x000000FF);   // fully transparent blue: no seed
        Seeds seeds = new Seeds(4, 3).drawing(drawing);
        byte[] m = seeds.markers();
        assertEquals(1, m[3]);
        assertEquals(2, m[5]);
        assertEquals(1, m[8]);
        assertEquals(0, m[10]);
        assertEquals(0, m[11]);
        assertEquals(Map.of(1, 0x00FF00, 2, 0xFF0000), seeds.drawingColors());
        // The same drawing as TYPE_INT_RGB data (alpha byte 0 throughout) and as ARGB ints.
        BufferedImage rgb = new BufferedImage(4, 3, BufferedImage.TYPE_INT_RGB);
        rgb.getGraphics().drawImage(drawing, 0, 0, null);
        int[] raw = ((java.awt.image.DataBufferInt) rgb.getRaster().getDataBuffer()).getData();
        byte[] fromInts = new Seeds(4, 3).drawing(raw).markers();
        assertEquals(1, fromInts[3]);
        assertEquals(2, fromInts[5]);

        BufferedImage many = new BufferedImage(16, 16, BufferedImage.TYPE_INT_RGB);
        for (int i = 0; i < 256; i++) {
            many.setRGB(i % 16, i / 16, (i + 1) << 8 | 1);  // 256 distinct colours
        }
        IllegalArgumentException e = assertThrows(IllegalArgumentException.class,
                () -> new Seeds(16, 16).drawing(many));
        assertTrue(e.getMessage().contains("antialiasing"), e.getMessage());
    }

    @Test
    void seedsRejectWhatTheyCannotPlace() {
        Seeds s = new Seeds(4, 3);
        assertThrows(IllegalArgumentException.class, () -> s.point(0, 1, 1));
        assertThrows(IllegalArgumentException.class, () -> s.point(-4, 1, 1));
        assertThrows(IllegalArgumentException.class, () -> s.point(1, 4, 0));
        assertThrows(IllegalArgumentException.class, () -> s.stroke(1, -1, 0, 0));
        assertThrows(IllegalArgumentException.class, () -> s.stroke(1, 1, 0, 0, 1));
        assertThrows(IllegalArgumentException.class, () -> s.mask(1, new boolean[11]));
        assertThrows(IllegalArgumentException.class, () -> s.drawing(new BufferedImage(3, 3, BufferedImage.TYPE_INT_RGB)));
        assertThrows(IllegalArgumentException.class, () -> new Seeds(0, 3));
        assertThrows(IllegalArgumentException.class,
                () -> ImageSegmenter.segmentation(twoHalves(), s, ValueSpace.LUV, Policy.NEAREST));
    }
}
