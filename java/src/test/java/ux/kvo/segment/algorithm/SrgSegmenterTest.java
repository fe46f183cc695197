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

    /** The grey of a sample image: one byte per pixel. */
    static byte[] greyPlane(byte[] rgb) {
        byte[] g = new byte[rgb.length / 3];
        for (int i = 0; i < g.length; i++) {
            g[i] = rgb[3 * i];
        }
        return g;
    }

    static int[] intMarkers(byte[] markers) {
        int[] m = new int[markers.length];
        for (int i = 0; i < m.length; i++) {
            m[i] = markers[i] & 0xFF;
        }
        return m;
    }

    @Test
    void growLabelsOnPlanesEqualsTheGreyAndRgbModes() {
        for (long seed = 1; seed <= 6; seed++) {
            byte[][] in = sample(seed);
            int w = 3 + (int) (seed % 3) * 5, h = in[1].length / w;
            byte[] rgb = Arrays.copyOf(in[0], 3 * w * h), markers = Arrays.copyOf(in[1], w * h);
            byte[] grey = greyPlane(rgb);
            byte[] greyRgb = new byte[3 * w * h];
            byte[][] planes = new byte[3][w * h];
            for (int i = 0; i < w * h; i++) {
                for (int c = 0; c < 3; c++) {
                    greyRgb[3 * i + c] = grey[i];
                    planes[c][i] = rgb[3 * i + c];
                }
            }
            short[] wide = new short[w * h];
            float[] floats = new float[w * h];
            for (int i = 0; i < w * h; i++) {
                wide[i] = (short) (grey[i] & 0xFF);
                floats[i] = grey[i] & 0xFF;
            }
            for (boolean mark : new boolean[] {false, true}) {
                int[] want = new int[w * h], got = new int[w * h];
                SrgSegmenter.segmentLabels(greyRgb, markers, want, w, h, SrgSegmenter.MODE_GRAY, mark);
                for (Object[] values : new Object[][] {{grey}, {wide}, {floats}}) {
                    SrgSegmenter.growLabels(values, 1, new int[][] {intMarkers(markers)}, new int[][] {got}, w, h, 8, mark);
                    assertArrayEquals(want, got, "one plane of " + values[0].getClass().getSimpleName());
                }
                SrgSegmenter.segmentLabels(rgb, markers, want, w, h, SrgSegmenter.MODE_RGB, mark);
                int[] aliased = intMarkers(markers);
                SrgSegmenter.growLabels(planes, 3, new int[][] {aliased}, new int[][] {aliased}, w, h, 8, mark);
                assertArrayEquals(want, aliased, "three planes, the labels over the markers");
            }
        }
    }

    @Test
    void growLabelsGrowsAVolumePlaneByPlane() {
        // Two planes of 4 x 2: dark on the left, light on the right, in both planes; a dark
        // seed of group 9 in plane 0 and a light seed of group 70000 in plane 1.
        int w = 4, h = 2;
        short[][] values = new short[2][w * h];
        for (short[] p : values) {
            for (int i = 0; i < w * h; i++) {
                p[i] = (short) (i % w < 2 ? 100 : 60000);
            }
        }
        int[][] markers = {new int[w * h], new int[w * h]};
        markers[0][0] = 9;
        markers[1][w * h - 1] = 70000;
        for (int connectivity : new int[] {6, 26}) {
            int[][] labels = {new int[w * h + 1], new int[w * h + 1]};
            labels[1][w * h] = 5;
            SrgSegmenter.growLabels(values, 1, markers, labels, w, h, connectivity, false);
            for (int z = 0; z < 2; z++) {
                for (int i = 0; i < w * h; i++) {
                    assertEquals(i % w < 2 ? 9 : 70000, labels[z][i], "plane " + z + ", voxel " + i);
                }
            }
            assertEquals(5, labels[1][w * h], "nothing past the plane is written");
        }
    }

    @Test
    void growLabelsChecksItsArgumentsFirst() {
        byte[] p = new byte[6];
        int[] m = new int[6], l = new int[6], l2 = new int[6];
        int[] negative = {0, 0, -3, 0, 0, 0};
        Object[] two = {p, p};
        // {values, channels, markers, labels, width, connectivity, exception, words}
        Object[][] cases = {
            {null, 1, new int[][] {m}, new int[][] {l}, 3, 8, NullPointerException.class, "values"},
            {new Object[] {p}, 1, null, new int[][] {l}, 3, 8, NullPointerException.class, "markers"},
            {new Object[] {null}, 1, new int[][] {m}, new int[][] {l}, 3, 8, NullPointerException.class, "values[0]"},
            {new Object[] {p}, 1, new int[][] {m}, new int[][] {null}, 3, 8, NullPointerException.class, "labels[0]"},
            {new Object[] {p, new short[6]}, 1, new int[][] {m, m}, new int[][] {l, l2}, 3, 6,
                IllegalArgumentException.class, "another type"},
            {new Object[] {"text"}, 1, new int[][] {m}, new int[][] {l}, 3, 8, IllegalArgumentException.class,
                "not a byte[], short[] or float[]"},
            {new Object[] {p}, 1, new int[][] {m}, new int[][] {l}, 4, 8, IllegalArgumentException.class,
                "needs at least 8"},
            {new Object[] {p}, 2, new int[][] {m}, new int[][] {l}, 3, 8, IllegalArgumentException.class, "need 2"},
            {new Object[] {p}, 0, new int[][] {m}, new int[][] {l}, 3, 8, IllegalArgumentException.class, "channels"},
            {two, 1, new int[][] {m, m}, new int[][] {l, l2}, 3, 8, IllegalArgumentException.class, "6 or 26"},
            {new Object[] {p}, 1, new int[][] {m}, new int[][] {l}, 3, 5, IllegalArgumentException.class, "none of"},
            {two, 1, new int[][] {m, m}, new int[][] {l, l}, 3, 6, IllegalArgumentException.class,
                "are one array"},
            {two, 1, new int[][] {m, l}, new int[][] {l, l2}, 3, 6, IllegalArgumentException.class, "are one array"},
            {new Object[] {p}, 1, new int[][] {m}, new int[][] {l, l2}, 3, 8, IllegalArgumentException.class,
                "2 planes"},
            {new Object[] {p}, 1, new int[][] {negative}, new int[][] {l}, 3, 8, IllegalArgumentException.class,
                "negative marker -3"},
        };
        for (Object[] c : cases) {
            Arrays.fill(l, 7);
            Throwable e = assertThrows(Throwable.class, () -> SrgSegmenter.growLabels((Object[]) c[0], (int) c[1],
                    (int[][]) c[2], (int[][]) c[3], (int) c[4], 2, (int) c[5], false));
            assertEquals(c[6], e.getClass(), String.valueOf(e));
            assertTrue(e.getMessage().contains((String) c[7]), e.getMessage());
            assertArrayEquals(new int[] {7, 7, 7, 7, 7, 7}, l, "nothing written: " + c[7]);
        }
    }

    @Test
    void theCollectorRunsWhileACallSegments() throws Exception {
        collectsWhileInside("segment", side -> {
            byte[] rgb = new byte[3 * side * side], markers = new byte[side * side], out = new byte[side * side];
            new Random(5).nextBytes(rgb);
            markers[0] = 1;
            markers[side * side - 1] = 2;
            return () -> SrgSegmenter.segment(rgb, markers, out, side, side, SrgSegmenter.MODE_LUV);
        });
    }

    @Test
    void theCollectorRunsWhileGrowLabelsGrows() throws Exception {
        collectsWhileInside("growLabels", side -> {
            short[] values = new short[side * side];
            Random r = new Random(6);
            for (int i = 0; i < values.length; i++) {
                values[i] = (short) r.nextInt();
            }
            int[] markers = new int[side * side];
            markers[0] = 1;
            markers[side * side - 1] = 2;
            return () -> SrgSegmenter.growLabels(new Object[] {values}, 1, new int[][] {markers},
                    new int[][] {markers}, side, side, 8, false);
        });
    }

    /**
     * A collection requested while a call is inside its native method must finish before the
     * call returns: the call holds no lock on the Java heap. Waits until the calling thread's
     * top frame is the native method, and grows the image (sides of 2000, 4000, 8000) when a
     * fast machine finishes the call before the collection could be timed.
     */
    static void collectsWhileInside(String method, java.util.function.IntFunction<Runnable> callOfSide)
            throws Exception {
        for (int side = 2000; side <= 8000; side *= 2) {
            Runnable work = callOfSide.apply(side);
            long[] returned = new long[1];
            Thread call = new Thread(() -> {
                work.run();
                returned[0] = System.nanoTime();
            });
            call.start();
            boolean inside = false;
            while (call.isAlive() && !(inside = inNative(call, method))) {
                Thread.onSpinWait();
            }
            System.gc();
            long collected = System.nanoTime();
            call.join();
            assertTrue(returned[0] > 0, "the call did not finish");
            if (inside && collected < returned[0]) {
                return;  // the collection finished while the call was still inside
            }
        }
        throw new AssertionError("System.gc() never finished before a native " + method + " call returned");
    }

    /** True when the thread is inside the native method {@code SrgSegmenter.name}. */
    private static boolean inNative(Thread t, String name) {
        StackTraceElement[] stack = t.getStackTrace();
        return stack.length > 0 && stack[0].isNativeMethod() && stack[0].getMethodName().equals(name)
                && stack[0].getClassName().equals(SrgSegmenter.class.getName());
    }
}
