// Makes the k-th allocation inside a run fail, for every k, and checks that the
// engine survives: it can be destroyed without leaking and run again correctly.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <vector>

#include "replace_new.h"
#include "srg/SRG.h"
#include "srg/grow.h"

namespace {
long failAfter = -1;  // allocations left before one fails; -1: never fail
long live = 0;        // allocations not yet freed
}  // namespace

void* allocate(std::size_t n, std::size_t alignment) {
    if (failAfter == 0) throw std::bad_alloc();
    if (failAfter > 0) --failAfter;
    void* p = alignment ? std::aligned_alloc(alignment, (n + alignment - 1) / alignment * alignment)
                        : std::malloc(n ? n : 1);
    if (!p) throw std::bad_alloc();
    ++live;
    return p;
}
void release(void* p) noexcept {
    if (p) --live;
    std::free(p);
}

namespace {

img::Image<float> testImage() {
    img::Image<float> im(5, 4);
    for (int i = 0; i < 20; ++i) im.getData()[i] = static_cast<float>((i * 7) % 5);
    return im;
}

template <class E>
void addSeeds(E& e) {
    e.addSeedGroup();
    e.addSeedGroup();
    e.addSeed(0, 0, 0);
    e.addSeed(1, 4, 3);
    e.addSeed(1, 2, 1);
}

std::vector<int> labels(const SRG<float>& e) {
    img::Image<int> l = e.getLabelTesselation();
    return std::vector<int>(l.getData(), l.getData() + l.getSize());
}

}  // namespace

TEST(AllocationFailure, EveryAllocationOfARunCanFailSafely) {
    for (bool mark : {true, false}) {
        std::vector<int> expected;
        {
            SRG<float> e;
            addSeeds(e);
            e.processImage(testImage(), mark);
            expected = labels(e);
        }
        bool completed = false;
        for (long k = 0; !completed; ++k) {
            ASSERT_LT(k, 100000);
            const long before = live;
            {
                img::Image<float> im = testImage();
                SRG<float> e;
                addSeeds(e);
                e.processImage(im, !mark);  // a first run, so the failing run has something to release
                e.getPixel(1, 0);
                failAfter = k;
                try {
                    e.processImage(im, mark);
                    e.getPixel(1, 0);
                    completed = true;
                } catch (const std::bad_alloc&) {
                }
                failAfter = -1;
                if (!completed) {
                    e.processImage(im, mark);  // the engine runs again after the failure
                    EXPECT_EQ(labels(e), expected) << "after failing allocation " << k;
                }
            }
            EXPECT_EQ(live, before) << "leak after failing allocation " << k;
        }
    }
}

TEST(AllocationFailure, ImageConstructionAndDetachFreeWhatTheyMade) {
    for (long k = 0; k < 3; ++k) {
        const long before = live;
        failAfter = k;
        EXPECT_THROW((img::Image<int>(3, 3)), std::bad_alloc);
        failAfter = -1;
        EXPECT_EQ(live, before);
    }
    img::Image<int> a(2, 2, 1);
    img::Image<int> b(a);
    for (long k = 0; k < 2; ++k) {
        failAfter = k;
        EXPECT_THROW(b.getData(), std::bad_alloc);
        failAfter = -1;
        EXPECT_EQ(a.getRefCount(), 2);
    }
}

// A volume whose labels go over its markers in planes 0 and 2 (plane 1 apart):
// whichever allocation fails, those markers are as they were, nothing leaks,
// and a run that completes gives the labels of a run without aliasing.
template <class S>
void growFailsSafely(int connectivity) {
    const srg::Extent e{6, 5, 3, 1};
    const int plane = e.width * e.height;
    std::vector<S> values(static_cast<std::size_t>(plane * e.depth));
    for (std::size_t i = 0; i < values.size(); ++i) values[i] = static_cast<S>((i * 37) % 11);
    std::vector<std::int32_t> marks(values.size(), 0);
    marks[3] = 5;
    marks[static_cast<std::size_t>(plane + 7)] = 2;
    marks[static_cast<std::size_t>(2 * plane + 29)] = 5;
    marks[static_cast<std::size_t>(2 * plane + 12)] = 9;
    const S* vp[3];
    for (int z = 0; z < 3; ++z) vp[z] = values.data() + z * plane;
    std::vector<std::int32_t> expected(values.size());
    {
        const std::int32_t* mp[3];
        std::int32_t* lp[3];
        for (int z = 0; z < 3; ++z) mp[z] = marks.data() + z * plane, lp[z] = expected.data() + z * plane;
        srg::grow(vp, e, mp, lp, connectivity, false);
    }
    bool completed = false;
    for (long k = 0; !completed; ++k) {
        ASSERT_LT(k, 1000);
        std::vector<std::int32_t> shared = marks, apart(static_cast<std::size_t>(plane));
        const std::int32_t* mp[3] = {shared.data(), marks.data() + plane, shared.data() + 2 * plane};
        std::int32_t* lp[3] = {shared.data(), apart.data(), shared.data() + 2 * plane};
        const long before = live;
        failAfter = k;
        try {
            srg::grow(vp, e, mp, lp, connectivity, false);
            completed = true;
        } catch (const std::bad_alloc&) {
        }
        failAfter = -1;
        EXPECT_EQ(live, before) << "leak after failing allocation " << k;
        if (completed) {
            for (int z : {0, 2})
                EXPECT_TRUE(std::equal(shared.begin() + z * plane, shared.begin() + (z + 1) * plane,
                                       expected.begin() + z * plane));
            EXPECT_TRUE(std::equal(apart.begin(), apart.end(), expected.begin() + plane));
        } else {
            for (int z : {0, 2})
                EXPECT_TRUE(std::equal(shared.begin() + z * plane, shared.begin() + (z + 1) * plane,
                                       marks.begin() + z * plane))
                    << "markers of plane " << z << " changed by failing allocation " << k;
        }
    }
}

TEST(AllocationFailure, GrowKeepsAliasedMarkersWhenAnAllocationFails) {
    for (int connectivity : {6, 26}) {
        growFailsSafely<std::uint16_t>(connectivity);  // labels stored in the caller's planes
        growFailsSafely<float>(connectivity);          // labels stored apart
    }
}

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
