#pragma once

#include <cstdint>
#include <vector>

#include "Growth.h"
#include "HugePages.h"

namespace srg::detail {

/// Marker bytes give at most 256 groups, so a label of `segment` (a group, or one
/// of the negative codes) fits 16 bits: half the memory, and the cache, of an int.
using SegmentLabel = std::int16_t;
using SegmentLabels = std::vector<SegmentLabel, HugePageAllocator<SegmentLabel>>;

/// An error text for a size that describes no image, or null.
const char* checkSize(int width, int height);

/// Labels every pixel of a checked, non-empty image, one group per marker value:
/// its group, kBoundary, or kUnreached / kQueued (both unreached); pixels outside
/// `mask` (one byte a pixel, non-zero inside; null: no mask) stay out of the
/// growth. Reads the caller's buffers in place and writes none of them, so a
/// caller may write its output over them afterwards.
SegmentLabels labelPixels(const unsigned char* rgb, const unsigned char* markers, const unsigned char* mask,
                          int width, int height, int mode, bool markBoundaries);

/// The label a caller sees: kQueued is unreached.
inline int labelOf(SegmentLabel l) noexcept { return l == kQueued ? kUnreached : l; }

}  // namespace srg::detail
