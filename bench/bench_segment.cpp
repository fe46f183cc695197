// Speed and memory of segment(), the engine and the colour conversion on the
// sample photo scaled to about 1, 4 and 16 megapixels with its seed strokes; at
// 16 megapixels also with one seed per group (sparse) and with the strokes drawn
// thicker, about 10 % of the pixels (dense). srg::grow on raw samples: the
// 16 MP photo as one 16-bit grey plane (strokes; 100,000 single-pixel groups
// against the same pixels in two groups), as one and three 8-bit planes next to
// segment_labels modes 2 and 1, and a 512 x 512 x 256 16-bit volume with 1,000
// single-voxel seeds, 6- and 26-connected.
//
//   srg_bench                      all timings, then peak memory, breakdown and checksums
//   srg_bench --benchmark_filter=X only the chosen timings (Google Benchmark's options work)
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <unistd.h>

#include <cstdint>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "img/ColorConversion.h"
#include <random>

#include "srg/grow.h"
#include "srg/segment.h"
#include "srg/SRG.h"
#include "netpbm.h"
#include "replace_new.h"

// ---- allocation tracking (on only while a breakdown is measured) ----------
namespace {
// Google Benchmark runs the registered timings first, and main then prints memory figures and
// label checksums. Inputs derive from one sample photo and are built on first use, ahead of the
// timed loops, then kept in function-local statics that later cases share. Peak memory is taken in
// child processes: main starts its own binary again with a --peak option, and the child prints a
// single number that the parent scans. The counters here serve breakdown() alone, which switches
// tracking on around one engine run. They are plain variables, so the tracked code has to allocate
// on a single thread.
bool tracking = false;
std::size_t liveBytes = 0, peakBytes = 0, allocations = 0;
}  // namespace

// An alignment of 0 selects plain malloc. Otherwise the size is rounded up to a multiple of the
// alignment, as aligned_alloc expects: 100 bytes at alignment 64 become (100 + 63) / 64 * 64 =
// 128. A plain request for 0 bytes asks for 1, because malloc(0) may return null and would then be
// taken for a failure.
void* allocate(std::size_t n, std::size_t alignment) {
    void* p = alignment ? std::aligned_alloc(alignment, (n + alignment - 1) / alignment * alignment)
                        : std::malloc(n ? n : 1);
    if (!p) throw std::bad_alloc();
    if (tracking) {
        // Counts the block's usable size rather than n: release() gets only the pointer, and both
        // sides must add and subtract the same figure. The totals therefore include the
        // allocator's rounding.
        liveBytes += malloc_usable_size(p);
        if (liveBytes > peakBytes) peakBytes = liveBytes;
        ++allocations;
    }
    return p;
}
void release(void* p) noexcept {
    // The size has to be read before free(), after which the pointer may no longer be queried.
    if (p && tracking) liveBytes -= malloc_usable_size(p);
    std::free(p);
}


namespace {

// Both buffers are row-major without padding: rgb holds three interleaved bytes per pixel, markers
// one byte, where 0 means no seed and any other value is the group number.
struct Picture {
    int w = 0, h = 0;
    std::vector<unsigned char> rgb, markers;
};


// Loaded once, on the first call; a missing file or a size mismatch ends in an exception. The
// memory measurements later empty this object through a const_cast, so whatever is derived from it
// must be built before that.
const Picture& original() {
    static const Picture p = [] {
        Picture q;
        int mw = 0, mh = 0;
        q.rgb = readNetpbm(SRG_BENCH_DATA "/coffee.ppm", "P6", 3, q.w, q.h);
        q.markers = readNetpbm(SRG_BENCH_DATA "/coffee-markers.pgm", "P5", 1, mw, mh);
        if (q.rgb.empty() || q.markers.empty()) throw std::runtime_error("cannot read the sample in " SRG_BENCH_DATA);
        // The markers are indexed with the photo's width and height from here on, so the two sizes
        // must agree.
        if (mw != q.w || mh != q.h) throw std::runtime_error("marker image size differs");
        return q;
    }();
    return p;
}

// Bilinear for the photo (so it stays a photo, not blocks of equal pixels),
// nearest for the markers (group numbers must not be blended).
// The strokes drawn thicker: grown a pixel at a time (each unseeded pixel takes
// the first seeded one of its 8 neighbours) until about 10 % of pixels are seeds.
Picture thickened(const Picture& o) {
    Picture t = o;
    auto seeded = [&] {
        std::size_t k = 0;
        for (unsigned char m : t.markers) k += m != 0;
        return k;
    };
    // A pass always finishes, so the result can overshoot 10 % by part of one ring of pixels. The
    // markers must contain at least one seed for a pass to add anything.
    while (seeded() * 10 < t.markers.size()) {
        // Neighbours are read from a copy of the previous state. Reading the plane being written
        // would let a seed run along the scan direction within one pass instead of growing by one
        // pixel.
        const std::vector<unsigned char> m = t.markers;
        for (int y = 0; y < t.h; ++y)
            for (int x = 0; x < t.w; ++x) {
                unsigned char& out = t.markers[static_cast<std::size_t>(y) * t.w + x];
                // d walks the 3 x 3 window row by row: 0 is the upper left neighbour, 5 is (1, 0),
                // and 4 is the pixel itself, which is 0 in the copy and so changes nothing. The
                // loop stops at the first seed found, so pixels that already have a group are left
                // alone.
                for (int d = 0; d < 9 && !out; ++d) {
                    const int nx = x + d % 3 - 1, ny = y + d / 3 - 1;
                    if (nx >= 0 && nx < t.w && ny >= 0 && ny < t.h) out = m[static_cast<std::size_t>(ny) * t.w + nx];
                }
            }
    }
    return t;
}

// The values index kSeedingNames and the cache in picture(), and travel as numbers in benchmark
// arguments and on the child's command line, so order and names must stay in step.
enum Seeding { kStrokes, kSparse, kDense };
const char* const kSeedingNames[] = {"strokes", "sparse", "dense"};

Picture scaled(int factor, Seeding seeding) {
    // Built on the first call whatever the seeding, so it is also present in runs that use only
    // the strokes.
    static const Picture thick = thickened(original());
    const Picture& o = seeding == kDense ? thick : original();
    const bool sparse = seeding == kSparse;
    Picture s;
    s.w = o.w * factor;
    s.h = o.h * factor;
    s.rgb.resize(static_cast<std::size_t>(s.w) * s.h * 3);
    s.markers.resize(static_cast<std::size_t>(s.w) * s.h);
    for (int y = 0; y < s.h; ++y) {
        // Maps pixel centres, not corners. With factor 2, row 3 gives 3.5 / 2 - 0.5 = 1.25, that
        // is source rows 1 and 2 weighted 0.75 and 0.25. Row 0 gives -0.25 and is clamped to 0.
        const double fy = std::max(0.0, (y + 0.5) / factor - 0.5);
        // At the lower edge y1 falls back to y0, so the last source row is blended with itself
        // instead of being read past.
        const int y0 = std::min(static_cast<int>(fy), o.h - 1), y1 = std::min(y0 + 1, o.h - 1);
        const double ay = fy - y0;
        for (int x = 0; x < s.w; ++x) {
            const double fx = std::max(0.0, (x + 0.5) / factor - 0.5);
            const int x0 = std::min(static_cast<int>(fx), o.w - 1), x1 = std::min(x0 + 1, o.w - 1);
            const double ax = fx - x0;
            for (int c = 0; c < 3; ++c) {
                auto at = [&](int xx, int yy) { return o.rgb[(static_cast<std::size_t>(yy) * o.w + xx) * 3 + c]; };
                const double v = (1 - ay) * ((1 - ax) * at(x0, y0) + ax * at(x1, y0)) +
                                 ay * ((1 - ax) * at(x0, y1) + ax * at(x1, y1));
                // The weights sum to 1, so v stays within 0 to 255 and adding 0.5 before the
                // truncation rounds to nearest without overflowing the byte.
                s.rgb[(static_cast<std::size_t>(y) * s.w + x) * 3 + c] = static_cast<unsigned char>(v + 0.5);
            }
            // Integer division turns each source marker into a block of factor x factor equal
            // seeds: with factor 4, columns 0 to 3 all read source column 0.
            s.markers[static_cast<std::size_t>(y) * s.w + x] = o.markers[(y / factor) * o.w + x / factor];
        }
    }
    if (sparse) {  // keep only the first seed pixel of each group
        // Markers are bytes, so 256 flags cover every possible group. The first pixel in row order
        // survives and later ones of its group are cleared.
        bool seen[256] = {};
        for (unsigned char& m : s.markers) {
            if (m && seen[m]) m = 0;
            else if (m) seen[m] = true;
        }
    }
    return s;
}

// Valid factors are 0 to 8 by the size of the cache, and 0 makes no usable picture. Entries are
// never dropped, so the returned reference stays good for the life of the process, at the price of
// keeping every picture used so far in memory.
const Picture& picture(int factor, Seeding seeding = kStrokes) {
    static std::unique_ptr<Picture> cache[3][9];
    auto& slot = cache[seeding][factor];
    if (!slot) slot = std::make_unique<Picture>(scaled(factor, seeding));
    return *slot;
}

void perPixel(benchmark::State& state, const Picture& p) {
    const double n = static_cast<double>(p.w) * p.h;
    // Inverting the rate gives seconds per pixel, which the console shows with an SI prefix. 4
    // million pixels in 0.2 s are 20 million per second, inverted 5e-8 s, printed as 50n.
    state.counters["Mpx"] = n / 1e6;
    state.counters["ns/px"] = benchmark::Counter(n, benchmark::Counter::kIsIterationInvariantRate |
                                                        benchmark::Counter::kInvert);
}

// Arguments are the mode, the scale factor and the Seeding value. The picture and the output
// buffer are made before the loop, so neither loading nor scaling is timed.
void BM_segment(benchmark::State& state) {
    const int mode = static_cast<int>(state.range(0)), factor = static_cast<int>(state.range(1));
    const Picture& p = picture(factor, static_cast<Seeding>(state.range(2)));
    std::vector<unsigned char> out(p.markers.size());
    for (auto _ : state) {
        segment(p.rgb.data(), p.markers.data(), out.data(), p.w, p.h, mode);
        benchmark::DoNotOptimize(out.data());
    }
    perPixel(state, p);
}

img::Image<img::luv> luvImage(const Picture& p) {
    img::Image<img::RGB<unsigned char>> rgb(p.w, p.h);
    // Relies on RGB<unsigned char> being three packed bytes and on the image storing its rows
    // without gaps, the same layout as Picture::rgb.
    std::memcpy(rgb.getData(), p.rgb.data(), p.rgb.size());
    return img::to_luv(rgb);
}

template <class E>
void seedEngine(E& e, const Picture& p) {
    // Groups count from 0 while markers go in unchanged as group numbers, so three groups are
    // needed for markers 1 and 2, and group 0 is left without seeds.
    for (int g = 0; g < 3; ++g) e.addSeedGroup();
    for (int y = 0; y < p.h; ++y)
        for (int x = 0; x < p.w; ++x)
            if (unsigned m = p.markers[static_cast<std::size_t>(y) * p.w + x]) e.addSeed(m, x, y);
}

void BM_processImage(benchmark::State& state) {
    const Picture& p = picture(static_cast<int>(state.range(0)));
    img::Image<img::luv> values = luvImage(p);
    for (auto _ : state) {
        // Each iteration needs a fresh engine, so construction, seeding and destruction are part
        // of the time. The converted values are shared, which keeps the colour conversion out of
        // it.
        SRG<img::luv> e;
        seedEngine(e, p);
        e.processImage(values, false);
        benchmark::DoNotOptimize(&e);
    }
    perPixel(state, p);
}

void BM_to_luv(benchmark::State& state) {
    const Picture& p = picture(static_cast<int>(state.range(0)));
    img::Image<img::RGB<unsigned char>> rgb(p.w, p.h);
    std::memcpy(rgb.getData(), p.rgb.data(), p.rgb.size());
    // The converted image is a temporary, so allocating and freeing it is timed along with the
    // conversion. Its size is passed on so that the result counts as used.
    for (auto _ : state) benchmark::DoNotOptimize(img::to_luv(rgb).getSize());
    perPixel(state, p);
}

// Declared early because measureVolumePeak() needs it ahead of its definition.
long statusKiB(const char* field);

// ---- srg::grow ----------------------------------------------------------------

/// Planes for srg::grow: values, markers and labels of one run.
struct Planes {
    srg::Extent e{};
    // Only one of u16 and u8 is filled, and run() picks the sample type by which one is not empty.
    // Markers, labels and mask have one plane per slice, whereas the values have one per slice or,
    // for a colour picture, one per channel.
    std::vector<std::vector<std::uint16_t>> u16;
    std::vector<std::vector<std::uint8_t>> u8;
    std::vector<std::vector<std::int32_t>> markers, labels;
    std::vector<std::vector<std::uint8_t>> mask;  // empty: no mask
    template <class T>
    static std::vector<const T*> pointers(const std::vector<std::vector<T>>& v) {
        std::vector<const T*> p;
        for (const auto& q : v) p.push_back(q.data());
        return p;
    }
    // Labels go to planes of their own and the markers are left as they were, which is why the
    // same Planes can be run any number of times.
    void run(int connectivity, bool mark) {
        std::vector<std::int32_t*> out;
        for (auto& l : labels) out.push_back(l.data());
        const auto m = pointers(markers);
        if (!mask.empty()) {
            const auto k = pointers(mask);
            if (!u16.empty()) srg::grow(pointers(u16).data(), e, m.data(), k.data(), out.data(), connectivity, mark);
            else srg::grow(pointers(u8).data(), e, m.data(), k.data(), out.data(), connectivity, mark);
        } else if (!u16.empty()) {
            // The temporary pointer vector lives until the end of the full expression, hence
            // through the whole call.
            srg::grow(pointers(u16).data(), e, m.data(), out.data(), connectivity, mark);
        } else {
            srg::grow(pointers(u8).data(), e, m.data(), out.data(), connectivity, mark);
        }
    }
};

// The factor 257 stretches 0 to 255 over the full 16-bit range, as 255 * 257 = 65535. The mean is
// truncated first: 10, 20 and 31 give 61 / 3 = 20, and so 5140.
std::uint16_t grey16(const unsigned char* px) { return static_cast<std::uint16_t>((px[0] + px[1] + px[2]) / 3 * 257); }

/// The 16 MP photo as one 16-bit grey plane with its strokes; `seeds` 1: the
/// strokes; 2: 100,000 single pixels numbered 1 to 100,000; 3: the same pixels
/// numbered 1 and 2 alternately.
const Planes& photoPlane(int seeds) {
    static std::unique_ptr<Planes> cache[4];
    if (cache[seeds]) return *cache[seeds];
    const Picture& p = picture(8);
    auto q = std::make_unique<Planes>();
    const std::size_t n = static_cast<std::size_t>(p.w) * p.h;
    q->e = srg::Extent{p.w, p.h, 1, 1};
    q->u16.emplace_back(n);
    q->markers.emplace_back(n, 0);
    q->labels.emplace_back(n, 0);
    for (std::size_t i = 0; i < n; ++i) q->u16[0][i] = grey16(&p.rgb[3 * i]);
    if (seeds == 1) {
        for (std::size_t i = 0; i < n; ++i) q->markers[0][i] = p.markers[i];
    } else {
        // A fixed seed makes the sequence repeatable, and cases 2 and 3 reject the same
        // duplicates, so they end up with identical positions and differ only in the numbering.
        std::mt19937 rng(1);
        for (int k = 1; k <= 100000;) {
            const std::size_t at = rng() % n;
            // A position drawn twice is drawn again without advancing k, so there are exactly
            // 100,000 distinct seeds. This works because every number stored below is non-zero.
            if (q->markers[0][at]) continue;
            // In case 3, odd k gives group 2 and even k group 1.
            q->markers[0][at] = seeds == 2 ? k : 1 + (k & 1);
            ++k;
        }
    }
    cache[seeds] = std::move(q);
    return *cache[seeds];
}

/// The photo at 16 MP as one 8-bit plane of r = g = b (its grey) or as three planes.
const Planes& bytePlanes(int planes) {
    static std::unique_ptr<Planes> cache[4];
    if (cache[planes]) return *cache[planes];
    const Picture& p = picture(8);
    auto q = std::make_unique<Planes>();
    const std::size_t n = static_cast<std::size_t>(p.w) * p.h;
    q->e = srg::Extent{p.w, p.h, 1, planes};
    for (int c = 0; c < planes; ++c) q->u8.emplace_back(n);
    for (std::size_t i = 0; i < n; ++i)
        for (int c = 0; c < planes; ++c) q->u8[c][i] = planes == 1 ? p.rgb[3 * i] : p.rgb[3 * i + c];
    q->markers.emplace_back(p.markers.begin(), p.markers.end());
    q->labels.emplace_back(n, 0);
    cache[planes] = std::move(q);
    return *cache[planes];
}

/// The grey image with r = g = b that the one-plane case reads, for segment_labels mode 2.
const std::vector<unsigned char>& greyRgb() {
    static const std::vector<unsigned char> g = [] {
        const Picture& p = picture(8);
        std::vector<unsigned char> out(p.rgb.size());
        // i / 3 * 3 is the pixel's first byte: indices 6, 7 and 8 all read byte 6.
        for (std::size_t i = 0; i < out.size(); ++i) out[i] = p.rgb[i / 3 * 3];
        return out;
    }();
    return g;
}

/// 512 x 512 x 256 16-bit volume: plane z is the photo's grey scaled to 512 x 512,
/// translated by (z mod 16, z / 16) pixels; 1,000 single-voxel seeds.
Planes makeVolume() {
    const Picture& o = original();
    const int w = 512, h = 512, d = 256;
    // Sampled by nearest neighbour with integer arithmetic: for a source 600 pixels wide, column
    // 511 reads 511 * 600 / 512 = 598.
    std::vector<std::uint16_t> base(static_cast<std::size_t>(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            base[static_cast<std::size_t>(y) * w + x] =
                grey16(&o.rgb[(static_cast<std::size_t>(y * o.h / h) * o.w + static_cast<std::size_t>(x * o.w / w)) * 3]);
    Planes v;
    v.e = srg::Extent{w, h, d, 1};
    for (int z = 0; z < d; ++z) {
        // The shift runs through 0 to 15 in both directions: slice 35 moves 3 pixels right and 2
        // down. Pixels uncovered at the left and top repeat the first column or row through the
        // clamp to 0.
        const int dx = z % 16, dy = z / 16;
        std::vector<std::uint16_t> plane(base.size());
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                plane[static_cast<std::size_t>(y) * w + x] =
                    base[static_cast<std::size_t>(std::max(0, y - dy)) * w + static_cast<std::size_t>(std::max(0, x - dx))];
        v.u16.push_back(std::move(plane));
        v.markers.emplace_back(base.size(), 0);
        v.labels.emplace_back(base.size(), 0);
    }
    std::mt19937 rng(2);
    for (int k = 1; k <= 1000;) {
        // The two declarators are evaluated in order, so the slice is always drawn before the
        // position and the seeds are the same in every run.
        const std::size_t z = rng() % d, at = rng() % base.size();
        if (v.markers[z][at]) continue;
        v.markers[z][at] = k++;
    }
    return v;
}

// Returned as mutable because runs write its labels and the masked cases install a mask. All
// volume benchmarks share this one object.
Planes& volume() {
    static Planes v = makeVolume();
    return v;
}

void perVoxel(benchmark::State& state, const srg::Extent& e) {
    // Channels are left out, so a three-plane picture is reported per pixel and can be compared
    // directly with the ns/px of segment_labels.
    const double n = static_cast<double>(e.width) * e.height * e.depth;
    state.counters["Mvox"] = n / 1e6;
    state.counters["ns/vox"] = benchmark::Counter(n, benchmark::Counter::kIsIterationInvariantRate |
                                                         benchmark::Counter::kInvert);
}

void BM_grow_photo(benchmark::State& state) {
    // The cached object itself is not const, so casting the reference is valid. Only the labels
    // are written.
    Planes& p = const_cast<Planes&>(photoPlane(static_cast<int>(state.range(0))));
    for (auto _ : state) p.run(8, false);
    perVoxel(state, p.e);
}

void BM_grow_bytes(benchmark::State& state) {
    // The first argument is the number of planes, 1 or 3, the second the policy passed on as mark.
    Planes& p = const_cast<Planes&>(bytePlanes(static_cast<int>(state.range(0))));
    for (auto _ : state) p.run(8, state.range(1) != 0);
    perVoxel(state, p.e);
}

void BM_segment_labels(benchmark::State& state) {
    const Picture& p = picture(8);
    const int mode = static_cast<int>(state.range(0));
    // Mode 2 gets the grey picture so that it matches the one-plane grow case; mode 1 gets the
    // colours that the three-plane case reads.
    const unsigned char* rgb = mode == 2 ? greyRgb().data() : p.rgb.data();
    std::vector<int> labels(p.markers.size());
    for (auto _ : state) segment_labels(rgb, p.markers.data(), labels.data(), p.w, p.h, mode, state.range(1) != 0);
    perPixel(state, p);
}

void BM_grow_volume(benchmark::State& state) {
    Planes& v = volume();
    for (auto _ : state) v.run(static_cast<int>(state.range(0)), false);
    perVoxel(state, v.e);
}

/// The volume's growth mask: 1 every voxel inside; 2 a centred ball in the
/// volume's proportions (an ellipsoid with semi-axes k * 256, k * 256, k * 128)
/// holding 30 % of the voxels.
void setVolumeMask(Planes& v, int kind) {
    v.mask.clear();
    const int w = v.e.width, h = v.e.height, d = v.e.depth;
    // In a cube of side 2 this gives k = cbrt(0.573), about 0.83. Being below 1 it keeps the
    // ellipsoid inside the volume, with semi-axes of about 213, 213 and 106 voxels.
    const double k = std::cbrt(0.3 * 6 / 3.14159265358979323846);  // (4/3) pi k^3 = 0.3 * 8
    for (int z = 0; z < d; ++z) {
        std::vector<std::uint8_t> plane(static_cast<std::size_t>(w) * h, 1);
        if (kind == 2)
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    // Offsets are taken from voxel centres and divided by the semi-axes, so the
                    // ellipsoid becomes a unit sphere and the test is a squared distance of at
                    // most 1.
                    const double dx = (x + 0.5 - w / 2.0) / (k * w / 2), dy = (y + 0.5 - h / 2.0) / (k * h / 2),
                                 dz = (z + 0.5 - d / 2.0) / (k * d / 2);
                    plane[static_cast<std::size_t>(y) * w + x] = dx * dx + dy * dy + dz * dz <= 1.0;
                }
        v.mask.push_back(std::move(plane));
    }
}

void BM_grow_volume_masked(benchmark::State& state) {
    Planes& v = volume();
    setVolumeMask(v, static_cast<int>(state.range(1)));
    for (auto _ : state) v.run(static_cast<int>(state.range(0)), false);
    // The volume is shared, and a mask left behind would send later unmasked benchmarks through
    // the masked overload in run().
    v.mask.clear();
    perVoxel(state, v.e);
}

void registerGrow() {
    // Each grow case is registered right after the segment_labels case on the same picture, so the
    // pairs stand next to each other in the report. The policy reaches both as their last
    // argument.
    for (int policy : {0, 1}) {
        const std::string suffix = policy ? "/boundaries" : "/nearest";
        benchmark::RegisterBenchmark(("segment_labels/mode2/x8" + suffix).c_str(), BM_segment_labels)
            ->Args({2, policy})->Unit(benchmark::kMillisecond)->MinTime(0.5);
        benchmark::RegisterBenchmark(("grow/u8x1/x8" + suffix).c_str(), BM_grow_bytes)
            ->Args({1, policy})->Unit(benchmark::kMillisecond)->MinTime(0.5);
        benchmark::RegisterBenchmark(("segment_labels/mode1/x8" + suffix).c_str(), BM_segment_labels)
            ->Args({1, policy})->Unit(benchmark::kMillisecond)->MinTime(0.5);
        benchmark::RegisterBenchmark(("grow/u8x3/x8" + suffix).c_str(), BM_grow_bytes)
            ->Args({3, policy})->Unit(benchmark::kMillisecond)->MinTime(0.5);
    }
    benchmark::RegisterBenchmark("grow/u16/x8/strokes", BM_grow_photo)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(0.5);
    benchmark::RegisterBenchmark("grow/u16/x8/100000_groups", BM_grow_photo)->Arg(2)->Unit(benchmark::kMillisecond)->MinTime(0.5);
    benchmark::RegisterBenchmark("grow/u16/x8/2_groups_same_seeds", BM_grow_photo)->Arg(3)->Unit(benchmark::kMillisecond)->MinTime(0.5);
    for (int c : {6, 26}) {
        // Iterations(1) times a single run, where the photo cases repeat for at least half a
        // second.
        benchmark::RegisterBenchmark(("grow/volume512x512x256/conn" + std::to_string(c)).c_str(), BM_grow_volume)
            ->Arg(c)->Unit(benchmark::kMillisecond)->Iterations(1);
        for (int kind : {1, 2})
            benchmark::RegisterBenchmark(("grow/volume512x512x256/conn" + std::to_string(c) +
                                          (kind == 1 ? "/mask_all_inside" : "/mask_ball_30pct")).c_str(),
                                         BM_grow_volume_masked)
                ->Args({c, kind})->Unit(benchmark::kMillisecond)->Iterations(1);
    }
}

/// Run in a child process: peak resident memory one 3D grow call adds above the caller's arrays.
int measureVolumePeak(int connectivity, int maskKind) {
    // The volume has to exist before the sample is emptied below, since makeVolume() reads it.
    Planes& v = volume();
    if (maskKind) setVolumeMask(v, maskKind);  // the caller's, resident before the call
    for (auto& l : v.labels) std::fill(l.begin(), l.end(), 1);  // resident before the call
    const_cast<Picture&>(original()) = Picture();
    { std::ofstream("/proc/self/clear_refs") << "5"; }
    // Gives freed heap pages back to the system. If they stayed resident, the call could reuse
    // them and its growth would look smaller than it is.
    malloc_trim(0);
    const long before = statusKiB("VmRSS:");
    v.run(connectivity, false);
    const long peak = statusKiB("VmHWM:");
    // The status fields are in KiB: a rise of 65,536 KiB is 67,108,864 bytes, which over
    // 67,108,864 voxels prints 1.00. Nothing else may go to stdout before it, as the parent scans
    // the first number.
    std::printf("%.2f\n", (peak - before) * 1024.0 / (512.0 * 512 * 256));
    return 0;
}

// The largest must not exceed 8, the last slot of the cache in picture(), and breakdown() uses the
// last entry.
constexpr int kFactors[] = {2, 4, 8};  // 0.96, 3.84 and 15.4 megapixels

void registerAll() {
    for (int f : kFactors) {
        for (int mode : {0, 1, 2})
            benchmark::RegisterBenchmark(("segment/mode" + std::to_string(mode) + "/x" + std::to_string(f)).c_str(),
                                         BM_segment)->Args({mode, f, 0})->Unit(benchmark::kMillisecond)->MinTime(0.5);
        // Sparse and dense seeds are timed at the largest size only, matching the rows of the
        // memory table.
        if (f == 8)
            for (Seeding seeding : {kSparse, kDense})
                for (int mode : {0, 1, 2})
                    benchmark::RegisterBenchmark(("segment_" + std::string(kSeedingNames[seeding]) + "/mode" +
                                                  std::to_string(mode) + "/x" + std::to_string(f)).c_str(),
                                                 BM_segment)
                        ->Args({mode, f, seeding})->Unit(benchmark::kMillisecond)->MinTime(0.5);
        benchmark::RegisterBenchmark(("processImage/luv/x" + std::to_string(f)).c_str(), BM_processImage)
            ->Arg(f)->Unit(benchmark::kMillisecond)->MinTime(0.5);
        benchmark::RegisterBenchmark(("to_luv/x" + std::to_string(f)).c_str(), BM_to_luv)
            ->Arg(f)->Unit(benchmark::kMillisecond)->MinTime(0.5);
    }
}

// ---- memory -----------------------------------------------------------------

long statusKiB(const char* field) {
    // The field name is given with its colon. One more character, the tab, is skipped, and atol
    // ignores the padding and stops at the unit, so "VmRSS:    1234 kB" gives 1234. A field that
    // is not found gives -1.
    std::ifstream in("/proc/self/status");
    std::string line;
    const std::size_t len = std::strlen(field);
    while (std::getline(in, line))
        if (line.compare(0, len, field) == 0) return std::atol(line.c_str() + len + 1);
    return -1;
}

// Run in a child process: peak resident memory added by one segment() call.
int measurePeak(int factor, int mode, Seeding seeding) {
    const Picture& p = picture(factor, seeding);
    // Filling the output with zeros touches its pages, so they are already resident and not
    // charged to segment().
    std::vector<unsigned char> out(p.markers.size(), 0);
    const_cast<Picture&>(original()) = Picture();  // drop what the call does not need
    { std::ofstream("/proc/self/clear_refs") << "5"; }  // reset the high-water mark
    malloc_trim(0);
    const long before = statusKiB("VmRSS:");
    segment(p.rgb.data(), p.markers.data(), out.data(), p.w, p.h, mode);
    const long peak = statusKiB("VmHWM:");
    std::printf("%.1f\n", (peak - before) * 1024.0 / (static_cast<double>(p.w) * p.h));
    return 0;
}

// A new process per case keeps pages left over from earlier pictures and benchmarks out of the
// figure. The result is -1 if the child cannot be started or prints no number.
double childPeak(const char* self, int factor, int mode, Seeding seeding) {
    const std::string cmd = std::string(self) + " --peak " + std::to_string(factor) + " " + std::to_string(mode) +
                            " " + std::to_string(seeding);
    FILE* f = popen(cmd.c_str(), "r");
    double v = -1;
    if (f) {
        if (std::fscanf(f, "%lf", &v) != 1) v = -1;
        pclose(f);
    }
    return v;
}

std::uint32_t fnv1a(const unsigned char* d, std::size_t n) {
    std::uint32_t h = 2166136261u;
    // The xor comes before the multiplication, which is what makes this the 1a variant, and the
    // product wraps modulo 2^32. Empty input returns the starting value.
    for (std::size_t i = 0; i < n; ++i) h = (h ^ d[i]) * 16777619u;
    return h;
}

void breakdown(int factor) {
    const Picture& p = picture(factor);
    const double n = static_cast<double>(p.w) * p.h;
    img::Image<img::luv> values = luvImage(p);
    SRG<img::luv> e;
    seedEngine(e, p);
    // The value image and the seeds are in place by now, so only what processImage() itself
    // allocates is counted. Tracking ends before the printing, which may allocate too.
    tracking = true;
    liveBytes = peakBytes = allocations = 0;
    e.processImage(values, false);
    tracking = false;
    // Taken while the engine is still alive, so this is what it keeps for its results.
    const double held = static_cast<double>(liveBytes);
    std::printf("\nEngine memory, SRG<img::luv>::processImage on %.2f Mpx (bytes per pixel)\n", n / 1e6);
    std::printf("  %-40s %6.1f\n", "value image (the caller's, shared)", static_cast<double>(sizeof(img::luv)));
    std::printf("  %-40s %6.1f\n", "peak during the run, above the image", peakBytes / n);
    std::printf("  %-40s %6.1f\n", "held after the run", held / n);
    // The queue is address space reserved for one entry per pixel (8-byte keys and
    // 4-byte indices), outside the allocator: only the pages its front reaches are
    // backed, so it is not in the figures above.
    std::printf("  %-40s %6.1f\n", "growth queue, address space reserved", 12.0);
    std::printf("  %-40s %6.4f\n", "allocations per pixel", allocations / n);
}

}  // namespace

int main(int argc, char** argv) {
    // The child modes return before any benchmark is registered, so the output holds only the
    // measured number.
    if (argc == 5 && std::strcmp(argv[1], "--peak") == 0)
        return measurePeak(std::atoi(argv[2]), std::atoi(argv[3]), static_cast<Seeding>(std::atoi(argv[4])));
    if (argc == 3 && std::strcmp(argv[1], "--peak-volume") == 0) return measureVolumePeak(std::atoi(argv[2]), 0);
    if (argc == 4 && std::strcmp(argv[1], "--peak-volume") == 0)
        return measureVolumePeak(std::atoi(argv[2]), std::atoi(argv[3]));
    bool filtered = false;
    // Looked up before benchmark::Initialize(), which removes the options it recognises from argv.
    // 18 is the length of the option name, so whatever follows it is accepted.
    for (int i = 1; i < argc; ++i) filtered |= std::strncmp(argv[i], "--benchmark_filter", 18) == 0;
    registerAll();
    registerGrow();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (filtered) return 0;  // a chosen subset: timings only

    std::printf("\nPeak memory added by one segment() call, above the caller's arrays (bytes per pixel)\n");
    std::printf("  %-8s %-8s  mode0  mode1  mode2\n", "Mpx", "seeds");
    for (int f : kFactors)
        for (Seeding seeding : {kStrokes, kSparse, kDense}) {
            // Smaller sizes are measured with the strokes only.
            if (f != 8 && seeding != kStrokes) continue;
            const Picture& p = picture(f, seeding);
            std::printf("  %-8.2f %-8s", p.w * p.h / 1e6, kSeedingNames[seeding]);
            for (int mode : {0, 1, 2}) std::printf("  %5.1f", childPeak(argv[0], f, mode, seeding));
            std::printf("\n");
        }
    breakdown(kFactors[2]);
    std::printf("\nPeak memory one srg::grow call adds on the 512 x 512 x 256 volume, above the caller's arrays"
                " (bytes per voxel)\n");
    for (int c : {6, 26})
        for (int kind : {0, 1, 2}) {
            const std::string cmd = std::string(argv[0]) + " --peak-volume " + std::to_string(c) + " " +
                                    std::to_string(kind);
            // Kind 0 also arrives as a second argument, and the child then installs no mask.
            FILE* f = popen(cmd.c_str(), "r");
            double v = -1;
            if (f) {
                if (std::fscanf(f, "%lf", &v) != 1) v = -1;
                pclose(f);
            }
            const char* mask = kind == 0 ? "no mask" : kind == 1 ? "mask all inside" : "mask ball 30 %";
            std::printf("  connectivity %-3d %-16s %6.2f\n", c, mask, v);
        }

    std::printf("\nLabel checksums (FNV-1a of segment's output)\n");
    for (int f : kFactors)
        for (Seeding seeding : {kStrokes, kSparse, kDense})
            for (int mode : {0, 1, 2}) {
                const Picture& p = picture(f, seeding);
                std::vector<unsigned char> out(p.markers.size());
                // Computed afresh for all 27 combinations of size, seeding and mode, including
                // those that were not timed. Equal sums between two builds indicate equal labels.
                segment(p.rgb.data(), p.markers.data(), out.data(), p.w, p.h, mode);
                std::printf("  x%d %-8s mode%d  %08x\n", f, kSeedingNames[seeding], mode, fnv1a(out.data(), out.size()));
            }
    return 0;
}
