// The growth loop: both policies on hand-worked images, the arithmetic of keys
// and means, the queue order, and the engine against a plain model.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <queue>
#include <random>
#include <vector>

#include "Heap.h"
#include "reference_srg.h"
#include "srg/SRG.h"
#include "srg/Seed.h"

namespace {

template <class T>
img::Image<T> makeImage(int w, int h, const std::vector<T>& v) {
    img::Image<T> im(w, h);
    std::copy(v.begin(), v.end(), im.getData());
    return im;
}

template <class T>
std::vector<int> labelsOf(const SRG<T>& e) {
    img::Image<int> l = e.getLabelTesselation();
    const int* d = static_cast<const img::Image<int>&>(l).getData();
    return std::vector<int>(d, d + l.getSize());
}

struct SeedAt { unsigned group, x, y; };

template <class T>
std::vector<int> segmentWith(int w, int h, const std::vector<T>& v, int groups, std::vector<SeedAt> seeds, bool mark) {
    SRG<T> e;
    for (int g = 0; g < groups; ++g) e.addSeedGroup();
    for (const SeedAt& s : seeds) e.addSeed(s.group, s.x, s.y);
    e.processImage(makeImage(w, h, v), mark);
    return labelsOf(e);
}

}  // namespace

TEST(Growth, HandWorkedGreyCases) {
    struct Case {
        const char* name;
        int w, h;
        std::vector<float> values;
        std::vector<SeedAt> seeds;
        bool mark;
        std::vector<int> expected;
    } cases[] = {
        {"between two groups: boundary", 3, 1, {0, 5, 10}, {{0, 0, 0}, {1, 2, 0}}, true, {0, -2, 1}},
        {"between two groups: nearer value wins", 3, 1, {0, 6, 10}, {{0, 0, 0}, {1, 2, 0}}, false, {0, 1, 1}},
        {"equal differences: first in neighbour order", 3, 1, {0, 5, 10}, {{0, 0, 0}, {1, 2, 0}}, false, {0, 0, 1}},
        // (1,1) is on the bottom edge, so its left neighbour comes before the one above.
        // (2,1) then ties between above-left (group 0) and left (group 1): group 0.
        {"bottom edge order breaks the tie", 3, 2, {100, 5, 100, 5, 5, 100}, {{0, 1, 0}, {1, 0, 1}}, false,
         {0, 0, 0, 1, 1, 0}},
        // The boundary pixel at x=1 queues nothing; x=0 stays unreached.
        {"boundaries cut growth off", 4, 1, {50, 0, 0, 10}, {{0, 1, 0}, {1, 3, 0}}, true, {0, 0, -2, 1}},
        {"no seeds", 3, 2, {1, 2, 3, 4, 5, 6}, {}, true, {-1, -1, -1, -1, -1, -1}},
        {"no seeds, nearest policy", 3, 2, {1, 2, 3, 4, 5, 6}, {}, false, {-1, -1, -1, -1, -1, -1}},
        {"one group reaches everything", 3, 2, {9, 0, 4, 7, 1, 3}, {{0, 2, 1}}, true, {0, 0, 0, 0, 0, 0}},
        {"single pixel seed", 1, 1, {3}, {{0, 0, 0}}, false, {0}},
        {"single pixel unseeded", 1, 1, {3}, {}, false, {-1}},
        {"one row", 5, 1, {0, 1, 9, 10, 5}, {{0, 0, 0}, {1, 3, 0}}, false, {0, 0, 1, 1, 1}},
        {"one column", 1, 4, {0, 1, 9, 10}, {{0, 0, 0}, {1, 0, 3}}, true, {0, 0, -2, 1}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(segmentWith(c.w, c.h, c.values, 2, c.seeds, c.mark), c.expected) << c.name;
}

TEST(Growth, UnseededGroupKeepsNoPixels) {
    SRG<float> e;
    for (int g = 0; g < 3; ++g) e.addSeedGroup();
    e.addSeed(1, 0, 0);
    e.addSeed(2, 3, 2);
    e.processImage(makeImage<float>(4, 3, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}), false);
    EXPECT_EQ(e.getRegionCount(), 3);
    EXPECT_EQ(e.getPixelCount(0), 0u);
    EXPECT_EQ(e.getPixelCount(1) + e.getPixelCount(2), 12u);
    for (int l : labelsOf(e)) EXPECT_TRUE(l == 1 || l == 2);
}

TEST(Growth, RunningMeanPrecisionFollowsTheValueType) {
    // Every pixel is a seed, so the colour image shows the mean of the seeds.
    SRG<float> f;
    f.addSeed(0, 0);
    f.addSeed(1, 0);
    f.addSeed(2, 0);
    f.processImage(makeImage<float>(3, 1, {1, 2, 4}), false);
    const float fm = f.getColorTesselation().getData()[0];
    EXPECT_EQ(fm, 7.0f / 3.0f);  // (2 * 1.5 + 4) / 3 in single precision

    SRG<img::luv> l;
    l.addSeed(0, 0);
    l.addSeed(1, 0);
    l.addSeed(2, 0);
    l.processImage(makeImage<img::luv>(3, 1, {{1, 1, 1}, {2, 2, 2}, {4, 4, 4}}), false);
    const img::luv lm = l.getColorTesselation().getData()[0];
    EXPECT_EQ(lm, img::luv(7.0 / 3.0, 7.0 / 3.0, 7.0 / 3.0));
    EXPECT_NE(static_cast<double>(fm), lm.l);

    // Multiply, add, divide with rounding at every step: after 0.1, 0.2, 0.7 the
    // float mean is ((2 * m2) + 0.7f) / 3 where m2 = (0.1f + 0.2f) / 2.
    SRG<img::RGB<float>> c;
    for (unsigned x = 0; x < 3; ++x) c.addSeed(x, 0);
    c.processImage(makeImage<img::RGB<float>>(3, 1, {{0.1f, 1, 0}, {0.2f, 2, 0}, {0.7f, 4, 0}}), false);
    const img::RGB<float> cm = c.getColorTesselation().getData()[0];
    volatile float m2 = (1.0f * 0.1f + 0.2f) / 2.0f;
    volatile float p = 2.0f * m2;
    volatile float s = p + 0.7f;
    EXPECT_EQ(cm.r, s / 3.0f);
    EXPECT_EQ(cm.g, 7.0f / 3.0f);
    EXPECT_EQ(cm.b, 0.0f);
}

TEST(Growth, SinglePrecisionKeysTie) {
    // Group 1's mean is 2^-30, so its neighbour's key 1 - 2^-30 rounds to 1 in
    // single precision and ties with group 0's neighbour at key 1. On the tie the
    // pixel pushed first (by group 0) is processed first; in double precision the
    // other one would be, and the boundary would fall one pixel to the left.
    const float tiny = 1.0f / (1 << 30);
    EXPECT_EQ(segmentWith<float>(4, 1, {0, 1, 1, tiny}, 2, {{0, 0, 0}, {1, 3, 0}}, true),
              (std::vector<int>{0, 0, -2, 1}));
    EXPECT_EQ(segmentWith<img::luv>(4, 1, {{0, 0, 0}, {1, 0, 0}, {1, 0, 0}, {tiny, 0, 0}}, 2,
                                    {{0, 0, 0}, {1, 3, 0}}, true),
              (std::vector<int>{0, -2, 1, 1}));
}

TEST(Growth, RgbArithmeticStaysInSinglePrecision) {
    using C = img::RGB<float>;
    const float tiny = 1.0f / (1 << 30);
    // Key: against group 1's mean (2^-30, 0, 0) the pixel (1, 0, 0) has key 1 in
    // single precision, tying with group 0's neighbour, which was pushed first.
    // Keys in double would pop it first and move the boundary.
    EXPECT_EQ(segmentWith<C>(4, 1, {{0, 0, 0}, {1, 0, 0}, {1, 0, 0}, {tiny, 0, 0}}, 2, {{0, 0, 0}, {1, 3, 0}}, true),
              (std::vector<int>{0, 0, -2, 1}));
    // Difference: the middle pixel differs from both seeds by exactly 1 in single
    // precision, so the first neighbour (left, group 0) wins; in double the right
    // one would be strictly nearer.
    EXPECT_EQ(segmentWith<C>(3, 1, {{-1, 0, 0}, {tiny, 0, 0}, {1, 0, 0}}, 2, {{0, 0, 0}, {1, 2, 0}}, false),
              (std::vector<int>{0, 0, 1}));
    // Mean: three seeds whose running mean, every step in single precision,
    // differs in each channel from the same steps done in double.
    const int k[3][3] = {{94432, 91248, 1249}, {37340, 3302, 9721}, {79703, 54537, 36273}};
    std::vector<C> values;
    for (int i = 0; i < 3; ++i) values.push_back(C(k[0][i] / 997.0f, k[1][i] / 997.0f, k[2][i] / 997.0f));
    SRG<C> e;
    for (unsigned x = 0; x < 3; ++x) e.addSeed(x, 0);
    e.processImage(makeImage(3, 1, values), false);
    const C mean = e.getColorTesselation().getData()[0];
    const float got[3] = {mean.r, mean.g, mean.b};
    for (int c = 0; c < 3; ++c) {
        volatile float m = 0;
        float inDouble = 0;
        for (unsigned n = 0; n < 3; ++n) {
            const float v = k[c][n] / 997.0f;
            volatile float fn = static_cast<float>(n), fn1 = static_cast<float>(n + 1);
            volatile float prod = fn * m;
            volatile float sum = prod + v;
            m = sum / fn1;
            inDouble = static_cast<float>((static_cast<double>(n) * inDouble + v) / static_cast<double>(n + 1));
        }
        EXPECT_EQ(got[c], m) << "channel " << c;
        EXPECT_NE(got[c], inDouble) << "channel " << c << ": the case no longer tells the precisions apart";
    }
}

TEST(Growth, DifferenceThatOverflowsIsNeverChosen) {
    // A seed, then two pixels of another huge value: where the difference from
    // the seed overflows to infinity the neighbour is dropped, so nothing grows;
    // just below that it joins. (A pixel whose labelled neighbours are all of one
    // region needs no difference only where no difference can overflow.)
    auto middle = [](auto a, auto b) { return segmentWith<decltype(a)>(3, 1, {a, b, b}, 1, {{0, 0, 0}}, false)[1]; };
    using C = img::RGB<float>;
    EXPECT_EQ(middle(-3e38f, 3e38f), -1);
    EXPECT_EQ(middle(-1e38f, 1e38f), 0);
    EXPECT_EQ(middle(C(0, -1e19f, 0), C(0, 1e19f, 0)), -1);
    EXPECT_EQ(middle(C(0, -1e18f, 0), C(0, 1e18f, 0)), 0);
    EXPECT_EQ(middle(img::luv(0, 0, -1e155), img::luv(0, 0, 1e155)), -1);
    EXPECT_EQ(middle(img::luv(0, 0, -1e150), img::luv(0, 0, 1e150)), 0);
}

TEST(Queue, EqualKeysPopInBinaryHeapOrder) {
    // The engine's queues, with float and with double keys, must order ties (and
    // NaN keys, which compare false) exactly as the written-out heap does.
    std::mt19937 rng(7);
    for (int round = 0; round < 301; ++round) {
        // The last round is large enough for the queue's address-space reservation.
        const int n = round == 300 ? 600000 : 1 + static_cast<int>(rng() % 300);
        std::vector<double> keys(n);
        for (double& k : keys) k = rng() % 16 == 0 ? std::nan("") : static_cast<double>(rng() % 4);
        // Keys that are never NaN nor negative, some infinite, some equal in the
        // high half of their bits and apart in the low half (1 + k * 2^-40), for
        // the queues that compare bit patterns.
        std::vector<double> ordered(n);
        for (double& k : ordered)
            k = rng() % 16 == 0 ? std::numeric_limits<double>::infinity()  // a mean that overflowed
                : rng() % 2     ? static_cast<double>(rng() % 3)
                                : 1.0 + std::ldexp(static_cast<double>(rng() % 4), -40);
        // The same as floats (the near ties become ties), with keys of other
        // exponents among them.
        std::vector<double> orderedSingle(n);
        for (int i = 0; i < n; ++i)
            orderedSingle[i] = static_cast<float>(rng() % 4 ? ordered[i] : (rng() % 50) * 0.37);
        srg::detail::Heap<float> single(static_cast<std::size_t>(n));
        srg::detail::Heap<double> dbl(static_cast<std::size_t>(n));
        srg::detail::Heap<double, true> bits(static_cast<std::size_t>(n));
        srg::detail::Heap<float, true> singleBits(static_cast<std::size_t>(n));
        ref::Heap<int, const std::vector<double>&> heap(keys), orderedHeap(ordered), orderedSingleHeap(orderedSingle);
        std::vector<int> gotSingle, gotDouble, want, gotBits, wantOrdered, gotSingleBits, wantOrderedSingle;
        // Interleave pushes and pops as the growth loop does.
        for (int i = 0; i < n; ++i) {
            single.push(static_cast<float>(keys[i]), i);
            dbl.push(keys[i], i);
            bits.push(ordered[i], i);
            singleBits.push(static_cast<float>(orderedSingle[i]), i);
            orderedSingleHeap.push(i);
            heap.push(i);
            orderedHeap.push(i);
            if (rng() % 3 == 0 || i == n - 1) {
                while (!heap.empty() && (rng() % 2 || i == n - 1)) {
                    gotSingle.push_back(single.pop());
                    gotDouble.push_back(dbl.pop());
                    want.push_back(heap.pop());
                    gotBits.push_back(bits.pop());
                    gotSingleBits.push_back(singleBits.pop());
                    wantOrderedSingle.push_back(orderedSingleHeap.pop());
                    wantOrdered.push_back(orderedHeap.pop());
                }
            }
        }
        EXPECT_EQ(gotSingle, want);
        EXPECT_EQ(gotDouble, want);
        EXPECT_EQ(gotBits, wantOrdered);
        EXPECT_EQ(gotSingleBits, wantOrderedSingle);
        EXPECT_TRUE(single.empty());
        EXPECT_TRUE(dbl.empty());
        EXPECT_TRUE(bits.empty());
        EXPECT_TRUE(singleBits.empty());
    }
}

// With the address space limited below the reservation a large queue asks
// for, it starts small and grows; distinct keys come out in key order. Exits 0
// when they do.
void queueUnderAddressLimit() {
    const rlimit limit{std::size_t(1) << 30, std::size_t(1) << 30};
    setrlimit(RLIMIT_AS, &limit);
    const std::size_t capacity = std::size_t(400) << 20;  // 3.2 GB of 8-byte entries
    srg::detail::Heap<float> heap(capacity);
    std::vector<int> keys(1000000);
    for (int i = 0; i < static_cast<int>(keys.size()); ++i) keys[static_cast<std::size_t>(i)] = i;
    std::shuffle(keys.begin(), keys.end(), std::mt19937(3));
    for (int i = 0; i < static_cast<int>(keys.size()); ++i) heap.push(static_cast<float>(keys[static_cast<std::size_t>(i)]), i);
    bool inOrder = true;
    for (int want = 0; want < static_cast<int>(keys.size()); ++want)
        inOrder = inOrder && keys[static_cast<std::size_t>(heap.pop())] == want;
    std::exit(inOrder && heap.empty() ? 0 : 1);
}

TEST(QueueDeathTest, GrowsWhereItsCapacityCannotBeReserved) {
#ifdef __SANITIZE_ADDRESS__
    GTEST_SKIP() << "the sanitizer's shadow memory needs more address space than the limit leaves";
#endif
    EXPECT_EXIT(queueUnderAddressLimit(), ::testing::ExitedWithCode(0), "");
}

namespace {

// Coarse values make many ties; fine values (fractions with full mantissas) make
// every rounding step of keys, differences and means visible.
template <class T> T randomValue(std::mt19937& rng, bool fine);
template <> float randomValue<float>(std::mt19937& rng, bool fine) {
    return fine ? static_cast<float>(rng() % 100000) / 997.0f : static_cast<float>(rng() % 6) * 0.7f;
}
template <> img::RGB<float> randomValue<img::RGB<float>>(std::mt19937& rng, bool fine) {
    if (fine) {
        const float r = static_cast<float>(rng() % 100000) / 997.0f, g = static_cast<float>(rng() % 100000) / 991.0f;
        return {r, g, static_cast<float>(rng() % 100000) / 983.0f};
    }
    return {static_cast<float>(rng() % 4), static_cast<float>(rng() % 3) * 0.3f, static_cast<float>(rng() % 256)};
}
template <> img::luv randomValue<img::luv>(std::mt19937& rng, bool fine) {
    if (fine) {
        const double l = static_cast<double>(rng() % 100000) / 997.0, u = static_cast<double>(rng() % 100000) / 991.0;
        return {l, u, static_cast<double>(rng() % 100000) / 983.0};
    }
    return {static_cast<double>(rng() % 5) * 0.1, static_cast<double>(rng() % 3), static_cast<double>(rng() % 7) / 3.0};
}

template <class T>
void compareWithModel(unsigned seed) {
    std::mt19937 rng(seed);
    const int w = static_cast<int>(rng() % 14), h = static_cast<int>(rng() % 14);
    std::vector<T> values(static_cast<std::size_t>(w * h));
    const bool fine = seed % 2 == 0;
    for (T& v : values) v = randomValue<T>(rng, fine);
    const int groups = 1 + static_cast<int>(rng() % 4);
    std::vector<Seed> seeds;
    const int nseeds = static_cast<int>(rng() % (fine ? 12 : 6));
    for (int i = 0; i < nseeds && w * h > 0; ++i)
        seeds.push_back(Seed{static_cast<unsigned>(rng() % w), static_cast<unsigned>(rng() % h),
                             static_cast<unsigned>(rng() % (groups + 1))});  // sometimes an undeclared group
    const bool mark = rng() % 2;

    SRG<T> e;
    for (int g = 0; g < groups; ++g) e.addSeedGroup();
    for (const Seed& s : seeds) e.addSeed(s.group, s.x, s.y);
    e.processImage(makeImage(w, h, values), mark);
    ref::Result<T> want = ref::run(values, w, h, seeds, groups, mark);

    ASSERT_EQ(labelsOf(e), want.labels) << "seed " << seed;
    img::Image<T> colours = e.getColorTesselation();
    for (int r = 0; r < groups; ++r) {
        ASSERT_EQ(e.getPixelCount(r), want.sizes[r]);
        for (unsigned k = 0; k < want.sizes[r]; ++k) {
            Point p = e.getPixel(r, static_cast<int>(k));
            ASSERT_EQ(std::make_pair(p.x, p.y), want.members[r][k]) << "seed " << seed;
        }
        if (!want.members[r].empty()) {
            const auto& last = want.members[r].back();
            // Compare bytes: exact, and NaN-safe.
            bool ownLast = true;
            for (int r2 = r + 1; r2 < groups; ++r2)
                for (const auto& m : want.members[r2]) ownLast &= m != last;
            if (ownLast) {
                const T got = static_cast<const img::Image<T>&>(colours).getData()[last.second * w + last.first];
                EXPECT_EQ(std::memcmp(&got, &want.means[r], sizeof(T)), 0) << "seed " << seed;
            }
        }
    }
}

}  // namespace

TEST(Growth, MatchesPlainModelOnRandomImages) {
    for (unsigned s = 1; s <= 400; ++s) {
        compareWithModel<float>(s);
        compareWithModel<img::RGB<float>>(s);
        compareWithModel<img::luv>(s);
    }
}

TEST(Growth, SecondRunEqualsFreshEngine) {
    for (bool mark : {true, false}) {
        std::mt19937 rng(3);
        std::vector<float> a(30), b(42);
        for (float& v : a) v = static_cast<float>(rng() % 5);
        for (float& v : b) v = static_cast<float>(rng() % 5);
        SRG<float> reused, fresh;
        for (SRG<float>* e : {&reused, &fresh}) {
            e->addSeedGroup();
            e->addSeedGroup();
            e->addSeed(0, 0, 0);
            e->addSeed(1, 4, 4);
        }
        reused.processImage(makeImage(6, 5, a), !mark);
        reused.getPixel(1, 0);  // builds the map for the first run
        reused.addSeedGroup();
        fresh.addSeedGroup();
        reused.addSeed(2, 6, 1);
        fresh.addSeed(2, 6, 1);
        reused.processImage(makeImage(7, 6, b), mark);
        fresh.processImage(makeImage(7, 6, b), mark);
        EXPECT_EQ(labelsOf(reused), labelsOf(fresh));
        EXPECT_EQ(reused.getRegionCount(), 3);
        for (int r = 0; r < 3; ++r) {
            ASSERT_EQ(reused.getPixelCount(r), fresh.getPixelCount(r));
            for (unsigned k = 0; k < fresh.getPixelCount(r); ++k) {
                Point p = reused.getPixel(r, k), q = fresh.getPixel(r, k);
                EXPECT_EQ(std::make_pair(p.x, p.y), std::make_pair(q.x, q.y));
            }
        }
        img::Image<float> c1 = reused.getColorTesselation(), c2 = fresh.getColorTesselation();
        EXPECT_EQ(std::memcmp(c1.getData(), c2.getData(), c1.getSize() * sizeof(float)), 0);
        // Running on the engine's own last image is allowed too.
        SRG<float> self;
        self.addSeed(0, 0);
        img::Image<float> im = makeImage(7, 6, b);
        self.processImage(im, mark);
        self.processImage(im, mark);
        EXPECT_EQ(im.getRefCount(), 2);
    }
}

#ifndef SRG_SANITIZED
// The member count rule: n + 1 is formed on the integer, then converted. Formed
// as float(n) + 1 instead, it differs once a region passes 2^24 members: for
// n = 2^24 + 1, float(n) is 2^24 and 2^24 + 1 rounds back to 2^24, while n + 1 =
// 2^24 + 2 converts exactly. A grey image of 2^24 + 2 pixels, all 0 but one of
// 255: the 255 has the largest key and joins last, as member n = 2^24 + 1, and
// the mean becomes (n * 0 + 255) / (n + 1) = 255 / 16777218 in single precision.
// (Optimised builds only: 16 million pixels are slow under the sanitizers.)
TEST(Growth, MeansCountMembersPast2To24) {
    const int w = 8388609, h = 2;  // 2^24 + 2 pixels
    img::Image<float> values(w, h, 0.0f);
    values.getData()[w + 5] = 255.0f;
    SRG<float> engine;
    engine.addSeed(engine.addSeedGroup(), 0, 0);
    engine.processImage(values, false);
    ASSERT_EQ(engine.getPixelCount(0), 16777218u);
    const float wrong = 255.0f / 16777216.0f, right = 255.0f / 16777218.0f;
    ASSERT_NE(wrong, right);
    EXPECT_EQ(engine.getColorTesselation().getData()[0], right);
}
#endif
