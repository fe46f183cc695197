// Fuzzes srg::grow: extent, channels, connectivity, sample type, policy, values,
// markers and the layout of the label planes (apart, over the markers, in a block
// with gaps, descending) all come from the input. Every plane or block is a
// buffer of its own, sized exactly, so any read or write past one is caught.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <algorithm>
#include <limits>
#include <set>
#include <stdexcept>
#include <vector>

#include "check.h"
#include "srg/grow.h"

namespace {

template <class S>
void run(ByteReader& in, const srg::Extent& e, int connectivity, bool mark,
         const std::vector<std::vector<std::int32_t>>& markers) {
    const std::size_t plane = static_cast<std::size_t>(e.width) * e.height;
    std::vector<std::vector<S>> values(static_cast<std::size_t>(e.depth * e.channels), std::vector<S>(plane));
    for (auto& p : values)
        for (S& v : p) {
            if constexpr (sizeof(S) == 1) v = in.byte();
            else if constexpr (sizeof(S) == 2) v = static_cast<S>(in.byte() << 8 | in.byte());
            else {
                const unsigned char b = in.byte();  // a few levels, and now and then NaN or infinity
                v = b == 255 ? std::numeric_limits<float>::quiet_NaN()
                    : b == 254 ? std::numeric_limits<float>::infinity()
                               : static_cast<float>(b % 7) * 0.5f;
            }
        }
    std::vector<const S*> vp;
    for (auto& p : values) vp.push_back(p.data());
    // Where the label planes lie: 0 planes of their own; 1 over copies of the
    // markers; 2 one block, planes `gap` words apart; 3 the same in descending
    // order. In the block layouts an odd gap puts the labels over the markers too.
    const unsigned layout = in.byte() % 4, gap = in.byte() % 8;
    const bool aliased = layout == 1 || (layout >= 2 && gap % 2 == 1);
    const std::size_t d = static_cast<std::size_t>(e.depth);
    std::vector<std::vector<std::int32_t>> planes(d, std::vector<std::int32_t>(plane, 5));
    std::vector<std::int32_t> block(layout >= 2 ? d * (plane + gap) : 0, 5);
    std::vector<std::int32_t*> lp;
    for (std::size_t z = 0; z < d; ++z) {
        const std::size_t slot = layout == 3 ? d - 1 - z : z;
        lp.push_back(layout >= 2 ? block.data() + slot * (plane + gap) : planes[z].data());
        if (aliased) std::copy(markers[z].begin(), markers[z].end(), lp[z]);
    }
    std::vector<const std::int32_t*> mp;
    for (std::size_t z = 0; z < d; ++z) mp.push_back(aliased ? lp[z] : markers[z].data());
    srg::grow(vp.data(), e, mp.data(), lp.data(), connectivity, mark);
    std::set<std::int32_t> seeded;
    for (const auto& p : markers)
        for (std::int32_t m : p)
            if (m) seeded.insert(m);
    for (int z = 0; z < e.depth; ++z)
        for (std::size_t i = 0; i < plane; ++i) {
            const std::int32_t m = markers[z][i], l = lp[z][i];
            if (m) FUZZ_CHECK(l == m);  // seeds keep their group
            // Every label is a seeded group or a code.
            FUZZ_CHECK(l == -1 || (mark && l == -2) || seeded.count(l) == 1);
            if (seeded.empty()) FUZZ_CHECK(l == -1);
        }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    ByteReader in(data, size);
    const unsigned char shape = in.byte();
    srg::Extent e{1 + in.byte() % 12, 1 + in.byte() % 12, 1 + in.byte() % 5, 1 + in.byte() % 4};
    const int connectivities[] = {4, 8, 6, 26};
    int connectivity = connectivities[shape & 3];
    // On a volume 4 becomes 6, and 8 becomes 10, which is refused.
    if (e.depth > 1 && (connectivity == 4 || connectivity == 8)) connectivity = connectivity == 4 ? 6 : 10;
    const bool mark = shape & 4;
    const int type = (shape >> 3) % 3;
    const unsigned char markerMask = in.byte();
    std::vector<std::vector<std::int32_t>> markers(static_cast<std::size_t>(e.depth),
                                                   std::vector<std::int32_t>(static_cast<std::size_t>(e.width) * e.height));
    for (auto& p : markers)
        for (std::int32_t& m : p) {
            const unsigned char b = in.byte() & markerMask;
            m = b < 200 ? b : 100000 + b;  // sparse, large group numbers too
        }
    try {
        if (type == 0) run<std::uint8_t>(in, e, connectivity, mark, markers);
        else if (type == 1) run<std::uint16_t>(in, e, connectivity, mark, markers);
        else run<float>(in, e, connectivity, mark, markers);
    } catch (const std::invalid_argument& error) {
        if (connectivity != 10) std::fprintf(stderr, "unexpected: %s\n", error.what());
        FUZZ_CHECK(connectivity == 10);  // the only argument the input can make invalid
    }
    return 0;
}
