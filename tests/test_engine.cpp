// Engine interface, seeds, the pixel grid and the products of a run.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <stdexcept>

#include "Grid.h"
#include "srg/SRG.h"

using P = std::pair<int, int>;

namespace {

// Converts between the (x, y) pairs the tests use and the flat indices of the grid: on a grid 3
// wide, (1, 2) goes in as 7 and a neighbour 5 comes back as (5 % 3, 5 / 3) = (2, 1). The order of
// the list is kept, because the tests below compare it.
std::vector<P> neighbours(int w, int h, int x, int y) {
    std::int32_t nb[8];
    const int n = srg::detail::Grid8(w, h).neighbours(y * w + x, nb);
    std::vector<P> out;
    // Entries of nb from n on were never written, so the loop must stop at the returned count.
    for (int k = 0; k < n; ++k) out.emplace_back(nb[k] % w, nb[k] / w);
    return out;
}

// Values are in raster order. The copy has no bounds check, so the list must hold at most w * h
// values.
img::Image<float> greyImage(int w, int h, std::initializer_list<float> v) {
    img::Image<float> im(w, h);
    std::copy(v.begin(), v.end(), im.getData());
    return im;
}

// The mt19937 sequence is fixed by the standard, so a seed gives the same image on every platform.
// The few grey levels make equal differences common, and levels must not be 0.
img::Image<float> randomGrey(int w, int h, unsigned seed, int levels = 8) {
    std::mt19937 rng(seed);
    img::Image<float> im(w, h);
    float* d = im.getData();
    for (unsigned i = 0; i < im.getSize(); ++i) d[i] = static_cast<float>(rng() % levels);
    return im;
}

}  // namespace

TEST(EngineSeeds, GroupsAndCounts) {
    SRG<float> e;
    EXPECT_EQ(e.getSeedGroupCount(), 0);
    EXPECT_EQ(e.getSeedCount(), 0u);
    EXPECT_EQ(e.getRegionCount(), 0);
    // Before a run the products are empty images, not errors. The region queries behave
    // differently and throw, as RegionQueriesOutOfRangeThrow checks.
    img::Image<int> none = e.getLabelTesselation();
    EXPECT_EQ(none.getWidth(), 0);
    EXPECT_EQ(none.getSize(), 0u);
    EXPECT_EQ(e.getColorTesselation().getSize(), 0u);
    EXPECT_EQ(e.getContours().getSize(), 0u);

    e.addSeed(1, 1);  // creates group 0 implicitly
    EXPECT_EQ(e.getSeedGroupCount(), 1);
    EXPECT_EQ(e.getSeedCount(0), 1u);
    EXPECT_EQ(e.addSeedGroup(), 1);
    // Without a group argument a seed goes to the group declared last, here 1. The repeated
    // position counts twice: two seeds in group 1 and three in all.
    e.addSeed(2, 2);
    e.addSeed(2, 2);
    EXPECT_EQ(e.getSeedCount(1), 2u);
    EXPECT_EQ(e.getSeedCount(), 3u);
    // Counting the seeds of an undeclared group gives 0 and does not throw.
    EXPECT_EQ(e.getSeedCount(7), 0u);

    // On a fresh engine the first declared group is 0. Above, addSeedGroup() returned 1 because
    // the first seed had already created group 0.
    SRG<float> f;
    EXPECT_EQ(f.addSeedGroup(), 0);
    EXPECT_EQ(f.addSeedGroup(), 1);
    EXPECT_EQ(f.addSeedGroup(), 2);
    EXPECT_EQ(f.getSeedGroupCount(), 3);

    SRG<float> g;
    g.addSeed(5, 0, 0);  // the group is stored as given and does not declare groups
    EXPECT_EQ(g.getSeedGroupCount(), 1);
    EXPECT_EQ(g.getSeedCount(5), 1u);
    EXPECT_EQ(g.getSeedCount(0), 0u);
}

TEST(EngineSeeds, SeedsOutsideTheImageOrGroupsAreSkipped) {
    SRG<float> e;
    e.addSeedGroup();
    e.addSeedGroup();
    e.addSeed(1, 3, 0);   // x outside
    e.addSeed(1, 0, 3);   // y outside
    e.addSeed(7, 0, 0);   // undeclared group
    // As a signed 32-bit int this coordinate would be -1, which passes a test against the upper
    // bound alone, so it checks the range test at both ends.
    e.addSeed(1, 0xFFFFFFFFu, 0xFFFFFFFFu);
    e.processImage(greyImage(3, 3, {1, 2, 3, 4, 5, 6, 7, 8, 9}), false);
    // The count covers the seeds as added, including the four that the run skipped.
    EXPECT_EQ(e.getSeedCount(), 4u);
    EXPECT_EQ(e.getPixelCount(0), 0u);
    EXPECT_EQ(e.getPixelCount(1), 0u);
    img::Image<int> labels = e.getLabelTesselation();
    // With no usable seed nothing grows, and each pixel keeps -1, the label of an unreached pixel.
    for (unsigned i = 0; i < labels.getSize(); ++i) EXPECT_EQ(labels.getData()[i], -1);
}

// The products under their correctly spelt names are those of the 2.2 names,
// through the interface too.
TEST(EngineSeeds, TessellationNamesOldAndNewAgree) {
    SRG<float> e;
    e.addSeedGroup();
    e.addSeedGroup();
    e.addSeed(0, 0, 0);
    e.addSeed(1, 2, 2);
    e.processImage(greyImage(3, 3, {1, 2, 8, 1, 3, 9, 2, 7, 9}), false);
    // Calls through the base class reference check that the new names belong to the interface and
    // can be called on a const engine.
    const SRGAlgorithm<float>& a = e;
    const img::Image<int> labels = a.getLabelTessellation(), old = e.getLabelTesselation();
    const img::Image<float> means = a.getColorTessellation(), oldMeans = e.getColorTesselation();
    ASSERT_EQ(labels.getSize(), 9u);
    for (unsigned i = 0; i < 9; ++i) {
        EXPECT_EQ(labels.getData()[i], old.getData()[i]);
        EXPECT_EQ(means.getData()[i], oldMeans.getData()[i]);
    }
    // Both corners are seeds, so their labels are known without following the growth. This keeps
    // the comparison above from passing on two images that are equally wrong there.
    EXPECT_EQ(labels.getData()[0], 0);
    EXPECT_EQ(labels.getData()[8], 1);
}

TEST(EngineSeeds, RegionQueriesOutOfRangeThrow) {
    SRG<float> e;
    EXPECT_THROW(e.getPixelCount(0), std::out_of_range);
    EXPECT_THROW(e.getPixel(0, 0), std::out_of_range);
    e.addSeedGroup();
    e.addSeed(0, 0, 0);
    // One seed on a flat image without boundary marks takes all four pixels, so region 0 is the
    // one valid region and its pixel indices run from 0 to 3.
    e.processImage(greyImage(2, 2, {0, 0, 0, 0}), false);
    EXPECT_EQ(e.getPixelCount(0), 4u);
    for (int bad : {-1, 1, 1000}) EXPECT_THROW(e.getPixelCount(bad), std::out_of_range) << bad;
    // The pairs are (region, pixel index), not coordinates. {0, 4} is one past the last pixel and
    // {1, 0} one past the last region.
    for (P bad : {P{-1, 0}, P{1, 0}, P{0, -1}, P{0, 4}})
        EXPECT_THROW(e.getPixel(bad.first, bad.second), std::out_of_range);
    try {
        e.getPixel(0, 4);
        FAIL();
    } catch (const std::out_of_range& ex) {
        EXPECT_NE(std::string(ex.what()).find("index 4"), std::string::npos) << ex.what();
        EXPECT_NE(std::string(ex.what()).find("0..3"), std::string::npos) << ex.what();
    }
}

TEST(PixelGrid, NeighbourListsOfSmallGrids) {
    // The expected lists are compared as vectors, so the order of the neighbours is checked along
    // with their membership. Code that depends on visiting order would notice a change here.
    struct Case {
        int w, h, x, y;
        std::vector<P> expected;
    } cases[] = {
        {2, 2, 0, 0, {{1, 0}, {0, 1}, {1, 1}}},
        {2, 2, 1, 0, {{0, 0}, {0, 1}, {1, 1}}},
        {2, 2, 0, 1, {{0, 0}, {1, 0}, {1, 1}}},
        {2, 2, 1, 1, {{0, 0}, {1, 0}, {0, 1}}},
        {3, 3, 1, 1, {{0, 0}, {1, 0}, {2, 0}, {0, 1}, {2, 1}, {0, 2}, {1, 2}, {2, 2}}},
        {3, 3, 1, 2, {{0, 2}, {2, 2}, {0, 1}, {1, 1}, {2, 1}}},  // bottom edge: own row first
        {3, 3, 1, 0, {{0, 0}, {2, 0}, {0, 1}, {1, 1}, {2, 1}}},
        {3, 3, 0, 1, {{0, 0}, {1, 0}, {1, 1}, {0, 2}, {1, 2}}},
        {3, 3, 2, 1, {{1, 0}, {2, 0}, {1, 1}, {1, 2}, {2, 2}}},
        {2, 4, 0, 2, {{0, 1}, {1, 1}, {1, 2}, {0, 3}, {1, 3}}},  // 2 x N: left and right edges
        {2, 4, 1, 1, {{0, 0}, {1, 0}, {0, 1}, {0, 2}, {1, 2}}},
        {4, 2, 1, 0, {{0, 0}, {2, 0}, {0, 1}, {1, 1}, {2, 1}}},  // N x 2: top and bottom edges
        {4, 2, 2, 1, {{1, 1}, {3, 1}, {1, 0}, {2, 0}, {3, 0}}},
        {1, 1, 0, 0, {}},
        {3, 1, 1, 0, {{0, 0}, {2, 0}}},
        {1, 3, 0, 1, {{0, 0}, {0, 2}}},
        {1, 3, 0, 2, {{0, 1}}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(neighbours(c.w, c.h, c.x, c.y), c.expected) << c.w << " x " << c.h << " at (" << c.x << ", " << c.y << ")";
}

// Sizes 1 to 7 in both directions include single pixels, single rows and columns, two-wide grids
// where every pixel is on an edge, and grids with a real interior.
TEST(PixelGrid, LinksAreMutualDistinctAndCompleteOnEveryShape) {
    for (int w = 1; w <= 7; ++w) {
        for (int h = 1; h <= 7; ++h) {
            for (int y = 0; y < h; ++y) {
                for (int x = 0; x < w; ++x) {
                    std::vector<P> nb = neighbours(w, h, x, y);
                    std::set<P> expected;
                    for (int dy = -1; dy <= 1; ++dy)
                        for (int dx = -1; dx <= 1; ++dx)
                            if ((dx || dy) && x + dx >= 0 && x + dx < w && y + dy >= 0 && y + dy < h)
                                expected.insert({x + dx, y + dy});
                    EXPECT_EQ(std::set<P>(nb.begin(), nb.end()), expected) << w << "x" << h;
                    // The set comparison hides duplicates; comparing the sizes as well proves that
                    // no neighbour is listed twice.
                    EXPECT_EQ(nb.size(), expected.size());
                    // Raster order everywhere but on the bottom row's inner pixels.
                    std::vector<P> raster(nb);
                    // The default order of a pair compares x first, so the comparison swaps the
                    // members to sort by row and then by column.
                    std::sort(raster.begin(), raster.end(), [](P a, P b) { return std::make_pair(a.second, a.first) < std::make_pair(b.second, b.first); });
                    // The exception needs h >= 2: in a grid of one row the bottom row is also the
                    // top row, and its neighbours are left then right, which is raster order.
                    if (!(h >= 2 && y == h - 1 && x > 0 && x < w - 1)) {
                        EXPECT_EQ(nb, raster) << w << "x" << h;
                    }
                    for (P q : nb) {
                        std::vector<P> back = neighbours(w, h, q.first, q.second);
                        EXPECT_NE(std::find(back.begin(), back.end(), P{x, y}), back.end());
                    }
                }
            }
        }
    }
}

TEST(PixelGrid, RowsOfLargeIndicesAreExact) {
    // The row of an index comes from a multiplication, not a division: check it
    // where rounding would show, at the ends of rows of wide and tall images.
    for (int w : {3, 7, 641, 46340, 65535, 715827882}) {
        // Keeps w * h within a 32-bit int while making the image as tall as useful. Width
        // 715827882 gives 3 rows, 46340 gives 46341, and width 3 is capped at 100000.
        const int h = static_cast<int>(std::min<long long>(2147483647LL / w, 100000));
        // With h at least 3 these rows are never the top or bottom one, so the column alone
        // decides between 8 and 5 neighbours.
        for (int y : {1, h / 2, h - 2}) {
            for (int x : {0, 1, w - 2, w - 1}) {
                const std::int32_t i = y * w + x;
                std::int32_t nb[8];
                // The arguments are evaluated before the vector is built, so neighbours() has
                // filled nb by the time the range is copied.
                const std::vector<std::int32_t> got(nb, nb + srg::detail::Grid8(w, h).neighbours(i, nb));
                ASSERT_FALSE(got.empty());
                // Inner pixels have 8 neighbours, the first one up and to the left.
                if (x > 0 && x < w - 1) {
                    ASSERT_EQ(got.size(), 8u) << w << " " << x << " " << y;
                    EXPECT_EQ(got[0], i - w - 1);
                } else {
                    EXPECT_EQ(got.size(), 5u) << w << " " << x << " " << y;
                }
            }
        }
    }
}

TEST(EngineProducts, AgreeWithTheLabelImage) {
    for (bool mark : {true, false}) {
        SRG<float> e;
        // Group 0 is declared but gets no seed, so the run has a region with no pixels, checked
        // below.
        for (int g = 0; g < 4; ++g) e.addSeedGroup();
        e.addSeed(1, 0, 0);
        e.addSeed(2, 11, 8);
        e.addSeed(3, 5, 4);
        e.addSeed(1, 3, 7);
        const int w = 12, h = 9;
        e.processImage(randomGrey(w, h, 99), mark);
        img::Image<int> labels = e.getLabelTesselation();
        img::Image<unsigned char> contours = e.getContours();
        img::Image<float> colours = e.getColorTesselation();
        const int* lab = static_cast<const img::Image<int>&>(labels).getData();
        const unsigned char* con = static_cast<const img::Image<unsigned char>&>(contours).getData();
        const float* col = static_cast<const img::Image<float>&>(colours).getData();
        int boundaries = 0;
        for (int i = 0; i < w * h; ++i) {
            // Label -2 marks a boundary pixel, and the contour image is 1 at exactly those pixels.
            // Unreached pixels (-1) and boundaries both have colour 0.
            EXPECT_EQ(con[i], lab[i] == -2 ? 1 : 0);
            boundaries += lab[i] == -2;
            if (lab[i] < 0) {
                EXPECT_EQ(col[i], 0.0f);
            }
        }
        EXPECT_EQ(boundaries > 0, mark);
        EXPECT_EQ(e.getPixelCount(0), 0u);
        for (int r = 0; r < 4; ++r) {
            std::set<P> listed;
            const unsigned n = e.getPixelCount(r);
            float mean = 0;
            for (unsigned k = 0; k < n; ++k) {
                Point pt = e.getPixel(r, static_cast<int>(k));
                // insert() reports false for a position already present. Distinct positions, all
                // labelled r and as many as the labelled pixels counted below, make the list and
                // the label image describe the same region.
                EXPECT_TRUE(listed.insert({pt.x, pt.y}).second);
                EXPECT_EQ(lab[pt.y * w + pt.x], r);
                if (k == 0) mean = col[pt.y * w + pt.x];
                EXPECT_EQ(col[pt.y * w + pt.x], mean);  // one mean per region
            }
            unsigned labelled = 0;
            for (int i = 0; i < w * h; ++i) labelled += lab[i] == r;
            EXPECT_EQ(labelled, n);
        }
        Point first = e.getPixel(1, 0), second = e.getPixel(1, 1);
        EXPECT_EQ(first.x, 0);
        EXPECT_EQ(first.y, 0);
        EXPECT_EQ(second.x, 3);  // seeds first, in seed order
        EXPECT_EQ(second.y, 7);
        // Products have storage of their own.
        img::Image<float> again = e.getColorTesselation();
        // Grey values are 0 to 7, so no mean can be -5. If the two images shared pixels, this
        // write would show in colours.
        again.getData()[0] = -5.0f;
        EXPECT_NE(static_cast<const img::Image<float>&>(colours).getData()[0], -5.0f);
        EXPECT_EQ(colours.getRefCount(), 1);
    }
}

TEST(EngineSeeds, RepeatedPositions) {
    // Every pixel is a seed, so nothing grows and the seeding state is visible.
    SRG<float> e;
    for (int g = 0; g < 3; ++g) e.addSeedGroup();
    e.addSeed(1, 0, 0);
    e.addSeed(1, 0, 0);  // twice in one group
    e.addSeed(1, 1, 0);
    e.addSeed(2, 1, 0);  // then in another group
    e.processImage(greyImage(2, 1, {4, 8}), false);
    // A region lists each of its seeds, repeats included: three entries in region 1 and one in
    // region 2, although the image has two pixels. Pixel counts therefore need not add up to the
    // image size.
    EXPECT_EQ(e.getPixelCount(1), 3u);
    EXPECT_EQ(e.getPixelCount(2), 1u);
    Point a = e.getPixel(1, 0), b = e.getPixel(1, 1), c = e.getPixel(1, 2);
    EXPECT_EQ(P(a.x, a.y), P(0, 0));
    EXPECT_EQ(P(b.x, b.y), P(0, 0));
    EXPECT_EQ(P(c.x, c.y), P(1, 0));
    img::Image<int> labels = e.getLabelTesselation();
    EXPECT_EQ(labels.getData()[0], 1);
    EXPECT_EQ(labels.getData()[1], 2);  // the seed added last gives the label
    // Region 1's mean takes (0,0) twice: (2 * 4 + 8) / 3; region 2, written later, wins at (1,0).
    img::Image<float> col = e.getColorTesselation();
    EXPECT_EQ(col.getData()[0], 16.0f / 3.0f);
    EXPECT_EQ(col.getData()[1], 8.0f);
}

TEST(EngineSeeds, LaterGroupSeedsAtOnePositionAndSeedsAddedAfterARun) {
    // (1,0) is seeded in group 2 and then in group 1: label 1 (the later seed),
    // but the colour image shows group 2's mean (the higher region lists it too).
    SRG<float> e;
    for (int g = 0; g < 3; ++g) e.addSeedGroup();
    e.addSeed(2, 1, 0);
    e.addSeed(1, 1, 0);
    e.addSeed(2, 2, 0);
    e.processImage(greyImage(3, 1, {0, 10, 30}), false);
    img::Image<int> labels = e.getLabelTesselation();
    EXPECT_EQ(std::vector<int>(labels.getData(), labels.getData() + 3), (std::vector<int>{1, 1, 2}));
    img::Image<float> col = e.getColorTesselation();
    // Region 2 holds the values 10 and 30, mean 20. Region 1 holds 10 and the joined 0, mean 5,
    // which would show here if the label chose the colour.
    EXPECT_EQ(col.getData()[1], 20.0f);
    EXPECT_EQ(e.getPixelCount(1), 2u);  // the seed, then (0,0), which joined
    // Seeds added after the run change none of its products.
    e.addSeed(1, 0, 0);
    e.addSeed(0, 2, 0);
    EXPECT_EQ(e.getPixelCount(1), 2u);
    EXPECT_EQ(e.getPixelCount(0), 0u);
    const Point p = e.getPixel(1, 1);
    EXPECT_EQ(P(p.x, p.y), P(0, 0));
    EXPECT_EQ(e.getColorTesselation().getData()[2], 20.0f);
}

TEST(EngineSeeds, EmptyImageOfHugeHeightReturnsAtOnce) {
    // No pixels: nothing to build or visit, however many rows the image claims.
    SRG<float> e;
    e.addSeedGroup();
    e.addSeed(0, 0, 5);
    e.processImage(img::Image<float>(0, 2147483647), true);
    EXPECT_EQ(e.getRegionCount(), 1);
    EXPECT_EQ(e.getPixelCount(0), 0u);
    img::Image<int> labels = e.getLabelTesselation();
    // The label image keeps the claimed height although it holds no pixels, so its size must be
    // taken from getSize() and not from the height.
    EXPECT_EQ(labels.getHeight(), 2147483647);
    EXPECT_EQ(labels.getSize(), 0u);
    EXPECT_EQ(e.getContours().getSize(), 0u);
}
