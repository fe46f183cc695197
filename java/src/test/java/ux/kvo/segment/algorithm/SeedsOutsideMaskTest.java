package ux.kvo.segment.algorithm;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertNull;
import static org.junit.jupiter.api.Assertions.assertThrows;

import org.junit.jupiter.api.Test;

class SeedsOutsideMaskTest {
    @Test
    void countsSeedsOutsideAndTheGroupsThatLostThemAll() {
        // Plane 0: groups 1 (twice), 2, 3; plane 1: group 2 again. The mask is outside at index 0
        // of both planes and at index 3 of plane 0.
        int[][] markers = {{1, 1, 0, 3, 2}, {2, 0, 0, 0, 0}};
        byte[] in = {0, 1, 1, 0, 1};
        byte[] cut = {0, 1, 1, 1, 1};
        // {mask planes, seeds outside, lost groups, sentence}
        Object[][] cases = {
            {new byte[][] {{1, 1, 1, 1, 1}, {1, 1, 1, 1, 1}}, 0L, new int[0], null},
            {new byte[][] {{1, 1, 1, 0, 1}, {1, 1, 1, 1, 1}}, 1L, new int[] {3},
                "1 seed voxel was outside the mask and ignored; group 3 lost all its seeds"},
            {new byte[][] {in, cut}, 3L, new int[] {3},
                "3 seed voxels were outside the mask and ignored; group 3 lost all its seeds"},
            {new byte[][] {{0, 0, 1, 0, 0}, {0, 1, 1, 1, 1}}, 5L, new int[] {1, 2, 3},
                "5 seed voxels were outside the mask and ignored; groups 1, 2, 3 lost all their seeds"},
            {new byte[][] {{0, 1, 1, 1, 1}, {1, 1, 1, 1, 1}}, 1L, new int[0],
                "1 seed voxel was outside the mask and ignored"},
        };
        for (Object[] c : cases) {
            SeedsOutsideMask s = SeedsOutsideMask.of(markers, (byte[][]) c[0]);
            assertEquals((long) c[1], s.seeds());
            assertArrayEquals((int[]) c[2], s.lostGroups());
            assertEquals(c[3], s.sentence("voxel"));
        }
        assertNull(SeedsOutsideMask.of(new int[0][], new byte[0][]).sentence("pixel"));
        assertThrows(IllegalArgumentException.class, () -> SeedsOutsideMask.of(markers, new byte[][] {in}));
        assertThrows(IllegalArgumentException.class, () -> SeedsOutsideMask.of(markers, new byte[][] {in, new byte[4]}));
    }
}
