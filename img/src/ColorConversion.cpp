/*
 * Applies per-colour arithmetic in both directions over whole images and arrays. Each public
 * function allocates a result of its argument's size and hands both buffers to convert, with luvOf
 * or toRgb as the step. luvOf has external linkage so that segmentation gets the same values. No
 * state is shared between elements.
 */
#include "img/ColorConversion.h"

#include <cmath>
#include <cstdint>

#include "LuvOf.h"

namespace img {

// Every expression below is evaluated left to right as written; the order of the
// terms is part of the result.
luv detail::luvOf(const RGB<unsigned char>& c) noexcept {
    const double r = c.r / 255.0;
    const double g = c.g / 255.0;
    const double b = c.b / 255.0;
    const double Y = 0.212671 * r + 0.71516 * g + 0.072169 * b;
    // For black, D below would also be 0 and the divisions would give NaN.
    if (Y == 0.0) return luv(0.0, 0.0, 0.0);
    const double L = Y >= 0.008856 ? std::pow(Y, 0.3333333333333333) * 116.0 - 16.0 : Y * 903.3;
    const double X = 0.412453 * r + 0.35758 * g + 0.180423 * b;
    const double Z = 0.019334 * r + 0.119193 * g + 0.950227 * b;
    const double D = 15.0 * Y + X + 3.0 * Z;
    const double L13 = 13.0 * L;
    const double u = L13 * (4.0 * X / D - 0.197839);
    const double v = L13 * (9.0 * Y / D - 0.468342);
    return luv(L, u, v);
}

namespace {

// NaN is tested first because it fails both range comparisons and would reach the cast, which is
// undefined for it. Adding 0.5 before truncation rounds: 99.6 becomes 100.1, then 100.
unsigned char toByte(double x) {
    if (std::isnan(x)) return 0;
    if (x < 0.0) return 0;
    if (x > 255.0) return 255;
    return static_cast<unsigned char>(x + 0.5);
}

RGB<unsigned char> toRgb(const luv& c) {
    const double L = c.l;
    // L is a divisor below, so zero lightness returns black whatever u and v hold.
    if (L == 0.0) return RGB<unsigned char>(0, 0, 0);
    const double vp = c.v / 13.0 / L + 0.468342;
    // The branches meet at L = 8: (24 / 116)^3 and 8 / 903.3 are both about 0.008856, the
    // threshold in luvOf.
    const double Y = L >= 8.0 ? std::pow((L + 16.0) / 116.0, 3.0) : L / 903.3;
    const double up = c.u / 13.0 / L + 0.197839;
    // Inverts luvOf's ratios: vp = 9Y / D gives D = 9Y / vp, hence X = up * D / 4.
    const double X = up * 9.0 * Y * 0.25 / vp;
    const double Z = ((9.0 / vp - 15.0) * Y - X) / 3.0;
    const double R = (3.2404813432 * X - 1.5371515163 * Y - 0.4985363262 * Z) * 255.0;
    const double G = (-0.96925495 * X + 1.8759900015 * Y + 0.0415559266 * Z) * 255.0;
    const double B = (0.0556466391 * X - 0.2040413384 * Y + 1.0573110696 * Z) * 255.0;
    return RGB<unsigned char>(toByte(R), toByte(G), toByte(B));
}

template <class Out, class In, class F>
void convert(const In* in, Out* out, std::uint32_t n, F f) {
    for (std::uint32_t i = 0; i < n; ++i) out[i] = f(in[i]);
}

}  // namespace

Image<luv> to_luv(const Image<RGB<unsigned char>>& rgb) {
    Image<luv> result(rgb.getWidth(), rgb.getHeight());
    convert(rgb.getData(), result.getData(), rgb.getSize(), detail::luvOf);
    return result;
}

Array<luv> to_luv(const Array<RGB<unsigned char>>& rgb) {
    Array<luv> result(rgb.getSize());
    convert(rgb.getData(), result.getData(), rgb.getSize(), detail::luvOf);
    return result;
}

Image<RGB<unsigned char>> to_rgb(const Image<luv>& luv) {
    Image<RGB<unsigned char>> result(luv.getWidth(), luv.getHeight());
    convert(luv.getData(), result.getData(), luv.getSize(), toRgb);
    return result;
}

Array<RGB<unsigned char>> to_rgb(const Array<luv>& luv) {
    Array<RGB<unsigned char>> result(luv.getSize());
    convert(luv.getData(), result.getData(), luv.getSize(), toRgb);
    return result;
}

}  // namespace img
