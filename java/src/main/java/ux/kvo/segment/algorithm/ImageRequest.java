package ux.kvo.segment.algorithm;

import java.awt.image.BufferedImage;
import java.util.Objects;

/** A segmentation of a picture to run: see {@link ImageSegmenter#request(BufferedImage)}. */
public final class ImageRequest {
    private final BufferedImage image;
    private final int[] argb;
    private final int width, height;
    private final Seeds seeds;
    private final byte[] markers;
    private final byte[] mask;
    private final BufferedImage maskImage;
    private final ValueSpace space;
    private final Policy policy;

    ImageRequest(BufferedImage image, int[] argb, int width, int height, Seeds seeds, byte[] markers,
            byte[] mask, BufferedImage maskImage, ValueSpace space, Policy policy) {
        this.image = image;
        this.argb = argb;
        this.width = width;
        this.height = height;
        this.seeds = seeds;
        this.markers = markers;
        this.mask = mask;
        this.maskImage = maskImage;
        this.space = space;
        this.policy = policy;
    }

    /**
     * @param seeds seeds built for an image of the same size, groups 1 to 255; in place of
     *     marker bytes
     * @return the new request
     * @throws NullPointerException if seeds is null
     */
    public ImageRequest seeds(Seeds seeds) {
        return new ImageRequest(image, argb, width, height, Objects.requireNonNull(seeds, "seeds"), null, mask,
                maskImage, space, policy);
    }

    /**
     * @param markers one byte per pixel, row by row, read unsigned: 0 no seed, else the group;
     *     in place of seeds; copied when the request runs
     * @return the new request
     * @throws NullPointerException if markers is null
     */
    public ImageRequest markers(byte[] markers) {
        return new ImageRequest(image, argb, width, height, null, Objects.requireNonNull(markers, "markers"), mask,
                maskImage, space, policy);
    }

    /**
     * The growth mask as bytes (not to be mistaken for {@link Seeds#mask}, which seeds a
     * group): pixels outside it are never seeded, queued or labelled ({@link
     * Segmentation#UNREACHED}) and no neighbour of anything; seeds on them are ignored.
     *
     * @param mask one byte per pixel, row by row, non-zero inside; null for no mask
     * @return the new request
     */
    public ImageRequest mask(byte[] mask) {
        return new ImageRequest(image, argb, width, height, seeds, markers, mask, null, space, policy);
    }

    /**
     * The growth mask as a picture, read by {@link PictureValues#inside}.
     *
     * @param mask the mask picture, of the image's size; null for no mask
     * @return the new request
     */
    public ImageRequest mask(BufferedImage mask) {
        return new ImageRequest(image, argb, width, height, seeds, markers, null, mask, space, policy);
    }

    /**
     * @param space the value space in which pixels are compared
     * @return the new request
     * @throws NullPointerException if space is null
     */
    public ImageRequest space(ValueSpace space) {
        return new ImageRequest(image, argb, width, height, seeds, markers, mask, maskImage,
                Objects.requireNonNull(space, "space"), policy);
    }

    /**
     * @param policy how growth treats pixels that two regions reach
     * @return the new request
     * @throws NullPointerException if policy is null
     */
    public ImageRequest policy(Policy policy) {
        return new ImageRequest(image, argb, width, height, seeds, markers, mask, maskImage, space,
                Objects.requireNonNull(policy, "policy"));
    }

    /**
     * Runs the request; every argument is checked before any native work.
     *
     * @return the segmentation
     * @throws IllegalStateException if neither seeds nor markers were given
     * @throws IllegalArgumentException if a size differs, an array has not {@code width *
     *     height} entries, or a group above 255 is seeded
     * @throws UnsatisfiedLinkError if the native library cannot be loaded
     * @throws OutOfMemoryError if native memory runs out
     */
    public Segmentation run() {
        int w = width, h = height;
        byte[] inside = mask;
        if (maskImage != null) {
            if (maskImage.getWidth() != w || maskImage.getHeight() != h) {
                throw new IllegalArgumentException("the mask is " + maskImage.getWidth() + " x "
                        + maskImage.getHeight() + ", the image " + w + " x " + h);
            }
            inside = PictureValues.inside(maskImage);
        }
        if (seeds == null && markers == null) {
            throw new IllegalStateException("the request has neither seeds nor markers");
        }
        if (seeds != null) {
            checkSeedSize(seeds, w, h);
        } else if (markers.length != (long) w * h) {
            throw new IllegalArgumentException(
                    "markers has " + markers.length + " entries, the " + w + " x " + h + " image needs " + (long) w * h);
        }
        if (argb != null && argb.length != w * h) {
            throw new IllegalArgumentException("argb has " + argb.length + " entries, the " + w + " x " + h
                    + " image needs " + w * h);
        }
        if (inside != null && inside.length != (long) w * h) {
            throw new IllegalArgumentException("mask has " + inside.length + " entries, the " + w + " x " + h
                    + " image needs " + (long) w * h);
        }
        byte[] marks = seeds != null ? markerBytes(seeds) : markers.clone();
        byte[] rgb = image != null ? ImageSegmenter.rgbBytes(image) : ImageSegmenter.rgbBytes(argb);
        int[] labels = new int[w * h];
        NativeLibrary.require();
        NativeOptions o = new NativeOptions();
        o.mask = inside;
        o.space = space.mode();
        o.boundaries = policy.marksBoundaries();
        SrgSegmenter.segmentWith(rgb, marks, labels, w, h, o);
        return new Segmentation(w, h, labels, rgb, marks, policy);
    }

    /** The seeds as marker bytes; groups above 255 are for {@link RawSegmenter}. */
    private static byte[] markerBytes(Seeds seeds) {
        int largest = seeds.largestGroup();
        if (largest > 255) {
            throw new IllegalArgumentException("the seeds have group " + largest + ", but the segmentation of 8-bit"
                    + " colour images takes groups 1 to 255; RawSegmenter takes any number");
        }
        return seeds.markers();
    }

    private static void checkSeedSize(Seeds seeds, int w, int h) {
        if (seeds.width() != w || seeds.height() != h) {
            throw new IllegalArgumentException("the seeds are for " + seeds.width() + " x " + seeds.height()
                    + ", the image is " + w + " x " + h);
        }
    }
}
