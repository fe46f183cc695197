#pragma once

// srg::grow for one sample type S: seeded region growing on raw samples, any
// number of channels and seed groups, on one plane or a volume. It runs the one
// growth loop of Growth.h over a grid of the chosen connectivity, with the label
// store in the caller's planes where it fits (PackedPlanes.h) and a store of its
// own otherwise. Each sample type is compiled in a unit of its own (grow_u8.cpp,
// grow_u16.cpp, grow_float.cpp), so the three build in parallel.
#include "srg/grow.h"

#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <vector>

#include "Connectivity.h"
#include "GrowArguments.h"
#include "Growth.h"
#include "HugePages.h"
#include "PackedPlanes.h"
#include "SampleReaders.h"
#include "VolumeGrid.h"

namespace srg::detail::growing {

/// A caller's label in label type L: unsigned types carry no codes, so unreached
/// and boundary voxels are 0 there.
template <class L>
inline L outputAs(std::int32_t label) noexcept {
    if constexpr (std::is_signed_v<L>) return static_cast<L>(label);
    else return static_cast<L>(label < 0 ? 0 : label);
}

/// Runs the loop over the label store and writes the caller's label planes.
/// Voxels outside the mask start as kQueued: never queued, never a region's,
/// skipped by every choice as a neighbour, and reported as unreached.
template <class Label, class GridT, class Space, class L>
void run(const GridT& grid, Space& space, const Seeds& seeds, const std::uint8_t* const* mask,
         L* const* labels, const Extent& e, std::uint32_t n, bool markBoundaries) {
    const std::uint32_t plane = static_cast<std::uint32_t>(e.width) * static_cast<std::uint32_t>(e.height);
    const int regions = static_cast<int>(seeds.group.size());
    std::vector<Label, HugePageAllocator<Label>> store(n, static_cast<Label>(kUnreached));
    if (mask)
        for (int z = 0; z < e.depth; ++z) {
            Label* to = store.data() + static_cast<std::size_t>(z) * plane;
            for (std::uint32_t o = 0; o < plane; ++o)
                if (!mask[z][o]) to[o] = static_cast<Label>(kQueued);
        }
    for (int r = 0; r < regions; ++r)
        for (std::uint32_t k = seeds.start[r]; k < seeds.start[r + 1]; ++k)
            store[static_cast<std::size_t>(seeds.voxels[k])] = static_cast<Label>(r);
    std::vector<std::uint32_t> sizes(static_cast<std::size_t>(regions), 0);
    grow(grid, space, FlatLabels<Label>{store.data()}, SeedLists{seeds.voxels.data(), seeds.start.data()},
         Regions{sizes.data(), regions}, markBoundaries, [](std::int32_t) {});
    // Only now are the caller's planes written: markers that they alias were read in full.
    for (int z = 0; z < e.depth; ++z) {
        const Label* from = store.data() + static_cast<std::size_t>(z) * plane;
        L* to = labels[z];
        for (std::uint32_t o = 0; o < plane; ++o) to[o] = outputAs<L>(seeds.output(from[o]));
    }
}

/// Calls f with the grid of the connectivity: planar grids for a single plane,
/// volume grids otherwise (only those are compiled for each reader), which
/// index voxels for a plane step of `step` (see PlaneIndex; 0: storage order).
template <bool kPlane, class F>
void withGrid(const Extent& e, int connectivity, F&& f, std::int32_t step = 0) {
    if constexpr (kPlane) {
        if (facesOnly(connectivity)) f(Grid4(e.width, e.height));
        else f(Grid8(e.width, e.height));
    } else {
        if (step == 0) step = e.width * e.height;
        if (facesOnly(connectivity)) f(Grid6(e.width, e.height, e.depth, step));
        else f(Grid26(e.width, e.height, e.depth, step));
    }
}

/// Runs over the grid of the connectivity with a store of its own, 16 bits a
/// label while the regions fit, else 32. `makeSpace(sideRows)` gives the run's
/// value space, told whether the grid reads the rows beside a voxel in the
/// planes either side (for its prefetch).
template <bool kPlane, class MakeSpace, class L>
void runOnGrid(MakeSpace&& makeSpace, const Seeds& seeds, const std::uint8_t* const* mask, L* const* labels,
               const Extent& e, std::uint32_t n, int connectivity, bool markBoundaries) {
    withGrid<kPlane>(e, connectivity, [&](const auto& grid) {
        auto space = makeSpace(std::decay_t<decltype(grid)>::kSideRows);
        if (seeds.group.size() <= kShortLabelRegions)
            run<std::int16_t>(grid, space, seeds, mask, labels, e, n, markBoundaries);
        else
            run<std::int32_t>(grid, space, seeds, mask, labels, e, n, markBoundaries);
    });
}

/// srg::grow for sample type S, markers of type M and labels of type L; `mask`
/// null is no mask.
template <class S, class M = std::int32_t, class L = std::int32_t>
void growSamples(const S* const* values, Extent e, const M* const* markers, const std::uint8_t* const* mask,
                 L* const* labels, int connectivity, bool markBoundaries) {
    const std::uint32_t n = checkArguments(values, e, markers, mask, labels, connectivity);
    if (n == 0) return;
    const std::uint32_t plane = static_cast<std::uint32_t>(e.width) * static_cast<std::uint32_t>(e.height);
    const Seeds seeds = readSeeds(markers, mask, e, plane, largestGroup<L>(), elementName(elementOf<L>()));
    // The store in the caller's label planes takes their 32 bits a voxel: int32
    // labels over int32 markers, as in 2.2; other types run with a store of their own.
    if constexpr (sizeof(S) <= 2 && std::is_integral_v<S> && std::is_same_v<L, std::int32_t> &&
                  std::is_same_v<M, std::int32_t>) {
        if (e.channels == 1 && seeds.group.size() <= kShortLabelRegions &&
            !valuesOverlapLabels(values, labels, e, plane)) {
            if (e.depth == 1) {
                withGrid<true>(e, connectivity, [&](const auto& grid) {
                    runPacked<false>(grid, values, seeds, markers, mask, labels, e, markBoundaries,
                                     static_cast<std::int32_t>(plane));
                });
            } else {
                // Label planes spaced evenly in memory (one block, as the Java entry
                // passes them, or planes allocated one after another) are read
                // without finding each voxel's plane.
                const std::int32_t step = evenStep(labels, e, plane);
                withGrid<false>(
                    e, connectivity,
                    [&](const auto& grid) {
                        if (step) runPacked<false>(grid, values, seeds, markers, mask, labels, e, markBoundaries, step);
                        else runPacked<true>(grid, values, seeds, markers, mask, labels, e, markBoundaries, 0);
                    },
                    step);
            }
            return;
        }
    }
    std::vector<float> means(seeds.group.size() * static_cast<std::size_t>(e.channels), 0.0f);
    const auto volume = [&](bool sideRows) {
        return VolumeValues<S>{values, e.channels, static_cast<std::int32_t>(plane), Divider(plane), e.depth, sideRows};
    };
    if (e.channels > 1 && e.depth == 1) {
        // Three channels (colour) with its loops unrolled; any other count in general.
        const PlaneChannels<S> reader{values, e.channels};
        if (e.channels == 3) {
            runOnGrid<true>([&](bool) { return ChannelSpace<S, PlaneChannels<S>, 3>{reader, means.data(), 3}; }, seeds,
                            mask, labels, e, n, connectivity, markBoundaries);
        } else {
            runOnGrid<true>(
                [&](bool) { return ChannelSpace<S, PlaneChannels<S>, 0>{reader, means.data(), e.channels}; }, seeds,
                mask, labels, e, n, connectivity, markBoundaries);
        }
    } else if (e.channels > 1) {
        runOnGrid<false>(
            [&](bool sideRows) { return ChannelSpace<S, VolumeValues<S>, 0>{volume(sideRows), means.data(), e.channels}; },
            seeds, mask, labels, e, n, connectivity, markBoundaries);
    } else if (e.depth == 1) {
        runOnGrid<true>(
            [&](bool) { return TypedSpace<float, PlaneValues<S>>{PlaneValues<S>{values[0]}, means.data()}; }, seeds,
            mask, labels, e, n, connectivity, markBoundaries);
    } else {
        runOnGrid<false>([&](bool sideRows) { return TypedSpace<float, VolumeValues<S>>{volume(sideRows), means.data()}; },
                         seeds, mask, labels, e, n, connectivity, markBoundaries);
    }
}

}  // namespace srg::detail::growing

namespace srg::detail::growing {

/// The options entry of srg::grow for sample type S: the typed planes and the
/// options unpacked, then the run.
template <class S>
void growWithOptions(const S* const* values, Extent e, MarkerPlanes markers, LabelPlanes labels,
                     const GrowOptions& o) {
    checkOptionsSize(o, &GrowOptions::mask, offsetof(GrowOptions, mask) + sizeof(o.mask), "srg::grow");
    checkElement(markers.type, "markers", "srg::grow");
    checkElement(labels.type, "labels", "srg::grow");
    withElement(markers.type, [&](auto m) {
        using M = decltype(m);
        withElement(labels.type, [&](auto l) {
            using L = decltype(l);
            growSamples(values, e, reinterpret_cast<const M* const*>(markers.planes), o.mask,
                        reinterpret_cast<L* const*>(labels.planes), o.connectivity, o.boundaries);
        });
    });
}

/// The options the 2.2 overloads stand for.
inline GrowOptions optionsOf(const std::uint8_t* const* mask, int connectivity, bool markBoundaries) {
    GrowOptions o;
    o.connectivity = connectivity;
    o.boundaries = markBoundaries;
    o.mask = mask;
    return o;
}

}  // namespace srg::detail::growing
