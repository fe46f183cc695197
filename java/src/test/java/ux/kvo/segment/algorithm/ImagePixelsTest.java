package ux.kvo.segment.algorithm;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.awt.Point;
import java.awt.Transparency;
import java.awt.color.ColorSpace;
import java.awt.image.BufferedImage;
import java.awt.image.ComponentColorModel;
import java.awt.image.DataBuffer;
import java.awt.image.DataBufferByte;
import java.awt.image.DataBufferInt;
import java.awt.image.DirectColorModel;
import java.awt.image.IndexColorModel;
import java.awt.image.PixelInterleavedSampleModel;
import java.awt.image.Raster;
import java.awt.image.SinglePixelPackedSampleModel;
import java.awt.image.WritableRaster;
import java.io.ByteArrayInputStream;
import java.io.ByteArrayOutputStream;
import java.io.IOException;
import java.nio.file.Path;
import javax.imageio.ImageIO;
import org.junit.jupiter.api.Test;

/** How images become colours and seeds: grey samples, buffer offsets, palettes, long strokes. */
class ImagePixelsTest {
    static final Path SAMPLES = Path.of(System.getProperty("srg.samples", "samples"));

    @Test
    void greyImagesAreReadByTheirSamples() {
        // {bits, sample, expected grey level}
        int[][] cases = {{8, 128, 128}, {8, 255, 255}, {16, 65535, 255}, {16, 32896, 128}, {16, 32767, 127},
            {16, 129, 1}, {16, 128, 0}, {4, 15, 255}, {4, 7, 119}, {2, 1, 85}, {1, 1, 255}, {1, 0, 0}};
        for (int[] c : cases) {
            BufferedImage im = grey(c[0], 3, 2);
            im.getRaster().setSample(1, 1, 0, c[1]);
            byte[] rgb = ImageSegmenter.rgbBytes(im);
            String what = c[0] + "-bit sample " + c[1];
            for (int k = 0; k < 3; k++) {
                assertEquals(c[2], rgb[3 * 4 + k] & 0xFF, what);
            }
        }
    }

    /** A grey image of any depth: ComponentColorModel over one band of that many bits. */
    static BufferedImage grey(int bits, int w, int h) {
        int type = bits > 8 ? DataBuffer.TYPE_USHORT : DataBuffer.TYPE_BYTE;
        ComponentColorModel cm = new ComponentColorModel(ColorSpace.getInstance(ColorSpace.CS_GRAY), new int[] {bits},
                false, false, Transparency.OPAQUE, type);
        WritableRaster r = cm.createCompatibleWritableRaster(w, h);
        return new BufferedImage(cm, r, false, null);
    }

    @Test
    void aGreyPhotoSegmentsAsTheSameGreysInRgb() throws IOException {
        BufferedImage photo = ImageIO.read(SAMPLES.resolve("coffee.png").toFile());
        int w = photo.getWidth(), h = photo.getHeight();
        BufferedImage grey8 = new BufferedImage(w, h, BufferedImage.TYPE_BYTE_GRAY);
        BufferedImage grey16 = new BufferedImage(w, h, BufferedImage.TYPE_USHORT_GRAY);
        BufferedImage asRgb = new BufferedImage(w, h, BufferedImage.TYPE_INT_RGB);
        for (int y = 0; y < h; y++) {
            for (int x = 0; x < w; x++) {
                int c = photo.getRGB(x, y), s = ((c >> 16 & 0xFF) + (c >> 8 & 0xFF) + (c & 0xFF)) / 3;
                grey8.getRaster().setSample(x, y, 0, s);
                grey16.getRaster().setSample(x, y, 0, s * 257);
                asRgb.setRGB(x, y, s * 0x010101);
            }
        }
        byte[] markers = ImageSegmenter.markerBytes(ImageIO.read(SAMPLES.resolve("coffee-markers.png").toFile()));
        Segmentation want = ImageSegmenter.segmentation(asRgb, markers, ValueSpace.GRAY, Policy.NEAREST);
        for (BufferedImage grey : new BufferedImage[] {roundTrip(grey8), roundTrip(grey16)}) {
            Segmentation got = ImageSegmenter.segmentation(grey, markers, ValueSpace.GRAY, Policy.NEAREST);
            assertArrayEquals(want.labels(), got.labels());
            assertEquals(want.meanColor(1), got.meanColor(1));
        }
    }

    @Test
    void buffersWithAnOffsetOrPaddingAreReadAsGetRgbSeesThem() {
        int w = 3, h = 2, pad = 5;
        // TYPE_INT_RGB and TYPE_INT_ARGB over a buffer that starts 5 ints in.
        for (boolean alpha : new boolean[] {false, true}) {
            int[] data = new int[pad + w * h];
            for (int i = 0; i < w * h; i++) {
                data[pad + i] = 0xFF000000 | (0x10 * (i + 1)) << 16 | 0x30 << 8 | i;
            }
            int[] masks = alpha ? new int[] {0xFF0000, 0xFF00, 0xFF, 0xFF000000} : new int[] {0xFF0000, 0xFF00, 0xFF};
            WritableRaster r = Raster.createWritableRaster(new SinglePixelPackedSampleModel(DataBuffer.TYPE_INT, w, h,
                    masks), new DataBufferInt(data, data.length - pad, pad), new Point(0, 0));
            DirectColorModel cm = alpha ? new DirectColorModel(32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000)
                    : new DirectColorModel(24, 0xFF0000, 0xFF00, 0xFF);
            BufferedImage im = new BufferedImage(cm, r, false, null);
            assertEquals(alpha ? BufferedImage.TYPE_INT_ARGB : BufferedImage.TYPE_INT_RGB, im.getType());
            assertArrayEquals(viaGetRgb(im), ImageSegmenter.rgbBytes(im), "int, alpha " + alpha);
            if (alpha) {
                Seeds seeds = new Seeds(w, h).mask(3, im).drawing(im);
                assertEquals(w * h, seeds.drawingColors().size());
            }
        }
        // TYPE_3BYTE_BGR with a row stride of 10 bytes and an offset.
        byte[] bytes = new byte[7 + 10 * h];
        for (int i = 0; i < bytes.length; i++) {
            bytes[i] = (byte) (i * 37);
        }
        WritableRaster r = Raster.createWritableRaster(new PixelInterleavedSampleModel(DataBuffer.TYPE_BYTE, w, h, 3, 10,
                new int[] {2, 1, 0}), new DataBufferByte(bytes, bytes.length - 7, 7), new Point(0, 0));
        ComponentColorModel cm = new ComponentColorModel(ColorSpace.getInstance(ColorSpace.CS_sRGB), false, false,
                Transparency.OPAQUE, DataBuffer.TYPE_BYTE);
        BufferedImage bgr = new BufferedImage(cm, r, false, null);
        assertEquals(BufferedImage.TYPE_3BYTE_BGR, bgr.getType());
        assertArrayEquals(viaGetRgb(bgr), ImageSegmenter.rgbBytes(bgr));
    }

    static byte[] viaGetRgb(BufferedImage im) {
        int n = im.getWidth() * im.getHeight();
        byte[] rgb = new byte[3 * n];
        for (int i = 0; i < n; i++) {
            int c = im.getRGB(i % im.getWidth(), i / im.getWidth());
            rgb[3 * i] = (byte) (c >> 16);
            rgb[3 * i + 1] = (byte) (c >> 8);
            rgb[3 * i + 2] = (byte) c;
        }
        return rgb;
    }

    @Test
    void palettesAreLabelsOnlyWhenGreyOrTheLabelPalette() throws IOException {
        int w = 6, h = 4;
        // A label image this library wrote reads back through a PNG as the same groups.
        int[] labels = new int[w * h];
        for (int i = 0; i < labels.length; i++) {
            labels[i] = i % 4 == 0 ? 0 : 1 + i * 11 % 255;
        }
        BufferedImage written = roundTrip(new Segmentation(w, h, labels, new byte[3 * w * h], new byte[w * h], Policy.NEAREST)
                .labelImage());
        assertTrue(Seeds.isLabelImage(written));
        byte[] back = new Seeds(w, h).markerImage(written).markers();
        for (int i = 0; i < labels.length; i++) {
            assertEquals(labels[i], back[i] & 0xFF, "pixel " + i);
        }
        // A drawing in a palette (as paint tools save it): red strokes on black.
        byte[] red = {0, (byte) 255, 0}, green = {0, 0, (byte) 200}, blue = {0, 0, 0};
        BufferedImage drawing = new BufferedImage(w, h, BufferedImage.TYPE_BYTE_INDEXED,
                new IndexColorModel(8, 3, red, green, blue));
        drawing.getRaster().setSample(0, 0, 0, 1);
        drawing.getRaster().setSample(5, 3, 0, 2);
        drawing = roundTrip(drawing);
        assertTrue(drawing.getColorModel() instanceof IndexColorModel && !Seeds.isLabelImage(drawing));
        Seeds seeds = new Seeds(w, h).markerImage(drawing);
        byte[] m = seeds.markers();
        assertEquals(1, m[0]);
        assertEquals(2, m[w * h - 1]);
        assertEquals(2, java.util.stream.IntStream.range(0, m.length).filter(i -> m[i] != 0).count());
        assertEquals(0xFF0000, seeds.drawingColors().get(1));
        // A grey palette is read by index.
        byte[] ramp = {0, 100, (byte) 200};
        BufferedImage greys = new BufferedImage(w, h, BufferedImage.TYPE_BYTE_INDEXED,
                new IndexColorModel(8, 3, ramp, ramp, ramp));
        greys.getRaster().setSample(2, 1, 0, 2);
        assertEquals(2, new Seeds(w, h).markerImage(roundTrip(greys)).markers()[w + 2]);
    }

    @Test
    void strokesFarOutsideTheImageAreClippedWithoutOverflow() {
        int w = 5, h = 7;
        byte[] m = new Seeds(w, h).stroke(1, 0, 2, -1_200_000_000, 2, 1_200_000_000).markers();
        for (int y = 0; y < h; y++) {
            for (int x = 0; x < w; x++) {
                assertEquals(x == 2 ? 1 : 0, m[y * w + x], "(" + x + ", " + y + ")");
            }
        }
        byte[] extreme = new Seeds(w, h).stroke(2, 1, Integer.MIN_VALUE, 3, Integer.MAX_VALUE, 3).markers();
        for (int x = 0; x < w; x++) {
            assertEquals(2, extreme[3 * w + x], "row 3, column " + x);
        }
    }

    /** Through a PNG file, as a user's image would come. */
    static BufferedImage roundTrip(BufferedImage im) throws IOException {
        ByteArrayOutputStream bytes = new ByteArrayOutputStream();
        assertTrue(ImageIO.write(im, "png", bytes));
        return ImageIO.read(new ByteArrayInputStream(bytes.toByteArray()));
    }
}
