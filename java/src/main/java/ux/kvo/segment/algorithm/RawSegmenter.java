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
        return segmentation(image, markers, null, connectivity, policy);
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
        Objects.requireNonNull(image, "image");
        Objects.requireNonNull(markers, "markers");
        Objects.requireNonNull(connectivity, "connectivity");
        Objects.requireNonNull(policy, "policy");
        if (markers.length != image.depth()) {
            throw new IllegalArgumentException(markers.length + " marker planes for an image of " + image.depth()
                    + " planes");
        }
        int plane = image.width() * image.height();
        int[][] labels = new int[image.depth()][plane];
        NativeLibrary.require();
        if (mask != null && mask.length != image.depth()) {
            throw new IllegalArgumentException(mask.length + " mask planes for an image of " + image.depth()
                    + " planes");
        }
        // A null mask is no mask, for the native method too.
        SrgSegmenter.growMaskedLabels(image.planes(), image.channels(), markers, mask, labels, image.width(),
                image.height(), connectivity.neighbours(), policy.marksBoundaries());
        return new RawSegmentation(image, labels, connectivity, policy);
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
        Objects.requireNonNull(image, "image");
        Objects.requireNonNull(seeds, "seeds");
        if (image.depth() != 1) {
            throw new IllegalArgumentException("seeds are for one plane; give a " + image.depth()
                    + "-plane image marker planes");
        }
        if (seeds.width() != image.width() || seeds.height() != image.height()) {
            throw new IllegalArgumentException("the seeds are for " + seeds.width() + " x " + seeds.height()
                    + ", the image is " + image.width() + " x " + image.height());
        }
        return segmentation(image, new int[][] {seeds.intMarkers()}, connectivity, policy);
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
