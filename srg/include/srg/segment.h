#pragma once

#include <cstdint>

#include "img/export.h"
#include "srg/grow.h"

/// Segments an interleaved 8-bit RGB image by seeded region growing.
///
/// - `rgb`: 3 * width * height bytes, r, g, b per pixel, row-major.
/// - `markers`: width * height bytes; 0 is no seed, any other value v makes the
///   pixel a seed of group v. Every group 1..255 that has seeds grows a region.
/// - `out`: width * height bytes, each the low byte of the pixel's label: the
///   group number of the region that claimed it, or 255 when no seed exists.
///   Nothing else in `out` is written.
/// - `mode`: 1 RGB with float components, 2 grey level, anything else CIE L*u*v*.
///
/// Throws std::invalid_argument (writing nothing) for a negative width or
/// height, 3 * width * height above 2147483647, or a null pointer while the
/// image has pixels; std::bad_alloc when memory runs out. A 0-pixel image
/// writes nothing.
SRG_EXPORT void segment(const unsigned char* rgb, const unsigned char* markers, unsigned char* out, int width,
                        int height, int mode);

/// Segments like `segment`, under either growth policy, and writes each pixel's
/// label as an int: the group number of the region that claimed it, -1 where no
/// region reached it, and, with `markBoundaries`, -2 for a pixel that touches two
/// regions (growth does not pass through it). Without `markBoundaries` this is
/// the nearest-value policy of `segment`, and the low byte of each label is
/// `segment`'s output byte.
///
/// `labels` receives width * height ints and may overlap the input buffers; the
/// argument rules and exceptions are those of `segment`.
SRG_EXPORT void segment_labels(const unsigned char* rgb, const unsigned char* markers, int* labels, int width,
                               int height, int mode, bool markBoundaries);

/// Segments like `segment_labels`, keeping out the pixels outside a mask: `mask`
/// is width * height bytes, non-zero inside (null: no mask, every pixel inside).
/// The rule is that of the masked `srg::grow`: a pixel outside is never seeded,
/// queued or labelled (its label is -1) and is no neighbour of anything, so the
/// neighbour order with outside pixels dropped decides every tie; a marker on it
/// is ignored; a mask that is non-zero everywhere gives the labels of no mask.
/// The mask is only read, where it lies, before any label is written, so it may
/// overlap any of the buffers. The argument rules and exceptions are those of
/// `segment`.
SRG_EXPORT void segment_labels(const unsigned char* rgb, const unsigned char* markers, const unsigned char* mask,
                               int* labels, int width, int height, int mode, bool markBoundaries);

namespace srg {

/// The options of a photo's segmentation, one value: a new option is a new
/// field. `size` works as in GrowOptions.
struct SegmentOptions {
    std::uint32_t size = sizeof(SegmentOptions);
    /// The value space: 1 RGB with float components, 2 grey level, anything else
    /// (the default, 0) CIE L*u*v*, as `mode` of `segment`.
    int space = 0;
    /// A pixel touching two regions becomes a boundary pixel (-2).
    bool boundaries = false;
    /// Null, or width * height bytes, non-zero inside: the rules of the masked
    /// `segment_labels`.
    const unsigned char* mask = nullptr;
};

/// The photo entry: `segment_labels` with its options as one value and the
/// labels as typed planes (one plane of width * height, `std::int32_t`
/// today). The rules and errors are those of `segment_labels`, which forwards
/// here; a label type this library does not know, or an options `size` too
/// small, is refused with std::invalid_argument.
SRG_EXPORT void segment(const unsigned char* rgb, int width, int height, const unsigned char* markers,
                        LabelPlanes labels, const SegmentOptions& options = SegmentOptions());

}  // namespace srg
