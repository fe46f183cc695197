package ux.kvo.segment.algorithm;

import java.io.ByteArrayOutputStream;
import java.io.DataOutputStream;
import java.io.IOException;
import java.nio.charset.StandardCharsets;
import java.util.zip.CRC32;
import java.util.zip.DeflaterOutputStream;

/** Hand-made PNG and BMP files for tests: kinds ImageIO does not write, and lying headers. */
public final class Png {
    private Png() {}

    /** An 8-bit grey PNG with a transparency chunk (grey value 0 transparent). */
    public static byte[] greyWithTransparency(int w, int h, byte[] values) throws IOException {
        ByteArrayOutputStream raw = new ByteArrayOutputStream();
        try (DeflaterOutputStream z = new DeflaterOutputStream(raw)) {
            for (int y = 0; y < h; y++) {
                z.write(0);  // no filter
                z.write(values, y * w, w);
            }
        }
        ByteArrayOutputStream png = start(w, h, 8, 0);
        chunk(png, "tRNS", new byte[] {0, 0});
        chunk(png, "IDAT", raw.toByteArray());
        chunk(png, "IEND", new byte[0]);
        return png.toByteArray();
    }

    /** A PNG whose header claims w x h RGB pixels, with no pixel data at all. */
    public static byte[] claiming(int w, int h) throws IOException {
        ByteArrayOutputStream png = start(w, h, 8, 2);
        chunk(png, "IEND", new byte[0]);
        return png.toByteArray();
    }

    /** A 1 KB 24-bit BMP whose header claims w x h pixels. */
    public static byte[] bmpClaiming(int w, int h) {
        byte[] b = new byte[1024];
        b[0] = 'B';
        b[1] = 'M';
        le(b, 2, b.length);
        le(b, 10, 54);
        le(b, 14, 40);
        le(b, 18, w);
        le(b, 22, h);
        b[26] = 1;
        b[28] = 24;
        return b;
    }

    private static void le(byte[] b, int at, int v) {
        for (int k = 0; k < 4; k++) {
            b[at + k] = (byte) (v >> (8 * k));
        }
    }

    private static ByteArrayOutputStream start(int w, int h, int depth, int colourType) throws IOException {
        ByteArrayOutputStream png = new ByteArrayOutputStream();
        png.write(new byte[] {(byte) 0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'});
        ByteArrayOutputStream ihdr = new ByteArrayOutputStream();
        DataOutputStream d = new DataOutputStream(ihdr);
        d.writeInt(w);
        d.writeInt(h);
        d.write(new byte[] {(byte) depth, (byte) colourType, 0, 0, 0});
        chunk(png, "IHDR", ihdr.toByteArray());
        return png;
    }

    private static void chunk(ByteArrayOutputStream out, String type, byte[] data) throws IOException {
        DataOutputStream d = new DataOutputStream(out);
        byte[] t = type.getBytes(StandardCharsets.US_ASCII);
        d.writeInt(data.length);
        d.write(t);
        d.write(data);
        CRC32 crc = new CRC32();
        crc.update(t);
        crc.update(data);
        d.writeInt((int) crc.getValue());
    }
}
