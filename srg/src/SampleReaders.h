#pragma once

// How srg::grow reads raw samples: one channel of a plane or a volume, and two or
// more channels as one vector per voxel (ChannelSpace).
#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "Arithmetic.h"
#include "VolumeGrid.h"

namespace srg::detail::growing {

/// One channel of one plane, read by voxel index.
template <class S>
struct PlaneValues {
    static constexpr bool kFinite = std::is_integral_v<S>;
    const S* data;
    float operator()(std::int32_t i) const noexcept { return static_cast<float>(data[i]); }
    [[gnu::always_inline]] void prefetch(std::int32_t i, std::int32_t w) const noexcept { prefetchRows(data, sizeof(S), i, w); }
};

/// The planes of a volume: channel c of voxel i (plane z = i / plane) is sample
/// i - z * plane of values[z * channels + c].
template <class S>
struct VolumeValues {
    static constexpr bool kFinite = std::is_integral_v<S>;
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
        const std::uint32_t z = perPlane(static_cast<std::uint32_t>(i));
        const std::int32_t o = i - static_cast<std::int32_t>(z) * plane;
        const std::size_t c = static_cast<std::size_t>(channels);
        auto at = [&](std::uint32_t k) { return reinterpret_cast<std::uintptr_t>(planes[k * c] + o); };
        prefetchAround(at(z), z > 0 ? at(z - 1) : 0, z + 1 < static_cast<std::uint32_t>(depth) ? at(z + 1) : 0,
                       sizeof(S), w, sideRows);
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
    static constexpr bool kFiniteDifferences = std::is_integral_v<S>;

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

}  // namespace srg::detail::growing
