package ux.kvo.segment.algorithm;

import java.util.Objects;

/** A segmentation of raw samples to run: see {@link RawSegmenter#request}. */
public final class RawRequest {
    private final RawImage image;
    private final int[][] markers;
    private final Seeds seeds;
    private final byte[][] mask;
    private final Connectivity connectivity;  // null: full for the depth
    private final Policy policy;

    RawRequest(RawImage image, int[][] markers, Seeds seeds, byte[][] mask, Connectivity connectivity,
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
    public RawRequest markers(int[][] markers) {
        return new RawRequest(image, Objects.requireNonNull(markers, "markers"), null, mask, connectivity, policy);
    }

    /**
     * The seeds of a one-plane image, of any number of groups, in place of marker planes.
     *
     * @param seeds seeds built for an image of the same size
     * @return the new request
     * @throws NullPointerException if seeds is null
     */
    public RawRequest seeds(Seeds seeds) {
        return new RawRequest(image, null, Objects.requireNonNull(seeds, "seeds"), mask, connectivity, policy);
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
    public RawRequest mask(byte[][] mask) {
        return new RawRequest(image, markers, seeds, mask, connectivity, policy);
    }

    /**
     * @param connectivity FOUR or EIGHT on one plane, SIX or TWENTY_SIX on any depth
     * @return the new request
     * @throws NullPointerException if connectivity is null
     */
    public RawRequest connectivity(Connectivity connectivity) {
        return new RawRequest(image, markers, seeds, mask, Objects.requireNonNull(connectivity, "connectivity"),
                policy);
    }

    /**
     * @param policy how growth treats voxels that two regions reach
     * @return the new request
     * @throws NullPointerException if policy is null
     */
    public RawRequest policy(Policy policy) {
        return new RawRequest(image, markers, seeds, mask, connectivity, Objects.requireNonNull(policy, "policy"));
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
        if (mask != null && mask.length != image.depth()) {
            throw new IllegalArgumentException(mask.length + " mask planes for an image of " + image.depth()
                    + " planes");
        }
        int[][] labels = new int[image.depth()][image.width() * image.height()];
        NativeLibrary.require();
        NativeOptions o = new NativeOptions();
        o.maskPlanes = mask;
        o.connectivity = c.neighbours();
        o.boundaries = policy.marksBoundaries();
        SrgSegmenter.growWith(image.planes(), image.channels(), planes, labels, image.width(), image.height(), o);
        return new RawSegmentation(image, labels, c, policy);
    }
}
