#pragma once

#include "img/RGB.h"
#include "img/luv.h"

namespace img::detail {

/// The L*u*v* value of one 8-bit colour, exactly as img::to_luv computes it.
luv luvOf(const RGB<unsigned char>& c) noexcept;

}  // namespace img::detail
