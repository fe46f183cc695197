#pragma once

// The arguments of srg::grow: their checks, and the seeds read from the markers.
#include "srg/grow.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "Connectivity.h"
#include "Growth.h"

namespace srg::detail::growing {

inline std::string extentText(const Extent& e) {
    return std::to_string(e.width) + " x " + std::to_string(e.height) + " x " + std::to_string(e.depth) + ", " +
           std::to_string(e.channels) + " channel(s)";
}

[[noreturn]] inline void fail(const std::string& why) { throw std::invalid_argument("srg::grow: " + why); }

/// Refuses plane lists that would have the labels overwrite markers still to be
/// read or each other: label planes are plane * labelSize bytes long, marker
/// planes plane * markerSize; only a label plane that is its own index's marker
/// plane, of elements of one size, may share memory with a marker plane.
inline void checkOverlaps(const void* const* markers, void* const* labels, int depth, std::uint32_t plane,
                          std::size_t markerSize, std::size_t labelSize) {
    const std::uintptr_t length = static_cast<std::uintptr_t>(plane) * labelSize;
    const std::uintptr_t markerLength = static_cast<std::uintptr_t>(plane) * markerSize;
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
        // Marker planes that start before this label plane's end and end after its start.
        const std::uintptr_t low = l.first >= markerLength ? l.first - markerLength + 1 : 0;
        auto m = std::lower_bound(ms.begin(), ms.end(), std::make_pair(low, std::numeric_limits<int>::min()));
        for (; m != ms.end() && m->first < l.first + length; ++m)
            if (!(m->first == l.first && m->second == l.second && markerSize == labelSize))
                fail("labels[" + std::to_string(l.second) + "] overlaps markers[" + std::to_string(m->second) +
                     "]; only labels[z] == markers[z] may share a plane, with elements of one size");
    }
}

/// Refuses mask planes (plane bytes each) that overlap a label plane (plane
/// elements of labelSize bytes each): the labels are written while the mask is
/// still read.
inline void checkMaskOverlaps(const std::uint8_t* const* mask, void* const* labels, int depth, std::uint32_t plane,
                              std::size_t labelSize) {
    std::vector<std::pair<std::uintptr_t, int>> ls;
    ls.reserve(static_cast<std::size_t>(depth));
    for (int z = 0; z < depth; ++z) ls.emplace_back(reinterpret_cast<std::uintptr_t>(labels[z]), z);
    std::sort(ls.begin(), ls.end());
    const std::uintptr_t labelBytes = static_cast<std::uintptr_t>(plane) * labelSize;
    for (int z = 0; z < depth; ++z) {
        // Label planes that start before the mask plane's end and end after its start.
        const std::uintptr_t m = reinterpret_cast<std::uintptr_t>(mask[z]), end = m + plane;
        const std::uintptr_t low = m >= labelBytes ? m - labelBytes + 1 : 0;
        auto l = std::lower_bound(ls.begin(), ls.end(), std::make_pair(low, std::numeric_limits<int>::min()));
        if (l != ls.end() && l->first < end)
            fail("mask[" + std::to_string(z) + "] overlaps labels[" + std::to_string(l->second) + "]");
    }
}

/// The fields of an options value the library reads: refuses a `size` too small
/// to hold those of 2.3 (a caller that did not set it, or memory that is no
/// options value), named by `entry`.
template <class Options, class Last>
void checkOptionsSize(const Options& o, const Last Options::*, std::size_t end, const char* entry) {
    if (o.size < end)
        throw std::invalid_argument(std::string(entry) + ": options.size " + std::to_string(o.size) +
                                    " is smaller than the " + std::to_string(end) +
                                    " bytes of the options this library reads; make the options with their constructor");
}

/// The size in bytes of an element type; 0 for a type this library does not know.
inline std::size_t elementSize(Element type) noexcept {
    switch (type) {
        case Element::Int32:
        case Element::UInt32: return 4;
        case Element::UInt16: return 2;
        case Element::UInt8: return 1;
    }
    return 0;
}

/// The name of an element type, for messages.
inline const char* elementName(Element type) noexcept {
    switch (type) {
        case Element::Int32: return "int32";
        case Element::UInt32: return "uint32";
        case Element::UInt16: return "uint16";
        case Element::UInt8: return "uint8";
    }
    return "unknown";
}

/// Refuses an element type this library does not know.
inline void checkElement(Element type, const char* what, const char* entry) {
    if (elementSize(type) == 0)
        throw std::invalid_argument(std::string(entry) + ": " + what + ": element type " +
                                    std::to_string(static_cast<std::uint32_t>(type)) +
                                    " is not one this library takes (int32, uint32, uint16, uint8)");
}

/// The int32 planes of typed marker or label planes (the photo entry's labels).
inline std::int32_t* const* int32Planes(const LabelPlanes& p, const char* entry) {
    checkElement(p.type, "labels", entry);
    if (p.type != Element::Int32)
        throw std::invalid_argument(std::string(entry) + ": labels: element type " + elementName(p.type) +
                                    " is not one this entry takes (int32)");
    return reinterpret_cast<std::int32_t* const*>(p.planes);
}

/// The C++ type of an element type, for dispatch: f(T{}) with T that type.
template <class F>
decltype(auto) withElement(Element type, F&& f) {
    switch (type) {
        case Element::UInt32: return f(std::uint32_t{});
        case Element::UInt16: return f(std::uint16_t{});
        case Element::UInt8: return f(std::uint8_t{});
        default: return f(std::int32_t{});
    }
}

/// The element type of C++ type T.
template <class T>
constexpr Element elementOf() {
    if constexpr (std::is_same_v<T, std::uint32_t>) return Element::UInt32;
    else if constexpr (std::is_same_v<T, std::uint16_t>) return Element::UInt16;
    else if constexpr (std::is_same_v<T, std::uint8_t>) return Element::UInt8;
    else return Element::Int32;
}

/// The largest group a label plane of element type L holds.
template <class L>
constexpr std::int64_t largestGroup() {
    return std::is_signed_v<L> ? std::numeric_limits<std::int32_t>::max()
                               : std::min<std::int64_t>(std::numeric_limits<L>::max(),
                                                        std::numeric_limits<std::int32_t>::max());
}

/// Checks the arguments; returns the voxel count (0: nothing to do). `mask` may
/// be null (no mask). Markers are planes of M, labels planes of L.
template <class S, class M, class L>
std::uint32_t checkArguments(const S* const* values, const Extent& e, const M* const* markers,
                             const std::uint8_t* const* mask, L* const* labels, int connectivity) {
    if (e.width < 0 || e.height < 0 || e.depth < 0) fail("negative size " + extentText(e));
    if (e.channels < 1) fail("channels must be 1 or more (got " + std::to_string(e.channels) + ")");
    const std::int64_t n = static_cast<std::int64_t>(e.width) * e.height * e.depth;
    if (n > std::numeric_limits<std::int32_t>::max())
        fail(extentText(e) + " is more than 2147483647 voxels");
    if (const std::string why = connectivityError(connectivity, e.depth); !why.empty()) fail(why);
    if (n == 0) return 0;
    if (!values) fail("values is null");
    if (!markers) fail("markers is null");
    if (!labels) fail("labels is null");
    const std::int64_t valuePlanes = static_cast<std::int64_t>(e.depth) * e.channels;
    for (std::int64_t k = 0; k < valuePlanes; ++k)
        if (!values[k]) fail("values[" + std::to_string(k) + "] is null");
    for (int z = 0; z < e.depth; ++z) {
        if (!markers[z]) fail("markers[" + std::to_string(z) + "] is null");
        if (mask && !mask[z]) fail("mask[" + std::to_string(z) + "] is null");
        if (!labels[z]) fail("labels[" + std::to_string(z) + "] is null");
    }
    const std::uint32_t plane = static_cast<std::uint32_t>(e.width) * static_cast<std::uint32_t>(e.height);
    checkOverlaps(reinterpret_cast<const void* const*>(markers), reinterpret_cast<void* const*>(labels), e.depth,
                  plane, sizeof(M), sizeof(L));
    if (mask) checkMaskOverlaps(mask, reinterpret_cast<void* const*>(labels), e.depth, plane, sizeof(L));
    return static_cast<std::uint32_t>(n);
}

/// The seeds: regions in increasing marker value, each with its voxels in
/// storage order.
struct Seeds {
    std::vector<std::int32_t> group;    // region index -> marker value
    std::vector<std::int32_t> voxels;   // grouped by region
    std::vector<std::uint32_t> start;   // regions + 1 entries
    /// Markers outside the mask, which seed nothing: (voxel, marker), kept so that
    /// aliased marker planes can be restored.
    std::vector<std::pair<std::int32_t, std::int32_t>> outside;

    /// The caller's label of a run's label: the region's marker value, kBoundary,
    /// or kUnreached (for kUnreached and kQueued alike).
    std::int32_t output(std::int32_t l) const noexcept {
        return l >= 0 ? group[static_cast<std::size_t>(l)] : l == kBoundary ? kBoundary : kUnreached;
    }
};

/// Reads the seeds from marker planes of M; a marker on a voxel outside the mask
/// (when there is one) is no seed, but a negative one is refused wherever it
/// is, and so is one above `largest` (the largest group the labels hold).
template <class M>
Seeds readSeeds(const M* const* markers, const std::uint8_t* const* mask, const Extent& e, std::uint32_t plane,
                std::int64_t largest = std::numeric_limits<std::int32_t>::max(), const char* labelType = "int32") {
    std::vector<std::pair<std::int32_t, std::int32_t>> found, outside;  // (marker, voxel); (voxel, marker)
    const auto at = [&](std::uint32_t o, int z) {
        return "(" + std::to_string(o % static_cast<std::uint32_t>(e.width)) + ", " +
               std::to_string(o / static_cast<std::uint32_t>(e.width)) + ", " + std::to_string(z) + ")";
    };
    for (int z = 0; z < e.depth; ++z) {
        const M* m = markers[z];
        const std::uint8_t* inside = mask ? mask[z] : nullptr;
        for (std::uint32_t o = 0; o < plane; ++o) {
            if (m[o] == 0) continue;
            if constexpr (std::is_signed_v<M>) {
                if (m[o] < 0) fail("negative marker " + std::to_string(m[o]) + " at " + at(o, z));
            }
            if (static_cast<std::int64_t>(m[o]) > largest)
                fail("marker " + std::to_string(m[o]) + " at " + at(o, z) + " is a group that " + labelType +
                     " labels cannot hold (at most " + std::to_string(largest) + ")");
            const std::int32_t voxel = static_cast<std::int32_t>(static_cast<std::uint32_t>(z) * plane + o);
            const std::int32_t value = static_cast<std::int32_t>(m[o]);
            if (inside && !inside[o]) {
                outside.emplace_back(voxel, value);
                continue;
            }
            found.emplace_back(value, voxel);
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
    s.outside = std::move(outside);
    return s;
}

/// The distance in words from each label plane to the next where the planes lie
/// evenly spaced in memory (negative where each lies below the last) and every
/// voxel's index for that step (see PlaneIndex) fits 32 bits; otherwise 0, as
/// for a step shorter than a plane (planes that overlap, refused by the checks
/// before this, would alias voxels in that index space).
inline std::int32_t evenStep(std::int32_t* const* labels, const Extent& e, std::uint32_t plane) {
    const auto at = [&](int z) { return reinterpret_cast<std::uintptr_t>(labels[z]); };
    const std::uintptr_t apart = at(1) - at(0);  // modulo 2^64
    for (int z = 2; z < e.depth; ++z)
        if (at(z) - at(z - 1) != apart) return 0;
    const std::int64_t bytes = static_cast<std::int64_t>(apart);
    const std::uint64_t span = bytes < 0 ? 0 - static_cast<std::uint64_t>(bytes) : static_cast<std::uint64_t>(bytes);
    if (span % sizeof(std::int32_t) != 0 || span / sizeof(std::int32_t) > std::numeric_limits<std::int32_t>::max())
        return 0;
    const std::uint64_t words = span / sizeof(std::int32_t);
    if (words < plane) return 0;
    // The largest index ((depth - 1) * words is below 2^62).
    if ((static_cast<std::uint64_t>(e.depth) - 1) * words + plane - 1 >
        static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max()))
        return 0;
    return bytes < 0 ? -static_cast<std::int32_t>(words) : static_cast<std::int32_t>(words);
}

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

}  // namespace srg::detail::growing
