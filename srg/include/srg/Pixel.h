#pragma once

#include <cstdint>

/// The engine's record of one pixel.
///
/// T is the pixel value type (`float`, `img::RGB<float>` or `img::luv`); it must be
/// copyable.
template <class T>
struct Pixel {
    int x;
    int y;
    int region;        ///< -1 unassigned, -2 boundary, else the label of its region
    T value;           ///< copy of the image element
    double distance;   ///< queue key; -1.0 until first queued
    Pixel** neighbours;  ///< exactly 8 entries, the first `neighbourCount` valid
    std::uint32_t neighbourCount;

    Pixel(int x, int y, const T& value)
        : x(x), y(y), region(-1), value(value), distance(-1.0), neighbours(new Pixel*[8]),
          neighbourCount(0) {}
    ~Pixel() { delete[] neighbours; }

    Pixel(const Pixel&) = delete;
    Pixel& operator=(const Pixel&) = delete;
};
