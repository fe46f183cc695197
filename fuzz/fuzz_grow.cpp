// Fuzzes srg::grow: extent, channels, connectivity, sample type, policy, values
// and markers all come from the input. Every plane is a buffer of its own, sized
// exactly, so any read or write past a plane is caught.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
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
    std::vector<const std::int32_t*> mp;
    for (auto& p : markers) mp.push_back(p.data());
    std::vector<std::vector<std::int32_t>> labels(static_cast<std::size_t>(e.depth), std::vector<std::int32_t>(plane, 5));
    std::vector<std::int32_t*> lp;
    for (auto& p : labels) lp.push_back(p.data());
    srg::grow(vp.data(), e, mp.data(), lp.data(), connectivity, mark);
    bool anySeed = false;
    for (const auto& p : markers)
        for (std::int32_t m : p) anySeed |= m != 0;
    for (int z = 0; z < e.depth; ++z)
        for (std::size_t i = 0; i < plane; ++i) {
            const std::int32_t m = markers[z][i], l = labels[z][i];
            if (m) FUZZ_CHECK(l == m);  // seeds keep their group
            FUZZ_CHECK(l == -1 || (mark && l == -2) || l > 0);
            if (!anySeed) FUZZ_CHECK(l == -1);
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
