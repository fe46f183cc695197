#pragma once

// Where the planes of a volume lie in one block, for the tests of srg::grow:
// one after another, evenly spaced with gaps, evenly spaced in descending
// order, or with uneven gaps (the engine indexes evenly spaced planes without
// finding each voxel's plane, and the others by division).
#include <cstddef>
#include <vector>

namespace srg::testing {

enum class Spacing { Packed, Gapped, Descending, Uneven };

/// The element at which plane z of d planes of `plane` elements starts.
inline std::size_t planeStart(Spacing spacing, int z, int d, int plane) {
    const auto u = [](int x) { return static_cast<std::size_t>(x); };
    switch (spacing) {
        case Spacing::Gapped: return u(z) * u(plane + 3);
        case Spacing::Descending: return u(d - 1 - z) * u(plane + 5);
        case Spacing::Uneven: return u(z) * u(plane) + u(z * (z + 1) / 2);
        default: return u(z) * u(plane);
    }
}

/// The plane pointers of `depth` planes of `plane` elements laid one after another from `base`.
template <class T>
std::vector<T*> planesOf(T* base, int depth, int plane) {
    std::vector<T*> out;
    for (int z = 0; z < depth; ++z) out.push_back(base + static_cast<std::size_t>(z) * static_cast<std::size_t>(plane));
    return out;
}

}  // namespace srg::testing
