#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>

#include "Divider.h"
#include "Grid.h"

namespace srg::detail {

/// Starts loading the `size`-byte element at address `at` and the rows above and
/// below it (rows of w elements), and at `below` and `above`, the elements beside
/// it in the planes either side (0 where there is none), those alone or, with
/// `sideRows`, their rows too. Only a hint: addresses past either end do no harm.
[[gnu::always_inline]] inline void prefetchAround(std::uintptr_t at, std::uintptr_t below, std::uintptr_t above,
                                                  std::size_t size, std::int32_t w, bool sideRows) noexcept {
    prefetchRows(reinterpret_cast<const void*>(at), size, 0, w);
    for (const std::uintptr_t side : {below, above}) {
        if (!side) continue;
        if (sideRows) prefetchRows(reinterpret_cast<const void*>(side), size, 0, w);
        else __builtin_prefetch(reinterpret_cast<const void*>(side));
    }
}

/// Starts loading voxel i's rows in its own plane and, in the planes either
/// side, the voxels beside it (`sideRows` false) or their rows too, in planes
/// that lie `step` elements apart (negative: each below the last).
[[gnu::always_inline]] inline void prefetchVolume(const void* base, std::size_t size, std::int32_t i, std::int32_t w,
                                                  std::int32_t step, bool sideRows) noexcept {
    const std::uintptr_t at = reinterpret_cast<std::uintptr_t>(base) + static_cast<std::uintptr_t>(i) * size;
    const std::uintptr_t apart = static_cast<std::uintptr_t>(step) * size;  // modulo 2^64 for a negative step
    prefetchAround(at, at - apart, at + apart, size, w, sideRows);
}

/// Where voxels of a volume sit in its index space: voxel (x, y) of plane z has
/// index slot * |step| + y * width + x, where slot is z for a positive `step`
/// and depth - 1 - z for a negative one. With step = width * height that is
/// storage order; another step lets an index name a word of planes spaced evenly
/// in memory, step words apart (negative where each plane lies below the last).
class PlaneIndex {
public:
    PlaneIndex(int depth, std::int32_t step) noexcept
        : span(static_cast<std::uint32_t>(step < 0 ? -static_cast<std::int64_t>(step) : step)), slots(span),
          flip(step < 0 ? ~std::uint32_t(0) : 0), add(step < 0 ? static_cast<std::uint32_t>(depth) : 0) {}

    /// Index i's plane z, and its offset r within that plane (y * width + x).
    [[gnu::always_inline]] void locate(std::uint32_t i, std::uint32_t& z, std::uint32_t& r) const noexcept {
        const std::uint32_t slot = slots(i);
        r = i - slot * span;
        z = (slot ^ flip) + add;  // slot, or depth - 1 - slot
    }
    /// The index of offset r in plane z.
    std::int32_t index(std::uint32_t z, std::uint32_t r) const noexcept {
        return static_cast<std::int32_t>(((z - add) ^ flip) * span + r);
    }

private:
    std::uint32_t span;
    Divider slots;
    std::uint32_t flip, add;
};

/// 6-connected grid of a volume, its voxels indexed as PlaneIndex says (by
/// default in storage order). Neighbour order: the voxel below (plane z - 1), the
/// four of Grid4 in its own plane, then the voxel above (plane z + 1), those
/// inside the volume.
class Grid6 {
public:
    static constexpr int kMaxNeighbours = 6;
    static constexpr bool kSideRows = false;  // only the voxels beside it in the planes either side

    Grid6(int width, int height, int depth) noexcept : Grid6(width, height, depth, width * height) {}
    Grid6(int width, int height, int depth, std::int32_t step) noexcept
        : w(width), h(height), d(depth), plane(width * height), step(step), at(depth, step),
          rows(static_cast<std::uint32_t>(width)) {}

    std::int32_t width() const noexcept { return w; }
    std::size_t size() const noexcept { return static_cast<std::size_t>(plane) * static_cast<std::size_t>(d); }

    [[gnu::always_inline]] void prefetch(const void* base, std::size_t size, std::int32_t i) const noexcept {
        prefetchVolume(base, size, i, w, step, false);
    }

    [[gnu::always_inline]] int neighbours(std::int32_t i, std::int32_t* out) const noexcept {
        std::uint32_t z, r;
        at.locate(static_cast<std::uint32_t>(i), z, r);
        const std::uint32_t y = rows(r);
        const std::uint32_t x = r - y * static_cast<std::uint32_t>(w);
        int n = 0;
        if (z > 0) out[n++] = i - step;
        if (y > 0) out[n++] = i - w;
        if (x > 0) out[n++] = i - 1;
        if (x + 1 < static_cast<std::uint32_t>(w)) out[n++] = i + 1;
        if (y + 1 < static_cast<std::uint32_t>(h)) out[n++] = i + w;
        if (z + 1 < static_cast<std::uint32_t>(d)) out[n++] = i + step;
        return n;
    }

private:
    std::int32_t w, h, d, plane, step;
    PlaneIndex at;
    Divider rows;
};

/// 26-connected grid of a volume, indexed as Grid6. Neighbour order: the up-to-9
/// voxels of plane z - 1 in raster order (the one directly below in the middle),
/// then the own plane's 8-neighbours in Grid8's order (its bottom-edge exception
/// included), then the up-to-9 of plane z + 1 in raster order.
class Grid26 {
public:
    static constexpr int kMaxNeighbours = 26;
    static constexpr bool kSideRows = true;  // the rows beside it in the planes either side too

    Grid26(int width, int height, int depth) noexcept : Grid26(width, height, depth, width * height) {}
    Grid26(int width, int height, int depth, std::int32_t step) noexcept
        : own(width, height), w(width), h(height), d(depth), plane(width * height), step(step), at(depth, step),
          rows(static_cast<std::uint32_t>(width)) {
        // An inner voxel's neighbours in order: the 3 x 3 x 3 block in raster
        // order without its centre (the bottom-edge exception needs an edge).
        int k = 0;
        for (int dz = -1; dz <= 1; ++dz)
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx)
                    if (dx != 0 || dy != 0 || dz != 0)  // in 64 bits: formed for any volume, used inside it only
                        inner[k++] = static_cast<std::int32_t>(static_cast<std::int64_t>(dz) * step + dy * width + dx);
    }

    std::int32_t width() const noexcept { return w; }
    std::size_t size() const noexcept { return static_cast<std::size_t>(plane) * static_cast<std::size_t>(d); }

    [[gnu::always_inline]] void prefetch(const void* base, std::size_t size, std::int32_t i) const noexcept {
        prefetchVolume(base, size, i, w, step, true);
    }

    [[gnu::always_inline]] int neighbours(std::int32_t i, std::int32_t* out) const noexcept {
        std::uint32_t z, r;
        at.locate(static_cast<std::uint32_t>(i), z, r);
        const std::int32_t base = i - static_cast<std::int32_t>(r);
        const std::uint32_t y = rows(r);
        const std::uint32_t x = r - y * static_cast<std::uint32_t>(w);
        if (x - 1 < static_cast<std::uint32_t>(w - 2) && y - 1 < static_cast<std::uint32_t>(h - 2) &&
            z - 1 < static_cast<std::uint32_t>(d - 2)) {
            for (int k = 0; k < 26; ++k) out[k] = i + inner[k];
            return 26;
        }
        int n = 0;
        if (z > 0) n += nine(i - step, x, y, out + n);
        const int m = own.neighbours(static_cast<std::int32_t>(r), out + n);
        for (int k = n; k < n + m; ++k) out[k] += base;
        n += m;
        if (z + 1 < static_cast<std::uint32_t>(d)) n += nine(i + step, x, y, out + n);
        return n;
    }

private:
    // The 3 x 3 block around voxel c (column x, row y of its plane), in raster order.
    int nine(std::int32_t c, std::uint32_t x, std::uint32_t y, std::int32_t* out) const noexcept {
        int n = 0;
        const bool left = x > 0, right = x + 1 < static_cast<std::uint32_t>(w);
        for (int dy = -1; dy <= 1; ++dy) {
            if ((dy < 0 && y == 0) || (dy > 0 && y + 1 >= static_cast<std::uint32_t>(h))) continue;
            const std::int32_t row = c + dy * w;
            if (left) out[n++] = row - 1;
            out[n++] = row;
            if (right) out[n++] = row + 1;
        }
        return n;
    }

    Grid8 own;
    std::int32_t w, h, d, plane, step;
    PlaneIndex at;
    Divider rows;
    std::int32_t inner[26];
};

}  // namespace srg::detail
