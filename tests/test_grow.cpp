// srg::grow against its written-out model (3D, every connectivity, the three
// sample types, several channels, sparse and many groups), against the existing
// engines where they overlap, and its argument checks.
#include <gtest/gtest.h>

#include <algorithm>

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "reference_grow.h"
#include "srg/SRG.h"
#include "srg/grow.h"
#include "srg/segment.h"
#include "plane_layouts.h"

namespace {

// Selects which of the three value arrays of a Volume a run and the model read.
enum class Sample { U8, U16, F32 };

/// A volume in the caller's layout: depth * channels value planes, depth marker planes.
struct Volume {
    int w, h, d, c;
    // Channels of one slice are adjacent: channel c of slice z is plane z * channels + c. With 2
    // channels, slice 1 has planes 2 and 3. All three sample types are filled, whichever one a
    // case uses.
    std::vector<std::vector<std::uint8_t>> u8;
    std::vector<std::vector<std::uint16_t>> u16;
    std::vector<std::vector<float>> f32;
    // 0 marks a voxel without a seed; a positive value is both the seed's group and the label it
    // gives.
    std::vector<std::vector<std::int32_t>> markers;
};

struct Case {
    const char* name;
    int w, h, d, channels, connectivity;
    Sample sample;
    int groups;          // distinct marker values
    bool sparse;         // marker values spread far apart
    bool special;        // float NaN and infinities among the values
};

// Builds a volume from the seed alone, so a failure can be repeated from the seed in its message.
// The order of the rng() calls is part of this: another call shifts all later values.
Volume make(const Case& k, unsigned seed) {
    std::mt19937 rng(seed);
    Volume v{k.w, k.h, k.d, k.channels, {}, {}, {}, {}};
    const int plane = k.w * k.h, planes = k.d * k.channels;
    const int levels = 3 + static_cast<int>(rng() % 5);  // few levels: many ties
    for (int p = 0; p < planes; ++p) {
        v.u8.emplace_back(plane);
        v.u16.emplace_back(plane);
        v.f32.emplace_back(plane);
        for (int i = 0; i < plane; ++i) {
            const unsigned r = rng();
            // Spreads the levels over the byte range; 3 levels give 0, 127 and 254. There are at
            // least 3, so the divisor is never 0.
            v.u8[p][i] = static_cast<std::uint8_t>((r % levels) * (255 / (levels - 1)));
            // With 6 or 7 levels the product passes 65535 and the cast wraps: 5 * 16000 = 80000 is
            // stored as 14464. The model reads the stored value, so both sides see the same
            // sample. The small addend makes near ties beside the exact ones.
            v.u16[p][i] = static_cast<std::uint16_t>((r % levels) * 16000 + (r >> 8) % 3);
            float f = static_cast<float>(r % levels) * 0.37f - 0.5f;
            if (k.special && r % 23 == 0) f = std::numeric_limits<float>::quiet_NaN();
            // Runs after the NaN step and replaces its value when r is divisible by both 23 and
            // 29. -3e38 is finite but close to the lowest float, so differences against it can
            // overflow to infinity.
            if (k.special && r % 29 == 0) f = (r & 64) ? std::numeric_limits<float>::infinity() : -3e38f;
            v.f32[p][i] = f;
        }
    }
    for (int z = 0; z < k.d; ++z) v.markers.emplace_back(plane, 0);
    const int n = plane * k.d;
    // One seed a group plus up to three more, but never more seeds than voxels; the one-voxel case
    // is cut to one.
    const int seeds = std::min(n, k.groups + static_cast<int>(rng() % 4));
    for (int s = 0; s < seeds; ++s) {
        const int at = static_cast<int>(rng() % static_cast<unsigned>(n));
        // The first seeds take the groups in turn and the extra ones a random group. Positions are
        // random too, and a later seed replaces an earlier one on the same voxel, so a group may
        // end up with none.
        const int g = s < k.groups ? s : static_cast<int>(rng() % static_cast<unsigned>(k.groups));
        // Sparse numbering leaves wide gaps: groups 0, 1 and 2 become 1, 99992 and 199983. Labels
        // must come back as these marker values, so using them directly as array indices would be
        // costly.
        v.markers[at / plane][at % plane] = k.sparse ? 1 + g * 99991 : 1 + g;
    }
    return v;
}

/// The model's input: each voxel's channels as floats, and the flat markers.
std::vector<std::vector<float>> voxels(const Volume& v, Sample s) {
    const int plane = v.w * v.h;
    std::vector<std::vector<float>> out(static_cast<std::size_t>(plane * v.d), std::vector<float>(v.c));
    for (int z = 0; z < v.d; ++z)
        for (int c = 0; c < v.c; ++c)
            for (int i = 0; i < plane; ++i) {
                // The same plane rule as in Volume: all channels of slice z come before those of
                // slice z + 1. The casts from 8 and 16 bits to float are exact.
                const int p = z * v.c + c;
                out[z * plane + i][c] = s == Sample::U8    ? static_cast<float>(v.u8[p][i])
                                        : s == Sample::U16 ? static_cast<float>(v.u16[p][i])
                                                           : v.f32[p][i];
            }
    return out;
}

std::vector<int> flatMarkers(const Volume& v) {
    std::vector<int> m;
    // Appending slice after slice puts voxel (x, y, z) at z * w * h + y * w + x, the order that
    // voxels() uses as well.
    for (const auto& p : v.markers) m.insert(m.end(), p.begin(), p.end());
    return m;
}

template <class T>
std::vector<const T*> pointers(const std::vector<std::vector<T>>& planes) {
    // The pointers refer to the caller's planes and are valid while those live and are not
    // resized. In run() the temporary pointer list lasts until the end of the full call
    // expression, which covers srg::grow.
    std::vector<const T*> p;
    for (const auto& q : planes) p.push_back(q.data());
    return p;
}

/// Where the label planes are: apart from the markers, over the marker planes, or
/// in one block (apart from the markers, or over a block copy of them): one after
/// another, evenly spaced with gaps, evenly spaced in descending order, or with
/// uneven gaps.
enum class Layout { Apart, Aliased, Block, BlockAliased, Gapped, Descending, Uneven };

/// The word at which plane z of d starts in the block of a block layout.
std::size_t planeStart(Layout layout, int z, int d, int plane) {
    using srg::testing::Spacing;
    // Block and BlockAliased fall through to Packed, where the planes follow one another. Apart
    // and Aliased get a packed offset too, but run() does not use it for them.
    const Spacing s = layout == Layout::Gapped ? Spacing::Gapped
                      : layout == Layout::Descending ? Spacing::Descending
                      : layout == Layout::Uneven ? Spacing::Uneven : Spacing::Packed;
    return srg::testing::planeStart(s, z, d, plane);
}

/// srg::grow's labels, flat, with the label planes laid out as `layout` says;
/// with a mask (flat, one byte a voxel) through the masked overload.
std::vector<int> run(Volume v, Sample s, int connectivity, bool mark, Layout layout = Layout::Apart,
                     const std::vector<std::uint8_t>* mask = nullptr) {
    // The volume is taken by value because the aliased layout writes labels over v.markers; the
    // caller's copy stays usable for the next layout.
    const int plane = v.w * v.h;
    // Prefilled with 7 so that a voxel srg::grow leaves unwritten keeps a stale value, which the
    // comparison can catch.
    std::vector<std::vector<std::int32_t>> labels(static_cast<std::size_t>(v.d), std::vector<std::int32_t>(plane, 7));
    // Larger than the labels need, to leave room for the gaps: 4 planes of 30 words get 35 * 4 +
    // 10 = 150 words for 120 labels. A spacing with wider gaps needs this size raised too.
    std::vector<std::int32_t> block(static_cast<std::size_t>((plane + 5) * v.d + v.d * (v.d + 1) / 2), 7);
    std::vector<std::int32_t*> out;
    for (int z = 0; z < v.d; ++z) {
        std::int32_t* in = block.data() + planeStart(layout, z, v.d, plane);
        // The markers must be in the block before the call, since in this layout the block is
        // where srg::grow reads them.
        if (layout == Layout::BlockAliased) std::copy(v.markers[z].begin(), v.markers[z].end(), in);
        out.push_back(layout == Layout::Aliased ? v.markers[z].data() : layout == Layout::Apart ? labels[z].data() : in);
    }
    std::vector<const std::int32_t*> marks = pointers(v.markers);
    // Makes marks[z] and out[z] the same pointer for every slice, the one kind of overlap between
    // markers and labels that srg::grow accepts.
    if (layout == Layout::BlockAliased) marks.assign(out.begin(), out.end());
    const srg::Extent e{v.w, v.h, v.d, v.c};
    if (mask) {
        std::vector<const std::uint8_t*> mp;
        // The mask is one flat array with slices packed, whatever layout the labels have, so its
        // planes are plane bytes apart.
        for (int z = 0; z < v.d; ++z) mp.push_back(mask->data() + static_cast<std::size_t>(z) * plane);
        if (s == Sample::U8) srg::grow(pointers(v.u8).data(), e, marks.data(), mp.data(), out.data(), connectivity, mark);
        else if (s == Sample::U16)
            srg::grow(pointers(v.u16).data(), e, marks.data(), mp.data(), out.data(), connectivity, mark);
        else srg::grow(pointers(v.f32).data(), e, marks.data(), mp.data(), out.data(), connectivity, mark);
    } else if (s == Sample::U8) {
        srg::grow(pointers(v.u8).data(), e, marks.data(), out.data(), connectivity, mark);
    } else if (s == Sample::U16) {
        srg::grow(pointers(v.u16).data(), e, marks.data(), out.data(), connectivity, mark);
    } else {
        srg::grow(pointers(v.f32).data(), e, marks.data(), out.data(), connectivity, mark);
    }
    std::vector<int> flat;
    // Copies plane words from each slice's own start, so gaps are skipped and descending planes
    // come out in slice order. Results of all layouts can then be compared directly.
    for (int z = 0; z < v.d; ++z) flat.insert(flat.end(), out[z], out[z] + plane);
    return flat;
}

// Connectivity 4 and 8 are accepted for a single plane, so rows using them have d = 1; 6 and 26 on
// one plane must act as 4 and 8. Both tests of GrowModel run over each row, so an added row is
// checked with and without a mask.
const Case kCases[] = {
    {"volume6", 6, 5, 4, 1, 6, Sample::U8, 3, false, false},
    {"volume26", 6, 5, 4, 1, 26, Sample::U8, 3, false, false},
    {"volume6_16bit", 7, 4, 5, 1, 6, Sample::U16, 5, true, false},
    {"volume26_16bit", 7, 4, 5, 1, 26, Sample::U16, 5, true, false},
    {"volume26_float_special", 5, 5, 3, 1, 26, Sample::F32, 4, false, true},
    {"volume6_two_channels", 5, 4, 3, 2, 6, Sample::U16, 3, false, false},
    {"volume26_five_channels", 4, 4, 3, 5, 26, Sample::F32, 3, true, true},
    {"plane4", 9, 7, 1, 1, 4, Sample::U8, 3, false, false},
    {"plane8", 9, 7, 1, 1, 8, Sample::U8, 3, false, false},
    {"plane6_is_4", 9, 7, 1, 1, 6, Sample::U16, 3, false, false},
    {"plane26_is_8", 9, 7, 1, 3, 26, Sample::U8, 4, false, false},
    {"plane8_three_channels", 8, 6, 1, 3, 8, Sample::F32, 4, false, true},
    {"many_groups", 30, 20, 1, 1, 8, Sample::U16, 320, true, false},
    {"many_groups_volume", 12, 10, 4, 1, 26, Sample::U8, 310, false, false},
    // More groups than 16-bit labels number (32768): the stores of 32 bits.
    {"over_32768_groups", 320, 320, 1, 1, 8, Sample::U16, 52000, false, false},
    {"plane8_float_special", 9, 7, 1, 1, 8, Sample::F32, 3, false, true},
    {"plane4_float_special", 9, 7, 1, 1, 4, Sample::F32, 3, true, true},
    {"width1", 1, 9, 3, 1, 26, Sample::U8, 2, false, false},
    {"height1", 9, 1, 3, 2, 6, Sample::U8, 2, false, false},
    {"one_voxel", 1, 1, 1, 1, 8, Sample::F32, 1, false, false},
    {"depth_of_ones", 1, 1, 6, 1, 6, Sample::U16, 2, false, false},
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of Case.
// Without it, a failure would print the bytes of the struct.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class GrowModel : public ::testing::TestWithParam<Case> {};

TEST_P(GrowModel, LabelsEqualTheWrittenOutModel) {
    const Case& k = GetParam();
    // Large cases once, the small ones over many random volumes.
    const unsigned rounds = k.w * k.h * k.d > 10000 ? 1 : 12;
    for (unsigned seed = 1; seed <= rounds; ++seed) {
        // The case's width goes into the seed, so cases of different widths draw different volumes
        // in the same round.
        const Volume v = make(k, seed * 7919u + static_cast<unsigned>(k.w));
        if (k.groups > 32768) {
            // The 52000 seeds fall at random on 102400 voxels and some overwrite others, so the
            // number of groups left has to be counted. Marker 0 is among the distinct values: more
            // than 32769 of them means at least 32769 groups.
            std::vector<int> groups = flatMarkers(v);
            std::sort(groups.begin(), groups.end());
            ASSERT_GT(std::unique(groups.begin(), groups.end()) - groups.begin(), 32769) << "distinct groups";
        }
        for (bool mark : {false, true}) {
            const std::vector<int> want =
                ref::grow(voxels(v, k.sample), k.w, k.h, k.d, flatMarkers(v), k.connectivity, mark);
            // The model runs once per policy and each layout must reproduce its labels, so where
            // the label planes lie in memory can never change the result.
            for (Layout layout : {Layout::Apart, Layout::Aliased, Layout::Block, Layout::BlockAliased, Layout::Gapped,
                                  Layout::Descending, Layout::Uneven})
                ASSERT_EQ(want, run(v, k.sample, k.connectivity, mark, layout))
                    << "layout " << static_cast<int>(layout) << ", seed " << seed << ", boundaries " << mark;
        }
    }
}

// The row's name becomes the test's suffix, so names must be unique and made of letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, GrowModel, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& i) { return std::string(i.param.name); });

/// Masks of a volume: random holes; a wall through the middle column that parts
/// each region's seeds on either side; every voxel outside; every voxel inside.
enum class MaskShape { Holes, Wall, None, All };

std::vector<std::uint8_t> maskOf(MaskShape shape, const Volume& v, unsigned seed) {
    const int n = v.w * v.h * v.d;
    std::mt19937 rng(seed);
    std::vector<std::uint8_t> m(static_cast<std::size_t>(n), 1);
    for (int i = 0; i < n; ++i) {
        // About one voxel in three is outside. The others get values from 1 to 255, which checks
        // that any non-zero byte counts as inside and not just 1.
        if (shape == MaskShape::Holes) m[i] = rng() % 3 != 0 ? static_cast<std::uint8_t>(1 + rng() % 255) : 0;
        // i % w is the column, so the wall covers column w / 2 in all rows and slices: column 3 at
        // width 6. At width 1 that is column 0, and the whole volume is outside.
        if (shape == MaskShape::Wall) m[i] = i % v.w != v.w / 2;
        if (shape == MaskShape::None) m[i] = 0;
    }
    return m;
}

// The masked overload against the model with the mask, over every case of the
// table (2D and 3D, every connectivity, both policies, seeds inside and outside
// the mask) and every label layout; a mask that is inside everywhere is no mask.
TEST_P(GrowModel, MaskedLabelsEqualTheModelWithTheMask) {
    const Case& k = GetParam();
    const unsigned rounds = k.w * k.h * k.d > 10000 ? 1 : 4;
    for (unsigned seed = 1; seed <= rounds; ++seed) {
        // Another multiplier, and the height instead of the width, give volumes other than those
        // of the unmasked test.
        const Volume v = make(k, seed * 104729u + static_cast<unsigned>(k.h));
        for (MaskShape shape : {MaskShape::Holes, MaskShape::Wall, MaskShape::None, MaskShape::All})
            for (bool mark : {false, true}) {
                const std::vector<std::uint8_t> mask = maskOf(shape, v, seed);
                const std::vector<int> want =
                    ref::grow(voxels(v, k.sample), k.w, k.h, k.d, flatMarkers(v), k.connectivity, mark, &mask);
                if (shape == MaskShape::All) {
                    // Runs the unmasked overload against the model that was given the full mask,
                    // so the two entry points are tied to each other as well as to the model.
                    ASSERT_EQ(run(v, k.sample, k.connectivity, mark), want) << "an all-inside mask is no mask";
                }
                for (Layout layout : {Layout::Apart, Layout::Aliased, Layout::BlockAliased, Layout::Gapped,
                                      Layout::Descending, Layout::Uneven})
                    ASSERT_EQ(want, run(v, k.sample, k.connectivity, mark, layout, &mask))
                        << "mask " << static_cast<int>(shape) << ", layout " << static_cast<int>(layout) << ", seed "
                        << seed << ", boundaries " << mark;
            }
    }
}

// A mask may be the 8-bit value planes themselves (non-zero samples inside), and
// is refused where it overlaps a label plane or has a null plane; a negative
// marker is refused outside the mask too.
TEST(Grow, MaskPlanesAreCheckedAndMayBeTheValues) {
    const int w = 5, h = 4, plane = w * h;
    std::vector<std::uint8_t> values(2 * plane);
    // Indices divisible by 7 get 0 and fall outside; the others hold 10 to 12. Index 1 holds 11,
    // so the seed of group 4 is inside. Index plane + 8 = 28 holds 0, so the seed of group 2 is
    // outside.
    for (int i = 0; i < 2 * plane; ++i) values[i] = static_cast<std::uint8_t>(i % 7 == 0 ? 0 : 10 + i % 3);
    std::vector<std::int32_t> markers(2 * plane, 0), labels(2 * plane, 9);
    markers[1] = 4;
    markers[plane + 8] = 2;
    const std::uint8_t* vp[2] = {values.data(), values.data() + plane};
    const std::int32_t* mp[2] = {markers.data(), markers.data() + plane};
    std::int32_t* lp[2] = {labels.data(), labels.data() + plane};
    // vp is passed both as the values and as the mask. Both are read-only inputs, so this sharing
    // is allowed, unlike an overlap with the labels.
    srg::grow(vp, srg::Extent{w, h, 2, 1}, mp, vp, lp, 26, false);
    std::vector<std::vector<float>> vox;
    for (std::uint8_t x : values) vox.push_back({static_cast<float>(x)});
    EXPECT_EQ(ref::grow(vox, w, h, 2, std::vector<int>(markers.begin(), markers.end()), 26, false, &values),
              std::vector<int>(labels.begin(), labels.end()));

    std::vector<std::int32_t> negative = markers;
    negative[0] = -3;  // value 0 there: outside the mask
    const std::int32_t* np[2] = {negative.data(), negative.data() + plane};
    const std::uint8_t* nullPlane[2] = {values.data(), nullptr};
    // Starts 12 bytes into the labels. The 20 mask bytes cover bytes 12 to 31 of labels[0], which
    // is 80 bytes long, so the overlap lies wholly inside that plane.
    const std::uint8_t* overLabels[2] = {values.data(), reinterpret_cast<const std::uint8_t*>(labels.data() + 3)};
    struct Bad {
        const char* words;
        const std::int32_t* const* markers;
        const std::uint8_t* const* mask;
    } cases[] = {
        {"mask[1] is null", mp, nullPlane},
        {"mask[1] overlaps labels[0]", mp, overLabels},
        {"negative marker -3 at (0, 0, 0)", np, vp},
    };
    for (const Bad& b : cases) {
        // The accepted call above wrote labels here, so the known value 9 is restored before each
        // refusal.
        std::fill(labels.begin(), labels.end(), 9);
        try {
            srg::grow(vp, srg::Extent{w, h, 2, 1}, b.markers, b.mask, lp, 26, false);
            ADD_FAILURE() << "no error for: " << b.words;
        } catch (const std::invalid_argument& e) {
            EXPECT_NE(std::string(e.what()).find(b.words), std::string::npos) << e.what();
        }
        // Every 9 must survive, which requires the arguments and the markers to be checked before
        // the first label is written.
        EXPECT_EQ(std::vector<std::int32_t>(2 * plane, 9), labels) << b.words;
    }
}

// A label plane that starts at a mask plane's last byte overlaps it: refused,
// nothing written.
TEST(Grow, ALabelPlaneFromTheMaskPlanesLastByteIsRefused) {
    const int w = 5, h = 4, plane = w * h;
    std::vector<std::uint8_t> values(2 * plane, 3);
    std::vector<std::int32_t> markers(2 * plane, 0);
    markers[0] = 1;
    // Label plane 0 starts 5 words in; mask plane 1 covers bytes 1 .. 20, so its last byte is the label plane's first.
    std::vector<std::int32_t> storage(5 + 2 * plane, 9);
    std::int32_t* lp[2] = {storage.data() + 5, storage.data() + 5 + plane};
    std::vector<std::uint8_t> inside(plane, 1);
    // One byte lower and the plane would cover bytes 0 to 19, merely touching the labels. This is
    // the smallest overlap there is, so it catches a range check that is off by one or that mixes
    // up words and bytes.
    const std::uint8_t* kp[2] = {inside.data(), reinterpret_cast<const std::uint8_t*>(storage.data()) + 5 * 4 - (plane - 1)};
    const std::uint8_t* vp[2] = {values.data(), values.data() + plane};
    const std::int32_t* mp[2] = {markers.data(), markers.data() + plane};
    try {
        srg::grow(vp, srg::Extent{w, h, 2, 1}, mp, kp, lp, 6, false);
        ADD_FAILURE() << "a mask plane overlapping a label plane by one byte was accepted";
    } catch (const std::invalid_argument& e) {
        EXPECT_NE(std::string(e.what()).find("mask[1] overlaps labels[0]"), std::string::npos) << e.what();
    }
    // Compares the whole storage, including the five words in front of the first label plane that
    // the mask plane also covers.
    EXPECT_EQ(std::vector<std::int32_t>(5 + 2 * plane, 9), storage);
}

// 32769 regions do not fit a 16-bit label store: runs with a store of their own
// (float samples, two channels) take 32 bits a label, and every seed keeps its group.
TEST(Grow, MoreRegionsThanSixteenBitsHoldUseWideLabels) {
    const int w = 200, h = 180, n = w * h, groups = 32769;
    std::vector<float> values(n);
    for (int i = 0; i < n; ++i) values[i] = static_cast<float>(i % 13);
    std::vector<std::uint16_t> shorts(2 * n);
    for (int i = 0; i < 2 * n; ++i) shorts[i] = static_cast<std::uint16_t>(i % 11);
    std::vector<std::int32_t> markers(n, 0);
    // The first 32769 of the 36000 voxels in raster order are seeds, each with a group of its own.
    // The other 3231 must be grown.
    for (int g = 1; g <= groups; ++g) markers[g - 1] = g;
    const std::int32_t* mp = markers.data();
    std::vector<std::int32_t> a(n), b(n);
    std::int32_t* ap = a.data();
    std::int32_t* bp = b.data();
    const float* fp = values.data();
    const std::uint16_t* sp[2] = {shorts.data(), shorts.data() + n};
    srg::grow(&fp, srg::Extent{w, h, 1, 1}, &mp, &ap, 8, false);
    srg::grow(sp, srg::Extent{w, h, 1, 2}, &mp, &bp, 4, false);
    for (int g = 1; g <= groups; ++g) {
        ASSERT_EQ(g, a[g - 1]);
        ASSERT_EQ(g, b[g - 1]);
    }
    // There is no mask and no boundary marking, and the plane is connected, so growth reaches all
    // voxels. A minimum above 0 shows that no -1 or -2 was left and that no large label wrapped to
    // a negative number.
    EXPECT_GT(*std::min_element(a.begin(), a.end()), 0);
    EXPECT_GT(*std::min_element(b.begin(), b.end()), 0);
}

// One 8-bit plane, 8-connected, is SRG<float> on the same values: segment mode 2
// on an image whose r = g = b; three planes are mode 1 on the interleaved image.
TEST(Grow, OnePlaneAndThreePlanesEqualTheGreyAndRgbEngines) {
    for (unsigned seed = 1; seed <= 20; ++seed) {
        // The sizes and group count vary with the seed: seed 17 gives 3 x 6 with 3 groups, seed 1
        // gives 4 x 3 with 2.
        const Case k{"", 3 + static_cast<int>(seed % 17), 2 + static_cast<int>(seed % 13), 1, 3, 8, Sample::U8,
                     1 + static_cast<int>(seed % 5), false, false};
        Volume v = make(k, seed);
        const int n = k.w * k.h;
        std::vector<unsigned char> grey(3 * n), rgb(3 * n), marks(n);
        for (int i = 0; i < n; ++i) {
            for (int c = 0; c < 3; ++c) {
                // segment_labels takes interleaved pixels while grow takes planes. grey repeats
                // channel 0 three times; rgb interleaves the three planes of the same volume.
                grey[3 * i + c] = v.u8[0][i];
                rgb[3 * i + c] = v.u8[c][i];
            }
            // The groups are at most 5 and not sparse, so each marker fits a byte.
            marks[i] = static_cast<unsigned char>(v.markers[0][i]);
        }
        for (bool mark : {false, true}) {
            std::vector<int> want(n);
            segment_labels(rgb.data(), marks.data(), want.data(), k.w, k.h, 1, mark);
            EXPECT_EQ(want, run(v, Sample::U8, 8, mark)) << "three planes, seed " << seed;
            segment_labels(grey.data(), marks.data(), want.data(), k.w, k.h, 2, mark);
            Volume one = v;
            one.c = 1;
            // With c = 1 the value planes are counted by slice alone, so the list is cut to plane
            // 0, the one copied into grey.
            one.u8.resize(1);
            EXPECT_EQ(want, run(one, Sample::U8, 8, mark)) << "one plane, seed " << seed;
        }
    }
}

// The photo entry with a mask is the masked grow on the same values: grey mode on
// an image whose r = g = b, RGB mode on three planes; a mask inside everywhere is
// no mask in every mode.
TEST(Grow, MaskedPhotoLabelsEqualTheMaskedGrow) {
    for (unsigned seed = 1; seed <= 12; ++seed) {
        const Case k{"", 4 + static_cast<int>(seed % 13), 3 + static_cast<int>(seed % 11), 1, 3, 8, Sample::U8,
                     1 + static_cast<int>(seed % 4), false, false};
        Volume v = make(k, seed + 50);
        const int n = k.w * k.h;
        // The full mask holds 7 rather than 1, so the mode loop below also checks that any
        // non-zero byte means inside.
        std::vector<unsigned char> grey(3 * n), rgb(3 * n), marks(n), all(n, 7);
        for (int i = 0; i < n; ++i) {
            for (int c = 0; c < 3; ++c) {
                grey[3 * i + c] = v.u8[0][i];
                rgb[3 * i + c] = v.u8[c][i];
            }
            marks[i] = static_cast<unsigned char>(v.markers[0][i]);
        }
        for (MaskShape shape : {MaskShape::Holes, MaskShape::Wall})
            for (bool mark : {false, true}) {
                const std::vector<std::uint8_t> mask = maskOf(shape, v, seed);
                std::vector<int> got(n), plain(n);
                // In this overload the mask stands between the markers and the labels.
                segment_labels(rgb.data(), marks.data(), mask.data(), got.data(), k.w, k.h, 1, mark);
                EXPECT_EQ(run(v, Sample::U8, 8, mark, Layout::Apart, &mask), got) << "RGB, seed " << seed;
                segment_labels(grey.data(), marks.data(), mask.data(), got.data(), k.w, k.h, 2, mark);
                Volume one = v;
                one.c = 1;
                one.u8.resize(1);
                EXPECT_EQ(run(one, Sample::U8, 8, mark, Layout::Apart, &mask), got) << "grey, seed " << seed;
                // Mode 0 is compared with its own unmasked result alone, since this test has no
                // counterpart in grow for it.
                for (int mode : {0, 1, 2}) {
                    segment_labels(rgb.data(), marks.data(), all.data(), got.data(), k.w, k.h, mode, mark);
                    segment_labels(rgb.data(), marks.data(), plain.data(), k.w, k.h, mode, mark);
                    EXPECT_EQ(plain, got) << "all inside, mode " << mode;
                }
            }
    }
}

// Many groups in 2D: SRG<float> with 400 declared groups, seeded 1..399, equals grow.
TEST(Grow, ManyGroupsEqualTheEngine) {
    const int w = 40, h = 30;
    std::mt19937 rng(3);
    std::vector<float> values(w * h);
    for (float& f : values) f = static_cast<float>(rng() % 9) * 1.5f;
    std::vector<std::int32_t> markers(w * h, 0);
    SRG<float> engine;
    // Declares groups 0 to 399. Group 0 stays without seeds because marker 0 means no seed; that
    // way engine groups and marker values are the same numbers and the labels compare without an
    // offset.
    for (int g = 0; g < 400; ++g) engine.addSeedGroup();
    // Seeds every third pixel. Group 399 lands on index 398 * 3 = 1194, below the 1200 pixels, so
    // all 399 groups get a seed.
    for (int i = 0, g = 1; i < w * h && g < 400; i += 3, ++g) markers[i] = g;
    for (int i = 0; i < w * h; ++i)
        if (markers[i]) engine.addSeed(static_cast<unsigned>(markers[i]), static_cast<unsigned>(i % w),
                                       static_cast<unsigned>(i / w));
    img::Image<float> image(w, h);
    std::copy(values.begin(), values.end(), image.getData());
    engine.processImage(image, false);
    const img::Image<int> want = engine.getLabelTesselation();
    std::vector<std::int32_t> labels(w * h);
    const float* plane = values.data();
    const std::int32_t* marks = markers.data();
    std::int32_t* out = labels.data();
    srg::grow(&plane, srg::Extent{w, h, 1, 1}, &marks, &out, 8, false);
    EXPECT_EQ(std::vector<int>(want.getData(), want.getData() + w * h), std::vector<int>(labels.begin(), labels.end()));
}

TEST(Grow, RefusesWhatDescribesNoVolumeAndWritesNothing) {
    std::vector<std::uint8_t> v(24, 1);
    std::vector<std::int32_t> m(24, 0), l(24, 9), m2(24, 0);
    m[0] = 1;
    const std::uint8_t* vp[2] = {v.data(), v.data() + 12};
    const std::uint8_t* nullPlane[2] = {v.data(), nullptr};
    const std::int32_t* mp[2] = {m.data(), m.data() + 12};
    const std::int32_t* negative[2] = {m2.data(), m2.data() + 12};
    // Index 13 is voxel 1 of the second 12-word plane, hence (1, 0, 1) in the expected message.
    m2[13] = -4;
    std::int32_t* lp[2] = {l.data(), l.data() + 12};
    // Plane 1 starts halfway through plane 0, so words 6 to 11 would belong to both.
    std::int32_t* lapped[2] = {l.data(), l.data() + 6};
    // Covers words 6 to 17 of the markers, the second half of markers[0] and the first half of
    // markers[1].
    std::int32_t* overMarkers[2] = {l.data(), const_cast<std::int32_t*>(m.data()) + 6};
    // Each label plane lies exactly on a marker plane, but on that of the other slice. Writing
    // slice 0 would destroy the markers of slice 1, so equal pointers are accepted for the same z
    // alone.
    std::int32_t* swapped[2] = {const_cast<std::int32_t*>(m.data()) + 12, const_cast<std::int32_t*>(m.data())};
    // Each row describes one call and the words its error must contain. The row of 65536 x 65536 x
    // 2 has 2^33 voxels, whose low 32 bits are 0, so a 32-bit count would take it for an empty
    // volume. The arrays are far smaller than that, so the refusal must come before any voxel is
    // read.
    struct Bad {
        const char* words;
        srg::Extent e;
        const std::uint8_t* const* values;
        const std::int32_t* const* markers;
        std::int32_t* const* labels;
        int connectivity;
    } cases[] = {
        {"negative size", {-1, 3, 2, 1}, vp, mp, lp, 6},
        {"channels must be 1 or more", {4, 3, 2, 0}, vp, mp, lp, 6},
        {"more than 2147483647 voxels", {65536, 65536, 2, 1}, vp, mp, lp, 6},
        {"values[1] is null", {4, 3, 2, 1}, nullPlane, mp, lp, 6},
        {"markers is null", {4, 3, 2, 1}, vp, nullptr, lp, 6},
        {"negative marker -4 at (1, 0, 1)", {4, 3, 2, 1}, vp, negative, lp, 6},
        {"connectivity 8 is for one plane", {4, 3, 2, 1}, vp, mp, lp, 8},
        {"connectivity 5 is none of", {4, 3, 1, 1}, vp, mp, lp, 5},
        {"labels[0] and labels[1] overlap", {4, 3, 2, 1}, vp, mp, lapped, 6},
        {"labels[1] overlaps markers[0]", {4, 3, 2, 1}, vp, mp, overMarkers, 6},
        {"labels[1] overlaps markers[0]; only labels[z] == markers[z]", {4, 3, 2, 1}, vp, mp, swapped, 6},
    };
    for (const Bad& b : cases) {
        try {
            srg::grow(b.values, b.e, b.markers, b.labels, b.connectivity, false);
            ADD_FAILURE() << "no error for: " << b.words;
        } catch (const std::invalid_argument& e) {
            EXPECT_NE(std::string(e.what()).find(b.words), std::string::npos) << e.what();
        }
        EXPECT_EQ(std::vector<std::int32_t>(24, 9), l) << b.words;
        // Some rows place the label planes over m, so the marker array needs a check of its own:
        // m[0] would change if the swapped planes were written.
        EXPECT_EQ(1, m[0]) << b.words;
    }
    // A size of 0 writes nothing and needs no arrays.
    srg::grow(static_cast<const std::uint8_t* const*>(nullptr), srg::Extent{0, 5, 3, 2}, nullptr, nullptr, 26, true);
    // A bare nullptr has no sample type, so the cast selects one. Depth 0 must count as empty just
    // as width 0 does above.
    srg::grow(static_cast<const float* const*>(nullptr), srg::Extent{4, 3, 0, 1}, nullptr, nullptr, 6, false);
}

}  // namespace

// The options entry: the labels of the overloads it stands for, its defaults
// (full connectivity, no mask, nearest), and refusals of what it cannot read.
TEST(Grow, TheOptionsEntryIsTheOverloadsInOneValue) {
    const int w = 9, h = 7, d = 3, plane = w * h;
    std::mt19937 rng(11);
    std::vector<std::uint16_t> values(d * plane);
    for (auto& v : values) v = static_cast<std::uint16_t>(rng() % 40);
    std::vector<std::uint8_t> inside(d * plane);
    for (auto& k : inside) k = static_cast<std::uint8_t>(rng() % 5 != 0);
    std::vector<std::int32_t> markers(d * plane, 0);
    // One seed in each slice, with group numbers that are not consecutive, so labels must be the
    // marker values and not a running count.
    markers[3] = 2;
    markers[plane + 30] = 5;
    markers[2 * plane + 50] = 9;
    using srg::testing::planesOf;
    const auto vp = planesOf<const std::uint16_t>(values.data(), d, plane);
    const auto mp = planesOf<const std::int32_t>(markers.data(), d, plane);
    const auto kp = planesOf<const std::uint8_t>(inside.data(), d, plane);
    // Calls the given entry with fresh label planes filled with 7 and returns the labels. The
    // temporary pointer list lives until the call returns, so the callable must not keep it.
    auto run = [&](auto call) {
        std::vector<std::int32_t> labels(d * plane, 7);
        call(planesOf(labels.data(), d, plane).data());
        return labels;
    };
    const srg::Extent e{w, h, d, 1};
    for (const int connectivity : {6, 26})
        for (const bool boundaries : {false, true})
            for (const bool masked : {false, true}) {
                // Starts from the defaults and sets three fields; the size field keeps the value
                // the constructor gave it, which the refusal cases below change.
                srg::GrowOptions o;
                o.connectivity = connectivity;
                o.boundaries = boundaries;
                o.mask = masked ? kp.data() : nullptr;
                EXPECT_EQ(run([&](std::int32_t* const* lp) { srg::grow(vp.data(), e, mp.data(), lp, o); }),
                          run([&](std::int32_t* const* lp) {
                              // o.mask is a typed pointer, so this picks the masked overload even
                              // when it is null. The comparison thus also requires a null mask
                              // there to mean no mask.
                              srg::grow(vp.data(), e, mp.data(), o.mask, lp, connectivity, boundaries);
                          }))
                    << connectivity << " " << boundaries << " " << masked;
            }
    // Leaving the options out must equal connectivity 26 without boundaries. In a volume, full
    // connectivity is 26.
    EXPECT_EQ(run([&](std::int32_t* const* lp) { srg::grow(vp.data(), e, mp.data(), lp); }),
              run([&](std::int32_t* const* lp) { srg::grow(vp.data(), e, mp.data(), lp, 26, false); }));

    struct Bad {
        const char* words;
        srg::MarkerPlanes markers;
        srg::LabelPlanes labels;
        std::uint32_t size;
    };
    std::vector<std::int32_t> labels(d * plane, 7);
    const auto lp = planesOf(labels.data(), d, plane);
    // Built from typed planes first, then the element type is overwritten. The pointers stay
    // valid, so the type tag is the sole reason for refusal.
    srg::MarkerPlanes oddMarkers(mp.data());
    oddMarkers.type = static_cast<srg::Element>(77);
    srg::LabelPlanes oddLabels(lp.data());
    oddLabels.type = static_cast<srg::Element>(13);
    const Bad cases[] = {
        {"markers: element type 77 is not one this library takes", oddMarkers, lp.data(), sizeof(srg::GrowOptions)},
        {"labels: element type 13 is not one this library takes", mp.data(), oddLabels, sizeof(srg::GrowOptions)},
        {"options.size 4 is smaller than", mp.data(), lp.data(), 4},
    };
    for (const Bad& b : cases) {
        srg::GrowOptions o;
        // The first two rows keep sizeof(srg::GrowOptions), so their refusal comes from the
        // element type. The last row states 4 bytes, less than the options need, and has valid
        // planes.
        o.size = b.size;
        try {
            srg::grow(vp.data(), e, b.markers, b.labels, o);
            ADD_FAILURE() << "no error for: " << b.words;
        } catch (const std::invalid_argument& x) {
            EXPECT_NE(std::string(x.what()).find(b.words), std::string::npos) << x.what();
        }
        EXPECT_EQ(std::vector<std::int32_t>(d * plane, 7), labels) << b.words;
    }
}

namespace {

/// Planes of T copied from int32 planes (values that fit).
template <class T>
std::vector<T> asType(const std::vector<std::int32_t>& v) {
    // Converts value by value without a range check. A marker above the range of T would wrap to
    // another group before srg::grow saw it, so callers pick values that fit.
    return std::vector<T>(v.begin(), v.end());
}

/// srg::grow with markers of M and labels of L, in place over a copy of the
/// markers when `inPlace`; the labels widened to int32 for comparing.
template <class M, class L>
std::vector<std::int32_t> growTyped(const std::vector<std::uint16_t>& values, const std::vector<std::int32_t>& markers,
                                    const srg::Extent& e, srg::Element mt, srg::Element lt, bool inPlace,
                                    const srg::GrowOptions& o) {
    const int plane = e.width * e.height;
    // The markers are copied, so an in-place run overwrites the copy and the caller's vector
    // serves the next type.
    std::vector<M> marks = asType<M>(markers);
    std::vector<L> own(markers.size(), static_cast<L>(7));
    // In place, the labels use the marker buffer itself. The successful in-place calls have M and
    // L the same type; with a smaller L the call is expected to throw before anything is read back
    // through this pointer.
    L* labelBase = inPlace ? reinterpret_cast<L*>(marks.data()) : own.data();
    using srg::testing::planesOf;
    const auto vp = planesOf<const std::uint16_t>(values.data(), e.depth, plane);
    const auto mp = planesOf<const M>(marks.data(), e.depth, plane);
    const auto lp = planesOf(labelBase, e.depth, plane);
    // The planes go in as void pointers, so the compiler cannot check them against the tags: mt
    // must name M and lt must name L, or the buffers would be read with the wrong element size.
    srg::grow(vp.data(), e, srg::MarkerPlanes(reinterpret_cast<const void* const*>(mp.data()), mt),
              srg::LabelPlanes(reinterpret_cast<void* const*>(lp.data()), lt), o);
    // Widening to int32 keeps -1 and -2 from int32 labels, while unsigned labels come back as 0 or
    // a group.
    return std::vector<std::int32_t>(labelBase, labelBase + markers.size());
}

}  // namespace

// Markers and labels in the caller's types: the labels of int32 planes, with 0 for
// the codes in unsigned types; in place where the element sizes agree; a group that
// the label type cannot hold refused, nothing written.
TEST(Grow, LabelsInTheCallersType) {
    const int w = 11, h = 9, d = 2, plane = w * h;
    std::mt19937 rng(21);
    std::vector<std::uint16_t> values(d * plane);
    for (auto& v : values) v = static_cast<std::uint16_t>(rng() % 30);
    std::vector<std::int32_t> markers(d * plane, 0);
    markers[5] = 3;
    // 200 fits uint8 but would be negative in a signed byte, so the uint8 runs also show that
    // labels and markers are treated as unsigned.
    markers[plane - 4] = 200;
    markers[plane + 50] = 17;
    std::vector<std::uint8_t> inside(d * plane, 1);
    for (int i = 0; i < d * plane; i += 7) inside[i] = 0;
    // All three seeds, at flat indices 5, 95 and 149, are inside the mask, so each group takes
    // part in the growth.
    inside[5] = inside[plane - 4] = inside[plane + 50] = 1;
    const std::uint8_t* kp[2] = {inside.data(), inside.data() + plane};
    const srg::Extent e{w, h, d, 1};
    using srg::Element;
    for (const bool boundaries : {false, true}) {
        srg::GrowOptions o;
        o.connectivity = 6;
        o.boundaries = boundaries;
        o.mask = kp;  // outside voxels: -1 in int32 labels
        // The int32 run with separate label planes is the reference for all the other type pairs.
        const std::vector<std::int32_t> want =
            growTyped<std::int32_t, std::int32_t>(values, markers, e, Element::Int32, Element::Int32, false, o);
        std::vector<std::int32_t> unsignedWant = want;
        // Unsigned types cannot hold -1 and -2, so both become 0, the value that also means no
        // seed in a marker plane.
        for (auto& l : unsignedWant) l = l < 0 ? 0 : l;
        // Guards the test itself: if the reference had no negative label, the unsigned comparisons
        // would not exercise the change to 0.
        EXPECT_NE(want, unsignedWant) << "the case has unreached or boundary voxels";
        const std::string b = boundaries ? " boundaries" : "";
        EXPECT_EQ((growTyped<std::int32_t, std::int32_t>(values, markers, e, Element::Int32, Element::Int32, true,
                                                          o)), want) << "int32 in place" << b;
        EXPECT_EQ((growTyped<std::uint16_t, std::uint16_t>(values, markers, e, Element::UInt16, Element::UInt16,
                                                            true, o)), unsignedWant) << "uint16 in place" << b;
        EXPECT_EQ((growTyped<std::uint16_t, std::uint16_t>(values, markers, e, Element::UInt16, Element::UInt16,
                                                            false, o)), unsignedWant) << "uint16" << b;
        EXPECT_EQ((growTyped<std::uint32_t, std::uint32_t>(values, markers, e, Element::UInt32, Element::UInt32,
                                                            true, o)), unsignedWant) << "uint32 in place" << b;
        EXPECT_EQ((growTyped<std::uint8_t, std::uint8_t>(values, markers, e, Element::UInt8, Element::UInt8, true,
                                                          o)), unsignedWant) << "uint8 in place" << b;
        EXPECT_EQ((growTyped<std::int32_t, std::uint16_t>(values, markers, e, Element::Int32, Element::UInt16, false,
                                                           o)), unsignedWant) << "int32 markers, uint16 labels" << b;
        EXPECT_EQ((growTyped<std::uint8_t, std::int32_t>(values, markers, e, Element::UInt8, Element::Int32, false,
                                                          o)), want) << "uint8 markers, int32 labels" << b;
    }
    // Group 300 in uint8 labels: refused, nothing written; in place over markers of
    // another element size: refused.
    std::vector<std::int32_t> big = markers;
    // 300 fits the uint16 markers but not uint8 labels. Offset 50 in a slice 11 wide is 4 * 11 +
    // 6, so the message must name (6, 4, 1).
    big[plane + 50] = 300;
    // Group 300 is present in both rounds, yet the in-place round expects the overlap message, so
    // the overlap check has to come before the check of the groups.
    for (const bool inPlace : {false, true}) {
        try {
            if (inPlace)
                growTyped<std::uint16_t, std::uint8_t>(values, big, e, Element::UInt16, Element::UInt8, true,
                                                       srg::GrowOptions());
            else
                growTyped<std::uint16_t, std::uint8_t>(values, big, e, Element::UInt16, Element::UInt8, false,
                                                       srg::GrowOptions());
            ADD_FAILURE() << "accepted, in place " << inPlace;
        } catch (const std::invalid_argument& x) {
            EXPECT_NE(std::string(x.what()).find(inPlace ? "overlaps markers" : "marker 300 at (6, 4, 1) is a group "
                                                                                "that uint8 labels cannot hold"),
                      std::string::npos)
                << x.what();
        }
    }
}
