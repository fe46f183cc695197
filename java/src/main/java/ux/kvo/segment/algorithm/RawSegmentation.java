package ux.kvo.segment.algorithm;

import java.awt.image.BufferedImage;
import java.util.Arrays;

/**
 * The result of a {@link RawSegmenter} run: every voxel's label per plane, the groups, each
 * group's voxel count and its mean per channel in the samples' own units, and label images.
 *
 * <p>Labels: the group k whose region claimed the voxel, {@link #UNREACHED} where none did,
 * {@link #BOUNDARY} for a boundary voxel (under {@link Policy#BOUNDARIES}).
 *
 * <p>Immutable, and so safe to share between threads; every array or image it returns is a new
 * copy. It keeps its labels (4 bytes per voxel), not the samples.
 */
public final class RawSegmentation {
    /** The label of a voxel that no region reached. */
    public static final int UNREACHED = LabelCodes.UNREACHED;
    /** The label of a boundary voxel (boundary policy only). */
    public static final int BOUNDARY = LabelCodes.BOUNDARY;

    private final int width;
    private final int height;
    private final int channels;
    private final int[][] labels;
    private final Policy policy;
    private final Connectivity connectivity;
    private final int[] groups;
    private final long[] counts;
    private final double[] means;  // groups.length * channels

    RawSegmentation(RawImage image, int[][] labels, Connectivity connectivity, Policy policy) {
        this.connectivity = connectivity;
        this.width = image.width();
        this.height = image.height();
        this.channels = image.channels();
        this.labels = labels;
        this.policy = policy;
        int plane = width * height;
        // The groups present, in ascending order.
        int[] all = new int[0];
        int n = 0;
        for (int[] p : labels) {
            for (int k = 0; k < plane; k++) {
                if (p[k] > 0 && (n == 0 || all[n - 1] != p[k])) {
                    if (n == all.length) {
                        all = Arrays.copyOf(all, Math.max(16, 2 * n));
                    }
                    all[n++] = p[k];
                }
            }
        }
        int[] sorted = Arrays.copyOf(all, n);
        Arrays.sort(sorted);
        int distinct = 0;
        for (int k = 0; k < n; k++) {
            if (distinct == 0 || sorted[distinct - 1] != sorted[k]) {
                sorted[distinct++] = sorted[k];
            }
        }
        groups = Arrays.copyOf(sorted, distinct);
        counts = new long[distinct];
        double[] sums = new double[distinct * channels];
        for (int z = 0; z < labels.length; z++) {
            int last = 0, at = -1;
            for (int k = 0; k < plane; k++) {
                int l = labels[z][k];
                if (l <= 0) {
                    continue;
                }
                if (l != last) {
                    last = l;
                    at = Arrays.binarySearch(groups, l);
                }
                counts[at]++;
                for (int c = 0; c < channels; c++) {
                    sums[at * channels + c] += image.sample(c, z, k);
                }
            }
        }
        means = new double[distinct * channels];
        for (int g = 0; g < distinct; g++) {
            for (int c = 0; c < channels; c++) {
                means[g * channels + c] = sums[g * channels + c] / counts[g];
            }
        }
    }

    /**
     * Columns.
     *
     * @return 0 or more
     */
    public int width() {
        return width;
    }

    /**
     * Rows.
     *
     * @return 0 or more
     */
    public int height() {
        return height;
    }

    /**
     * Planes.
     *
     * @return 1 or more
     */
    public int depth() {
        return labels.length;
    }

    /**
     * Samples per voxel of the image segmented.
     *
     * @return 1 or more
     */
    public int channels() {
        return channels;
    }

    /**
     * The policy the segmentation ran under.
     *
     * @return the policy
     */
    public Policy policy() {
        return policy;
    }

    /**
     * The labels of plane z, row by row.
     *
     * @param z 0 to {@code depth() - 1}
     * @return a copy of width &times; height labels
     * @throws IndexOutOfBoundsException if z is outside the planes
     */
    public int[] labels(int z) {
        return labels[z].clone();
    }

    /**
     * The label of one voxel.
     *
     * @param x column
     * @param y row
     * @param z plane
     * @return a group, {@link #UNREACHED} or {@link #BOUNDARY}
     * @throws IndexOutOfBoundsException if the position is outside the image
     */
    public int label(int x, int y, int z) {
        if (x < 0 || x >= width || y < 0 || y >= height || z < 0 || z >= labels.length) {
            throw new IndexOutOfBoundsException("(" + x + ", " + y + ", " + z + ") is outside the " + width + " x "
                    + height + " x " + labels.length + " image");
        }
        return labels[z][y * width + x];
    }

    /**
     * The groups that claimed at least one voxel, in ascending order.
     *
     * @return a copy
     */
    public int[] groups() {
        return groups.clone();
    }

    /**
     * The number of voxels a group claimed.
     *
     * @param group any number
     * @return 0 for a group with no voxels
     */
    public long count(int group) {
        int at = Arrays.binarySearch(groups, group);
        return at >= 0 ? counts[at] : 0;
    }

    /**
     * The number of voxels a group claimed.
     *
     * @param group any number
     * @return 0 for a group with no voxels
     * @deprecated use {@link #count(int)}, which {@link Segmentation} has too
     */
    @Deprecated
    public long voxelCount(int group) {
        return count(group);
    }

    /**
     * The connectivity the voxels were grown with.
     *
     * @return as given to {@link RawSegmenter}
     */
    public Connectivity connectivity() {
        return connectivity;
    }

    /**
     * A group's mean of one channel: the arithmetic mean, in double, of the raw samples of the
     * voxels labelled with the group.
     *
     * @param group a group with at least one voxel
     * @param channel 0 to channels - 1
     * @return the mean, in the samples' own units
     * @throws IllegalArgumentException if the group has no voxels or the channel does not exist
     */
    public double mean(int group, int channel) {
        int at = Arrays.binarySearch(groups, group);
        if (at < 0) {
            throw new IllegalArgumentException("group " + group + " has no voxels");
        }
        if (channel < 0 || channel >= channels) {
            throw new IllegalArgumentException("channel " + channel + " is outside 0.." + (channels - 1));
        }
        return means[at * channels + channel];
    }

    /**
     * Plane z's labels as an image: 0 for no region (unreached or boundary), otherwise the group.
     * An 8-bit indexed image with {@link Segmentation#labelPalette()} while the largest group is
     * at most 255, so it reads back as a label image; a 16-bit grey image up to 65535.
     *
     * @param z the plane
     * @return a new image
     * @throws IllegalStateException if a group is above 65535
     * @throws IndexOutOfBoundsException if z is outside the planes
     */
    public BufferedImage labelImage(int z) {
        int largest = groups.length == 0 ? 0 : groups[groups.length - 1];
        if (largest > 65535) {
            throw new IllegalStateException("group " + largest + " does not fit a 16-bit label image; read labels(z)");
        }
        return ImagePixels.withLabels(largest <= 255
                ? new BufferedImage(width, height, BufferedImage.TYPE_BYTE_INDEXED, Segmentation.labelPalette())
                : new BufferedImage(width, height, BufferedImage.TYPE_USHORT_GRAY), labels[z]);
    }

    /**
     * Plane z's labels as a grey image without a palette: 0 for no region (unreached or
     * boundary), otherwise the group; 8-bit while the largest group is at most 255, else
     * 16-bit. Readers that turn palette images into colours read group numbers here; the
     * command-line tool writes this one.
     *
     * @param z the plane
     * @return a new {@code TYPE_BYTE_GRAY} or {@code TYPE_USHORT_GRAY} image
     * @throws IllegalStateException if a group is above 65535
     * @throws IndexOutOfBoundsException if z is outside the planes
     */
    public BufferedImage greyLabelImage(int z) {
        int largest = groups.length == 0 ? 0 : groups[groups.length - 1];
        if (largest > 65535) {
            throw new IllegalStateException("group " + largest + " does not fit a 16-bit label image; read labels(z)");
        }
        return ImagePixels.greyLabels(width, height, labels[z], largest);
    }

    @Override
    public String toString() {
        return "RawSegmentation[" + width + " x " + height + " x " + labels.length + ", " + groups.length + " groups]";
    }
}
