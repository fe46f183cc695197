#pragma once

#include <cstdint>

/// The engine's record of one pixel.
///
/// T is the pixel value type (`float`, `img::RGB<float>` or `img::luv`); it must be
/// copyable. The engine creates the records of a run, and their neighbour arrays,
/// in a few large blocks, so a record does not own its neighbour array.
template <class T>
struct Pixel {
    int x;
    int y;
    int region;          ///< -1 unassigned, -2 boundary, else the label of its region
    T value;             ///< copy of the image element
    double distance;     ///< queue key; -1.0 until first queued
    Pixel** neighbours;  ///< exactly 8 entries, the first `neighbourCount` valid
    std::uint32_t neighbourCount;

    /// A record at column x, row y, linking through `neighbours` (8 entries).
    Pixel(int x, int y, const T& value, Pixel** neighbours) noexcept
        : x(x), y(y), region(-1), value(value), distance(-1.0), neighbours(neighbours), neighbourCount(0) {}

    Pixel(const Pixel&) = delete;
    Pixel& operator=(const Pixel&) = delete;
};
