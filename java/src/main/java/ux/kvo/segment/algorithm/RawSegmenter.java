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
    public static RawRequest request(RawImage image) {
        return new RawRequest(Objects.requireNonNull(image, "image"), null, null, null, null, Policy.NEAREST);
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
