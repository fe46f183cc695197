#pragma once

#include "img/export.h"

namespace img {

/// An RGB triple. `RGB<unsigned char>` is exactly three bytes, r first, so an
/// array of them is byte for byte an interleaved 8-bit RGB buffer.
template <class T>
struct SRG_EXPORT RGB {
    T r, g, b;

    constexpr RGB() noexcept : r(), g(), b() {}
    constexpr RGB(T red, T green, T blue) noexcept : r(red), g(green), b(blue) {}

    friend constexpr bool operator==(const RGB& a, const RGB& c) noexcept {
        return a.r == c.r && a.g == c.g && a.b == c.b;
    }
    friend constexpr bool operator!=(const RGB& a, const RGB& c) noexcept { return !(a == c); }
};

static_assert(sizeof(RGB<unsigned char>) == 3, "RGB<unsigned char> must be three bytes");

}  // namespace img
