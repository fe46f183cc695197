// Makes the k-th allocation inside a run fail, for every k, and checks that the
// engine survives: it can be destroyed without leaking and run again correctly.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "replace_new.h"
#include "srg/SRG.h"
#include "srg/grow.h"
#include "plane_layouts.h"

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

// Where a run's label planes lie: planes of their own (vectors), or in one block
// with the planes one after another, with gaps between them, in descending
// order or unevenly spaced; over the marker planes or apart from them; or over
// the markers in planes 0 and 2 only.
enum class Planes { Vectors, Block, Gapped, Descending, Uneven, PartlyAliased };

/// The word at which plane z of d starts in a block of that layout.
std::size_t planeStart(Planes layout, int z, int d, int plane) {
    using srg::testing::Spacing;
    const Spacing s = layout == Planes::Gapped ? Spacing::Gapped
                      : layout == Planes::Descending ? Spacing::Descending
                      : layout == Planes::Uneven ? Spacing::Uneven : Spacing::Packed;
    return srg::testing::planeStart(s, z, d, plane);
}

// A volume grown with every allocation failing in turn, over every layout of its
// label planes: whichever allocation fails, marker planes that the labels alias
// are as they were and nothing leaks; a run that completes gives the labels of a
// run without aliasing.
template <class S>
void growFailsSafely(int connectivity, Planes layout, bool aliased, bool masked) {
    const srg::Extent e{6, 5, 3, 1};
    const int plane = e.width * e.height, d = e.depth;
    std::vector<S> values(static_cast<std::size_t>(plane * d));
    for (std::size_t i = 0; i < values.size(); ++i) values[i] = static_cast<S>((i * 37) % 11);
    std::vector<std::int32_t> marks(values.size(), 0);
    marks[3] = 5;
    marks[static_cast<std::size_t>(plane + 7)] = 2;
    marks[static_cast<std::size_t>(2 * plane + 29)] = 5;
    marks[static_cast<std::size_t>(2 * plane + 12)] = 9;
    const S* vp[3];
    for (int z = 0; z < 3; ++z) vp[z] = values.data() + z * plane;
    // With a mask: the column of voxel 3 is outside, so the seed there is a marker
    // outside the mask, which an aliased plane must keep too.
    std::vector<std::uint8_t> inside(values.size(), 1);
    for (std::size_t i = 3; i < inside.size(); i += static_cast<std::size_t>(e.width)) inside[i] = 0;
    const std::uint8_t* maskPlanes[3];
    for (int z = 0; z < 3; ++z) maskPlanes[z] = inside.data() + z * plane;
    const std::uint8_t* const* mask = masked ? maskPlanes : nullptr;
    std::vector<std::int32_t> expected(values.size());
    {
        const std::int32_t* mp[3];
        std::int32_t* lp[3];
        for (int z = 0; z < 3; ++z) mp[z] = marks.data() + z * plane, lp[z] = expected.data() + z * plane;
        srg::grow(vp, e, mp, mask, lp, connectivity, false);
    }
    const std::string what = std::string(masked ? "masked, " : "") + (aliased ? "aliased" : "apart") + " layout " +
                             std::to_string(static_cast<int>(layout)) + ", connectivity " +
                             std::to_string(connectivity) + ", " + std::to_string(sizeof(S)) + "-byte samples";
    bool completed = false;
    for (long k = 0; !completed; ++k) {
        ASSERT_LT(k, 1000);
        // Marker planes and label planes laid out as asked; the markers' copy is
        // made before the failures start counting.
        const std::size_t blockSize = static_cast<std::size_t>((plane + 5) * d + d * (d + 1) / 2);
        std::vector<std::int32_t> markerBlock(blockSize, 0), labelBlock(blockSize, 7);
        std::vector<std::vector<std::int32_t>> markerPlanes, labelPlanes;
        const std::int32_t* mp[3];
        std::int32_t* lp[3];
        for (int z = 0; z < d; ++z) {
            const auto from = marks.begin() + z * plane;
            std::int32_t *m, *l;
            if (layout == Planes::Vectors || layout == Planes::PartlyAliased) {
                markerPlanes.emplace_back(from, from + plane);
                labelPlanes.emplace_back(static_cast<std::size_t>(plane), 7);
                m = markerPlanes.back().data();
                l = labelPlanes.back().data();
            } else {
                m = markerBlock.data() + planeStart(layout, z, d, plane);
                l = labelBlock.data() + planeStart(layout, z, d, plane);
                std::copy(from, from + plane, m);
            }
            const bool over = layout == Planes::PartlyAliased ? z != 1 : aliased;
            mp[z] = m;
            lp[z] = over ? m : l;
        }
        const long before = live;
        failAfter = k;
        try {
            srg::grow(vp, e, mp, mask, lp, connectivity, false);
            completed = true;
        } catch (const std::bad_alloc&) {
        }
        failAfter = -1;
        EXPECT_EQ(live, before) << "leak after failing allocation " << k << ", " << what;
        for (int z = 0; z < d; ++z) {
            const auto at = static_cast<std::size_t>(z * plane);
            if (completed) {
                EXPECT_TRUE(std::equal(lp[z], lp[z] + plane, expected.begin() + at))
                    << "labels of plane " << z << ", " << what;
            } else if (lp[z] == mp[z]) {
                EXPECT_TRUE(std::equal(mp[z], mp[z] + plane, marks.begin() + at))
                    << "markers of plane " << z << " changed by failing allocation " << k << ", " << what;
            }
        }
    }
}

TEST(AllocationFailure, GrowKeepsAliasedMarkersWhenAnAllocationFails) {
    for (int connectivity : {6, 26})
        for (Planes layout : {Planes::Vectors, Planes::Block, Planes::Gapped, Planes::Descending, Planes::Uneven,
                              Planes::PartlyAliased})
            for (bool aliased : {false, true})
                for (bool masked : {false, true}) {
                    // 8 and 16 bits: labels stored in the caller's planes; float: apart.
                    growFailsSafely<std::uint8_t>(connectivity, layout, aliased, masked);
                    growFailsSafely<std::uint16_t>(connectivity, layout, aliased, masked);
                    growFailsSafely<float>(connectivity, layout, aliased, masked);
                }
}

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
