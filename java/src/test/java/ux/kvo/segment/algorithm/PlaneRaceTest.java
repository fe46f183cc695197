package ux.kvo.segment.algorithm;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;
import org.junit.jupiter.api.Test;

/**
 * A second thread stores null, a plane of another type and the right plane by turns into the
 * plane lists while calls run on them. The race runs in a JVM of its own, which a fault in the
 * glue would kill: every call must return the labels of an undisturbed run or throw
 * NullPointerException or IllegalArgumentException.
 */
class PlaneRaceTest {
    @Test
    void planesSwappedDuringACallGiveLabelsOrACleanExceptionNeverACrash() throws Exception {
        List<String> options = new ArrayList<>(List.of("-Xcheck:jni"));
        String library = System.getProperty(NativeLibrary.PROPERTY);
        if (library != null) {
            options.add("-D" + NativeLibrary.PROPERTY + "=" + library);
        }
        ChildJvm.Run r = ChildJvm.run(Child.class, options, List.of("3000"), 120);
        String text = r.output;
        assertTrue(r.status != -1, "the race did not end: " + text);
        assertEquals(0, r.status, text);
        assertFalse(text.contains("in native method"), text);
        // Both outcomes were met, so the race did reach the calls.
        assertTrue(text.matches("(?s).*labels [1-9][0-9]*, exceptions [1-9][0-9]*.*"), text);
    }

    /** The race, for the given milliseconds; exit 0 when every call behaved, else 3. */
    static final class Child {
        private Child() {}

        public static void main(String[] args) throws Exception {
            long until = System.nanoTime() + Long.parseLong(args[0]) * 1_000_000L;
            int w = 24, h = 16, d = 3, plane = w * h;
            short[][] values = new short[d][plane];
            int[][] markers = new int[d][plane];
            for (int z = 0; z < d; z++) {
                for (int i = 0; i < plane; i++) {
                    values[z][i] = (short) ((i * 37 + z * 11) % 500);
                }
            }
            markers[0][5] = 1;
            markers[2][plane - 3] = 2;
            int[][] want = new int[d][plane];
            SrgSegmenter.growLabels(values, 1, markers, want, w, h, 26, false);
            RawImage image = RawImage.ofShorts(w, h, 1, values);

            Object[] valueList = Arrays.copyOf(values, d, Object[].class);
            int[][] markerList = markers.clone();
            int[][] labels = new int[d][plane];
            int[][] labelList = labels.clone();
            short[][] factoryList = values.clone();
            // Too short as well, so that a list of nothing else is refused too.
            float[] otherType = new float[1];
            Thread flipper = new Thread(() -> {
                long n = 0;
                while (!Thread.currentThread().isInterrupted()) {
                    int z = (int) (n % d);
                    switch ((int) (n++ % 16)) {
                        case 0:
                            valueList[z] = null;
                            markerList[z] = null;
                            labelList[z] = null;
                            factoryList[z] = null;
                            break;
                        case 1:
                            valueList[z] = otherType;
                            break;
                        default:
                            valueList[z] = values[z];
                            markerList[z] = markers[z];
                            labelList[z] = labels[z];
                            factoryList[z] = values[z];
                    }
                }
            });
            flipper.setDaemon(true);
            flipper.start();
            long good = 0, refused = 0;
            while (System.nanoTime() < until) {
                try {
                    switch ((int) ((good + refused) % 3)) {
                        case 0:
                            SrgSegmenter.growLabels(valueList, 1, markerList, labelList, w, h, 26, false);
                            break;
                        case 1:
                            RawSegmenter.segmentation(image, markerList, Connectivity.TWENTY_SIX, Policy.NEAREST);
                            break;
                        default:
                            RawImage.ofShorts(w, h, 1, factoryList);
                    }
                    good++;
                } catch (NullPointerException | IllegalArgumentException e) {
                    refused++;
                }
                // Labels written in a call are those of the run undisturbed.
                for (int z = 0; z < d; z++) {
                    if (!Arrays.equals(labels[z], want[z]) && !Arrays.equals(labels[z], new int[plane])) {
                        System.out.println("plane " + z + " has labels of no run");
                        System.exit(3);
                    }
                }
            }
            flipper.interrupt();
            System.out.println("labels " + good + ", exceptions " + refused);
        }
    }
}
