package ux.kvo.segment.algorithm;

import java.util.Objects;

/**
 * Segments raw samples by seeded region growing: 8-bit, 16-bit or float, one or more channels,
 * an image or a volume, any number of seed groups; the Java face of {@link
 * SrgSegmenter#growLabels}, whose rules (values, neighbour orders, ties) apply.
 *
 * <pre>{@code
 * RawImage stack = RawImage.ofShorts(w, h, 1, plane0, plane1, plane2);   // a 3-plane 16-bit volume
 * RawSegmentation s = RawSegmenter.segmentation(stack, nucleiLabels, Connectivity.TWENTY_SIX, Policy.NEAREST);
 * int cell = s.label(x, y, z);
 * double mean = s.mean(cell, 0);          // in the samples' own units
 * }</pre>
 *
 * <p>All methods are static and keep no state: calls on different threads are independent.
 */
public final class RawSegmenter {
    private RawSegmenter() {}

    /**
     * A request to segment raw samples, its options set one by one: markers or seeds, a mask,
     * the connectivity (by default full: EIGHT on one plane, TWENTY_SIX in a volume) and the
     * policy (by default NEAREST). Each setter returns a new request; a request is immutable
     * and may be shared across threads and run many times. It keeps references to the
     * caller's arrays, which it never writes, and reads them when it runs.
     *
     * <pre>{@code
     * RawSegmentation s = RawSegmenter.request(stack).markers(nuclei).mask(inside)
     *         .connectivity(Connectivity.SIX).run();
     * }</pre>
     *
     * @param image the samples
     * @return a request with the defaults
     * @throws NullPointerException if the image is null
     */
    public static Request request(RawImage image) {
        return new Request(Objects.requireNonNull(image, "image"), null, null, null, null, Policy.NEAREST);
    }

    /** A segmentation of raw samples to run: see {@link RawSegmenter#request}. */
    public static final class Request {
        private final RawImage image;
        private final int[][] markers;
        private final Seeds seeds;
        private final byte[][] mask;
        private final Connectivity connectivity;  // null: full for the depth
        private final Policy policy;

        private Request(RawImage image, int[][] markers, Seeds seeds, byte[][] mask, Connectivity connectivity,
                Policy policy) {
            this.image = image;
            this.markers = markers;
            this.seeds = seeds;
            this.mask = mask;
            this.connectivity = connectivity;
            this.policy = policy;
        }

        /**
         * The seeds as marker planes, in place of any seeds given before.
         *
         * @param markers depth planes of at least width &times; height ints: 0 no seed, k &gt;= 1
         *     group k; not modified
         * @return the new request
         * @throws NullPointerException if markers is null
         */
        public Request markers(int[][] markers) {
            return new Request(image, Objects.requireNonNull(markers, "markers"), null, mask, connectivity, policy);
        }

        /**
         * The seeds of a one-plane image, of any number of groups, in place of marker planes.
         *
         * @param seeds seeds built for an image of the same size
         * @return the new request
         * @throws NullPointerException if seeds is null
         */
        public Request seeds(Seeds seeds) {
            return new Request(image, null, Objects.requireNonNull(seeds, "seeds"), mask, connectivity, policy);
        }

        /**
         * The growth mask: voxels outside it are never seeded, queued or labelled ({@link
         * RawSegmentation#UNREACHED}), no neighbour of anything, and counted in no group; markers
         * on them are ignored. See {@link SrgSegmenter#growMaskedLabels}.
         *
         * @param mask depth planes of at least width &times; height bytes, non-zero inside; null
         *     for no mask; not modified
         * @return the new request
         */
        public Request mask(byte[][] mask) {
            return new Request(image, markers, seeds, mask, connectivity, policy);
        }

        /**
         * @param connectivity FOUR or EIGHT on one plane, SIX or TWENTY_SIX on any depth
         * @return the new request
         * @throws NullPointerException if connectivity is null
         */
        public Request connectivity(Connectivity connectivity) {
            return new Request(image, markers, seeds, mask, Objects.requireNonNull(connectivity, "connectivity"),
                    policy);
        }

        /**
         * @param policy how growth treats voxels that two regions reach
         * @return the new request
         * @throws NullPointerException if policy is null
         */
        public Request policy(Policy policy) {
            return new Request(image, markers, seeds, mask, connectivity, Objects.requireNonNull(policy, "policy"));
        }

        /**
         * Runs the request; every argument is checked before any native work.
         *
         * @return the segmentation
         * @throws NullPointerException if a plane is null
         * @throws IllegalStateException if neither markers nor seeds were given
         * @throws IllegalArgumentException if the marker or mask planes do not fit the image, a
         *     marker is negative, the seeds are for another size or a volume, or the
         *     connectivity does not fit the depth
         * @throws UnsatisfiedLinkError if the native library cannot be loaded
         * @throws OutOfMemoryError if native memory runs out
         */
        public RawSegmentation run() {
            int[][] planes = markers;
            if (seeds != null) {
                if (image.depth() != 1) {
                    throw new IllegalArgumentException("seeds are for one plane; give a " + image.depth()
                            + "-plane image marker planes");
                }
                if (seeds.width() != image.width() || seeds.height() != image.height()) {
                    throw new IllegalArgumentException("the seeds are for " + seeds.width() + " x " + seeds.height()
                            + ", the image is " + image.width() + " x " + image.height());
                }
                planes = new int[][] {seeds.intMarkers()};
            }
            if (planes == null) {
                throw new IllegalStateException("the request has neither markers nor seeds");
            }
            if (planes.length != image.depth()) {
                throw new IllegalArgumentException(planes.length + " marker planes for an image of " + image.depth()
                        + " planes");
            }
            Connectivity c = connectivity != null ? connectivity
                    : image.depth() == 1 ? Connectivity.EIGHT : Connectivity.TWENTY_SIX;
            int plane = image.width() * image.height();
            int[][] labels = new int[image.depth()][plane];
            NativeLibrary.require();
            if (mask != null && mask.length != image.depth()) {
                throw new IllegalArgumentException(mask.length + " mask planes for an image of " + image.depth()
                        + " planes");
            }
            NativeOptions o = new NativeOptions();
            o.maskPlanes = mask;
            o.connectivity = c.neighbours();
            o.boundaries = policy.marksBoundaries();
            SrgSegmenter.growWith(image.planes(), image.channels(), planes, labels, image.width(), image.height(), o);
            return new RawSegmentation(image, labels, c, policy);
        }
    }

    /**
     * Segments raw samples from marker planes.
     *
     * @param image the samples
     * @param markers depth planes of at least width &times; height ints: 0 no seed, k &gt;= 1 group k;
     *     not modified
     * @param connectivity FOUR or EIGHT on one plane, SIX or TWENTY_SIX on any depth
     * @param policy how growth treats voxels that two regions reach
     * @return the segmentation
     * @throws NullPointerException if an argument or a plane is null
     * @throws IllegalArgumentException if the marker planes do not fit the image, a marker is
     *     negative, or the connectivity does not fit the depth
     * @throws UnsatisfiedLinkError if the native library cannot be loaded
     */
    public static RawSegmentation segmentation(RawImage image, int[][] markers, Connectivity connectivity,
            Policy policy) {
        return request(image).markers(markers).connectivity(connectivity).policy(policy).run();
    }

    /**
     * Segments raw samples from marker planes within a growth mask: voxels outside it are never
     * seeded, queued or labelled ({@link RawSegmentation#UNREACHED}), no neighbour of anything,
     * and counted in no group; markers on them are ignored, so a group whose seeds all lie
     * outside is not among the groups. See {@link SrgSegmenter#growMaskedLabels}.
     *
     * @param image the samples
     * @param markers depth planes of at least width &times; height ints: 0 no seed, k &gt;= 1 group k;
     *     not modified
     * @param mask depth planes of at least width &times; height bytes, non-zero inside; null for
     *     no mask; not modified
     * @param connectivity FOUR or EIGHT on one plane, SIX or TWENTY_SIX on any depth
     * @param policy how growth treats voxels that two regions reach
     * @return the segmentation
     * @throws NullPointerException if an argument other than the mask, or a plane, is null
     * @throws IllegalArgumentException if the marker or mask planes do not fit the image, a
     *     marker is negative, or the connectivity does not fit the depth
     * @throws UnsatisfiedLinkError if the native library cannot be loaded
     */
    public static RawSegmentation segmentation(RawImage image, int[][] markers, byte[][] mask,
            Connectivity connectivity, Policy policy) {
        return request(image).markers(markers).mask(mask).connectivity(connectivity).policy(policy).run();
    }

    /**
     * Segments one plane of raw samples from seeds of any number of groups.
     *
     * @param image the samples, of depth 1
     * @param seeds seeds built for an image of the same size
     * @param connectivity FOUR or EIGHT (SIX and TWENTY_SIX act as them on one plane)
     * @param policy how growth treats pixels that two regions reach
     * @return the segmentation
     * @throws NullPointerException if an argument is null
     * @throws IllegalArgumentException if the image has more than one plane or the sizes differ
     * @throws UnsatisfiedLinkError if the native library cannot be loaded
     */
    public static RawSegmentation segmentation(RawImage image, Seeds seeds, Connectivity connectivity, Policy policy) {
        return request(image).seeds(seeds).connectivity(connectivity).policy(policy).run();
    }

    /**
     * Segments raw samples from marker planes, the connectivity as a neighbour count.
     *
     * @param image the samples
     * @param markers depth planes of markers, as for the {@link Connectivity} overload
     * @param connectivity 4 or 8 on one plane, 6 or 26 on any depth
     * @param policy how growth treats voxels that two regions reach
     * @return the segmentation
     * @throws IllegalArgumentException as the {@link Connectivity} overload, and for a count
     *     other than 4, 8, 6, 26
     * @deprecated use {@link #segmentation(RawImage, int[][], Connectivity, Policy)}
     */
    @Deprecated
    public static RawSegmentation segmentation(RawImage image, int[][] markers, int connectivity, Policy policy) {
        return segmentation(image, markers, Connectivity.of(connectivity), policy);
    }

    /**
     * Segments one plane of raw samples from seeds, the connectivity as a neighbour count.
     *
     * @param image the samples, of depth 1
     * @param seeds seeds built for an image of the same size
     * @param connectivity 4 or 8 (6 and 26 act as 4 and 8 on one plane)
     * @param policy how growth treats pixels that two regions reach
     * @return the segmentation
     * @throws IllegalArgumentException as the {@link Connectivity} overload, and for a count
     *     other than 4, 8, 6, 26
     * @deprecated use {@link #segmentation(RawImage, Seeds, Connectivity, Policy)}
     */
    @Deprecated
    public static RawSegmentation segmentation(RawImage image, Seeds seeds, int connectivity, Policy policy) {
        return segmentation(image, seeds, Connectivity.of(connectivity), policy);
    }
}
