#pragma once

#include <cstdint>
#include <limits>

#include "Arithmetic.h"
#include "Grid.h"
#include "Heap.h"

namespace srg::detail {

/// Per-pixel labels during a run: a region index (0 or more), or one of these.
constexpr std::int32_t kUnreached = -1;
constexpr std::int32_t kBoundary = -2;
/// Queued, or popped and dropped: never queued again, reported as unreached.
constexpr std::int32_t kQueued = -3;

/// The seeds of a run, grouped by region: the pixels seeding region r are
/// pixels[start[r]] .. pixels[start[r + 1] - 1], in the order they were added.
struct SeedLists {
    const std::int32_t* pixels;
    const std::uint32_t* start;  // regionCount + 1 entries
};

/// The regions of a run: the running mean and member count of each.
template <class T>
struct Regions {
    T* means;                // zero-initialised
    std::uint32_t* sizes;    // zero-initialised
    int count;
};

/// Seeded region growing over `grid`, the one implementation behind the engine
/// and segment.
///
/// `values(i)` reads pixel i's value (of type T); `values.prefetch(i, width)`
/// hints that the values around pixel i are needed next. `labels` (a signed integer type
/// wide enough for every region index and the codes above) holds, on entry, the
/// region of every seed pixel (the group of the last seed added there) and
/// kUnreached elsewhere; on return every pixel's final label (kQueued standing
/// for unreached). Each pixel that joins a region during growth is passed to
/// `joined(i)`, in joining order. With `markBoundaries` a pixel touching two
/// regions becomes kBoundary; otherwise it joins the region of its labelled
/// neighbour with the smallest difference (the first in neighbour order on a tie).
template <class T, class Values, class Label, class Joined>
void grow(const Grid& grid, const Values& values, Label* labels, SeedLists seeds, Regions<T> regions,
          bool markBoundaries, Joined&& joined) {
    using K = Key<T>;
    // The seeds join their regions in order; no pixel is queued yet.
    for (int r = 0; r < regions.count; ++r)
        for (std::uint32_t k = seeds.start[r]; k < seeds.start[r + 1]; ++k)
            addToMean(regions.means[r], values(seeds.pixels[k]), regions.sizes[r]++);

    Heap<K> heap;
    std::int32_t nb[8];
    // Queues the unreached pixels among the n in nb, keyed against region r's mean.
    auto queue = [&](int n, int r) {
        const T mean = regions.means[r];
        for (int k = 0; k < n; ++k) {
            const std::int32_t q = nb[k];
            if (labels[q] != kUnreached) continue;
            labels[q] = kQueued;
            heap.push(key(values(q), mean), q);
        }
    };
    for (int r = 0; r < regions.count; ++r)
        for (std::uint32_t k = seeds.start[r]; k < seeds.start[r + 1]; ++k)
            queue(grid.neighbours(seeds.pixels[k], nb), r);

    const std::int32_t w = grid.width();
    while (!heap.empty()) {
        const std::int32_t p = heap.pop();
        if (!heap.empty()) {
            // The next pixel is most likely the new top: start loading the labels
            // of its three rows while this one is decided.
            const std::int32_t t = heap.topIndex();
            prefetchRows(labels, sizeof(Label), t, w);
            values.prefetch(t, w);
        }
        const int n = grid.neighbours(p, nb);
        int c = -1;
        if (markBoundaries) {
            bool boundary = false;
            for (int k = 0; k < n; ++k) {
                const std::int32_t l = labels[nb[k]];
                if (l < 0) continue;
                if (c == -1) {
                    c = l;
                } else if (l != c) {
                    boundary = true;
                    break;
                }
            }
            if (boundary) {
                labels[p] = kBoundary;
                continue;
            }
        } else {
            const T v = values(p);
            double best = std::numeric_limits<double>::max();
            for (int k = 0; k < n; ++k) {
                const std::int32_t l = labels[nb[k]];
                if (l < 0) continue;
                const double d = difference(v, values(nb[k]));
                if (d < best) {
                    best = d;
                    c = l;
                }
            }
        }
        if (c == -1) continue;  // no labelled neighbour with a usable difference: dropped
        labels[p] = static_cast<Label>(c);
        joined(p);
        addToMean(regions.means[c], values(p), regions.sizes[c]++);
        queue(n, c);
    }
}

}  // namespace srg::detail
