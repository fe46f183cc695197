#pragma once

// srg::grow for one sample type S: seeded region growing on raw samples, any
// number of channels and seed groups, on one plane or a volume. It runs the one
// growth loop of Growth.h over a grid of the chosen connectivity. Each sample
// type is compiled in a unit of its own (grow_u8.cpp, grow_u16.cpp,
// grow_float.cpp), so the three build in parallel.
#include "srg/grow.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "Growth.h"
#include "HugePages.h"
#include "VolumeGrid.h"

namespace srg::detail::growing {


inline std::string extentText(const Extent& e) {
    return std::to_string(e.width) + " x " + std::to_string(e.height) + " x " + std::to_string(e.depth) + ", " +
           std::to_string(e.channels) + " channel(s)";
}

[[noreturn]] inline void fail(const std::string& why) { throw std::invalid_argument("srg::grow: " + why); }

/// Refuses plane lists that would have the labels overwrite markers still to be
/// read or each other: every plane is plane * 4 bytes long, so two planes
/// overlap exactly when their starts are closer than that.
inline void checkOverlaps(const std::int32_t* const* markers, std::int32_t* const* labels, int depth, std::uint32_t plane) {
    const std::uintptr_t length = static_cast<std::uintptr_t>(plane) * sizeof(std::int32_t);
    std::vector<std::pair<std::uintptr_t, int>> ls, ms;
    ls.reserve(static_cast<std::size_t>(depth));
    ms.reserve(static_cast<std::size_t>(depth));
    for (int z = 0; z < depth; ++z) {
        ls.emplace_back(reinterpret_cast<std::uintptr_t>(labels[z]), z);
        ms.emplace_back(reinterpret_cast<std::uintptr_t>(markers[z]), z);
    }
    std::sort(ls.begin(), ls.end());
    std::sort(ms.begin(), ms.end());
    for (std::size_t k = 1; k < ls.size(); ++k)
        if (ls[k].first - ls[k - 1].first < length)
            fail("labels[" + std::to_string(ls[k - 1].second) + "] and labels[" + std::to_string(ls[k].second) +
                 "] overlap");
    for (const auto& l : ls) {
        const std::uintptr_t low = l.first >= length ? l.first - length + 1 : 0;
        auto m = std::lower_bound(ms.begin(), ms.end(), std::make_pair(low, std::numeric_limits<int>::min()));
        for (; m != ms.end() && m->first < l.first + length; ++m)
            if (!(m->first == l.first && m->second == l.second))
                fail("labels[" + std::to_string(l.second) + "] overlaps markers[" + std::to_string(m->second) +
                     "]; only labels[z] == markers[z] may share a plane");
    }
}

/// Checks the arguments; returns the voxel count (0: nothing to do).
template <class S>
std::uint32_t checkArguments(const S* const* values, const Extent& e, const std::int32_t* const* markers,
                             std::int32_t* const* labels, int connectivity) {
    if (e.width < 0 || e.height < 0 || e.depth < 0) fail("negative size " + extentText(e));
    if (e.channels < 1) fail("channels must be 1 or more (got " + std::to_string(e.channels) + ")");
    const std::int64_t n = static_cast<std::int64_t>(e.width) * e.height * e.depth;
    if (n > std::numeric_limits<std::int32_t>::max())
        fail(extentText(e) + " is more than 2147483647 voxels");
    if (connectivity == 4 || connectivity == 8) {
        if (e.depth > 1)
            fail("connectivity " + std::to_string(connectivity) + " is for one plane; a depth of " +
                 std::to_string(e.depth) + " needs 6 or 26");
    } else if (connectivity != 6 && connectivity != 26) {
        fail("connectivity " + std::to_string(connectivity) + " is none of 4, 8, 6, 26");
    }
    if (n == 0) return 0;
    if (!values) fail("values is null");
    if (!markers) fail("markers is null");
    if (!labels) fail("labels is null");
    const std::int64_t valuePlanes = static_cast<std::int64_t>(e.depth) * e.channels;
    for (std::int64_t k = 0; k < valuePlanes; ++k)
        if (!values[k]) fail("values[" + std::to_string(k) + "] is null");
    for (int z = 0; z < e.depth; ++z) {
        if (!markers[z]) fail("markers[" + std::to_string(z) + "] is null");
        if (!labels[z]) fail("labels[" + std::to_string(z) + "] is null");
    }
    const std::uint32_t plane = static_cast<std::uint32_t>(e.width) * static_cast<std::uint32_t>(e.height);
    checkOverlaps(markers, labels, e.depth, plane);
    return static_cast<std::uint32_t>(n);
}

/// The seeds: regions in increasing marker value, each with its voxels in
/// storage order.
struct Seeds {
    std::vector<std::int32_t> group;    // region index -> marker value
    std::vector<std::int32_t> voxels;   // grouped by region
    std::vector<std::uint32_t> start;   // regions + 1 entries
};

inline Seeds readSeeds(const std::int32_t* const* markers, const Extent& e, std::uint32_t plane) {
    std::vector<std::pair<std::int32_t, std::int32_t>> found;  // (marker, voxel)
    for (int z = 0; z < e.depth; ++z) {
        const std::int32_t* m = markers[z];
        for (std::uint32_t o = 0; o < plane; ++o) {
            if (m[o] == 0) continue;
            if (m[o] < 0)
                fail("negative marker " + std::to_string(m[o]) + " at (" + std::to_string(o % e.width) + ", " +
                     std::to_string(o / e.width) + ", " + std::to_string(z) + ")");
            found.emplace_back(m[o], static_cast<std::int32_t>(static_cast<std::uint32_t>(z) * plane + o));
        }
    }
    std::stable_sort(found.begin(), found.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    Seeds s;
    s.voxels.reserve(found.size());
    for (std::size_t k = 0; k < found.size(); ++k) {
        if (k == 0 || found[k].first != found[k - 1].first) {
            s.group.push_back(found[k].first);
            s.start.push_back(static_cast<std::uint32_t>(k));
        }
        s.voxels.push_back(found[k].second);
    }
    s.start.push_back(static_cast<std::uint32_t>(found.size()));
    return s;
}

/// One channel of one plane, read by voxel index.
template <class S>
struct PlaneValues {
    const S* data;
    float operator()(std::int32_t i) const noexcept { return static_cast<float>(data[i]); }
    [[gnu::always_inline]] void prefetch(std::int32_t i, std::int32_t w) const noexcept { prefetchRows(data, sizeof(S), i, w); }
};

/// The planes of a volume: channel c of voxel i (plane z = i / plane) is sample
/// i - z * plane of values[z * channels + c].
template <class S>
struct VolumeValues {
    const S* const* planes;
    int channels;
    std::int32_t plane;
    Divider perPlane;
    std::int32_t depth;
    bool sideRows;  // 26-connected: the rows beside a voxel in the planes either side are read too

    /// Voxel i's channel planes (channels of them) and its offset in each.
    const S* const* channelsOf(std::int32_t i, std::int32_t& offset) const noexcept {
        const std::uint32_t z = perPlane(static_cast<std::uint32_t>(i));
        offset = i - static_cast<std::int32_t>(z) * plane;
        return planes + static_cast<std::size_t>(z) * static_cast<std::size_t>(channels);
    }
    float operator()(std::int32_t i) const noexcept {
        std::int32_t o;
        return static_cast<float>(channelsOf(i, o)[0][o]);
    }
    /// Starts loading the first channel around voxel i: its rows, and in the
    /// planes either side the voxel beside it (or its rows, with sideRows).
    [[gnu::always_inline]] void prefetch(std::int32_t i, std::int32_t w) const noexcept {
        std::int32_t o;
        const S* const* own = channelsOf(i, o);
        prefetchRows(own[0], sizeof(S), o, w);
        const std::size_t step = static_cast<std::size_t>(channels);
        const std::int32_t z = static_cast<std::int32_t>((own - planes) / static_cast<std::ptrdiff_t>(step));
        for (const S* const* side : {z > 0 ? own - step : nullptr, z + 1 < depth ? own + step : nullptr}) {
            if (!side) continue;
            if (sideRows) prefetchRows(side[0], sizeof(S), o, w);
            else __builtin_prefetch(side[0] + o);
        }
    }
};

/// The channel planes of a single plane: channel c of voxel i is values[c][i].
template <class S>
struct PlaneChannels {
    const S* const* planes;
    const S* const* channelsOf(std::int32_t i, std::int32_t& offset) const noexcept {
        offset = i;
        return planes;
    }
    int channels;
    [[gnu::always_inline]] void prefetch(std::int32_t i, std::int32_t w) const noexcept {
        for (int c = 0; c < channels; ++c) prefetchRows(planes[c], sizeof(S), i, w);
    }
};

/// Two or more channels: squared distances summed in channel order in single
/// precision, one single-precision running mean per channel (the float-RGB rules
/// for any number of channels).
template <class S, class Reader, int kChannels>
struct ChannelSpace {
    // A popped voxel's channels, loaded once for the comparisons with all its
    // neighbours where the count is known; otherwise the voxel, read as needed.
    struct Loaded {
        float c[kChannels > 0 ? kChannels : 1];
    };
    using Value = std::conditional_t<(kChannels > 0), Loaded, std::int32_t>;
    using Mean = const float*;     // the region's channel means
    using KeyT = float;

    Reader values;
    float* means;                  // regions * channels, zero-initialised
    int channels;                  // kChannels when that is not 0

    int count() const noexcept { return kChannels ? kChannels : channels; }
    Value value(std::int32_t i) const noexcept {
        if constexpr (kChannels > 0) {
            std::int32_t o;
            const S* const* v = values.channelsOf(i, o);
            Loaded l;
            for (int c = 0; c < kChannels; ++c) l.c[c] = static_cast<float>(v[c][o]);
            return l;
        } else {
            return i;
        }
    }
    Mean mean(int r) const noexcept { return means + static_cast<std::size_t>(r) * static_cast<std::size_t>(channels); }
    float key(std::int32_t i, Mean m) const noexcept {
        std::int32_t o;
        const S* const* v = values.channelsOf(i, o);
        float s = 0.0f;
        for (int c = 0; c < count(); ++c) {
            const float d = static_cast<float>(v[c][o]) - m[c];
            const float sq = d * d;
            s = c == 0 ? sq : s + sq;
        }
        return s;
    }
    double difference(const Value& p, std::int32_t q) const noexcept {
        std::int32_t oq;
        const S* const* vq = values.channelsOf(q, oq);
        float s = 0.0f;
        for (int c = 0; c < count(); ++c) {
            const float d = static_cast<float>(vq[c][oq]) - channelOf(p, c);
            const float sq = d * d;
            s = c == 0 ? sq : s + sq;
        }
        return static_cast<double>(s);
    }
    float channelOf(const Value& p, int c) const noexcept {
        if constexpr (kChannels > 0) {
            return p.c[c];
        } else {
            std::int32_t o;
            return static_cast<float>(values.channelsOf(p, o)[c][o]);
        }
    }
    void add(int r, std::int32_t i, std::uint32_t n) noexcept {
        std::int32_t o;
        const S* const* v = values.channelsOf(i, o);
        float* m = means + static_cast<std::size_t>(r) * static_cast<std::size_t>(channels);
        const std::uint32_t n1 = n + 1;
        const float fn = static_cast<float>(n), fn1 = static_cast<float>(n1);
        for (int c = 0; c < count(); ++c) m[c] = meanStep(m[c], static_cast<float>(v[c][o]), fn, fn1);
    }
    [[gnu::always_inline]] void prefetch(std::int32_t i, std::int32_t w) const noexcept { values.prefetch(i, w); }
};

/// Runs the loop over the label store and writes the caller's label planes.
template <class Label, class GridT, class Space>
void run(const GridT& grid, Space& space, const Seeds& seeds, std::int32_t* const* labels, const Extent& e,
         std::uint32_t n, bool markBoundaries) {
    const std::uint32_t plane = static_cast<std::uint32_t>(e.width) * static_cast<std::uint32_t>(e.height);
    const int regions = static_cast<int>(seeds.group.size());
    std::vector<Label, HugePageAllocator<Label>> store(n, static_cast<Label>(kUnreached));
    for (int r = 0; r < regions; ++r)
        for (std::uint32_t k = seeds.start[r]; k < seeds.start[r + 1]; ++k)
            store[static_cast<std::size_t>(seeds.voxels[k])] = static_cast<Label>(r);
    std::vector<std::uint32_t> sizes(static_cast<std::size_t>(regions), 0);
    grow(grid, space, FlatLabels<Label>{store.data()}, SeedLists{seeds.voxels.data(), seeds.start.data()},
         Regions{sizes.data(), regions}, markBoundaries, [](std::int32_t) {});
    // Only now are the caller's planes written: markers that they alias were read in full.
    for (int z = 0; z < e.depth; ++z) {
        const Label* from = store.data() + static_cast<std::size_t>(z) * plane;
        std::int32_t* to = labels[z];
        for (std::uint32_t o = 0; o < plane; ++o) {
            const std::int32_t l = from[o];
            to[o] = l >= 0 ? seeds.group[static_cast<std::size_t>(l)] : l == kBoundary ? kBoundary : kUnreached;
        }
    }
}

/// The caller's label planes as the run's store, for one channel of 8- or 16-bit
/// samples and at most 32768 regions: each 32-bit word holds the voxel's sample
/// (high half) beside its label (low half, 16-bit signed), so that the loop finds
/// a voxel's label and value on one cache line, and no store of its own is
/// needed. With kSplit false the planes are one block (one plane, or label
/// planes that follow each other in memory) and voxel i is word i of plane 0;
/// otherwise each voxel's plane is found by division.
template <bool kSplit>
struct PackedPlanes {
    using Type = std::int16_t;
    std::int32_t* const* planes;
    std::int32_t plane, w, depth;
    Divider perPlane;
    bool sideRows;  // 26-connected: the rows beside a voxel in the planes either side are read too

    // Split planes: the growth reads only around the voxel it works on (the focus),
    // so the planes below, at and above it are resolved once per voxel: each is kept
    // as the address its plane would have if the volume were one block.
    std::int32_t focusBase = 0;      // the focus plane's first voxel
    std::uintptr_t below = 0, at = 0, above = 0;

    /// Voxel i's word, by division: for use outside the growth.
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
            return reinterpret_cast<std::uint32_t*>(planes[0]) + i;
        }
    }
    std::int16_t label(std::int32_t i) const noexcept { return static_cast<std::int16_t>(*word(i) & 0xFFFFu); }
    void set(std::int32_t i, std::int32_t l) noexcept {
        std::uint32_t* x = word(i);
        *x = (*x & 0xFFFF0000u) | (static_cast<std::uint32_t>(l) & 0xFFFFu);
    }
    float value(std::int32_t i) const noexcept { return static_cast<float>(*word(i) >> 16); }
    template <class Grid>
    [[gnu::always_inline]] void prefetch(const Grid&, std::int32_t i) const noexcept {
        if constexpr (kSplit) {
            const std::int32_t z = static_cast<std::int32_t>(perPlane(static_cast<std::uint32_t>(i)));
            const std::int32_t o = i - z * plane;
            prefetchRows(planes[z], sizeof(std::int32_t), o, w);
            for (int side : {z - 1, z + 1}) {
                if (side < 0 || side >= depth) continue;
                if (sideRows) prefetchRows(planes[side], sizeof(std::int32_t), o, w);
                else __builtin_prefetch(planes[side] + o);
            }
        } else {
            prefetchRows(planes[0], sizeof(std::int32_t), i, w);
            if (depth > 1) {
                // The planes either side: addresses past either end do no harm.
                const auto at = reinterpret_cast<std::uintptr_t>(planes[0] + i);
                const auto step = static_cast<std::uintptr_t>(plane) * sizeof(std::int32_t);
                if (sideRows) {
                    prefetchRows(reinterpret_cast<const void*>(at - step), sizeof(std::int32_t), 0, w);
                    prefetchRows(reinterpret_cast<const void*>(at + step), sizeof(std::int32_t), 0, w);
                } else {
                    __builtin_prefetch(reinterpret_cast<const void*>(at - step));
                    __builtin_prefetch(reinterpret_cast<const void*>(at + step));
                }
            }
        }
    }
};

/// The values of a packed store, for TypedSpace: the store's prefetch covers them.
template <bool kSplit>
struct PackedValues {
    const PackedPlanes<kSplit>* store;
    float operator()(std::int32_t i) const noexcept { return store->value(i); }
    [[gnu::always_inline]] void prefetch(std::int32_t, std::int32_t) const noexcept {}
};

/// Whether any value plane shares memory with a label plane: the packed store
/// would then overwrite values before they are read.
template <class S>
bool valuesOverlapLabels(const S* const* values, std::int32_t* const* labels, const Extent& e, std::uint32_t plane) {
    std::vector<std::pair<std::uintptr_t, std::uintptr_t>> ls;
    for (int z = 0; z < e.depth; ++z) {
        const auto a = reinterpret_cast<std::uintptr_t>(labels[z]);
        ls.emplace_back(a, a + static_cast<std::uintptr_t>(plane) * sizeof(std::int32_t));
    }
    std::sort(ls.begin(), ls.end());
    for (int k = 0; k < e.depth; ++k) {
        const auto a = reinterpret_cast<std::uintptr_t>(values[k]);
        const auto b = a + static_cast<std::uintptr_t>(plane) * sizeof(S);
        auto l = std::upper_bound(ls.begin(), ls.end(), std::make_pair(b, std::uintptr_t(0)));
        // The label planes starting before b: only the last of them can reach past a.
        if (l != ls.begin() && std::prev(l)->second > a) return true;
    }
    return false;
}

/// One channel of 8- or 16-bit samples over the packed store in the caller's
/// label planes. Markers that the labels alias are overwritten once the seeds
/// are read; if memory runs out during the growth they are restored from the
/// seed lists before the exception goes on.
template <bool kSplit, class S, class GridT>
void runPacked(const GridT& grid, const S* const* values, const Seeds& seeds, const std::int32_t* const* markers,
               std::int32_t* const* labels, const Extent& e, bool markBoundaries, bool sideRows) {
    const std::uint32_t plane = static_cast<std::uint32_t>(e.width) * static_cast<std::uint32_t>(e.height);
    const int regions = static_cast<int>(seeds.group.size());
    std::vector<std::uint32_t> sizes(static_cast<std::size_t>(regions), 0);
    std::vector<float> means(static_cast<std::size_t>(regions), 0.0f);
    PackedPlanes<kSplit> store{labels, static_cast<std::int32_t>(plane), e.width, e.depth, Divider(plane), sideRows};
    const std::uint32_t unreached = static_cast<std::uint16_t>(kUnreached);
    for (int z = 0; z < e.depth; ++z) {
        const S* v = values[z];
        std::uint32_t* to = reinterpret_cast<std::uint32_t*>(labels[z]);
        for (std::uint32_t o = 0; o < plane; ++o) to[o] = static_cast<std::uint32_t>(v[o]) << 16 | unreached;
    }
    for (int r = 0; r < regions; ++r)
        for (std::uint32_t k = seeds.start[r]; k < seeds.start[r + 1]; ++k) {
            std::uint32_t* x = store.wordOf(seeds.voxels[k]);
            *x = (*x & 0xFFFF0000u) | (static_cast<std::uint32_t>(r) & 0xFFFFu);
        }
    TypedSpace<float, PackedValues<kSplit>> space{PackedValues<kSplit>{&store}, means.data()};
    try {
        grow(grid, space, store, SeedLists{seeds.voxels.data(), seeds.start.data()}, Regions{sizes.data(), regions},
             markBoundaries, [](std::int32_t) {});
    } catch (const std::bad_alloc&) {
        for (int z = 0; z < e.depth; ++z)
            if (labels[z] == markers[z]) std::fill(labels[z], labels[z] + plane, 0);
        for (int r = 0; r < regions; ++r)
            for (std::uint32_t k = seeds.start[r]; k < seeds.start[r + 1]; ++k) {
                const std::uint32_t v = static_cast<std::uint32_t>(seeds.voxels[k]);
                const std::uint32_t z = v / plane;
                if (labels[z] == markers[z]) labels[z][v - z * plane] = seeds.group[static_cast<std::size_t>(r)];
            }
        throw;
    }
    for (int z = 0; z < e.depth; ++z) {
        std::int32_t* to = labels[z];
        for (std::uint32_t o = 0; o < plane; ++o) {
            const std::int32_t l = static_cast<std::int16_t>(static_cast<std::uint32_t>(to[o]) & 0xFFFFu);
            to[o] = l >= 0 ? seeds.group[static_cast<std::size_t>(l)] : l == kBoundary ? kBoundary : kUnreached;
        }
    }
}

/// Picks the grid of the connectivity (planar grids for a single plane, volume
/// grids otherwise: only those are compiled for each reader), then the label
/// store's width: 16 bits while the regions fit, else 32.
template <bool kPlane, class Space>
void runOnGrid(Space& space, const Seeds& seeds, std::int32_t* const* labels, const Extent& e, std::uint32_t n,
               int connectivity, bool markBoundaries) {
    auto withLabels = [&](const auto& grid) {
        if (seeds.group.size() <= 32768) run<std::int16_t>(grid, space, seeds, labels, e, n, markBoundaries);
        else run<std::int32_t>(grid, space, seeds, labels, e, n, markBoundaries);
    };
    if constexpr (kPlane) {
        if (connectivity == 4 || connectivity == 6) withLabels(Grid4(e.width, e.height));
        else withLabels(Grid(e.width, e.height));
    } else {
        if (connectivity == 6) withLabels(Grid6(e.width, e.height, e.depth));
        else withLabels(Grid26(e.width, e.height, e.depth));
    }
}

template <class S>
void growSamples(const S* const* values, Extent e, const std::int32_t* const* markers, std::int32_t* const* labels,
                 int connectivity, bool markBoundaries) {
    const std::uint32_t n = checkArguments(values, e, markers, labels, connectivity);
    if (n == 0) return;
    const std::uint32_t plane = static_cast<std::uint32_t>(e.width) * static_cast<std::uint32_t>(e.height);
    const Seeds seeds = readSeeds(markers, e, plane);
    if constexpr (sizeof(S) <= 2 && std::is_integral_v<S>) {
        if (e.channels == 1 && seeds.group.size() <= 32768 && !valuesOverlapLabels(values, labels, e, plane)) {
            if (e.depth == 1) {
                if (connectivity == 4 || connectivity == 6)
                    runPacked<false>(Grid4(e.width, e.height), values, seeds, markers, labels, e, markBoundaries, false);
                else
                    runPacked<false>(Grid(e.width, e.height), values, seeds, markers, labels, e, markBoundaries, false);
            } else {
                // Label planes that follow each other in memory (one block, as the Java
                // entry passes them) are read without finding each voxel's plane.
                bool block = true;
                for (int z = 1; z < e.depth && block; ++z) block = labels[z] == labels[0] + static_cast<std::size_t>(z) * plane;
                const bool wide = connectivity == 26;
                auto run = [&](auto split, const auto& grid) {
                    runPacked<decltype(split)::value>(grid, values, seeds, markers, labels, e, markBoundaries, wide);
                };
                if (wide) {
                    const Grid26 grid(e.width, e.height, e.depth);
                    if (block) run(std::false_type{}, grid);
                    else run(std::true_type{}, grid);
                } else {
                    const Grid6 grid(e.width, e.height, e.depth);
                    if (block) run(std::false_type{}, grid);
                    else run(std::true_type{}, grid);
                }
            }
            return;
        }
    }
    std::vector<float> means(seeds.group.size() * static_cast<std::size_t>(e.channels), 0.0f);
    const VolumeValues<S> volume{values, e.channels, static_cast<std::int32_t>(plane), Divider(plane), e.depth,
                                 connectivity == 26};
    if (e.channels > 1 && e.depth == 1) {
        // Three channels (colour) with its loops unrolled; any other count in general.
        const PlaneChannels<S> reader{values, e.channels};
        if (e.channels == 3) {
            ChannelSpace<S, PlaneChannels<S>, 3> space{reader, means.data(), 3};
            runOnGrid<true>(space, seeds, labels, e, n, connectivity, markBoundaries);
        } else {
            ChannelSpace<S, PlaneChannels<S>, 0> space{reader, means.data(), e.channels};
            runOnGrid<true>(space, seeds, labels, e, n, connectivity, markBoundaries);
        }
    } else if (e.channels > 1) {
        ChannelSpace<S, VolumeValues<S>, 0> space{volume, means.data(), e.channels};
        runOnGrid<false>(space, seeds, labels, e, n, connectivity, markBoundaries);
    } else if (e.depth == 1) {
        TypedSpace<float, PlaneValues<S>> space{PlaneValues<S>{values[0]}, means.data()};
        runOnGrid<true>(space, seeds, labels, e, n, connectivity, markBoundaries);
    } else {
        TypedSpace<float, VolumeValues<S>> space{volume, means.data()};
        runOnGrid<false>(space, seeds, labels, e, n, connectivity, markBoundaries);
    }
}

}  // namespace srg::detail::growing
