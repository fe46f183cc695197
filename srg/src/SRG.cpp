#include "srg/SRG.h"
#include "srg/Seed.h"

#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "Growth.h"
#include "HugePages.h"

namespace srg::detail {

/// Reads the values of an engine's image; kBounded: every difference between two
/// of them is known to be finite (see boundedValues).
template <class T, bool kBounded>
struct ArrayValues {
    static constexpr bool kFinite = kBounded;
    const T* data;
    T operator()(std::int32_t i) const noexcept { return data[i]; }
    [[gnu::always_inline]] void prefetch(std::int32_t i, std::int32_t w) const noexcept { prefetchRows(data, sizeof(T), i, w); }
};

/// Whether every value is small enough in magnitude that every difference between
/// two of them is finite and below the largest double (so the growth may skip
/// differences that cannot decide); false for any NaN or infinity. One pass.
bool boundedValues(const float* v, std::uint32_t n) noexcept {
    bool ok = true;  // |p - q| <= 2e38 < FLT_MAX
    for (std::uint32_t i = 0; i < n; ++i) ok &= std::fabs(v[i]) <= 1e38f;
    return ok;
}
bool boundedValues(const img::RGB<float>* v, std::uint32_t n) noexcept {
    bool ok = true;  // three squares of at most (2e18)^2 each, summed in single precision
    for (std::uint32_t i = 0; i < n; ++i)
        // Bitwise on purpose: no branch per component, so the loop vectorises.
        ok &= static_cast<int>(std::fabs(v[i].r) <= 1e18f) & static_cast<int>(std::fabs(v[i].g) <= 1e18f) &
              static_cast<int>(std::fabs(v[i].b) <= 1e18f);
    return ok;
}
bool boundedValues(const img::luv* v, std::uint32_t n) noexcept {
    bool ok = true;  // three squares of at most (2e150)^2 each
    for (std::uint32_t i = 0; i < n; ++i)
        ok &= static_cast<int>(std::fabs(v[i].l) <= 1e150) & static_cast<int>(std::fabs(v[i].u) <= 1e150) &
              static_cast<int>(std::fabs(v[i].v) <= 1e150);
    return ok;
}

/// What one run leaves for the queries: labels, regions, and the members of
/// each region (its seeds, then the pixels that joined it, in order).
template <class T>
struct Run {
    int width = 0;
    int height = 0;
    int regionCount = 0;
    std::vector<std::int32_t, HugePageAllocator<std::int32_t>> labels;
    std::vector<T> means;
    std::vector<std::uint32_t> sizes;
    // Valid seeds grouped by region, in seed order: region r's are
    // seedPixels[seedStart[r]] .. seedPixels[seedStart[r + 1] - 1].
    std::vector<std::int32_t> seedPixels;
    std::vector<std::uint32_t> seedStart;
    // The pixels that joined during growth: in joining order, until getPixel
    // first needs them grouped by region (then memberStart is set, like seedStart).
    std::vector<std::int32_t, HugePageAllocator<std::int32_t>> members;
    std::vector<std::uint32_t> memberStart;
};

}  // namespace srg::detail

// The engine's internals this unit uses, by name.
using srg::detail::ArrayValues;
using srg::detail::boundedValues;
using srg::detail::Grid8;
using srg::detail::HugePageAllocator;
using srg::detail::kBoundary;
using srg::detail::kQueued;
using srg::detail::kUnreached;
using srg::detail::Regions;
using srg::detail::Run;
using srg::detail::SeedLists;
using srg::detail::TypedSpace;

template <class T>
struct SRG<T>::State {
    std::vector<Seed> seeds;
    int currentGroup = -1;
    img::Image<T> image;
    Run<T> run;
};

template <class T>
SRG<T>::SRG() : state(new State) {}

template <class T>
SRG<T>::~SRG() = default;

template <class T>
int SRG<T>::addSeedGroup() {
    return ++state->currentGroup;
}

template <class T>
void SRG<T>::addSeed(unsigned group, unsigned x, unsigned y) {
    if (state->currentGroup == -1) state->currentGroup = 0;
    state->seeds.push_back(Seed{x, y, group});
}

template <class T>
void SRG<T>::addSeed(unsigned x, unsigned y) {
    if (state->currentGroup == -1) state->currentGroup = 0;
    state->seeds.push_back(Seed{x, y, static_cast<std::uint32_t>(state->currentGroup)});
}

template <class T>
int SRG<T>::getSeedGroupCount() const {
    return state->currentGroup + 1;
}

template <class T>
unsigned SRG<T>::getSeedCount() const {
    return static_cast<unsigned>(state->seeds.size());
}

template <class T>
unsigned SRG<T>::getSeedCount(unsigned group) const {
    unsigned n = 0;
    for (const Seed& s : state->seeds)
        if (s.group == group) ++n;
    return n;
}

template <class T>
void SRG<T>::processImage(const img::Image<T>& argument, bool markBoundaries) {
    State& st = *state;
    st.run = Run<T>();  // the previous run's storage goes before the new run's is made
    st.image = argument;  // sharing: self-assignment is harmless

    // Built aside and committed when complete: an allocation failure leaves the
    // engine as if it had never run, ready to run again.
    Run<T> run;
    run.width = st.image.getWidth();
    run.height = st.image.getHeight();
    run.regionCount = this->getSeedGroupCount();
    const std::uint32_t n = static_cast<std::uint32_t>(run.width) * static_cast<std::uint32_t>(run.height);
    const std::uint32_t groups = static_cast<std::uint32_t>(run.regionCount);
    run.labels.assign(n, kUnreached);
    run.means.assign(groups, T());
    run.sizes.assign(groups, 0);

    // Seeds naming an undeclared group or a position outside the image are
    // skipped. Where a position is seeded more than once, the last seed's group
    // is its label; it is a member of every region that seeded it.
    run.seedStart.assign(groups + 1, 0);
    const std::uint32_t w = static_cast<std::uint32_t>(run.width), h = static_cast<std::uint32_t>(run.height);
    auto valid = [&](const Seed& s) { return s.group < groups && s.x < w && s.y < h; };
    for (const Seed& s : st.seeds)
        if (valid(s)) {
            ++run.seedStart[s.group + 1];
            run.labels[s.y * w + s.x] = static_cast<std::int32_t>(s.group);
        }
    for (std::uint32_t r = 0; r < groups; ++r) run.seedStart[r + 1] += run.seedStart[r];
    run.seedPixels.resize(run.seedStart[groups]);
    {
        std::vector<std::uint32_t> next(run.seedStart.begin(), run.seedStart.end() - 1);
        for (const Seed& s : st.seeds)
            if (valid(s)) run.seedPixels[next[s.group]++] = static_cast<std::int32_t>(s.y * w + s.x);
    }

    if (n > 0) {
        run.members.reserve(n);
        const T* values = static_cast<const img::Image<T>&>(st.image).getData();
        auto growOver = [&](auto reader) {
            TypedSpace<T, decltype(reader)> space{reader, run.means.data()};
            srg::detail::grow(Grid8(run.width, run.height), space,
                              srg::detail::FlatLabels<std::int32_t>{run.labels.data()},
                              SeedLists{run.seedPixels.data(), run.seedStart.data()},
                              Regions{run.sizes.data(), run.regionCount}, markBoundaries,
                              [&](std::int32_t p) { run.members.push_back(p); });
        };
        if (boundedValues(values, n)) growOver(ArrayValues<T, true>{values});
        else growOver(ArrayValues<T, false>{values});
    }
    st.run = std::move(run);
}

template <class T>
img::Image<int> SRG<T>::getLabelTesselation() const {
    const Run<T>& run = state->run;
    img::Image<int> labels(run.width, run.height);
    int* out = labels.getData();
    for (std::size_t i = 0; i < run.labels.size(); ++i) {
        const std::int32_t l = run.labels[i];
        out[i] = l == kQueued ? kUnreached : l;
    }
    return labels;
}

template <class T>
img::Image<T> SRG<T>::getColorTesselation() const {
    const Run<T>& run = state->run;
    img::Image<T> colours(run.width, run.height, T());
    T* out = colours.getData();
    // Every grown pixel is a member of its label's region alone. Seed positions
    // show the mean of the highest-index region that lists them.
    for (std::int32_t p : run.members) out[p] = run.means[run.labels[p]];
    for (int r = 0; r < run.regionCount; ++r)
        for (std::uint32_t k = run.seedStart[r]; k < run.seedStart[r + 1]; ++k) out[run.seedPixels[k]] = run.means[r];
    return colours;
}

template <class T>
img::Image<unsigned char> SRG<T>::getContours() const {
    const Run<T>& run = state->run;
    img::Image<unsigned char> contours(run.width, run.height);
    unsigned char* out = contours.getData();
    for (std::size_t i = 0; i < run.labels.size(); ++i) out[i] = run.labels[i] == kBoundary ? 1 : 0;
    return contours;
}

template <class T>
int SRG<T>::getRegionCount() const {
    return state->run.regionCount;
}

namespace {

void checkRegion(int region, int regionCount, const char* what) {
    if (region < 0 || region >= regionCount)
        throw std::out_of_range(std::string("SRG::") + what + ": region " + std::to_string(region) +
                                (regionCount > 0 ? " is outside 0.." + std::to_string(regionCount - 1)
                                                 : " is invalid: no regions (no completed run)"));
}

}  // namespace

template <class T>
unsigned SRG<T>::getPixelCount(int region) const {
    checkRegion(region, state->run.regionCount, "getPixelCount");
    return state->run.sizes[region];
}

template <class T>
Point SRG<T>::getPixel(int region, int index) {
    Run<T>& run = state->run;
    checkRegion(region, run.regionCount, "getPixel");
    const std::uint32_t size = run.sizes[region];
    if (index < 0 || static_cast<std::uint32_t>(index) >= size)
        throw std::out_of_range("SRG::getPixel: index " + std::to_string(index) + " of region " +
                                std::to_string(region) +
                                (size ? " is outside 0.." + std::to_string(size - 1)
                                      : " is invalid: the region has no pixels"));
    const std::uint32_t k = static_cast<std::uint32_t>(index);
    const std::uint32_t seeded = run.seedStart[region + 1] - run.seedStart[region];
    std::int32_t p;
    if (k < seeded) {
        p = run.seedPixels[run.seedStart[region] + k];
    } else {
        if (run.memberStart.empty()) {
            // Group the joins by region once, keeping their order within each region.
            const std::size_t groups = static_cast<std::size_t>(run.regionCount);
            std::vector<std::uint32_t> start(groups + 1, 0);
            for (std::size_t r = 0; r < groups; ++r)
                start[r + 1] = start[r] + run.sizes[r] - (run.seedStart[r + 1] - run.seedStart[r]);
            std::vector<std::int32_t, HugePageAllocator<std::int32_t>> grouped(run.members.size());
            std::vector<std::uint32_t> next(start.begin(), start.end() - 1);
            for (std::int32_t q : run.members) grouped[next[run.labels[q]]++] = q;
            run.members.swap(grouped);
            run.memberStart.swap(start);
        }
        p = run.members[run.memberStart[region] + (k - seeded)];
    }
    const int w = run.width;
    return Point{p % w, p / w};
}

// The three engines the library ships.
template class SRGAlgorithm<float>;
template class SRGAlgorithm<img::RGB<float>>;
template class SRGAlgorithm<img::luv>;
template class SRG<float>;
template class SRG<img::RGB<float>>;
template class SRG<img::luv>;
