// segment() against a direct engine run, and its argument checks.
#include <gtest/gtest.h>

#include <random>
#include <stdexcept>
#include <vector>

#include "img/ColorConversion.h"
#include "srg/segment.h"
#include "srg/SRG.h"

namespace {

// Pixels are stored row by row: rgb holds 3 * w * h interleaved bytes, and markers one byte per
// pixel. Marker 0 means no seed; any other value is the number of the group the pixel seeds.
struct Input {
    int w, h;
    std::vector<unsigned char> rgb, markers;
};

// The draws share one generator, so adding, removing or reordering one changes everything drawn
// after it, and with it the image behind each seed number.
Input generate(unsigned seed) {
    std::mt19937 rng(seed);
    Input in;
    // Both sides run from 1 to 20, so n is at least 1 and the rng() % n below never divides by
    // zero.
    in.w = 1 + static_cast<int>(rng() % 20);
    in.h = 1 + static_cast<int>(rng() % 20);
    const int n = in.w * in.h;
    in.rgb.resize(3 * n);
    in.markers.assign(n, 0);
    // There are 2 to 7 levels, so the divisor levels - 1 is never zero. Integer division sets the
    // step: 2 levels give 0 and 255, while 7 levels give a step of 42 and a top value of 252.
    const int levels = 2 + static_cast<int>(rng() % 6);  // few levels: many ties
    for (auto& b : in.rgb) b = static_cast<unsigned char>((rng() % levels) * (255 / (levels - 1)));
    // Zero seeds is a possible draw and gives an image without markers. Two draws may hit the same
    // pixel, and the later one then replaces the earlier, so this is an upper limit on the markers
    // set.
    const int seeds = static_cast<int>(rng() % 6);
    for (int k = 0; k < seeds; ++k) in.markers[rng() % n] = static_cast<unsigned char>(1 + rng() % 2);
    return in;
}

// The engine's labels for the input, seeded as segment seeds it.
template <class T>
std::vector<int> direct(const img::Image<T>& values, const Input& in, bool mark) {
    SRG<T> e;
    // The inputs that reach this helper use only markers 1 and 2. Check this count before passing
    // an input with higher markers.
    for (int g = 0; g < 3; ++g) e.addSeedGroup();
    // Seeds are added row by row, left to right. A marker of 0 makes the condition false and adds
    // nothing.
    for (int y = 0; y < in.h; ++y)
        for (int x = 0; x < in.w; ++x)
            if (unsigned m = in.markers[y * in.w + x]) e.addSeed(m, x, y);
    e.processImage(values, mark);
    img::Image<int> labels = e.getLabelTesselation();
    return std::vector<int>(labels.getData(), labels.getData() + labels.getSize());
}

// Builds the pixel values independently of segment: mode 1 takes the raw RGB values as floats,
// mode 2 their mean, and every other mode L*u*v*. The results are compared for equality, so the
// arithmetic here has to match to the last bit.
std::vector<int> expectedLabels(const Input& in, int mode, bool mark) {
    img::Image<img::RGB<unsigned char>> rgb(in.w, in.h);
    // Relies on RGB<unsigned char> being three packed bytes in the same channel order as the
    // input.
    std::copy(in.rgb.begin(), in.rgb.end(), reinterpret_cast<unsigned char*>(rgb.getData()));
    const int n = in.w * in.h;
    if (mode == 1) {
        img::Image<img::RGB<float>> v(in.w, in.h);
        for (int i = 0; i < n; ++i) v.getData()[i] = img::RGB<float>(in.rgb[3 * i], in.rgb[3 * i + 1], in.rgb[3 * i + 2]);
        return direct(v, in, mark);
    }
    if (mode == 2) {
        img::Image<float> v(in.w, in.h);
        for (int i = 0; i < n; ++i) {
            // The sum is at most 765 and therefore exact in float; only the division by 3 rounds.
            const float s = static_cast<float>(in.rgb[3 * i]) + static_cast<float>(in.rgb[3 * i + 1]);
            v.getData()[i] = (s + static_cast<float>(in.rgb[3 * i + 2])) / 3.0f;
        }
        return direct(v, in, mark);
    }
    return direct(img::to_luv(rgb), in, mark);
}

// Narrowing to a byte turns the label -1 into 255, which is what the byte output is expected to
// hold for pixels that no group reached.
std::vector<unsigned char> expected(const Input& in, int mode) {
    std::vector<unsigned char> out;
    for (int l : expectedLabels(in, mode, false)) out.push_back(static_cast<unsigned char>(l));
    return out;
}

}  // namespace

TEST(Segment, EqualsADirectEngineRun) {
    for (unsigned s = 1; s <= 150; ++s) {
        const Input in = generate(s);
        // Modes 3 and -7 have no branch of their own and must give the same result as 0.
        for (int mode : {0, 1, 2, 3, -7}) {
            std::vector<unsigned char> out(in.w * in.h + 4, 0xAB);
            segment(in.rgb.data(), in.markers.data(), out.data(), in.w, in.h, mode);
            std::vector<unsigned char> want = expected(in, mode);
            want.insert(want.end(), 4, 0xAB);  // nothing past the image is written
            ASSERT_EQ(out, want) << "seed " << s << " mode " << mode;
            for (bool mark : {false, true}) {
                // Two extra elements act as a guard. The value 77 cannot be mistaken for a label,
                // since these inputs only have groups 1 and 2.
                std::vector<int> labels(in.w * in.h + 2, 77);
                segment_labels(in.rgb.data(), in.markers.data(), labels.data(), in.w, in.h, mode, mark);
                std::vector<int> wantLabels = expectedLabels(in, mode, mark);
                wantLabels.insert(wantLabels.end(), 2, 77);
                ASSERT_EQ(labels, wantLabels) << "seed " << s << " mode " << mode << " boundaries " << mark;
                // The options entry, the same run.
                srg::SegmentOptions o;
                o.space = mode;
                o.boundaries = mark;
                std::vector<int> viaOptions(in.w * in.h + 2, 77);
                // The options entry takes the address of a plane pointer, so the pointer needs a
                // variable of its own.
                int* plane = viaOptions.data();
                srg::segment(in.rgb.data(), in.w, in.h, in.markers.data(), &plane, o);
                ASSERT_EQ(viaOptions, wantLabels) << "srg::segment, seed " << s << " mode " << mode;
            }
        }
    }
}

TEST(Segment, LabelsOfTopGroupsAndBoundaries) {
    // Groups 254 and 255 come back as themselves, not as the codes of -2 and -1;
    // -2 appears only under boundary marking.
    const unsigned char rgb[] = {0, 0, 0, 0, 0, 0, 9, 9, 9, 200, 200, 200, 200, 200, 200};
    // The seeds sit at the two ends. Pixels 1 and 3 equal their neighbouring seed and join at no
    // cost; the 9 in the middle comes last, nearer to 0 than to 200, and so joins 254. With
    // marking on it touches both groups and becomes -2.
    const unsigned char markers[] = {254, 0, 0, 0, 255};
    int labels[5];
    segment_labels(rgb, markers, labels, 5, 1, 1, false);
    EXPECT_EQ(std::vector<int>(labels, labels + 5), (std::vector<int>{254, 254, 254, 255, 255}));
    segment_labels(rgb, markers, labels, 5, 1, 1, true);
    EXPECT_EQ(std::vector<int>(labels, labels + 5), (std::vector<int>{254, 254, -2, 255, 255}));
    // Without any seed nothing can grow, so every label stays -1 even with marking on.
    const unsigned char none[] = {0, 0, 0, 0, 0};
    segment_labels(rgb, none, labels, 5, 1, 0, true);
    EXPECT_EQ(std::vector<int>(labels, labels + 5), (std::vector<int>(5, -1)));
    EXPECT_THROW(segment_labels(rgb, markers, nullptr, 5, 1, 0, false), std::invalid_argument);
    EXPECT_THROW(segment_labels(rgb, markers, labels, -5, 1, 0, false), std::invalid_argument);
}

TEST(Segment, GreyAndRgbValuesAreUnscaled) {
    // Grey (1,1,2) is 4/3: nearer to the black seed of group 1 than to the grey 3 of group 2.
    const unsigned char rgb[] = {3, 3, 3, 1, 1, 2, 0, 0, 0};
    const unsigned char markers[] = {2, 0, 1};
    unsigned char out[3];
    segment(rgb, markers, out, 3, 1, 2);
    EXPECT_EQ(out[1], 1);
    // In RGB (255,0,128) is far nearer to (255,0,120) than to (0,0,0).
    const unsigned char rgb2[] = {255, 0, 120, 255, 0, 128, 0, 0, 0};
    // The markers are reused, so the left pixel is group 2 and the right one group 1.
    segment(rgb2, markers, out, 3, 1, 1);
    EXPECT_EQ(out[1], 2);
}

// Column v has grey v in both rows, and the upper pixel carries marker v. Each lower pixel matches
// the one above exactly and differs from all other columns. Column 0 has marker 0 and so no seed,
// which is why the checks start at 1.
TEST(Segment, AnyMarkerValueIsAGroup) {
    std::vector<unsigned char> rgb(3 * 256 * 2, 0), markers(256 * 2, 0), out(256 * 2);
    for (int v = 0; v < 256; ++v) {
        markers[v] = static_cast<unsigned char>(v);
        for (int c = 0; c < 3; ++c) rgb[3 * v + c] = rgb[3 * (256 + v) + c] = static_cast<unsigned char>(v);
    }
    segment(rgb.data(), markers.data(), out.data(), 256, 2, 1);
    for (int v = 1; v < 256; ++v) {
        EXPECT_EQ(out[v], v);
        EXPECT_EQ(out[256 + v], v);  // the pixel below has the same colour
    }
}

TEST(Segment, RejectsBadArgumentsWithoutWriting) {
    unsigned char rgb[12] = {}, markers[4] = {1}, out[4] = {7, 7, 7, 7};
    // 46341 * 46341 is 2147488281, just above the largest 32-bit int, and 65536 * 65536 wraps to 0
    // in 32 bits, which could pass for an empty image. The buffers hold only four pixels, so these
    // sizes must be refused before any pixel is read.
    struct Case { int w, h; const unsigned char* rgb; const unsigned char* markers; unsigned char* out; } cases[] = {
        {-1, 2, rgb, markers, out},     {2, -1, rgb, markers, out},      {46341, 46341, rgb, markers, out},
        {65536, 65536, rgb, markers, out}, {2, 2, nullptr, markers, out}, {2, 2, rgb, nullptr, out},
        {2, 2, rgb, markers, nullptr},
    };
    for (const Case& c : cases)
        EXPECT_THROW(segment(c.rgb, c.markers, c.out, c.w, c.h, 0), std::invalid_argument) << c.w << " x " << c.h;
    // An empty image is accepted even with null pointers, whereas a null pointer with a 2 x 2 size
    // throws.
    segment(nullptr, nullptr, nullptr, 0, 5, 0);  // nothing to do
    segment(rgb, markers, out, 3, 0, 0);
    for (unsigned char b : out) EXPECT_EQ(b, 7);
}

TEST(Segment, OutputMayShareTheMarkerOrImageBuffer) {
    for (unsigned s = 1; s <= 20; ++s) {
        const Input in = generate(s);
        const std::size_t n = in.markers.size();
        for (int mode : {0, 1, 2}) {
            std::vector<unsigned char> want(n);
            segment(in.rgb.data(), in.markers.data(), want.data(), in.w, in.h, mode);
            // out is the marker buffer.
            std::vector<unsigned char> markers = in.markers;
            segment(in.rgb.data(), markers.data(), markers.data(), in.w, in.h, mode);
            EXPECT_EQ(markers, want) << "seed " << s << " mode " << mode;
            // out is the start, and the end, of the RGB buffer.
            for (std::size_t offset : {std::size_t(0), 2 * n}) {
                // A fresh copy for each offset, because the run overwrites part of its own input.
                // At offset 2 * n the output fills exactly the last third of the 3 * n bytes.
                std::vector<unsigned char> rgb = in.rgb;
                segment(rgb.data(), in.markers.data(), rgb.data() + offset, in.w, in.h, mode);
                EXPECT_EQ(std::vector<unsigned char>(rgb.begin() + offset, rgb.begin() + offset + n), want)
                    << "seed " << s << " mode " << mode << " offset " << offset;
            }
        }
    }
}

// An image large enough that segment estimates the L*u*v* palette worth building
// (4 B per pixel plus 3 MB of tables against 24 B per pixel), but whose every
// pixel has a colour of its own, so the palette itself would be too large and
// the plain L*u*v* array is used after all. Its labels are the engine's.
TEST(Segment, PaletteTooLargeFallsBackToThePlainArray) {
    Input in;
    in.w = 500;
    in.h = 400;
    const int n = in.w * in.h;
    in.rgb.resize(3 * static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        // The largest value is 199999 * 83 = 16599917, below 2^24 = 16777216, so no colour
        // repeats. A larger image or factor could pass that limit and lose the top bits.
        const unsigned c = static_cast<unsigned>(i) * 83u;  // distinct 24-bit colours
        in.rgb[3 * i] = static_cast<unsigned char>(c >> 16);
        in.rgb[3 * i + 1] = static_cast<unsigned char>(c >> 8);
        in.rgb[3 * i + 2] = static_cast<unsigned char>(c);
    }
    in.markers.assign(n, 0);
    in.markers[0] = 1;
    // Index 100017 is row 200, column 17. Group 1 is seeded in two opposite corners, so it grows
    // from two separate places.
    in.markers[n / 2 + 17] = 2;
    in.markers[n - 1] = 1;
    for (bool mark : {false, true}) {
        std::vector<int> labels(n);
        segment_labels(in.rgb.data(), in.markers.data(), labels.data(), in.w, in.h, 0, mark);
        EXPECT_EQ(labels, expectedLabels(in, 0, mark)) << "boundaries " << mark;
    }
}

TEST(Segment, TheOptionsEntryRefusesWhatItCannotRead) {
    const unsigned char rgb[6] = {0, 0, 0, 9, 9, 9}, markers[2] = {1, 2};
    int labels[2] = {7, 7};
    int* plane = labels;
    srg::SegmentOptions small;
    small.size = 8;
    EXPECT_THROW(srg::segment(rgb, 2, 1, markers, &plane, small), std::invalid_argument);
    srg::LabelPlanes odd(&plane);
    odd.type = static_cast<srg::Element>(9);
    EXPECT_THROW(srg::segment(rgb, 2, 1, markers, odd), std::invalid_argument);
    // The 7s must survive both refusals, which shows that the checks come before any write.
    EXPECT_EQ(7, labels[0]);
    EXPECT_EQ(7, labels[1]);
    // The same buffers with default options succeed. Both pixels are seeds, so their labels are
    // simply their markers.
    srg::segment(rgb, 2, 1, markers, &plane);
    EXPECT_EQ(1, labels[0]);
    EXPECT_EQ(2, labels[1]);
}
