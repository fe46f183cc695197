// The buffer-level entry: segment and segment_labels, and the run behind them
// (also used by the JNI methods). The file holds the helpers first, then the
// internal entry points, then the public functions.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "GrowArguments.h"
#include "Growth.h"
#include "LuvOf.h"
#include "Segment.h"
#include "img/RGB.h"
#include "img/luv.h"
#include "srg/segment.h"

namespace {

using namespace srg::detail;

using Label = SegmentLabel;

// The value spaces of the public `int mode`: 1 RGB, 2 gray, any other L*u*v*.
enum class Mode { Luv, Rgb, Gray };

Mode mode_of(int mode) noexcept { return mode == 1 ? Mode::Rgb : mode == 2 ? Mode::Gray : Mode::Luv; }

// How each mode reads a pixel's value straight from the caller's RGB bytes. Values
// built from 8-bit colours are always finite.
struct RgbBytes {
    static constexpr bool kFinite = true;
    const unsigned char* rgb;
    [[gnu::always_inline]] void prefetch(std::int32_t i, std::int32_t w) const noexcept { prefetchRows(rgb, 3, i, w); }
    img::RGB<float> operator()(std::int32_t i) const noexcept {
        const unsigned char* p = rgb + 3 * static_cast<std::size_t>(i);
        return img::RGB<float>(p[0], p[1], p[2]);
    }
};

// (r + g + b) / 3 in single precision; the sum of three bytes is exact as a
// float, so a table over the sum holds every grey level.
struct GrayBytes {
    static constexpr bool kFinite = true;
    const unsigned char* rgb;
    const float* table;  // 766 entries
    [[gnu::always_inline]] void prefetch(std::int32_t i, std::int32_t w) const noexcept { prefetchRows(rgb, 3, i, w); }
    float operator()(std::int32_t i) const noexcept {
        const unsigned char* p = rgb + 3 * static_cast<std::size_t>(i);
        return table[p[0] + p[1] + p[2]];
    }
};

struct PaletteValues {
    static constexpr bool kFinite = true;
    const std::uint32_t* index;
    const img::luv* palette;
    [[gnu::always_inline]] void prefetch(std::int32_t i, std::int32_t w) const noexcept { prefetchRows(index, sizeof *index, i, w); }
    img::luv operator()(std::int32_t i) const noexcept { return palette[index[i]]; }
};

struct LuvValues {
    static constexpr bool kFinite = true;
    const img::luv* data;
    [[gnu::always_inline]] void prefetch(std::int32_t i, std::int32_t w) const noexcept { prefetchRows(data, sizeof *data, i, w); }
    img::luv operator()(std::int32_t i) const noexcept { return data[i]; }
};

// The seeds of the marker bytes: one group per marker value 0..max (group 0 is
// never seeded), each group's pixels in row-major order.
struct MarkerSeeds {
    int groups = 1;
    std::vector<std::int32_t> pixels;
    std::vector<std::uint32_t> start;
};

// Reads every marker byte once, before anything is written to `out` (which may
// be the marker buffer): labels the seed pixels and lists them by group. Pixels
// outside the mask (when there is one) are no seeds and start as kQueued: never
// queued, no pixel's neighbour in any choice, reported as unreached.
MarkerSeeds read_markers(const unsigned char* markers, const unsigned char* mask, std::uint32_t n, Label* labels) {
    std::uint32_t count[256] = {};
    if (mask) {
        for (std::uint32_t i = 0; i < n; ++i) {
            const unsigned char m = mask[i] ? markers[i] : 0;
            ++count[m];
            labels[i] = static_cast<Label>(m ? m : mask[i] ? kUnreached : kQueued);
        }
    } else {
        for (std::uint32_t i = 0; i < n; ++i) {
            const unsigned char m = markers[i];
            ++count[m];
            labels[i] = static_cast<Label>(m ? m : kUnreached);
        }
    }
    MarkerSeeds seeds;
    for (int m = 255; m > 0; --m)
        if (count[m]) {
            seeds.groups = m + 1;
            break;
        }
    seeds.start.assign(static_cast<std::size_t>(seeds.groups) + 1, 0);
    for (int g = 1; g < seeds.groups; ++g) seeds.start[g + 1] = seeds.start[g] + count[g];
    seeds.pixels.resize(seeds.start[seeds.groups]);
    std::vector<std::uint32_t> next(seeds.start.begin(), seeds.start.end() - 1);
    for (std::uint32_t i = 0; i < n; ++i)
        if (labels[i] > 0) seeds.pixels[next[labels[i]]++] = static_cast<std::int32_t>(i);
    return seeds;
}

// What one run works on: the grid, the label store (seeded), the seeds, the policy.
struct Job {
    Grid8 grid;
    Label* labels;
    const MarkerSeeds& seeds;
    bool markBoundaries;
};

// One run over the whole image.
template <class T, class Values>
void run_engine(const Values& values, const Job& job) {
    const MarkerSeeds& seeds = job.seeds;
    std::vector<T> means(static_cast<std::size_t>(seeds.groups), T());
    std::vector<std::uint32_t> sizes(static_cast<std::size_t>(seeds.groups), 0);
    TypedSpace<T, Values> space{values, means.data()};
    grow(job.grid, space, FlatLabels<Label>{job.labels}, SeedLists{seeds.pixels.data(), seeds.start.data()},
         Regions{sizes.data(), seeds.groups}, job.markBoundaries, [](std::int32_t) {});
}

void segment_gray(const unsigned char* rgb, const Job& job) {
    float table[766];
    for (int s = 0; s < 766; ++s) table[s] = static_cast<float>(s) / 3.0f;
    run_engine<float>(GrayBytes{rgb, table}, job);
}

std::uint32_t colourCode(const unsigned char* rgb, std::uint32_t i) noexcept {
    const unsigned char* p = rgb + 3 * static_cast<std::size_t>(i);
    return static_cast<std::uint32_t>(p[0]) << 16 | static_cast<std::uint32_t>(p[1]) << 8 | p[2];
}

// The L*u*v* palette of an image: each distinct colour converted once, in colour
// order, and each pixel's index into it.
struct Palette {
    std::vector<std::uint32_t, HugePageAllocator<std::uint32_t>> index;
    std::vector<img::luv> colours;
};

// Builds the palette where it, with the tables that build it, takes less room
// than a plain L*u*v* array; returns an empty palette where it would not (small
// images, or images with very many colours).
Palette build_palette(const unsigned char* rgb, std::uint32_t n) {
    Palette palette;
    constexpr std::uint64_t tableBytes = (std::uint64_t(1) << 18) * (sizeof(std::uint64_t) + sizeof(std::uint32_t));
    const std::uint64_t plainBytes = std::uint64_t(n) * sizeof(img::luv);
    if (std::uint64_t(n) * 4 + tableBytes >= plainBytes) return palette;
    std::vector<std::uint64_t> present(std::size_t(1) << 18, 0);  // one bit per 24-bit colour
    for (std::uint32_t i = 0; i < n; ++i) {
        const std::uint32_t c = colourCode(rgb, i);
        present[c >> 6] |= std::uint64_t(1) << (c & 63);
    }
    std::vector<std::uint32_t> before(present.size());  // colours present in earlier words
    std::uint32_t colours = 0;
    for (std::size_t k = 0; k < present.size(); ++k) {
        before[k] = colours;
        colours += static_cast<std::uint32_t>(__builtin_popcountll(present[k]));
    }
    const std::uint64_t paletteBytes = std::uint64_t(colours) * sizeof(img::luv) + std::uint64_t(n) * 4;
    if (paletteBytes + tableBytes >= plainBytes) return palette;
    palette.colours.resize(colours);
    std::uint32_t next = 0;
    for (std::size_t k = 0; k < present.size(); ++k)
        for (std::uint64_t bits = present[k]; bits; bits &= bits - 1) {
            const std::uint32_t c =
                static_cast<std::uint32_t>(k * 64) + static_cast<std::uint32_t>(__builtin_ctzll(bits));
            palette.colours[next++] = img::detail::luvOf(img::RGB<unsigned char>(
                static_cast<unsigned char>(c >> 16), static_cast<unsigned char>(c >> 8), static_cast<unsigned char>(c)));
        }
    palette.index.resize(n);
    for (std::uint32_t i = 0; i < n; ++i) {
        const std::uint32_t c = colourCode(rgb, i);
        const std::uint64_t below = present[c >> 6] & ((std::uint64_t(1) << (c & 63)) - 1);
        palette.index[i] = before[c >> 6] + static_cast<std::uint32_t>(__builtin_popcountll(below));
    }
    return palette;
}

// L*u*v*: through the palette where one is built, else a plain L*u*v* array.
void segment_luv(const unsigned char* rgb, std::uint32_t n, const Job& job) {
    {
        const Palette palette = build_palette(rgb, n);
        if (!palette.colours.empty()) {
            run_engine<img::luv>(PaletteValues{palette.index.data(), palette.colours.data()}, job);
            return;
        }
    }
    std::vector<img::luv, HugePageAllocator<img::luv>> values(n);
    for (std::uint32_t i = 0; i < n; ++i) {
        const unsigned char* p = rgb + 3 * static_cast<std::size_t>(i);
        values[i] = img::detail::luvOf(img::RGB<unsigned char>(p[0], p[1], p[2]));
    }
    run_engine<img::luv>(LuvValues{values.data()}, job);
}

// Throws for arguments that describe no valid image; returns the pixel count.
std::uint32_t check_arguments(const char* caller, const void* rgb, const void* markers, const void* out, int width,
                              int height) {
    if (const char* why = checkSize(width, height))
        throw std::invalid_argument(std::string(caller) + ": " + why + " (got " + std::to_string(width) + " x " +
                                    std::to_string(height) + ")");
    const std::uint32_t n = static_cast<std::uint32_t>(width) * static_cast<std::uint32_t>(height);
    if (n > 0 && (!rgb || !markers || !out))
        throw std::invalid_argument(std::string(caller) + ": null buffer for a non-empty image");
    return n;
}

}  // namespace

const char* srg::detail::checkSize(int width, int height) {
    if (width < 0 || height < 0) return "width and height must not be negative";
    // The product of two ints fits in 64 bits; three times it may not.
    if (static_cast<std::int64_t>(width) * height > INT32_MAX / 3)
        return "3 x width x height must not exceed 2147483647 (at most 715827882 pixels)";
    return nullptr;
}

srg::detail::SegmentLabels srg::detail::labelPixels(const unsigned char* rgb, const unsigned char* markers,
                                                    const unsigned char* mask, int width, int height, int mode,
                                                    bool markBoundaries) {
    const std::uint32_t n = static_cast<std::uint32_t>(width) * static_cast<std::uint32_t>(height);
    SegmentLabels labels(n);
    const MarkerSeeds seeds = read_markers(markers, mask, n, labels.data());
    const Job job{Grid8(width, height), labels.data(), seeds, markBoundaries};
    switch (mode_of(mode)) {
        case Mode::Rgb: run_engine<img::RGB<float>>(RgbBytes{rgb}, job); break;
        case Mode::Gray: segment_gray(rgb, job); break;
        case Mode::Luv: segment_luv(rgb, n, job); break;
    }
    return labels;
}

void segment(const unsigned char* rgb, const unsigned char* markers, unsigned char* out, int width, int height,
             int mode) {
    const std::uint32_t n = check_arguments("segment", rgb, markers, out, width, height);
    if (n == 0) return;
    // `out` is written only once the labels exist: it may be the marker buffer
    // or overlap the RGB bytes.
    const SegmentLabels labels = labelPixels(rgb, markers, nullptr, width, height, mode, false);
    for (std::uint32_t i = 0; i < n; ++i) out[i] = static_cast<unsigned char>(labelOf(labels[i]) & 0xFF);
}

void segment_labels(const unsigned char* rgb, const unsigned char* markers, int* labels, int width, int height,
                    int mode, bool markBoundaries) {
    segment_labels(rgb, markers, nullptr, labels, width, height, mode, markBoundaries);
}

namespace {

/// The photo entry's run, its errors named by `entry`.
void segmentPhoto(const char* entry, const unsigned char* rgb, int width, int height, const unsigned char* markers,
                  int* labels, const srg::SegmentOptions& o) {
    const std::uint32_t n = check_arguments(entry, rgb, markers, labels, width, height);
    if (n == 0) return;
    const SegmentLabels result = labelPixels(rgb, markers, o.mask, width, height, o.space, o.boundaries);
    for (std::uint32_t i = 0; i < n; ++i) labels[i] = labelOf(result[i]);
}

}  // namespace

void srg::segment(const unsigned char* rgb, int width, int height, const unsigned char* markers, LabelPlanes labels,
                  const SegmentOptions& options) {
    detail::growing::checkOptionsSize(options, &SegmentOptions::mask,
                                      offsetof(SegmentOptions, mask) + sizeof(options.mask), "srg::segment");
    std::int32_t* const* planes = detail::growing::int32Planes(labels, "srg::segment");
    segmentPhoto("srg::segment", rgb, width, height, markers, planes ? planes[0] : nullptr, options);
}

// The 2.2 entry, kept in the 2.x ABI: the options it stands for.
void segment_labels(const unsigned char* rgb, const unsigned char* markers, const unsigned char* mask, int* labels,
                    int width, int height, int mode, bool markBoundaries) {
    srg::SegmentOptions o;
    o.space = mode;
    o.boundaries = markBoundaries;
    o.mask = mask;
    segmentPhoto("segment_labels", rgb, width, height, markers, labels, o);
}
