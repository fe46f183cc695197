// Golden results: digests of every product of fixed runs, recorded once and
// expected unchanged by any later change to the engine's internals. Each digest
// covers the label image, the colour image, the contour image, the region sizes
// and every member position returned by getPixel.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "img/ColorConversion.h"
#include "srg/SRG.h"
#include "netpbm.h"
#include "srg/segment.h"

namespace {

// A running 64-bit hash: each byte is xored in and the result multiplied, modulo 2^64. The outcome
// depends on the order of the bytes, and changing either constant would invalidate all the
// recorded digests.
struct Digest {
    std::uint64_t h = 1469598103934665603ull;
    void bytes(const void* p, std::size_t n) {
        const unsigned char* d = static_cast<const unsigned char*>(p);
        for (std::size_t i = 0; i < n; ++i) h = (h ^ d[i]) * 1099511628211ull;
    }
    // Hashes the object's bytes as they lie in memory, so V must be a type without padding, whose
    // content would be unspecified. The callers pass plain integers.
    template <class V>
    void value(const V& v) { bytes(&v, sizeof v); }
};

// The order of the queries is part of the digest and must stay as it is. Width and height go in
// first, so a 1 x 9 result and a 9 x 1 result with equal labels still differ.
template <class T>
std::uint64_t products(SRG<T>& e) {
    Digest d;
    const img::Image<int> labels = e.getLabelTesselation();
    d.value(labels.getWidth());
    d.value(labels.getHeight());
    d.bytes(labels.getData(), labels.getSize() * sizeof(int));
    const img::Image<T> colours = e.getColorTesselation();
    // Raw bytes are hashed rather than compared with a tolerance, so a change in the last bit of a
    // mean, or in the bit pattern of a NaN, gives another digest.
    d.bytes(colours.getData(), colours.getSize() * sizeof(T));
    const img::Image<unsigned char> contours = e.getContours();
    d.bytes(contours.getData(), contours.getSize());
    d.value(e.getRegionCount());
    for (int r = 0; r < e.getRegionCount(); ++r) {
        const unsigned n = e.getPixelCount(r);
        // The size goes in before the members. Without it, moving the last member of one region to
        // the front of the next would leave the hashed positions unchanged.
        d.value(n);
        for (unsigned k = 0; k < n; ++k) {
            const Point p = e.getPixel(r, static_cast<int>(k));
            d.value(p.x);
            d.value(p.y);
        }
    }
    return d.h;
}

// One seed in the argument order of addSeed, so the tables below can list seeds as plain triples.
struct SeedAt { unsigned group, x, y; };

// Uses a new engine for each run because seeds and groups accumulate in it. Groups 0 to groups - 1
// are declared first, and the seeds are added in list order, which matters where two of them share
// a position: the later one gives the label.
template <class T>
std::uint64_t run(const img::Image<T>& values, int groups, const std::vector<SeedAt>& seeds, bool mark) {
    SRG<T> e;
    for (int g = 0; g < groups; ++g) e.addSeedGroup();
    for (const SeedAt& s : seeds) e.addSeed(s.group, s.x, s.y);
    e.processImage(values, mark);
    return products(e);
}

// The three value types built from one set of RGB bytes, as segment builds them.
struct Values {
    // Mean of the three channels.
    img::Image<float> grey;
    img::Image<img::RGB<float>> rgb;
    img::Image<img::luv> luv;
};

// bytes holds three values per pixel, row by row, and must be exactly 3 * w * h long: the copy
// uses its length and the loop uses w * h.
Values valuesOf(int w, int h, const std::vector<unsigned char>& bytes) {
    Values v{img::Image<float>(w, h), img::Image<img::RGB<float>>(w, h), img::Image<img::luv>()};
    img::Image<img::RGB<unsigned char>> rgb(w, h);
    // An empty image or vector may have no storage, and memcpy must not be given a null pointer
    // even for zero bytes.
    if (w * h > 0) std::memcpy(rgb.getData(), bytes.data(), bytes.size());
    for (int i = 0; i < w * h; ++i) {
        const float r = bytes[3 * i], g = bytes[3 * i + 1], b = bytes[3 * i + 2];
        // The sum is a whole number of at most 765, which float holds exactly, so only the
        // division by 3 can round.
        const float s = r + g;
        const float t = s + b;
        v.grey.getData()[i] = t / 3.0f;
        v.rgb.getData()[i] = img::RGB<float>(r, g, b);
    }
    v.luv = img::to_luv(rgb);
    return v;
}

// Makes n pixels, that is 3 * n bytes, from a few evenly spaced values: 4 levels give 0, 85, 170
// and 255, while 5 levels give steps of 63 up to 252. levels must be at least 2, or the step
// divides by zero. The generator is used directly because the standard does not fix the results of
// its distributions.
std::vector<unsigned char> randomBytes(int n, unsigned seed, int levels) {
    std::mt19937 rng(seed);
    std::vector<unsigned char> b(3 * static_cast<std::size_t>(n));
    for (auto& x : b) x = static_cast<unsigned char>((rng() % levels) * (255 / (levels - 1)));
    return b;
}

// One recorded run: the picture is derived from seed and levels, so changing any field other than
// name calls for new digests.
struct Case {
    const char* name;
    int w, h, groups;
    unsigned seed;  // for the pixel values
    int levels;
    std::vector<SeedAt> seeds;
    std::uint64_t expected[3][2];  // [grey, rgb, luv][nearest, boundaries]
};

// Groups run from firstGroup to firstGroup + groups - 1. Nothing prevents two seeds from falling
// on one position, so repeated seeds can occur here too.
std::vector<SeedAt> scattered(int w, int h, unsigned seed, int count, unsigned firstGroup, unsigned groups) {
    std::mt19937 rng(seed);
    std::vector<SeedAt> s;
    // Elements of a braced list are evaluated from left to right, so group, x and y take their
    // random numbers in a fixed order. As arguments of an ordinary function call they could be
    // drawn in another order and give other seeds.
    for (int k = 0; k < count; ++k)
        s.push_back({static_cast<unsigned>(firstGroup + rng() % groups), static_cast<unsigned>(rng() % w),
                     static_cast<unsigned>(rng() % h)});
    return s;
}

// The scattered part draws groups from 128 to 255 but need not hit the highest ones. The three
// fixed seeds make sure that 254 and 255 are used, in opposite corners.
std::vector<SeedAt> withTopGroups() {
    std::vector<SeedAt> s = scattered(20, 20, 11, 60, 128, 128);
    s.push_back({254, 0, 0});
    s.push_back({255, 19, 19});
    s.push_back({255, 3, 17});
    return s;
}

// The group counts sit around the limits of small integer types: numbers from 128 do not fit a
// signed byte, and numbers from 256 do not fit an unsigned one. The case with one pixel has equal
// digests for both policies, because there is no second region to form a boundary with.
const Case kCases[] = {
    {"groups 1 and 2", 16, 12, 3, 1, 4, {{1, 2, 3}, {1, 3, 3}, {2, 12, 8}, {2, 0, 11}},
     {{0x5b3ea311be18d46c, 0xfaa63e8161fc9ead}, {0x708dcc0e9b71922, 0xfd233c2c10c71275}, {0x9a3f14fe64c0afd6, 0x803453fab879a5c5}}},
    {"groups 128 to 255", 20, 20, 256, 2, 6, withTopGroups(), {{0xff2b8ecc8662a200, 0x2d37d5cfcc0feb08}, {0xf38a012f391b74b0, 0x3179915dec622db2}, {0xb761f6c45f4ec4ad, 0x1909261c68c2e9fa}}},
    {"more than 256 groups", 30, 30, 300, 3, 5, scattered(30, 30, 5, 400, 0, 300),
     {{0xac359c3c75420c28, 0xf67cf7da3815347f}, {0x2f2ea2eaae2b3a84, 0x4fe0479e0a289515}, {0x9bc93ec634c10784, 0xb932e547fbaa4b87}}},
    {"a position seeded twice in one group", 9, 7, 3, 4, 3, {{1, 4, 3}, {1, 4, 3}, {1, 0, 0}, {2, 8, 6}},
     {{0x84ac7cdf0682fc2d, 0x35dc1ba5b6c7221e}, {0xb1002d7eb1d858d4, 0x39057727d804855f}, {0xf4361ede2b607b37, 0x271c46000d0a8729}}},
    {"positions seeded in two groups", 9, 7, 3, 5, 3,
     {{1, 4, 3}, {2, 4, 3}, {2, 7, 1}, {1, 7, 1}, {1, 0, 6}, {0, 8, 0}},
     {{0xd0c489ec3bf85df1, 0x7a6024192b1d0b}, {0x7d30c0c545b6e725, 0x9cd82d30ae54a305}, {0x65cda02d1608e95d, 0xc126e61dd043eda6}}},
    {"one pixel wide", 1, 9, 3, 6, 4, {{1, 0, 0}, {2, 0, 6}}, {{0x69bed0c972e51238, 0x166422fc98467fe9}, {0x10426c31edf5d4c3, 0xf8e2f9ef20192cc7}, {0x70c78d17064737e5, 0xfd6a457ec7561e74}}},
    {"one pixel high", 9, 1, 3, 7, 4, {{1, 1, 0}, {2, 7, 0}}, {{0xc5ebe3f7f5e8a375, 0x25b77752dc8821a}, {0x7021a35eac621841, 0xbd2623997265290}, {0x2c12c08f36d0f322, 0x2b8bd63826b3341c}}},
    {"one pixel", 1, 1, 2, 8, 4, {{1, 0, 0}}, {{0xff7f9802a81351da, 0xff7f9802a81351da}, {0x96476b31011c2823, 0x96476b31011c2823}, {0x3081d22354ac67a5, 0x3081d22354ac67a5}}},
};

// The variable only has to exist; its value is ignored, so setting it to 0 also turns recording
// on. While it is set, check compares nothing.
bool recording() { return std::getenv("SRG_RECORD_GOLDEN") != nullptr; }

/// With SRG_RECORD_GOLDEN set, prints the digest to paste in; otherwise expects it.
void check(const std::string& what, std::uint64_t got, std::uint64_t expected) {
    // The cast matches %llx on platforms where uint64_t is unsigned long.
    if (recording()) std::printf("%s 0x%llx\n", what.c_str(), static_cast<unsigned long long>(got));
    else EXPECT_EQ(got, expected) << what;
}

}  // namespace

TEST(Golden, EngineProducts) {
    for (const Case& c : kCases) {
        const Values v = valuesOf(c.w, c.h, randomBytes(c.w * c.h, c.seed, c.levels));
        std::uint64_t got[3][2];
        for (int mark = 0; mark < 2; ++mark) {
            got[0][mark] = run(v.grey, c.groups, c.seeds, mark);
            got[1][mark] = run(v.rgb, c.groups, c.seeds, mark);
            got[2][mark] = run(v.luv, c.groups, c.seeds, mark);
        }
        // The results are reported by value type and then by policy, the order of the initialisers
        // in kCases, so recorded digests can be pasted in as they are printed.
        for (int t = 0; t < 3; ++t)
            for (int mark = 0; mark < 2; ++mark)
                check(std::string(c.name) + ", value type " + std::to_string(t) + ", boundaries " + std::to_string(mark),
                      got[t][mark], c.expected[t][mark]);
    }
}

TEST(Golden, NotANumberValues) {
    // NaN and infinite values: keys and differences that never win, means that
    // turn NaN, pixels left unreached.
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    img::Image<float> grey(5, 3);
    img::Image<img::RGB<float>> rgb(5, 3);
    img::Image<img::luv> luv(5, 3);
    const float g[15] = {0, 1, nan, 3, 4, nan, 6, inf, 8, nan, 10, 11, 12, -inf, 14};
    for (int i = 0; i < 15; ++i) {
        grey.getData()[i] = g[i];
        // The shifts place the special values of the channels on different pixels. Blue is NaN at
        // pixels 2, 10 and 13 and red at 2, 5 and 9, so some pixels are NaN in one channel and
        // others in two. Green stays finite.
        rgb.getData()[i] = img::RGB<float>(g[i], static_cast<float>(i), g[(i + 7) % 15]);
        luv.getData()[i] = img::luv(static_cast<double>(i), g[(i + 3) % 15], g[i]);
    }
    // Seed (2, 1) is index 1 * 5 + 2 = 7, where the grey value is infinite. Region 1 thus starts
    // from 0 and infinity, whose mean is infinite.
    const std::vector<SeedAt> seeds = {{1, 0, 0}, {2, 4, 2}, {1, 2, 1}};
    const std::uint64_t expected[3][2] = {{0xbcc4ec66dcf21fa3, 0xca530f898e784484}, {0x9e1b5de68950b897, 0x8800212fb772dc86}, {0x9551d0f2d0751eb3, 0x29e796566ced5442}};
    std::uint64_t got[3][2];
    for (int mark = 0; mark < 2; ++mark) {
        got[0][mark] = run(grey, 3, seeds, mark);
        got[1][mark] = run(rgb, 3, seeds, mark);
        got[2][mark] = run(luv, 3, seeds, mark);
    }
    for (int t = 0; t < 3; ++t)
        for (int mark = 0; mark < 2; ++mark) {
            check("nan, value type " + std::to_string(t) + ", boundaries " + std::to_string(mark), got[t][mark],
                  expected[t][mark]);
        }
}

// ---- the bundled photo --------------------------------------------------------

namespace {

// Covers the labels alone, without the image size or the other products, so its digests cannot be
// compared with those of products.
std::uint64_t labelDigest(const img::Image<int>& labels) {
    Digest d;
    d.bytes(labels.getData(), labels.getSize() * sizeof(int));
    return d.h;
}

}  // namespace

TEST(Golden, BundledPhoto) {
    if (std::string(SRG_TEST_DATA).empty()) GTEST_SKIP() << "the sample photo was not converted (no Java runtime)";
    int w = 0, h = 0, mw = 0, mh = 0;
    // SRG_TEST_DATA has to be a string literal, because the file name is joined to it by the
    // preprocessor's neighbouring-literal rule.
    const std::vector<unsigned char> rgb = readNetpbm(SRG_TEST_DATA "/coffee.ppm", "P6", 3, w, h);
    const std::vector<unsigned char> markers = readNetpbm(SRG_TEST_DATA "/coffee-markers.pgm", "P5", 1, mw, mh);
    // These are assertions and not expectations because the code below indexes both vectors by w
    // and h.
    ASSERT_FALSE(rgb.empty());
    ASSERT_EQ(markers.size(), static_cast<std::size_t>(w) * h);

    // segment's output bytes in modes 0, 1 and 2.
    const std::uint64_t expectedSegment[3] = {0x3287728f8d6f920a, 0x9c0aa6c1f5d576ce, 0x589a7c47d622e6d3};
    for (int mode = 0; mode < 3; ++mode) {
        std::vector<unsigned char> out(markers.size());
        segment(rgb.data(), markers.data(), out.data(), w, h, mode);
        Digest d;
        d.bytes(out.data(), out.size());
        check("photo segment mode " + std::to_string(mode), d.h, expectedSegment[mode]);
    }

    // The engine under both policies, seeded as segment seeds it.
    const Values v = valuesOf(w, h, rgb);
    const std::uint64_t expectedEngine[3][2] = {{0x119f19ef23e598c3, 0xea72326b680117eb}, {0x71ecf2ca2b642490, 0x807a431d876e57a7}, {0xc8f7f6099caebf30, 0xda0db38b58bda294}};
    unsigned char largest = 0;
    for (unsigned char m : markers) largest = m > largest ? m : largest;
    // A generic lambda, so the same seeding serves the three engine types. It returns a digest of
    // the labels only.
    auto engine = [&](auto& e, const auto& values, bool mark) {
        // Declares groups 0, 1 and 2 at least, and more if a marker is higher: a largest marker of
        // 5 gives six groups. A seed in an undeclared group would be skipped.
        for (int g = 0; g < 3 || g <= largest; ++g) e.addSeedGroup();
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                if (unsigned m = markers[static_cast<std::size_t>(y) * w + x]) e.addSeed(m, x, y);
        e.processImage(values, mark);
        return labelDigest(e.getLabelTesselation());
    };
    // The engines are created inside the loop, since seeds from the first policy would otherwise
    // be added again for the second.
    for (int mark = 0; mark < 2; ++mark) {
        SRG<float> g;
        SRG<img::RGB<float>> c;
        SRG<img::luv> l;
        const std::uint64_t got[3] = {engine(g, v.grey, mark), engine(c, v.rgb, mark), engine(l, v.luv, mark)};
        for (int t = 0; t < 3; ++t) {
            check("photo engine, value type " + std::to_string(t) + ", boundaries " + std::to_string(mark), got[t],
                  expectedEngine[t][mark]);
        }
    }
}

TEST(Golden, LargePhotoThroughThePaletteEqualsTheEngine) {
    if (std::string(SRG_TEST_DATA).empty()) GTEST_SKIP() << "the sample photo was not converted (no Java runtime)";
    // The photo doubled in size (each pixel four times): large enough that
    // segment converts each distinct colour once rather than every pixel.
    int w = 0, h = 0, mw = 0, mh = 0;
    const std::vector<unsigned char> rgb = readNetpbm(SRG_TEST_DATA "/coffee.ppm", "P6", 3, w, h);
    const std::vector<unsigned char> markers = readNetpbm(SRG_TEST_DATA "/coffee-markers.pgm", "P5", 1, mw, mh);
    ASSERT_FALSE(rgb.empty());
    const int W = 2 * w, H = 2 * h;
    std::vector<unsigned char> big(3 * static_cast<std::size_t>(W) * H), bigMarkers(static_cast<std::size_t>(W) * H);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            // Halving the coordinates maps each 2 x 2 block to one source pixel. With w = 10,
            // target (5, 3) is pixel 3 * 20 + 5 = 65 and takes its colour and marker from 1 * 10 +
            // 2 = 12.
            const std::size_t from = static_cast<std::size_t>(y / 2) * w + x / 2, to = static_cast<std::size_t>(y) * W + x;
            std::memcpy(&big[3 * to], &rgb[3 * from], 3);
            bigMarkers[to] = markers[from];
        }
    std::vector<unsigned char> out(bigMarkers.size());
    segment(big.data(), bigMarkers.data(), out.data(), W, H, 0);

    img::Image<img::RGB<unsigned char>> image(W, H);
    std::memcpy(image.getData(), big.data(), big.size());
    SRG<img::luv> e;
    // Only groups 0 to 2 are declared, so the comparison relies on the photo's markers not
    // exceeding 2.
    for (int g = 0; g < 3; ++g) e.addSeedGroup();
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            if (unsigned m = bigMarkers[static_cast<std::size_t>(y) * W + x]) e.addSeed(m, x, y);
    // Here to_luv converts the whole image pixel by pixel, which gives the reference for mode 0:
    // L*u*v* values with no boundaries marked.
    e.processImage(img::to_luv(image), false);
    const img::Image<int> labels = e.getLabelTesselation();
    std::size_t differ = 0;
    // Labels are narrowed to a byte before comparing, so an unreached pixel, label -1, has to be
    // 255 in the output. Mismatches are counted so that a failure gives one message instead of one
    // per pixel.
    for (std::size_t i = 0; i < out.size(); ++i) differ += out[i] != static_cast<unsigned char>(labels.getData()[i]);
    EXPECT_EQ(differ, 0u);
}
