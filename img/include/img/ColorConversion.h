#pragma once

#include "img/Array.h"
#include "img/Image.h"
#include "img/RGB.h"
#include "img/export.h"
#include "img/luv.h"

namespace img {

// Conversions between 8-bit RGB and CIE L*u*v*. The 8-bit components are taken as
// linear intensities (no gamma curve), mapped to XYZ with the BT.709 primaries and
// D65 white (white has Y = 1), and to L*u*v* against the stored reference white.
// Each returns fresh storage; the argument is only read.

/// RGB image to L*u*v*, same width and height.
SRG_EXPORT Image<luv> to_luv(const Image<RGB<unsigned char>>& rgb);
/// RGB array to L*u*v*, same size.
SRG_EXPORT Array<luv> to_luv(const Array<RGB<unsigned char>>& rgb);
/// L*u*v* image to RGB. Components are rounded and clamped to 0..255; NaN gives 0.
SRG_EXPORT Image<RGB<unsigned char>> to_rgb(const Image<luv>& luv);
/// L*u*v* array to RGB, as the image form.
SRG_EXPORT Array<RGB<unsigned char>> to_rgb(const Array<luv>& luv);

}  // namespace img
