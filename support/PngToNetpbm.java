import java.awt.image.BufferedImage;
import java.awt.image.Raster;
import java.io.BufferedOutputStream;
import java.io.File;
import java.io.FileOutputStream;
import java.io.IOException;
import java.io.OutputStream;
import java.nio.charset.StandardCharsets;
import javax.imageio.ImageIO;

/**
 * Converts a PNG to binary netpbm so the C++ benchmark needs no image library:
 * {@code rgb} writes a P6 colour image, {@code gray} writes the first band's raw
 * sample values (marker numbers, not palette colours) as P5.
 */
public final class PngToNetpbm {
    public static void main(String[] args) throws IOException {
        if (args.length != 3 || !(args[0].equals("rgb") || args[0].equals("gray"))) {
            System.err.println("usage: java PngToNetpbm.java rgb|gray in.png out.pnm");
            System.exit(2);
        }
        BufferedImage im = ImageIO.read(new File(args[1]));
        if (im == null) {
            throw new IOException("not a readable image: " + args[1]);
        }
        int w = im.getWidth(), h = im.getHeight();
        boolean rgb = args[0].equals("rgb");
        Raster raster = im.getRaster();
        try (OutputStream out = new BufferedOutputStream(new FileOutputStream(args[2]))) {
            out.write(((rgb ? "P6" : "P5") + "\n" + w + " " + h + "\n255\n").getBytes(StandardCharsets.US_ASCII));
            for (int y = 0; y < h; y++) {
                for (int x = 0; x < w; x++) {
                    if (rgb) {
                        int p = im.getRGB(x, y);
                        out.write((p >> 16) & 0xFF);
                        out.write((p >> 8) & 0xFF);
                        out.write(p & 0xFF);
                    } else {
                        out.write(raster.getSample(x, y, 0) & 0xFF);
                    }
                }
            }
        }
    }
}
