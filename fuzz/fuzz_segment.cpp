// Fuzzes segment(): size, mode, pixels and markers all come from the input.
// Buffers are sized exactly, so any read or write past them is caught.
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "check.h"
#include "srg/segment.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    ByteReader in(data, size);
    const unsigned char shape = in.byte();
    int width = in.byte() % 40, height = in.byte() % 40;  // at most 1600 pixels: milliseconds per input
    const int mode = static_cast<signed char>(in.byte());
    const unsigned char markerMask = in.byte();
    if (shape & 1) width = -width - 1;  // sometimes an invalid size, which must be rejected
    if (shape & 2) height = -height - 1;
    if ((shape & 0x0C) == 0x0C) width = 70000, height = 70000;  // beyond 32 bits

    if (width < 0 || height < 0 || (width == 70000 && height == 70000)) {
        unsigned char dummy = 0;
        bool threw = false;
        try {
            segment(&dummy, &dummy, &dummy, width, height, mode);
        } catch (const std::invalid_argument&) {
            threw = true;
        }
        FUZZ_CHECK(threw && dummy == 0);
        return 0;
    }
    const std::size_t n = static_cast<std::size_t>(width) * height;
    std::vector<unsigned char> rgb(3 * n), markers(n);
    for (auto& b : rgb) b = in.byte();
    for (auto& m : markers) m = in.byte() & markerMask;  // the mask keeps seeds sparse or absent

    std::vector<unsigned char> out(n, 0xCC), again(n, 0x33);
    segment(rgb.data(), markers.data(), out.data(), width, height, mode);
    segment(rgb.data(), markers.data(), again.data(), width, height, mode);
    FUZZ_CHECK(out == again);  // nothing carries over between calls

    bool present[256] = {};
    bool anySeed = false;
    for (unsigned char m : markers) present[m] = true, anySeed |= m != 0;
    for (std::size_t i = 0; i < n; ++i) {
        if (markers[i]) FUZZ_CHECK(out[i] == markers[i]);  // seeds keep their group
        if (anySeed) FUZZ_CHECK(out[i] != 0 && present[out[i]]);
        else FUZZ_CHECK(out[i] == 255);
    }
    return 0;
}
