#pragma once

#include <cstdint>
#include <list>
#include <memory_resource>

#include "srg/Pixel.h"

/// One growing region: its label, the running mean of its members' values, and
/// the members in the order they joined.
///
/// T is the pixel value type; `T()` must be the zero value. The member list takes
/// its nodes from a memory resource, which the engine gives a pool per run.
template <class T>
struct Region {
    int label = -1;          ///< -1 until seeded, then the seed group index
    T mean = T();
    std::uint32_t size = 0;  ///< number of entries in `members`
    std::pmr::list<Pixel<T>*> members;

    explicit Region(std::pmr::memory_resource* nodes = std::pmr::get_default_resource()) noexcept
        : members(nodes) {}
};
