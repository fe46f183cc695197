/**
 * Seeded region growing segmentation of 8-bit RGB images, computed by a native library that
 * the jar carries.
 *
 * <p>{@link ux.kvo.segment.algorithm.ImageSegmenter} segments {@link java.awt.image.BufferedImage}s
 * and packed ARGB pixels from {@link ux.kvo.segment.algorithm.Seeds} (points, strokes, masks,
 * label images, colour drawings) or marker arrays, and returns a {@link
 * ux.kvo.segment.algorithm.Segmentation}. {@link ux.kvo.segment.algorithm.SrgSegmenter} holds the
 * native methods on byte arrays, and {@link ux.kvo.segment.algorithm.ValueSpace} names the value
 * spaces in which pixels are compared.
 */
package ux.kvo.segment.algorithm;
