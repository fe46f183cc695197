/*
 * Lets tests read an engine's pixel records and count through const references; neighbours() finds
 * its record with pixel().
 */
#pragma once

#include <utility>
#include <vector>

#include "srg/SRG.h"

// Read access to an engine's pixel grid for white-box tests.
struct SRGInspector {
    template <class T>
    static const Pixel<T>* pixel(const SRG<T>& e, int x, int y) {
        // Row by row: at width 5, (2, 1) is entry 7. Coordinates must lie inside the image.
        return e.pixels[y * e.width + x];
    }
    template <class T>
    static std::vector<std::pair<int, int>> neighbours(const SRG<T>& e, int x, int y) {
        std::vector<std::pair<int, int>> out;
        const Pixel<T>* p = pixel(e, x, y);
        for (unsigned k = 0; k < p->neighbourCount; ++k) out.emplace_back(p->neighbours[k]->x, p->neighbours[k]->y);
        return out;
    }
    template <class T>
    static int pixelCount(const SRG<T>& e) { return e.pixelCount; }
};
