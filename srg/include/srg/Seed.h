#pragma once

#include <cstdint>

/// A seed pixel: column `x`, row `y`, and the seed group it starts.
struct Seed {
    std::uint32_t x;
    std::uint32_t y;
    std::uint32_t group;
};
