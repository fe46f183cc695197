package ux.kvo.segment.algorithm;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.awt.image.BufferedImage;
import java.awt.image.IndexColorModel;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.function.Executable;

class RawSegmenterTest {
    @Test
    void countsAndMeansOfAHandWorkedVolume() {
        // 3 x 2 x 2, two channels. Channel 0 is dark (10, 12) on the left column pair and light
        // (200, 210) on the right column; channel 1 follows it. Group 5 seeds the left, group
        // 900 the right; 6-connected growth gives each side to its seed.
        int w = 3, h = 2;
        short[] c0z0 = {10, 12, 200, 10, 12, 210}, c1z0 = {1, 1, 9, 1, 1, 9};
        short[] c0z1 = {12, 10, 210, 12, 10, 200}, c1z1 = {1, 1, 9, 1, 1, 9};
        RawImage stack = RawImage.ofShorts(w, h, 2, c0z0, c1z0, c0z1, c1z1);
        int[][] markers = {{5, 0, 900, 0, 0, 0}, {0, 0, 0, 0, 0, 0}};
        RawSegmentation s = RawSegmenter.segmentation(stack, markers, Connectivity.SIX, Policy.NEAREST);
        assertArrayEquals(new int[] {5, 900}, s.groups());
        assertEquals(8, s.count(5));
        assertEquals(4, s.count(900));
        assertEquals(0, s.count(6));
        // Left: four 10s and four 12s; right: two 200s and two 210s.
        assertEquals(11.0, s.mean(5, 0));
        assertEquals(1.0, s.mean(5, 1));
        assertEquals(205.0, s.mean(900, 0));
        assertEquals(9.0, s.mean(900, 1));
        assertEquals(900, s.label(2, 1, 1));
        assertArrayEquals(new int[] {5, 5, 900, 5, 5, 900}, s.labels(1));
        assertThrows(IllegalArgumentException.class, () -> s.mean(6, 0));
        assertThrows(IllegalArgumentException.class, () -> s.mean(5, 2));
        // Group 900 needs a 16-bit label image.
        BufferedImage im = s.labelImage(0);
        assertEquals(BufferedImage.TYPE_USHORT_GRAY, im.getType());
        assertEquals(900, im.getRaster().getSample(2, 0, 0));
        assertEquals(5, im.getRaster().getSample(0, 1, 0));
    }

    @Test
    void seedsOfThreeHundredGroupsGrowOnePlane() {
        int w = 30, h = 20;
        float[] values = new float[w * h];
        int[] xy = new int[600];
        for (int k = 0; k < 300; k++) {
            xy[2 * k] = k % w;
            xy[2 * k + 1] = 2 * (k / w);
        }
        for (int i = 0; i < values.length; i++) {
            values[i] = (i / w) % 2 == 0 ? i : 1e6f;  // seeded rows distinct, the rows between far off
        }
        Seeds seeds = new Seeds(w, h).points(1, xy);
        assertEquals(300, seeds.largestGroup());
        assertThrows(IllegalStateException.class, seeds::markers);
        assertThrows(IllegalArgumentException.class,
                () -> ImageSegmenter.segmentation(new int[w * h], w, h, seeds, ValueSpace.GRAY, Policy.NEAREST));
        RawSegmentation s = RawSegmenter.segmentation(RawImage.ofFloats(w, h, 1, values), seeds, Connectivity.EIGHT, Policy.NEAREST);
        assertEquals(300, s.groups().length);
        for (int k = 0; k < 300; k++) {
            assertEquals(k + 1, s.label(k % w, 2 * (k / w), 0), "point " + k);
        }
        int[] m = seeds.intMarkers();
        assertEquals(300, m[18 * w + 29]);
    }

    @Test
    void labelImagesOfFewGroupsAreLabelPaletteImages() {
        byte[] plane = {0, 0, (byte) 200, (byte) 200};
        RawSegmentation s = RawSegmenter.segmentation(RawImage.ofBytes(2, 2, 1, plane),
                new int[][] {{3, 0, 0, 250}}, Connectivity.FOUR, Policy.NEAREST);
        BufferedImage im = s.labelImage(0);
        assertTrue(im.getColorModel() instanceof IndexColorModel && Seeds.isLabelImage(im));
        assertArrayEquals(new int[] {3, 3, 250, 250}, new Seeds(2, 2).labels(im).intMarkers());
    }

    @Test
    void refusesWhatDoesNotFit() {
        byte[] p = new byte[4];
        assertThrows(IllegalArgumentException.class, () -> RawImage.ofBytes(2, 2, 2, p));        // 1 plane, 2 channels
        assertThrows(IllegalArgumentException.class, () -> RawImage.ofBytes(3, 2, 1, p));        // plane too short
        assertThrows(NullPointerException.class, () -> RawImage.ofFloats(2, 2, 1, (float[]) null));
        // A null list of planes is named as the argument it is, by each factory.
        for (Executable f : new Executable[] {() -> RawImage.ofBytes(2, 2, 1, (byte[][]) null),
                () -> RawImage.ofShorts(2, 2, 1, (short[][]) null),
                () -> RawImage.ofFloats(2, 2, 1, (float[][]) null)}) {
            assertEquals("planes", assertThrows(NullPointerException.class, f).getMessage());
        }
        RawImage two = RawImage.ofBytes(2, 2, 1, p, p);
        assertThrows(IllegalArgumentException.class,
                () -> RawSegmenter.segmentation(two, new int[][] {new int[4]}, Connectivity.SIX, Policy.NEAREST));
        assertThrows(IllegalArgumentException.class,
                () -> RawSegmenter.segmentation(two, new int[][] {new int[4], new int[4]}, Connectivity.EIGHT, Policy.NEAREST));
        assertThrows(IllegalArgumentException.class,
                () -> RawSegmenter.segmentation(two, new Seeds(2, 2), Connectivity.SIX, Policy.NEAREST));
    }

    @Test
    void aVolumeWhosePlanesDifferIsCopiedAndMeasuredPlaneByPlane() {
        // Plane z holds values 100 z + (0..4) and seeds group z + 1: every plane is its own
        // group's (the planes differ by far more than their pixels do), so the labels and the
        // means of each plane are known.
        int w = 4, h = 3, d = 3, plane = w * h;
        short[][] values = new short[d][plane];
        int[][] markers = new int[d][plane];
        double[] means = new double[d];
        for (int z = 0; z < d; z++) {
            for (int i = 0; i < plane; i++) {
                values[z][i] = (short) (100 * z + (i * 7 + z) % 5);
                means[z] += values[z][i] / (double) plane;
            }
            markers[z][(5 * z + 1) % plane] = z + 1;
        }
        RawSegmentation s = RawSegmenter.segmentation(RawImage.of(w, h, 1, (Object[]) values), markers,
                Connectivity.SIX, Policy.NEAREST);
        assertEquals(Connectivity.SIX, s.connectivity());
        int[][] direct = new int[d][plane];
        SrgSegmenter.growLabels(values, 1, markers, direct, w, h, 6, false);
        for (int z = 0; z < d; z++) {
            int[] want = new int[plane];
            java.util.Arrays.fill(want, z + 1);
            assertArrayEquals(want, s.labels(z), "plane " + z);
            assertArrayEquals(want, direct[z], "growLabels, plane " + z);
            assertEquals(plane, s.count(z + 1));
            assertEquals(means[z], s.mean(z + 1, 0), 1e-9, "plane " + z);
        }
    }

    @Test
    void connectivityAndPlaneListsByName() {
        // {count, constant}: of(count) and neighbours() are inverse; spansPlanes for 6 and 26.
        Object[][] cases = {{4, Connectivity.FOUR}, {8, Connectivity.EIGHT}, {6, Connectivity.SIX},
            {26, Connectivity.TWENTY_SIX}};
        for (Object[] c : cases) {
            Connectivity k = (Connectivity) c[1];
            assertEquals(k, Connectivity.of((int) c[0]));
            assertEquals((int) c[0], k.neighbours());
            assertEquals((int) c[0] == 6 || (int) c[0] == 26, k.spansPlanes());
        }
        for (int bad : new int[] {0, 5, 18, -4}) {
            assertEquals("connectivity " + bad + " is none of 4, 8, 6, 26",
                    assertThrows(IllegalArgumentException.class, () -> Connectivity.of(bad)).getMessage());
        }
        // RawImage.of takes planes of any one sample type, held as objects.
        byte[] b = {1, 2, 3, 4};
        assertEquals(2, RawImage.of(2, 2, 1, b, b.clone()).depth());
        assertEquals(1, RawImage.of(2, 2, 1, new float[4]).depth());
        assertThrows(IllegalArgumentException.class, () -> RawImage.of(2, 2, 1, b, new short[4]));
        assertThrows(IllegalArgumentException.class, () -> RawImage.of(2, 2, 1, new int[4]));
        assertThrows(NullPointerException.class, () -> RawImage.of(2, 2, 1, b, null));
        assertThrows(NullPointerException.class, () -> RawImage.of(2, 2, 1, (Object[]) null));
    }

    @Test
    @SuppressWarnings("deprecation")
    void theIntFormsStillDelegate() {
        RawImage image = RawImage.ofBytes(2, 2, 1, new byte[] {0, 0, (byte) 200, (byte) 200});
        int[][] markers = {{3, 0, 0, 250}};
        RawSegmentation old = RawSegmenter.segmentation(image, markers, 4, Policy.NEAREST);
        RawSegmentation now = RawSegmenter.segmentation(image, markers, Connectivity.FOUR, Policy.NEAREST);
        assertArrayEquals(now.labels(0), old.labels(0));
        assertEquals(now.count(250), old.voxelCount(250));
        assertThrows(IllegalArgumentException.class, () -> RawSegmenter.segmentation(image, markers, 5, Policy.NEAREST));
    }

    @Test
    void aGrowthMaskKeepsItsOutsideOutOfEveryRegion() {
        // 5 x 3 x 2, one value everywhere; column 2 is outside the mask in both planes, a wall
        // that parts the left (group 1's seed) from the right (group 2's); group 3's only seed
        // lies on the wall and is ignored.
        int w = 5, h = 3, d = 2, plane = w * h;
        byte[][] values = {new byte[plane], new byte[plane]};
        byte[][] mask = new byte[d][plane];
        int[][] markers = new int[d][plane];
        int[][] want = new int[d][plane];
        for (int z = 0; z < d; z++) {
            for (int i = 0; i < plane; i++) {
                int x = i % w;
                mask[z][i] = (byte) (x == 2 ? 0 : 255);
                want[z][i] = x < 2 ? 1 : x > 2 ? 2 : RawSegmentation.UNREACHED;
            }
        }
        markers[0][0] = 1;
        markers[1][plane - 1] = 2;
        markers[0][w + 2] = 3;
        for (Policy policy : Policy.values()) {
            RawSegmentation s = RawSegmenter.segmentation(RawImage.of(w, h, 1, (Object[]) values), markers, mask,
                    Connectivity.SIX, policy);
            for (int z = 0; z < d; z++) {
                assertArrayEquals(want[z], s.labels(z), policy + ", plane " + z);
            }
            assertArrayEquals(new int[] {1, 2}, s.groups());
            assertEquals(12, s.count(1));
            assertEquals(0, s.count(3));
        }
        // A mask inside everywhere is no mask.
        byte[][] all = {new byte[plane], new byte[plane]};
        java.util.Arrays.fill(all[0], (byte) 1);
        java.util.Arrays.fill(all[1], (byte) 1);
        RawImage image = RawImage.ofBytes(w, h, 1, values);
        assertArrayEquals(RawSegmenter.segmentation(image, markers, Connectivity.TWENTY_SIX, Policy.NEAREST).labels(1),
                RawSegmenter.segmentation(image, markers, all, Connectivity.TWENTY_SIX, Policy.NEAREST).labels(1));
        // The photo door: the same wall in a 5 x 3 image, as bytes and as a mask image.
        java.awt.image.BufferedImage photo = new java.awt.image.BufferedImage(w, h,
                java.awt.image.BufferedImage.TYPE_INT_RGB);
        java.awt.image.BufferedImage maskImage = new java.awt.image.BufferedImage(w, h,
                java.awt.image.BufferedImage.TYPE_BYTE_BINARY);
        for (int i = 0; i < plane; i++) {
            maskImage.getRaster().setSample(i % w, i / w, 0, mask[0][i] != 0 ? 1 : 0);
        }
        Seeds seeds = new Seeds(w, h).point(1, 0, 0).point(2, 4, 2).point(3, 2, 1);
        assertArrayEquals(want[0], ImageSegmenter.segmentation(photo, seeds, mask[0], ValueSpace.RGB,
                Policy.NEAREST).labels());
        assertArrayEquals(want[0], ImageSegmenter.segmentation(photo, seeds, maskImage, ValueSpace.LUV,
                Policy.BOUNDARIES).labels());
        // A 16-bit grey mask picture is inside where its sample is non-zero, however dark.
        java.awt.image.BufferedImage deep = new java.awt.image.BufferedImage(w, h,
                java.awt.image.BufferedImage.TYPE_USHORT_GRAY);
        for (int i = 0; i < plane; i++) {
            deep.getRaster().setSample(i % w, i / w, 0, mask[0][i] != 0 ? 1 + i % 128 : 0);
        }
        assertArrayEquals(want[0], ImageSegmenter.segmentation(photo, seeds, deep, ValueSpace.GRAY,
                Policy.NEAREST).labels());
        assertArrayEquals(normalised(mask[0]), ImageSegmenter.maskBytes(deep));
        // Each plane keeps its own mask: plane 1 all outside leaves it unreached, and group 2,
        // seeded there, nowhere; in plane 0 only group 1 grows, left of the wall. So too in a
        // one-plane volume of plane 0.
        int[] left = want[0].clone();
        for (int i = 0; i < plane; i++) {
            left[i] = i % w < 2 ? 1 : RawSegmentation.UNREACHED;
        }
        byte[][] second = {mask[0], new byte[plane]};
        RawSegmentation own = RawSegmenter.segmentation(image, markers, second, Connectivity.SIX, Policy.NEAREST);
        assertArrayEquals(left, own.labels(0));
        int[] none = new int[plane];
        java.util.Arrays.fill(none, RawSegmentation.UNREACHED);
        assertArrayEquals(none, own.labels(1));
        assertArrayEquals(left, RawSegmenter.segmentation(RawImage.ofBytes(w, h, 1, new byte[][] {values[0]}),
                new int[][] {markers[0]}, new byte[][] {mask[0]}, Connectivity.SIX, Policy.NEAREST).labels(0));
        // Masks that do not fit are refused before any native work: too few or too many
        // planes, or a photo mask longer than the image.
        assertThrows(IllegalArgumentException.class, () -> SrgSegmenter.growMaskedLabels(values, 1, markers,
                new byte[][] {mask[0], mask[1], mask[0]}, new int[d][plane], w, h, 6, false));
        assertThrows(IllegalArgumentException.class, () -> ImageSegmenter.segmentation(new int[plane], w, h, seeds,
                new byte[plane + 1], ValueSpace.RGB, Policy.NEAREST));
        assertThrows(IllegalArgumentException.class,
                () -> RawSegmenter.segmentation(image, markers, new byte[][] {mask[0]}, Connectivity.SIX, Policy.NEAREST));
        assertThrows(NullPointerException.class, () -> SrgSegmenter.growMaskedLabels(values, 1, markers,
                new byte[][] {mask[0], null}, new int[d][plane], w, h, 6, false));
        assertThrows(IllegalArgumentException.class, () -> SrgSegmenter.growMaskedLabels(values, 1, markers,
                new byte[][] {mask[0], new byte[3]}, new int[d][plane], w, h, 6, false));
        assertThrows(IllegalArgumentException.class, () -> SrgSegmenter.segmentMaskedLabels(new byte[3 * plane],
                new byte[plane], new byte[plane - 1], new int[plane], w, h, 0, false));
    }

    /** A mask as 0 and 1. */
    private static byte[] normalised(byte[] mask) {
        byte[] out = new byte[mask.length];
        for (int i = 0; i < mask.length; i++) {
            out[i] = (byte) (mask[i] != 0 ? 1 : 0);
        }
        return out;
    }
}
