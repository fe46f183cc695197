// srg::grow on 16-bit samples.
#include "GrowSamples.h"

// Both older overloads below end here, so 16-bit samples have one path into the engine, whichever
// signature the caller used.
void srg::grow(const std::uint16_t* const* values, Extent extent, MarkerPlanes markers, LabelPlanes labels,
               const GrowOptions& options) {
    detail::growing::growWithOptions(values, extent, markers, labels, options);
}

// The 2.2 overloads, kept in the 2.x ABI: the options they stand for.
void srg::grow(const std::uint16_t* const* values, Extent extent, const std::int32_t* const* markers,
               std::int32_t* const* labels, int connectivity, bool markBoundaries) {
    // The GrowOptions argument selects the overload above, since it cannot convert to an int
    // connectivity; nullptr in the mask slot means no mask.
    grow(values, extent, markers, labels, detail::growing::optionsOf(nullptr, connectivity, markBoundaries));
}

// The mask moves from its own parameter into the options.
void srg::grow(const std::uint16_t* const* values, Extent extent, const std::int32_t* const* markers,
               const std::uint8_t* const* mask, std::int32_t* const* labels, int connectivity, bool markBoundaries) {
    grow(values, extent, markers, labels, detail::growing::optionsOf(mask, connectivity, markBoundaries));
}
