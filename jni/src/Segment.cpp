// The buffer-level entry: segment and segment_labels, and the run behind them
// (also used by the JNI methods).
#include <algorithm>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "Growth.h"
#include "LuvOf.h"
#include "Segment.h"
#include "img/RGB.h"
#include "img/luv.h"
#include "srg/segment.h"

namespace {

using namespace srg::detail;

using Label = SegmentLabel;

// How each mode reads a pixel's value straight from the caller's RGB bytes.
struct RgbBytes {
    const unsigned char* rgb;
    void prefetch(std::int32_t i, std::int32_t w) const noexcept { prefetchRows(rgb, 3, i, w); }
    img::RGB<float> operator()(std::int32_t i) const noexcept {
        const unsigned char* p = rgb + 3 * static_cast<std::size_t>(i);
        return img::RGB<float>(p[0], p[1], p[2]);
    }
};

// (r + g + b) / 3 in single precision; the sum of three bytes is exact as a
// float, so a table over the sum holds every grey level.
struct GreyBytes {
    const unsigned char* rgb;
    const float* table;  // 766 entries
    void prefetch(std::int32_t i, std::int32_t w) const noexcept { prefetchRows(rgb, 3, i, w); }
    float operator()(std::int32_t i) const noexcept {
        const unsigned char* p = rgb + 3 * static_cast<std::size_t>(i);
        return table[p[0] + p[1] + p[2]];
    }
};

struct PaletteValues {
    const std::uint32_t* index;
    const img::luv* palette;
    void prefetch(std::int32_t i, std::int32_t w) const noexcept { prefetchRows(index, sizeof *index, i, w); }
    img::luv operator()(std::int32_t i) const noexcept { return palette[index[i]]; }
};

struct LuvValues {
    const img::luv* data;
    void prefetch(std::int32_t i, std::int32_t w) const noexcept { prefetchRows(data, sizeof *data, i, w); }
    img::luv operator()(std::int32_t i) const noexcept { return data[i]; }
};

// The seeds of the marker bytes: one group per marker value (at least groups
// 0..2), each group's pixels in row-major order.
struct MarkerSeeds {
    int groups = 3;
    std::vector<std::int32_t> pixels;
    std::vector<std::uint32_t> start;
};

// Reads every marker byte once, before anything is written to `out` (which may
// be the marker buffer): labels the seed pixels and lists them by group.
MarkerSeeds readMarkers(const unsigned char* markers, std::uint32_t n, Label* labels) {
    std::uint32_t count[256] = {};
    for (std::uint32_t i = 0; i < n; ++i) {
        const unsigned char m = markers[i];
        ++count[m];
        labels[i] = static_cast<Label>(m ? m : kUnreached);
    }
    MarkerSeeds seeds;
    for (int m = 255; m > 0; --m)
        if (count[m]) {
            seeds.groups = std::max(3, m + 1);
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
    Grid grid;
    Label* labels;
    const MarkerSeeds& seeds;
    bool markBoundaries;
};

// One run over the whole image.
template <class T, class Values>
void runEngine(const Values& values, const Job& job) {
    const MarkerSeeds& seeds = job.seeds;
    std::vector<T> means(static_cast<std::size_t>(seeds.groups), T());
    std::vector<std::uint32_t> sizes(static_cast<std::size_t>(seeds.groups), 0);
    grow(job.grid, values, job.labels, SeedLists{seeds.pixels.data(), seeds.start.data()},
         Regions<T>{means.data(), sizes.data(), seeds.groups}, job.markBoundaries, [](std::int32_t) {});
}

void segment_gray(const unsigned char* rgb, const Job& job) {
    float table[766];
    for (int s = 0; s < 766; ++s) table[s] = static_cast<float>(s) / 3.0f;
    runEngine<float>(GreyBytes{rgb, table}, job);
}

std::uint32_t colourCode(const unsigned char* rgb, std::uint32_t i) noexcept {
    const unsigned char* p = rgb + 3 * static_cast<std::size_t>(i);
    return static_cast<std::uint32_t>(p[0]) << 16 | static_cast<std::uint32_t>(p[1]) << 8 | p[2];
}

// L*u*v*: each distinct colour is converted once, into a palette in colour
// order, and each pixel holds its colour's palette index. Where the palette,
// with the tables that build it, would take more room than a plain L*u*v*
// array (small images, or images with very many colours), the plain array is
// used instead.
void segment_luv(const unsigned char* rgb, std::uint32_t n, const Job& job) {
    std::vector<std::uint32_t, HugePageAllocator<std::uint32_t>> index;
    std::vector<img::luv> palette;
    constexpr std::uint64_t tableBytes = (std::uint64_t(1) << 18) * (sizeof(std::uint64_t) + sizeof(std::uint32_t));
    const std::uint64_t plainBytes = std::uint64_t(n) * sizeof(img::luv);
    if (std::uint64_t(n) * 4 + tableBytes < plainBytes) {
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
        if (paletteBytes + tableBytes < plainBytes) {
            palette.resize(colours);
            std::uint32_t next = 0;
            for (std::size_t k = 0; k < present.size(); ++k)
                for (std::uint64_t bits = present[k]; bits; bits &= bits - 1) {
                    const std::uint32_t c = static_cast<std::uint32_t>(k * 64) +
                                            static_cast<std::uint32_t>(__builtin_ctzll(bits));
                    palette[next++] = img::detail::luvOf(img::RGB<unsigned char>(
                        static_cast<unsigned char>(c >> 16), static_cast<unsigned char>(c >> 8),
                        static_cast<unsigned char>(c)));
                }
            index.resize(n);
            for (std::uint32_t i = 0; i < n; ++i) {
                const std::uint32_t c = colourCode(rgb, i);
                const std::uint64_t below = present[c >> 6] & ((std::uint64_t(1) << (c & 63)) - 1);
                index[i] = before[c >> 6] + static_cast<std::uint32_t>(__builtin_popcountll(below));
            }
        }
    }
    if (!palette.empty()) {
        runEngine<img::luv>(PaletteValues{index.data(), palette.data()}, job);
        return;
    }
    std::vector<img::luv, HugePageAllocator<img::luv>> values(n);
    for (std::uint32_t i = 0; i < n; ++i) {
        const unsigned char* p = rgb + 3 * static_cast<std::size_t>(i);
        values[i] = img::detail::luvOf(img::RGB<unsigned char>(p[0], p[1], p[2]));
    }
    runEngine<img::luv>(LuvValues{values.data()}, job);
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
                                                    int width, int height, int mode, bool markBoundaries) {
    const std::uint32_t n = static_cast<std::uint32_t>(width) * static_cast<std::uint32_t>(height);
    SegmentLabels labels(n);
    const MarkerSeeds seeds = readMarkers(markers, n, labels.data());
    const Job job{Grid(width, height), labels.data(), seeds, markBoundaries};
    if (mode == 1) runEngine<img::RGB<float>>(RgbBytes{rgb}, job);
    else if (mode == 2) segment_gray(rgb, job);
    else segment_luv(rgb, n, job);
    return labels;
}

namespace {

// Throws for arguments that describe no valid image; returns the pixel count.
std::uint32_t checkArguments(const char* caller, const void* rgb, const void* markers, const void* out, int width,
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

void segment(const unsigned char* rgb, const unsigned char* markers, unsigned char* out, int width, int height,
             int mode) {
    const std::uint32_t n = checkArguments("segment", rgb, markers, out, width, height);
    if (n == 0) return;
    // `out` is written only once the labels exist: it may be the marker buffer
    // or overlap the RGB bytes.
    const SegmentLabels labels = labelPixels(rgb, markers, width, height, mode, false);
    for (std::uint32_t i = 0; i < n; ++i) out[i] = static_cast<unsigned char>(labelOf(labels[i]) & 0xFF);
}

void segment_labels(const unsigned char* rgb, const unsigned char* markers, int* labels, int width, int height,
                    int mode, bool markBoundaries) {
    const std::uint32_t n = checkArguments("segment_labels", rgb, markers, labels, width, height);
    if (n == 0) return;
    const SegmentLabels result = labelPixels(rgb, markers, width, height, mode, markBoundaries);
    for (std::uint32_t i = 0; i < n; ++i) labels[i] = labelOf(result[i]);
}
