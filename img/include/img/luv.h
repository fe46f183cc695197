#pragma once

#include <iosfwd>

#include "img/export.h"

namespace img {

/// A CIE L*u*v* colour: lightness `l`, chromaticity `u` and `v`, all doubles.
struct SRG_EXPORT luv {
    double l, u, v;

    constexpr luv() noexcept : l(0.0), u(0.0), v(0.0) {}
    constexpr luv(double lightness, double uc, double vc) noexcept : l(lightness), u(uc), v(vc) {}

    friend constexpr bool operator==(const luv& a, const luv& b) noexcept {
        return a.l == b.l && a.u == b.u && a.v == b.v;
    }
    friend constexpr bool operator!=(const luv& a, const luv& b) noexcept { return !(a == b); }
};

/// Writes "[l,u,v]" using the stream's own formatting of doubles; no spaces, no newline.
SRG_EXPORT std::ostream& operator<<(std::ostream& os, const luv& c);

}  // namespace img
