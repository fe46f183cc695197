#pragma once

#include <cstdint>
#include <limits>
#include <stdexcept>
#include <string>
#include <type_traits>

#include "Arithmetic.h"
#include "Grid.h"
#include "Heap.h"

namespace srg::detail {

/// Per-pixel labels during a run: a region index (0 or more), or one of these.
constexpr std::int32_t kUnreached = -1;
constexpr std::int32_t kBoundary = -2;
/// Queued, or popped and dropped: never queued again, reported as unreached.
constexpr std::int32_t kQueued = -3;
/// The most regions whose indices (0 .. 32767) a 16-bit signed label holds,
/// beside the codes above: label stores of 16 bits serve runs of at most this many.
constexpr std::size_t kShortLabelRegions = 32768;

/// The seeds of a run, grouped by region: the pixels seeding region r are
/// pixels[start[r]] .. pixels[start[r + 1] - 1], in the order they were added.
struct SeedLists {
    const std::int32_t* pixels;
    const std::uint32_t* start;  // regionCount + 1 entries
};

/// Labels kept in one array of Label, pixel i at labels[i]: the label store of
/// the engine and segment, and of grow where its own store is needed.
template <class Label>
struct FlatLabels {
    using Type = Label;
    Label* labels;

    void focus(std::int32_t) noexcept {}
    Label label(std::int32_t i) const noexcept { return labels[i]; }
    void set(std::int32_t i, std::int32_t l) noexcept { labels[i] = static_cast<Label>(l); }
    template <class Grid>
    [[gnu::always_inline]] void prefetch(const Grid& grid, std::int32_t i) const noexcept { grid.prefetch(labels, sizeof(Label), i); }
};

/// The member count of each region of a run.
struct Regions {
    std::uint32_t* sizes;  // zero-initialised
    int count;
};

/// Whether every difference between two of a value reader's values is finite
/// and below the largest double (the reader says so with a `static constexpr
/// bool kFinite`): true of values from 8- or 16-bit samples, and of an image
/// checked to hold no value of huge magnitude, NaN or infinity.
template <class V, class = void>
struct FiniteReader : std::false_type {};
template <class V>
struct FiniteReader<V, std::enable_if_t<V::kFinite>> : std::true_type {};

/// The values of a run and the region means kept over them, for value type T:
/// `values(i)` reads pixel i's value, `values.prefetch(i, width)` hints that
/// the values around pixel i are read next; `means` holds one zero-initialised T
/// per region. The arithmetic is that of Arithmetic.h.
template <class T, class Values>
struct TypedSpace {
    using Value = T;
    using Mean = T;
    using KeyT = Key<T>;
    static constexpr bool kFiniteDifferences = FiniteReader<Values>::value;

    Values values;
    T* means;

    T value(std::int32_t i) const noexcept { return values(i); }
    T mean(int r) const noexcept { return means[r]; }
    KeyT key(std::int32_t i, const T& m) const noexcept { return srg::detail::key(values(i), m); }
    double difference(const T& p, std::int32_t q) const noexcept { return srg::detail::difference(p, values(q)); }
    void add(int r, std::int32_t i, std::uint32_t n) noexcept { addToMean(means[r], values(i), n); }
    [[gnu::always_inline]] void prefetch(std::int32_t i, std::int32_t w) const noexcept { values.prefetch(i, w); }
};

/// Seeded region growing over a grid: the one implementation behind the engine,
/// segment and grow.
///
/// Required interface of the grid G:
/// - `G::kMaxNeighbours`, the most neighbours a pixel has;
/// - `int neighbours(std::int32_t i, std::int32_t* out) const`: writes pixel i's
///   neighbours in neighbour order (which decides ties) and returns their count;
/// - `std::size_t size() const`, the pixel count;
/// - `std::int32_t width() const`, the row length, and `prefetch(base, size, i)`,
///   a hint that the elements of pixel i's neighbourhood in an array of `size`-byte
///   elements at `base` are read next.
///
/// Required interface of the value space S (TypedSpace is one):
/// - `S::kFiniteDifferences`, true where every difference between two pixels'
///   values is finite and below the largest double;
/// - `S::Value`, a pixel's value as the nearest-value choice reads it, and
///   `S::Mean`, a region's mean as queue keys are taken against it (both cheap
///   to copy); `S::KeyT`, the queue key type;
/// - `value(i)`, `mean(r)`, `key(i, mean)` (pixel i against a mean),
///   `difference(value, q)` (a popped pixel's value against neighbour q's, as a
///   double), `add(r, i, n)` (region r of n members takes pixel i), and
///   `prefetch(i, width)`, a hint.
///
/// Required interface of the label store (FlatLabels is one): `Store::Type`, a
/// signed integer type that holds every region index and the codes above
/// (checked on entry); `focus(p)`, called before pixel p and its neighbours
/// are read or written (and no other pixel until the next call); `label(i)`,
/// `set(i, label)`, and `prefetch(grid, i)`, a hint that the labels of pixel
/// i's neighbourhood are read next. The store
/// holds, on entry, the region of every seed pixel and kUnreached elsewhere; on
/// return every pixel's final label (kQueued standing for unreached). Each pixel that joins a region during growth is passed
/// to `joined(i)`, in joining order. With `markBoundaries` a pixel touching two
/// regions becomes kBoundary; otherwise it joins the region of its labelled
/// neighbour with the smallest difference (the first in neighbour order on a tie).
template <class Grid, class Space, class Store, class Joined>
void grow(const Grid& grid, Space& space, Store&& labels, SeedLists seeds, Regions regions, bool markBoundaries,
          Joined&& joined) {
    using Label = typename std::remove_reference_t<Store>::Type;
    static_assert(std::is_signed_v<Label> && std::is_integral_v<Label>, "labels are signed integers");
    if (regions.count > 0 && static_cast<std::int64_t>(regions.count) - 1 > std::numeric_limits<Label>::max())
        throw std::invalid_argument("grow: " + std::to_string(regions.count) + " regions do not fit the label type");

    // The seeds join their regions in order; no pixel is queued yet.
    for (int r = 0; r < regions.count; ++r)
        for (std::uint32_t k = seeds.start[r]; k < seeds.start[r + 1]; ++k) {
            labels.focus(seeds.pixels[k]);
            space.add(r, seeds.pixels[k], regions.sizes[r]++);
        }

    // Each pixel is queued at most once. Where every difference is finite, no key
    // is NaN or negative: a key is a distance from such a value to a mean of
    // such values, and a mean may overflow to infinity but never becomes NaN.
    Heap<typename Space::KeyT, std::remove_reference_t<Space>::kFiniteDifferences> heap(grid.size());
    // Pixel p's neighbours and their labels, read once for the choice and the
    // queueing: nothing changes those labels in between. Returns their count.
    std::int32_t nb[Grid::kMaxNeighbours];
    std::int32_t nbLabel[Grid::kMaxNeighbours];
    auto readNeighbours = [&](std::int32_t p) {
        const int n = grid.neighbours(p, nb);
        for (int k = 0; k < n; ++k) nbLabel[k] = labels.label(nb[k]);
        return n;
    };
    // Queues the unreached pixels among the n in nb, keyed against region r's mean.
    auto queue = [&](int n, int r) {
        const typename Space::Mean mean = space.mean(r);
        for (int k = 0; k < n; ++k) {
            if (nbLabel[k] != kUnreached) continue;
            const std::int32_t q = nb[k];
            labels.set(q, kQueued);
            heap.push(space.key(q, mean), q);
        }
    };
    // Boundary policy: the one region among the labelled neighbours, kBoundary
    // when there are two, or -1 when there is none.
    auto soleRegion = [&](int n) {
        std::int32_t region = -1;
        for (int k = 0; k < n; ++k) {
            const std::int32_t l = nbLabel[k];
            if (l < 0) continue;
            if (region == -1) region = l;
            else if (l != region) return kBoundary;
        }
        return region;
    };
    // Nearest-value policy: the region of the labelled neighbour whose value
    // differs least from pixel p's (the first on a tie), or -1 when there is none
    // with a usable difference.
    //
    // Where every difference is finite, a pixel whose labelled neighbours all
    // belong to one region joins that region whatever the differences are: the
    // first of them sets the best, and no later one can change the region. Most
    // pixels are such, so their differences are not taken.
    auto nearestRegion = [&](std::int32_t p, int n) {
        if constexpr (std::remove_reference_t<Space>::kFiniteDifferences) {
            int first = 0;
            while (first < n && nbLabel[first] < 0) ++first;
            if (first == n) return -1;
            // Whether another region is among the rest: a reduction without
            // branches, which the compiler may vectorise.
            const std::int32_t sole = nbLabel[first];
            bool mixed = false;
            for (int k = first + 1; k < n; ++k) mixed |= (nbLabel[k] >= 0) & (nbLabel[k] != sole);
            if (!mixed) return sole;
        }
        const typename Space::Value v = space.value(p);
        double best = std::numeric_limits<double>::max();
        std::int32_t region = -1;
        for (int k = 0; k < n; ++k) {
            const std::int32_t l = nbLabel[k];
            if (l < 0) continue;
            const double d = space.difference(v, nb[k]);
            if (d < best) {
                best = d;
                region = l;
            }
        }
        return region;
    };

    for (int r = 0; r < regions.count; ++r)
        for (std::uint32_t k = seeds.start[r]; k < seeds.start[r + 1]; ++k) {
            labels.focus(seeds.pixels[k]);
            queue(readNeighbours(seeds.pixels[k]), r);
        }

    const std::int32_t w = grid.width();
    while (!heap.empty()) {
        // Pop.
        const std::int32_t p = heap.pop();
        labels.focus(p);
        std::int32_t t = -1;
        if (!heap.empty()) {
            // The next pixel is most likely the new top: start loading the labels
            // of its three rows while this one is decided.
            t = heap.topIndex();
            labels.prefetch(grid, t);
            space.prefetch(t, w);
        }
        // Choose.
        const int n = readNeighbours(p);
        const std::int32_t region = markBoundaries ? soleRegion(n) : nearestRegion(p, n);
        if (region == kBoundary) {
            labels.set(p, kBoundary);
            continue;
        }
        if (region < 0) continue;  // no labelled neighbour with a usable difference: dropped
        // Join, then queue the neighbours.
        labels.set(p, region);
        joined(p);
        space.add(region, p, regions.sizes[region]++);
        queue(n, region);
        // A neighbour just queued may have become the top: then it is the next
        // pixel, and its rows start loading during the next pop.
        if (!heap.empty()) {
            const std::int32_t top = heap.topIndex();
            if (top != t) {
                labels.prefetch(grid, top);
                space.prefetch(top, w);
            }
        }
    }
}

}  // namespace srg::detail
