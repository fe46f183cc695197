package ux.kvo.segment.algorithm;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;
import java.util.Random;
import java.util.concurrent.ExecutorService;
import java.util.concurrent.Executors;
import java.util.concurrent.Future;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.ValueSource;

class SrgSegmenterTest {
    static final int W = 23, H = 17;

    /** A left-to-right gradient with a bright blob, and strokes of groups 1 and 2. */
    static byte[][] sample(long seed) {
        Random rnd = new Random(seed);
        byte[] rgb = new byte[3 * W * H];
        byte[] markers = new byte[W * H];
        for (int y = 0; y < H; y++) {
            for (int x = 0; x < W; x++) {
                int i = y * W + x;
                boolean blob = (x - 8) * (x - 8) + (y - 8) * (y - 8) < 30;
                rgb[3 * i] = (byte) (blob ? 220 : 10 * x % 256);
                rgb[3 * i + 1] = (byte) (blob ? 40 + rnd.nextInt(20) : 90);
                rgb[3 * i + 2] = (byte) rnd.nextInt(256);
            }
        }
        markers[8 * W + 8] = 1;
        markers[8 * W + 9] = 1;
        markers[(H - 1) * W + W - 1] = 2;
        markers[W - 1] = 2;
        return new byte[][] {rgb, markers};
    }

    static byte[] run(byte[] rgb, byte[] markers, int mode) {
        byte[] out = new byte[W * H];
        SrgSegmenter.segment(rgb, markers, out, W, H, mode);
        return out;
    }

    @Test
    void luvIsTheDefaultForEveryOtherMode() {
        byte[][] s = sample(1);
        byte[] luv = run(s[0], s[1], SrgSegmenter.MODE_LUV);
        for (int mode : new int[] {3, -1, Integer.MIN_VALUE, 42}) {
            assertArrayEquals(luv, run(s[0], s[1], mode), "mode " + mode);
        }
    }

    @ParameterizedTest
    @ValueSource(ints = {SrgSegmenter.MODE_LUV, SrgSegmenter.MODE_RGB, SrgSegmenter.MODE_GRAY})
    void labelsFollowTheSeeds(int mode) {
        byte[][] s = sample(2);
        byte[] rgbCopy = s[0].clone();
        byte[] markersCopy = s[1].clone();
        byte[] out = new byte[W * H + 5];
        Arrays.fill(out, (byte) 77);
        SrgSegmenter.segment(s[0], s[1], out, W, H, mode);
        assertArrayEquals(rgbCopy, s[0], "rgb unchanged");
        assertArrayEquals(markersCopy, s[1], "markers unchanged");
        for (int i = 0; i < W * H; i++) {
            assertTrue(out[i] == 1 || out[i] == 2, "pixel " + i + " is " + out[i]);
            if (s[1][i] != 0) {
                assertEquals(s[1][i], out[i], "seed pixel " + i);
            }
        }
        for (int i = W * H; i < out.length; i++) {
            assertEquals(77, out[i], "byte past the image");
        }
        // The blob is claimed by its own group.
        assertEquals(1, out[7 * W + 8]);
        assertEquals(2, out[W * H - 2]);
        // Nothing carries over between calls.
        assertArrayEquals(Arrays.copyOf(out, W * H), run(s[0], s[1], mode));
    }

    @ParameterizedTest
    @ValueSource(ints = {SrgSegmenter.MODE_LUV, SrgSegmenter.MODE_RGB, SrgSegmenter.MODE_GRAY})
    void noSeedsLeaveEveryPixelUnreachedAndOneGroupTakesAll(int mode) {
        byte[][] s = sample(3);
        byte[] none = run(s[0], new byte[W * H], mode);
        for (byte b : none) {
            assertEquals(-1, b);
        }
        byte[] one = new byte[W * H];
        one[5] = 1;
        one[100] = 1;
        for (byte b : run(s[0], one, mode)) {
            assertEquals(1, b);
        }
    }

    @Test
    void markersAboveTwoGrowTheirOwnRegions() {
        byte[] rgb = new byte[3 * 4 * 2];
        for (int i = 0; i < 4 * 2; i++) {
            rgb[3 * i] = (byte) ((i % 4) < 2 ? 0 : 250);
        }
        byte[] markers = new byte[8];
        markers[0] = (byte) 200;
        markers[7] = (byte) 255;
        byte[] out = new byte[8];
        SrgSegmenter.segment(rgb, markers, out, 4, 2, SrgSegmenter.MODE_RGB);
        assertArrayEquals(new byte[] {(byte) 200, (byte) 200, -1, -1, (byte) 200, (byte) 200, -1, -1}, out);
    }

    @ParameterizedTest
    @ValueSource(ints = {SrgSegmenter.MODE_LUV, SrgSegmenter.MODE_RGB, SrgSegmenter.MODE_GRAY})
    void everyMarkerValueIsAGroup(int mode) {
        // Column v holds grey v in both rows; the top pixel is a seed of group v.
        int w = 256, h = 2;
        byte[] rgb = new byte[3 * w * h];
        byte[] markers = new byte[w * h];
        for (int v = 0; v < w; v++) {
            for (int y = 0; y < h; y++) {
                for (int c = 0; c < 3; c++) {
                    rgb[3 * (y * w + v) + c] = (byte) v;
                }
            }
            markers[v] = (byte) v;
        }
        byte[] out = new byte[w * h];
        SrgSegmenter.segment(rgb, markers, out, w, h, mode);
        for (int v = 1; v < w; v++) {
            assertEquals((byte) v, out[v], "seed " + v);
            assertEquals((byte) v, out[w + v], "below seed " + v);
        }
    }

    @Test
    void thinAndEmptyImages() {
        byte[] out = {9, 9, 9};
        SrgSegmenter.segment(new byte[9], new byte[] {0, 2, 0}, out, 3, 1, SrgSegmenter.MODE_LUV);
        assertArrayEquals(new byte[] {2, 2, 2}, out);
        SrgSegmenter.segment(new byte[9], new byte[] {1, 0, 0}, out, 1, 3, SrgSegmenter.MODE_GRAY);
        assertArrayEquals(new byte[] {1, 1, 1}, out);
        byte[] untouched = {5};
        SrgSegmenter.segment(new byte[0], new byte[0], untouched, 0, 7, SrgSegmenter.MODE_LUV);
        SrgSegmenter.segment(new byte[0], new byte[0], untouched, 7, 0, SrgSegmenter.MODE_LUV);
        assertEquals(5, untouched[0]);
    }

    @Test
    void badArgumentsAreRejectedBeforeAnythingIsWritten() {
        byte[] rgb = new byte[3 * 6], markers = new byte[6], out = new byte[6];
        Arrays.fill(out, (byte) 3);
        NullPointerException npe = assertThrows(NullPointerException.class,
                () -> SrgSegmenter.segment(rgb, null, out, 3, 2, 0));
        assertTrue(npe.getMessage().contains("markers"), npe.getMessage());
        assertThrows(NullPointerException.class, () -> SrgSegmenter.segment(null, markers, out, 3, 2, 0));
        assertThrows(NullPointerException.class, () -> SrgSegmenter.segment(rgb, markers, null, 3, 2, 0));
        int[][] sizes = {{-1, 2}, {3, -2}, {Integer.MAX_VALUE, 2}, {65536, 65536}, {3, 3}, {7, 1}, {46341, 46341},
            {Integer.MAX_VALUE, Integer.MAX_VALUE}, {Integer.MAX_VALUE, 1}, {1, 715827883}};
        for (int[] size : sizes) {
            IllegalArgumentException e = assertThrows(IllegalArgumentException.class,
                    () -> SrgSegmenter.segment(rgb, markers, out, size[0], size[1], 0),
                    size[0] + " x " + size[1]);
            assertTrue(e.getMessage() != null && !e.getMessage().isEmpty());
            if (size[0] > 0 && size[1] > 0 && (long) size[0] * size[1] > Integer.MAX_VALUE / 3) {
                assertTrue(e.getMessage().contains("2147483647"), e.getMessage());
            }
        }
        IllegalArgumentException shortRgb = assertThrows(IllegalArgumentException.class,
                () -> SrgSegmenter.segment(new byte[17], markers, out, 3, 2, 0));
        assertTrue(shortRgb.getMessage().contains("17") && shortRgb.getMessage().contains("18"),
                shortRgb.getMessage());
        assertThrows(IllegalArgumentException.class,
                () -> SrgSegmenter.segment(rgb, new byte[5], out, 3, 2, 0));
        assertThrows(IllegalArgumentException.class,
                () -> SrgSegmenter.segment(rgb, markers, new byte[5], 3, 2, 0));
        for (byte b : out) {
            assertEquals(3, b);
        }
    }

    @Test
    void concurrentCallsMatchSequentialOnes() throws Exception {
        int n = 24;
        byte[][][] inputs = new byte[n][][];
        byte[][] expected = new byte[n][];
        for (int k = 0; k < n; k++) {
            inputs[k] = sample(100 + k);
            expected[k] = run(inputs[k][0], inputs[k][1], k % 3);
        }
        ExecutorService pool = Executors.newFixedThreadPool(8);
        try {
            List<Future<byte[]>> results = new ArrayList<>();
            for (int round = 0; round < 4; round++) {
                for (int k = 0; k < n; k++) {
                    final int j = k;
                    results.add(pool.submit(() -> run(inputs[j][0], inputs[j][1], j % 3)));
                }
            }
            for (int i = 0; i < results.size(); i++) {
                assertArrayEquals(expected[i % n], results.get(i).get(), "call " + i);
            }
        } finally {
            pool.shutdown();
        }
    }

    @Test
    void segmentLabelsKeepsTopGroupsAndMarksBoundariesOnlyWhenAsked() {
        // 5 x 1 RGB: seeds 254 and 255 at the ends; the middle pixel ties between them.
        byte[] rgb = {0, 0, 0, 0, 0, 0, 9, 9, 9, (byte) 200, (byte) 200, (byte) 200, (byte) 200, (byte) 200, (byte) 200};
        byte[] markers = {(byte) 254, 0, 0, 0, (byte) 255};
        int[] labels = new int[6];
        labels[5] = 42;
        SrgSegmenter.segmentLabels(rgb, markers, labels, 5, 1, SrgSegmenter.MODE_RGB, false);
        assertArrayEquals(new int[] {254, 254, 254, 255, 255, 42}, labels);
        SrgSegmenter.segmentLabels(rgb, markers, labels, 5, 1, SrgSegmenter.MODE_RGB, true);
        assertArrayEquals(new int[] {254, 254, -2, 255, 255, 42}, labels);
        SrgSegmenter.segmentLabels(rgb, new byte[5], labels, 5, 1, SrgSegmenter.MODE_LUV, true);
        assertArrayEquals(new int[] {-1, -1, -1, -1, -1, 42}, labels);
        assertThrows(NullPointerException.class,
                () -> SrgSegmenter.segmentLabels(rgb, markers, null, 5, 1, 0, false));
        IllegalArgumentException shortLabels = assertThrows(IllegalArgumentException.class,
                () -> SrgSegmenter.segmentLabels(rgb, markers, new int[4], 5, 1, 0, false));
        assertTrue(shortLabels.getMessage().contains("labels"), shortLabels.getMessage());
    }

    @Test
    void theCollectorRunsWhileACallSegments() throws Exception {
        // A collection requested while a call is inside its native method must finish before
        // the call returns: the call holds no lock on the Java heap. The test waits until the
        // calling thread's top frame is the native method, and grows the image when a fast
        // machine finishes the call before the collection could be timed.
        for (int side = 2000; side <= 8000; side *= 2) {
            int w = side, h = side;
            byte[] rgb = new byte[3 * w * h], markers = new byte[w * h], out = new byte[w * h];
            new Random(5).nextBytes(rgb);
            markers[0] = 1;
            markers[w * h - 1] = 2;
            long[] returned = new long[1];
            Thread call = new Thread(() -> {
                SrgSegmenter.segment(rgb, markers, out, w, h, SrgSegmenter.MODE_LUV);
                returned[0] = System.nanoTime();
            });
            call.start();
            boolean inside = false;
            while (call.isAlive() && !(inside = inNativeSegment(call))) {
                Thread.onSpinWait();
            }
            System.gc();
            long collected = System.nanoTime();
            call.join();
            assertTrue(returned[0] > 0, "the call did not finish");
            if (inside && collected < returned[0]) {
                return;  // the collection finished while the call was still segmenting
            }
        }
        throw new AssertionError("System.gc() never finished before a native call returned");
    }

    /** True when the thread is inside the native {@code SrgSegmenter.segment}. */
    private static boolean inNativeSegment(Thread t) {
        StackTraceElement[] stack = t.getStackTrace();
        return stack.length > 0 && stack[0].isNativeMethod() && stack[0].getMethodName().equals("segment")
                && stack[0].getClassName().equals(SrgSegmenter.class.getName());
    }
}
