// srg::grow on float samples.
#include "GrowSamples.h"

// Without a mask, the sample type comes from `values` being float.
void srg::grow(const float* const* values, Extent extent, const std::int32_t* const* markers,
               std::int32_t* const* labels, int connectivity, bool markBoundaries) {
    // The null takes the mask's place, so both overloads run through the same growSamples and
    // differ in that one argument.
    detail::growing::growSamples(values, extent, markers, nullptr, labels, connectivity, markBoundaries);
}

void srg::grow(const float* const* values, Extent extent, const std::int32_t* const* markers,
               const std::uint8_t* const* mask, std::int32_t* const* labels, int connectivity, bool markBoundaries) {
    detail::growing::growSamples(values, extent, markers, mask, labels, connectivity, markBoundaries);
}
