package ux.kvo.segment.algorithm;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertNotSame;
import static org.junit.jupiter.api.Assertions.assertThrows;

import java.awt.image.BufferedImage;
import java.util.ArrayList;
import java.util.List;
import java.util.concurrent.ExecutorService;
import java.util.concurrent.Executors;
import java.util.concurrent.Future;
import org.junit.jupiter.api.Test;

/** The request values of both segmenters: the overloads' results, defaults, sharing, checks. */
class RequestTest {
    static final int W = 7, H = 5;

    /** Dark left, light right, a seed of group 3 on each side's corner and group 9 on the right. */
    static short[] samples() {
        short[] s = new short[W * H];
        for (int i = 0; i < s.length; i++) {
            s[i] = (short) (i % W < 3 ? 100 + i % 4 : 9000 - i % 5);
        }
        return s;
    }

    static byte[] wall() {
        byte[] m = new byte[W * H];
        for (int i = 0; i < m.length; i++) {
            m[i] = (byte) (i % W == 3 || i == W + 1 ? 0 : 1);
        }
        return m;
    }

    @Test
    void rawRequestsGiveTheOverloadsLabelsAndTakeSeedsWithAMask() {
        RawImage raw = RawImage.ofShorts(W, H, 1, samples());
        Seeds seeds = new Seeds(W, H).point(3, 0, 0).point(3, 1, 1).point(9, W - 1, H - 1);
        byte[][] mask = {wall()};
        RawSegmentation viaSeeds = RawSegmenter.request(raw).seeds(seeds).mask(mask).connectivity(Connectivity.FOUR)
                .policy(Policy.BOUNDARIES).run();
        RawSegmentation viaMarkers = RawSegmenter.segmentation(raw, new int[][] {seeds.intMarkers()}, mask,
                Connectivity.FOUR, Policy.BOUNDARIES);
        assertArrayEquals(viaMarkers.labels(0), viaSeeds.labels(0));
        assertArrayEquals(new int[] {3, 9}, viaSeeds.groups());
        assertEquals(RawSegmentation.UNREACHED, viaSeeds.label(3, 2, 0));  // on the wall
        // Defaults: full connectivity for the depth, nearest, no mask.
        RawSegmentation plain = RawSegmenter.request(raw).seeds(seeds).run();
        assertEquals(Connectivity.EIGHT, plain.connectivity());
        assertArrayEquals(RawSegmenter.segmentation(raw, seeds, Connectivity.EIGHT, Policy.NEAREST).labels(0),
                plain.labels(0));
    }

    @Test
    void photoRequestsGiveTheOverloadsLabels() {
        BufferedImage photo = new BufferedImage(W, H, BufferedImage.TYPE_INT_RGB);
        short[] s = samples();
        for (int i = 0; i < s.length; i++) {
            photo.setRGB(i % W, i / W, s[i] > 5000 ? 0xC04020 : 0x2040C0 + i % 3);
        }
        Seeds seeds = new Seeds(W, H).point(1, 0, 0).point(2, W - 1, H - 1);
        BufferedImage maskPicture = new BufferedImage(W, H, BufferedImage.TYPE_BYTE_GRAY);
        byte[] wall = wall();
        for (int i = 0; i < wall.length; i++) {
            maskPicture.getRaster().setSample(i % W, i / W, 0, wall[i]);
        }
        for (ValueSpace space : ValueSpace.values()) {
            for (Policy policy : Policy.values()) {
                int[] want = ImageSegmenter.segmentation(photo, seeds, wall, space, policy).labels();
                ImageRequest r = ImageSegmenter.request(photo).seeds(seeds).space(space).policy(policy);
                assertArrayEquals(want, r.mask(wall).run().labels(), space + " " + policy);
                assertArrayEquals(want, r.mask(maskPicture).run().labels(), space + " " + policy);
                assertArrayEquals(want, ImageSegmenter.request(photo.getRGB(0, 0, W, H, null, 0, W), W, H)
                        .markers(seeds.markers()).mask(wall).space(space).policy(policy).run().labels());
            }
        }
        assertArrayEquals(ImageSegmenter.segmentation(photo, seeds, ValueSpace.LUV, Policy.NEAREST).labels(),
                ImageSegmenter.request(photo).seeds(seeds).run().labels());
    }

    @Test
    void aRequestIsImmutableAndSharedAcrossThreads() throws Exception {
        RawImage raw = RawImage.ofShorts(W, H, 1, samples());
        RawRequest base = RawSegmenter.request(raw).markers(new int[][] {new Seeds(W, H).point(1, 0, 0)
                .point(2, W - 1, 0).intMarkers()});
        RawRequest faces = base.connectivity(Connectivity.FOUR);
        assertNotSame(base, faces);
        assertEquals(Connectivity.EIGHT, base.run().connectivity());
        assertEquals(Connectivity.FOUR, faces.run().connectivity());
        int[] want = faces.run().labels(0);
        ExecutorService pool = Executors.newFixedThreadPool(4);
        try {
            List<Future<int[]>> runs = new ArrayList<>();
            for (int k = 0; k < 16; k++) {
                runs.add(pool.submit(() -> faces.run().labels(0)));
            }
            for (Future<int[]> f : runs) {
                assertArrayEquals(want, f.get());
            }
        } finally {
            pool.shutdown();
        }
    }

    @Test
    void requestsCheckTheirArgumentsBeforeAnyNativeWork() {
        RawImage raw = RawImage.ofShorts(W, H, 1, samples());
        BufferedImage photo = new BufferedImage(W, H, BufferedImage.TYPE_INT_RGB);
        Seeds seeds = new Seeds(W, H).point(1, 0, 0);
        assertThrows(IllegalStateException.class, () -> RawSegmenter.request(raw).run());
        assertThrows(IllegalStateException.class, () -> ImageSegmenter.request(photo).run());
        assertThrows(NullPointerException.class, () -> RawSegmenter.request(null));
        assertThrows(NullPointerException.class, () -> RawSegmenter.request(raw).connectivity(null));
        assertThrows(NullPointerException.class, () -> ImageSegmenter.request(photo).space(null));
        assertThrows(IllegalArgumentException.class,
                () -> RawSegmenter.request(raw).seeds(new Seeds(W + 1, H).point(1, 0, 0)).run());
        assertThrows(IllegalArgumentException.class,
                () -> RawSegmenter.request(raw).seeds(seeds).mask(new byte[][] {wall(), wall()}).run());
        assertThrows(IllegalArgumentException.class,
                () -> RawSegmenter.request(RawImage.ofShorts(W, H, 1, samples(), samples())).seeds(seeds).run());
        assertThrows(IllegalArgumentException.class,
                () -> ImageSegmenter.request(photo).seeds(seeds).mask(new byte[W * H - 1]).run());
        assertThrows(IllegalArgumentException.class, () -> ImageSegmenter.request(photo)
                .seeds(new Seeds(W, H).point(256, 0, 0)).run());
        assertThrows(IllegalArgumentException.class, () -> ImageSegmenter.request(photo).seeds(seeds)
                .mask(new BufferedImage(W, H + 1, BufferedImage.TYPE_BYTE_GRAY)).run());
        assertThrows(IllegalArgumentException.class,
                () -> ImageSegmenter.request(new int[W * H - 2], W, H).seeds(seeds).run());
    }
}
