#pragma once

#include <cstdint>
#include <list>

#include "srg/Pixel.h"

/// One growing region: its label, the running mean of its members' values, and
/// the members in the order they joined.
///
/// T is the pixel value type; `T()` must be the zero value.
template <class T>
struct Region {
    int label = -1;       ///< -1 until seeded, then the seed group index
    T mean = T();
    std::uint32_t size = 0;  ///< number of entries in `members`
    std::list<Pixel<T>*> members;
};
