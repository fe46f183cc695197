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
    for (int k : {1, 2}) {
        const double y = 0.212671 * (k / 255.0) + 0.71516 * (k / 255.0) + 0.072169 * (k / 255.0);
        EXPECT_EQ(toLuv(Rgb(k, k, k)).l, y * 903.3) << "grey " << k;
    }
    const double y3 = 0.212671 * (3 / 255.0) + 0.71516 * (3 / 255.0) + 0.072169 * (3 / 255.0);
    EXPECT_EQ(toLuv(Rgb(3, 3, 3)).l, std::pow(y3, 0.3333333333333333) * 116 - 16);
}

TEST(ColorConversion, ClampsAndDefinedBytesForOddInput) {
    EXPECT_EQ(toRgb(luv(120, 0, 0)), Rgb(255, 255, 255));
    EXPECT_EQ(toRgb(luv(-5, 0, 0)), Rgb(0, 0, 0));
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    EXPECT_EQ(toRgb(luv(nan, 0, 0)), Rgb(0, 0, 0));
    EXPECT_EQ(toRgb(luv(50, nan, nan)), Rgb(0, 0, 0));
    // v' = 0 and infinite input give some bytes without faulting.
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
