package ux.kvo.segment.algorithm;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;

import java.awt.image.BufferedImage;
import java.io.File;
import java.io.IOException;
import javax.imageio.ImageIO;
import org.junit.jupiter.api.Test;

/** The README's Java example, as written there, gives the picture it promises. */
class ReadmeExampleTest {
    static final String SAMPLES = System.getProperty("srg.samples", "samples");

    @Test
    void theFourGroupsLandOnCupSaucerSpoonAndTable() throws IOException {
        BufferedImage photo = ImageIO.read(new File(SAMPLES, "coffee.png"));
        Seeds seeds = new Seeds(photo.getWidth(), photo.getHeight())
                .markerImage(ImageIO.read(new File(SAMPLES, "coffee-groups.png")))
                .stroke(1, 2, 225, 140, 290, 150, 355, 135)
                .point(4, 590, 10);
        Segmentation s = ImageSegmenter.segmentation(photo, seeds, ValueSpace.LUV, Policy.NEAREST);
        assertArrayEquals(new int[] {1, 2, 3, 4}, s.groups());
        // {x, y, group}: the coffee, the cup's rim, the saucer, its part in the cup's shadow,
        // the spoon's bowl, and the table in three corners.
        int[][] places = {{290, 150, 1}, {300, 28, 1}, {120, 250, 2}, {270, 320, 2}, {365, 285, 3},
            {30, 200, 4}, {560, 60, 4}, {570, 370, 4}};
        for (int[] p : places) {
            assertEquals(p[2], s.label(p[0], p[1]), "(" + p[0] + ", " + p[1] + ")");
        }
    }
}
