#pragma once

#include <cstddef>
#include <cstdint>

#include "Divider.h"

namespace srg::detail {

// Every prefetch helper is always inlined: GCC finds a void function whose only
// effect is a prefetch free of side effects and drops its calls (and with them
// the prefetches) unless it was inlined before that analysis.

/// Starts loading the elements around pixel i of a row-major array with rows of
/// w elements of `size` bytes: its own, and those above and below it. Only a hint:
/// the addresses are formed as integers, so rows past either edge do no harm.
[[gnu::always_inline]] inline void prefetchRows(const void* base, std::size_t size, std::int32_t i, std::int32_t w) noexcept {
    const std::uintptr_t at = reinterpret_cast<std::uintptr_t>(base) + static_cast<std::uintptr_t>(i) * size;
    const std::uintptr_t row = static_cast<std::uintptr_t>(w) * size;
    if (3 * size > 16) {
        // Elements i - 1 .. i + 1 of a row span two lines at least as often as
        // not: load the line of each end.
        const std::uintptr_t first = at - size, last = at + 2 * size - 1;
        for (const std::uintptr_t r : {first - row, first, first + row, last - row, last, last + row})
            __builtin_prefetch(reinterpret_cast<const void*>(r));
    } else {
        __builtin_prefetch(reinterpret_cast<const void*>(at));
        __builtin_prefetch(reinterpret_cast<const void*>(at - row));
        __builtin_prefetch(reinterpret_cast<const void*>(at + row));
    }
}

/// 4-connected grid of one plane. Neighbour order: above, left, right, below
/// (raster order), those inside the image.
class Grid4 {
public:
    static constexpr int kMaxNeighbours = 4;
    static constexpr bool kSideRows = false;  // one plane: no planes beside it

    Grid4(int width, int height) noexcept : w(width), h(height), rows(static_cast<std::uint32_t>(width)) {}

    std::int32_t width() const noexcept { return w; }
    std::size_t size() const noexcept { return static_cast<std::size_t>(w) * static_cast<std::size_t>(h); }

    [[gnu::always_inline]] void prefetch(const void* base, std::size_t size, std::int32_t i) const noexcept { prefetchRows(base, size, i, w); }

    [[gnu::always_inline]] int neighbours(std::int32_t i, std::int32_t* out) const noexcept {
        const std::uint32_t y = rows(static_cast<std::uint32_t>(i));
        const std::uint32_t x = static_cast<std::uint32_t>(i) - y * static_cast<std::uint32_t>(w);
        int n = 0;
        if (y > 0) out[n++] = i - w;
        if (x > 0) out[n++] = i - 1;
        if (x + 1 < static_cast<std::uint32_t>(w)) out[n++] = i + 1;
        if (y + 1 < static_cast<std::uint32_t>(h)) out[n++] = i + w;
        return n;
    }

private:
    std::int32_t w, h;
    Divider rows;
};

/// The 8-connected pixel grid of one plane: pixel i is column i % width, row
/// i / width, and its neighbours are computed from the index, never stored.
///
/// Neighbour order: the pixels of the 8-neighbourhood that lie inside the image,
/// in raster order (row above, own row, row below, each left to right), except
/// on the bottom row's inner pixels, which list their own row (left, right)
/// before the row above. The growth loop visits neighbours in this order, so it
/// decides ties.
class Grid8 {
public:
    static constexpr int kMaxNeighbours = 8;
    static constexpr bool kSideRows = false;  // one plane: no planes beside it

    Grid8(int width, int height) noexcept
        : w(width), h(height), rows(static_cast<std::uint32_t>(width)), interior(width >= 3 && height >= 3) {}

    int width() const noexcept { return w; }
    /// The pixel count.
    std::size_t size() const noexcept { return static_cast<std::size_t>(w) * static_cast<std::size_t>(h); }

    /// Starts loading the elements of pixel i's rows in an array of `size`-byte elements.
    [[gnu::always_inline]] void prefetch(const void* base, std::size_t size, std::int32_t i) const noexcept { prefetchRows(base, size, i, w); }
    int height() const noexcept { return h; }

    /// Writes the neighbour indices of pixel i to `out` (room for 8), in
    /// neighbour order, and returns how many there are.
    [[gnu::always_inline]] int neighbours(std::int32_t i, std::int32_t* out) const noexcept {
        if (interior) {
            const std::uint32_t y = rows.aboveOne(static_cast<std::uint32_t>(i));  // interior: width >= 3
            const std::uint32_t x = static_cast<std::uint32_t>(i) - y * static_cast<std::uint32_t>(w);
            if (x - 1 < static_cast<std::uint32_t>(w - 2) && y - 1 < static_cast<std::uint32_t>(h - 2)) {
                const std::int32_t up = i - w, down = i + w;
                out[0] = up - 1;
                out[1] = up;
                out[2] = up + 1;
                out[3] = i - 1;
                out[4] = i + 1;
                out[5] = down - 1;
                out[6] = down;
                out[7] = down + 1;
                return 8;
            }
            return border(i, static_cast<int>(x), static_cast<int>(y), out);
        }
        return border(i, i % w, i / w, out);
    }

private:
    int border(std::int32_t i, int x, int y, std::int32_t* out) const noexcept {
        int n = 0;
        auto at = [&](int dx, int dy) {
            const int nx = x + dx, ny = y + dy;
            if (nx >= 0 && nx < w && ny >= 0 && ny < h) out[n++] = i + dy * w + dx;
        };
        if (y == h - 1 && x > 0 && x < w - 1) {
            at(-1, 0);
            at(1, 0);
            at(-1, -1);
            at(0, -1);
            at(1, -1);
            return n;
        }
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
                if (dx != 0 || dy != 0) at(dx, dy);
        return n;
    }

    int w, h;
    Divider rows;
    bool interior;
};

}  // namespace srg::detail
