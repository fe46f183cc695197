#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

#include "img/ColorConversion.h"

using img::luv;
using Rgb = img::RGB<unsigned char>;

namespace {

luv toLuv(Rgb c) {
    img::Array<Rgb> a(1u, c);
    return img::to_luv(a).getData()[0];
}

Rgb toRgb(luv c) {
    img::Array<luv> a(1u, c);
    return img::to_rgb(a).getData()[0];
}

}  // namespace

TEST(ColorConversion, NamedColours) {
    EXPECT_EQ(toLuv(Rgb(0, 0, 0)), luv(0, 0, 0));
    EXPECT_EQ(toRgb(luv(0, 37, -12)), Rgb(0, 0, 0));

    const luv white = toLuv(Rgb(255, 255, 255));
    EXPECT_EQ(white.l, 100.0);
    EXPECT_GT(white.u, 0.0);
    EXPECT_GT(white.v, 0.0);
    EXPECT_LT(white.u, 1e-3);
    EXPECT_LT(white.v, 1e-3);

    struct Case { Rgb rgb; int signU, signV; } cases[] = {
        {Rgb(255, 0, 0), 1, 1}, {Rgb(0, 255, 0), -1, 1}, {Rgb(0, 0, 255), -1, -1}};
    for (const Case& c : cases) {
        const luv l = toLuv(c.rgb);
        EXPECT_EQ(l.u > 0 ? 1 : -1, c.signU);
        EXPECT_EQ(l.v > 0 ? 1 : -1, c.signV);
        EXPECT_EQ(toRgb(l), c.rgb);
    }
    EXPECT_EQ(toRgb(white), Rgb(255, 255, 255));
}

TEST(ColorConversion, LightnessBranches) {
    // Worked out by hand from the stated constants (the Y weights add up to 1, so
    // grey k has Y = k / 255): below Y = 0.008856, L = 903.3 Y; above it,
    // L = 116 Y^(1/3) - 16. Greys 1 and 2 lie below, grey 3 above.
    EXPECT_NEAR(toLuv(Rgb(1, 1, 1)).l, 3.5423529411764703, 1e-12);
    EXPECT_NEAR(toLuv(Rgb(2, 2, 2)).l, 7.0847058823529405, 1e-12);
    EXPECT_NEAR(toLuv(Rgb(3, 3, 3)).l, 10.382645826501061, 1e-12);
    // With the rounded constants the two branches are not exactly continuous,
    // but they meet within 1e-4 at the threshold (7.99962 against 7.99959).
    EXPECT_NEAR(0.008856 * 903.3, std::pow(0.008856, 1.0 / 3.0) * 116 - 16, 1e-4);
}

TEST(ColorConversion, ClampsAndDefinedBytesForOddInput) {
    EXPECT_EQ(toRgb(luv(120, 0, 0)), Rgb(255, 255, 255));
    EXPECT_EQ(toRgb(luv(-5, 0, 0)), Rgb(0, 0, 0));
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    EXPECT_EQ(toRgb(luv(nan, 0, 0)), Rgb(0, 0, 0));
    EXPECT_EQ(toRgb(luv(50, nan, nan)), Rgb(0, 0, 0));
    // v' = 0 and infinite input give some bytes without faulting. These three
    // calls check nothing themselves: under UndefinedBehaviorSanitizer (the asan
    // build) they fail on a float-to-integer conversion out of range.
    toRgb(luv(50, 0, -13 * 50 * 0.468342));
    toRgb(luv(inf, -inf, inf));
    toRgb(luv(1e300, 1e300, -1e300));
}

TEST(ColorConversion, ShapesStorageAndArgument) {
    img::Image<Rgb> flat(4, 0);
    img::Image<luv> l = img::to_luv(flat);
    EXPECT_EQ(l.getWidth(), 4);
    EXPECT_EQ(l.getHeight(), 0);
    EXPECT_EQ(l.getSize(), 0u);
    EXPECT_EQ(img::to_rgb(l).getWidth(), 4);
    EXPECT_EQ(img::to_luv(img::Array<Rgb>(0u)).getSize(), 0u);
    EXPECT_EQ(img::to_luv(img::Image<Rgb>()).getSize(), 0u);

    img::Image<Rgb> a(3, 2, Rgb(10, 200, 30));
    img::Image<Rgb> shared(a);
    img::Image<luv> out = img::to_luv(a);
    EXPECT_EQ(a.getRefCount(), 2);
    EXPECT_EQ(out.getRefCount(), 1);
    EXPECT_EQ(out.getWidth(), 3);
    EXPECT_EQ(out.getHeight(), 2);
    EXPECT_EQ(static_cast<const img::Image<Rgb>&>(a).getData()[5], Rgb(10, 200, 30));
    // The image and array forms agree element by element.
    EXPECT_EQ(static_cast<const img::Image<luv>&>(out).getData()[4], toLuv(Rgb(10, 200, 30)));
    img::Image<Rgb> back = img::to_rgb(out);
    EXPECT_EQ(out.getRefCount(), 1);
    EXPECT_EQ(static_cast<const img::Image<Rgb>&>(back).getData()[0], Rgb(10, 200, 30));
}

TEST(ColorConversion, EveryColourRoundTrips) {
    // All 2^24 colours in one image, to L*u*v* and back.
    img::Image<Rgb> all(4096, 4096);
    Rgb* p = all.getData();
    for (std::uint32_t i = 0; i < (1u << 24); ++i) p[i] = Rgb(i >> 16, (i >> 8) & 0xFF, i & 0xFF);
    img::Image<Rgb> back = img::to_rgb(img::to_luv(all));
    const Rgb* q = static_cast<const img::Image<Rgb>&>(back).getData();
    const Rgb* o = static_cast<const img::Image<Rgb>&>(all).getData();
    std::uint32_t mismatches = 0;
    for (std::uint32_t i = 0; i < (1u << 24); ++i) {
        if (q[i] != o[i]) {
            if (++mismatches <= 10)
                ADD_FAILURE() << "colour " << int(o[i].r) << "," << int(o[i].g) << "," << int(o[i].b) << " came back as "
                              << int(q[i].r) << "," << int(q[i].g) << "," << int(q[i].b);
        }
    }
    EXPECT_EQ(mismatches, 0u);
}
