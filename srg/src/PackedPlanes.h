#pragma once

// The label store that srg::grow keeps in the caller's label planes for one
// channel of 8- or 16-bit samples, and the run over it.
#include <algorithm>
#include <cstdint>
#include <new>
#include <vector>

#include "GrowArguments.h"
#include "Growth.h"
#include "VolumeGrid.h"

namespace srg::detail::growing {

/// The caller's label planes as the run's store, for one channel of 8- or 16-bit
/// samples and at most kShortLabelRegions regions: each 32-bit word holds the voxel's sample
/// (high half) beside its label (low half, 16-bit signed), so that the loop finds
/// a voxel's label and value on one cache line, and no store of its own is
/// needed. With kSplit false the planes lie evenly spaced in memory, `step`
/// words apart (one plane, planes that follow each other, or planes with gaps
/// between them, in either direction), and index i, as the volume grid of that
/// step numbers voxels, is word i from the lowest plane; otherwise the growth
/// indexes voxels in storage order and each voxel's plane is found by division.
///
/// The planes are the caller's memory, which another thread may write during
/// the run: every label is read once and checked against the region count
/// before it is used, so that a racing write gives wrong labels, never an
/// access outside the run's arrays. A label that is no region reads as kQueued
/// (never queued again, reported as unreached).
template <bool kSplit>
struct PackedPlanes {
    using Type = std::int16_t;
    std::int32_t* const* planes;
    std::int32_t plane, w, depth;
    Divider perPlane;
    bool sideRows;  // 26-connected: the rows beside a voxel in the planes either side are read too
    std::int32_t step;          // kSplit false: words from a plane to the next
    std::int32_t* origin;       // kSplit false: the lowest plane
    std::int32_t regions;       // labels 0 .. regions - 1 are regions

    // Split planes: the growth reads only around the voxel it works on (the focus),
    // so the planes below, at and above it are resolved once per voxel: each is kept
    // as the address its plane would have if the volume were one block.
    std::int32_t focusBase = 0;      // the focus plane's first voxel
    std::uintptr_t below = 0, at = 0, above = 0;

    /// The word of voxel i in storage order, by division: for use outside the growth.
    std::uint32_t* wordOf(std::int32_t i) const noexcept {
        const std::uint32_t z = perPlane(static_cast<std::uint32_t>(i));
        return reinterpret_cast<std::uint32_t*>(planes[z]) + (i - static_cast<std::int32_t>(z) * plane);
    }
    /// Makes voxel p the focus: the voxels read next are it and its neighbours.
    void focus(std::int32_t p) noexcept {
        if constexpr (kSplit) {
            const std::int32_t z = static_cast<std::int32_t>(perPlane(static_cast<std::uint32_t>(p)));
            focusBase = z * plane;
            auto asBlock = [&](std::int32_t k) -> std::uintptr_t {
                if (k < 0 || k >= depth) return 0;
                return reinterpret_cast<std::uintptr_t>(planes[k]) -
                       static_cast<std::uintptr_t>(k) * static_cast<std::uintptr_t>(plane) * sizeof(std::int32_t);
            };
            below = asBlock(z - 1);
            at = asBlock(z);
            above = asBlock(z + 1);
        }
    }
    /// The word of voxel i, the focus or one of its neighbours.
    std::uint32_t* word(std::int32_t i) const noexcept {
        if constexpr (kSplit) {
            const std::int32_t d = i - focusBase;
            const std::uintptr_t base = d < 0 ? below : d < plane ? at : above;
            return reinterpret_cast<std::uint32_t*>(base + static_cast<std::uintptr_t>(i) * sizeof(std::int32_t));
        } else {
            return reinterpret_cast<std::uint32_t*>(origin) + i;
        }
    }
    std::int16_t label(std::int32_t i) const noexcept { return checked(load(word(i))); }
    /// A word read once: the compiler may not read the caller's memory again
    /// after the check.
    static std::uint32_t load(const std::uint32_t* x) noexcept { return __atomic_load_n(x, __ATOMIC_RELAXED); }
    /// The label of a word, or kQueued where it is no region's index nor a code.
    std::int16_t checked(std::uint32_t x) const noexcept {
        const std::int16_t l = static_cast<std::int16_t>(x & 0xFFFFu);
        return l < regions ? l : static_cast<std::int16_t>(kQueued);
    }
    void set(std::int32_t i, std::int32_t l) noexcept { put(word(i), l); }
    /// Writes label l into a word, its sample kept.
    static void put(std::uint32_t* x, std::int32_t l) noexcept {
        *x = (*x & 0xFFFF0000u) | (static_cast<std::uint32_t>(l) & 0xFFFFu);
    }
    float value(std::int32_t i) const noexcept { return static_cast<float>(*word(i) >> 16); }
    template <class Grid>
    [[gnu::always_inline]] void prefetch(const Grid&, std::int32_t i) const noexcept {
        if constexpr (kSplit) {
            const std::int32_t z = static_cast<std::int32_t>(perPlane(static_cast<std::uint32_t>(i)));
            const std::int32_t o = i - z * plane;
            auto at = [&](std::int32_t k) { return reinterpret_cast<std::uintptr_t>(planes[k] + o); };
            prefetchAround(at(z), z > 0 ? at(z - 1) : 0, z + 1 < depth ? at(z + 1) : 0, sizeof(std::int32_t), w,
                           sideRows);
        } else if (depth > 1) {
            prefetchVolume(origin, sizeof(std::int32_t), i, w, step, sideRows);
        } else {
            prefetchRows(origin, sizeof(std::int32_t), i, w);
        }
    }
};

/// The values of a packed store, for TypedSpace: the store's prefetch covers them.
template <bool kSplit>
struct PackedValues {
    static constexpr bool kFinite = true;  // 8- or 16-bit samples
    const PackedPlanes<kSplit>* store;
    float operator()(std::int32_t i) const noexcept { return store->value(i); }
    [[gnu::always_inline]] void prefetch(std::int32_t, std::int32_t) const noexcept {}
};

/// One channel of 8- or 16-bit samples over the packed store in the caller's
/// label planes. With kSplit false the label planes lie `step` words apart and
/// the grid indexes voxels for that step (see PlaneIndex); otherwise the grid
/// indexes them in storage order. Markers that the labels alias are overwritten
/// once the seeds are read; if memory runs out during the growth they are
/// restored from the seed lists (and the markers outside the mask) before the
/// exception goes on.
template <bool kSplit, class S, class GridT>
void runPacked(const GridT& grid, const S* const* values, const Seeds& seeds, const std::int32_t* const* markers,
               const std::uint8_t* const* mask, std::int32_t* const* labels, const Extent& e, bool markBoundaries,
               std::int32_t step) {
    const std::uint32_t plane = static_cast<std::uint32_t>(e.width) * static_cast<std::uint32_t>(e.height);
    const int regions = static_cast<int>(seeds.group.size());
    std::vector<std::uint32_t> sizes(static_cast<std::size_t>(regions), 0);
    std::vector<float> means(static_cast<std::size_t>(regions), 0.0f);
    // The seeds as the grid indexes them, where that is not storage order. Made,
    // as every buffer of this function is, before the planes are packed: nothing
    // may fail between packing and the growth's own restore.
    std::vector<std::int32_t> indexed;
    if (!kSplit && step != static_cast<std::int32_t>(plane)) {
        const PlaneIndex at(e.depth, step);
        indexed.reserve(seeds.voxels.size());
        for (const std::int32_t v : seeds.voxels) {
            const std::uint32_t z = static_cast<std::uint32_t>(v) / plane;
            indexed.push_back(at.index(z, static_cast<std::uint32_t>(v) - z * plane));
        }
    }
    PackedPlanes<kSplit> store{labels,   static_cast<std::int32_t>(plane), e.width, e.depth, Divider(plane),
                               GridT::kSideRows, step, labels[step < 0 ? e.depth - 1 : 0], regions};
    // Voxels outside the mask start as kQueued (see run in GrowSamples.h).
    const std::uint32_t unreached = static_cast<std::uint16_t>(kUnreached), outside = static_cast<std::uint16_t>(kQueued);
    for (int z = 0; z < e.depth; ++z) {
        const S* v = values[z];
        std::uint32_t* to = reinterpret_cast<std::uint32_t*>(labels[z]);
        if (mask) {
            const std::uint8_t* inside = mask[z];
            for (std::uint32_t o = 0; o < plane; ++o)
                to[o] = static_cast<std::uint32_t>(v[o]) << 16 | (inside[o] ? unreached : outside);
        } else {
            for (std::uint32_t o = 0; o < plane; ++o) to[o] = static_cast<std::uint32_t>(v[o]) << 16 | unreached;
        }
    }
    for (int r = 0; r < regions; ++r)
        for (std::uint32_t k = seeds.start[r]; k < seeds.start[r + 1]; ++k)
            PackedPlanes<kSplit>::put(store.wordOf(seeds.voxels[k]), r);
    TypedSpace<float, PackedValues<kSplit>> space{PackedValues<kSplit>{&store}, means.data()};
    try {
        grow(grid, space, store, SeedLists{indexed.empty() ? seeds.voxels.data() : indexed.data(), seeds.start.data()},
             Regions{sizes.data(), regions}, markBoundaries, [](std::int32_t) {});
    } catch (const std::bad_alloc&) {
        for (int z = 0; z < e.depth; ++z)
            if (labels[z] == markers[z]) std::fill(labels[z], labels[z] + plane, 0);
        for (int r = 0; r < regions; ++r)
            for (std::uint32_t k = seeds.start[r]; k < seeds.start[r + 1]; ++k) {
                const std::uint32_t v = static_cast<std::uint32_t>(seeds.voxels[k]);
                const std::uint32_t z = v / plane;
                if (labels[z] == markers[z]) labels[z][v - z * plane] = seeds.group[static_cast<std::size_t>(r)];
            }
        for (const auto& [voxel, marker] : seeds.outside) {
            const std::uint32_t v = static_cast<std::uint32_t>(voxel);
            const std::uint32_t z = v / plane;
            if (labels[z] == markers[z]) labels[z][v - z * plane] = marker;
        }
        throw;
    }
    for (int z = 0; z < e.depth; ++z) {
        std::uint32_t* to = reinterpret_cast<std::uint32_t*>(labels[z]);
        for (std::uint32_t o = 0; o < plane; ++o)
            to[o] = static_cast<std::uint32_t>(seeds.output(store.checked(PackedPlanes<kSplit>::load(to + o))));
    }
}

}  // namespace srg::detail::growing
