// Makes the k-th allocation inside a run fail, for every k, and checks that the
// engine survives: it can be destroyed without leaking and run again correctly.
#include <gtest/gtest.h>

#include <cstdlib>
#include <new>
#include <vector>

#include "replace_new.h"
#include "srg/SRG.h"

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

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
