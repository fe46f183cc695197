// The C++ entries with C names, for the Python tests' reference through ctypes:
// ctypes cannot call C++ names, and mangled ones would tie the tests to one ABI.
// Each returns 0, or 1 after an exception (whose message goes to `error`).
#include <cstdint>
#include <cstring>
#include <exception>

#include "srg/grow.h"
#include "srg/segment.h"

namespace {

// Runs f and turns its outcome into a status code, so that a std::exception ends here rather than
// unwinding into the C caller. Being noexcept, it ends the process if f throws something of
// another type.
template <class F>
int guarded(char* error, std::size_t room, F&& f) noexcept {
    try {
        f();
        return 0;
    } catch (const std::exception& e) {
        // With room 0 nothing is written, so error may be null then; without this test room - 1
        // would wrap round to a huge count.
        if (room) {
            // strncpy adds no terminator when the message fills the count, hence the explicit one:
            // with room 8, up to 7 characters are copied and error[7] becomes the zero.
            std::strncpy(error, e.what(), room - 1);
            error[room - 1] = '\0';
        }
        return 1;
    }
}

// S must be the sample type the planes really hold, since the void pointers carry no type to
// check. Values, markers, mask and labels are lists of plane pointers, not flat blocks.
template <class S>
int growAs(const void* values, int width, int height, int depth, int channels, const void* markers,
           const void* mask, void* labels, int connectivity, int boundaries, char* error, std::size_t room) {
    return guarded(error, room, [&] {
        srg::GrowOptions o;
        o.connectivity = connectivity;
        o.boundaries = boundaries != 0;
        // A null mask stays null through the cast, which leaves the run unmasked.
        o.mask = static_cast<const std::uint8_t* const*>(mask);
        srg::grow(static_cast<const S* const*>(values), srg::Extent{width, height, depth, channels},
                  static_cast<const std::int32_t* const*>(markers), static_cast<std::int32_t* const*>(labels), o);
    });
}

}  // namespace

extern "C" {

/// srg::grow on plane lists; kind 0 uint8, 1 uint16, 2 float samples.
__attribute__((visibility("default"))) int srg_test_grow(int kind, const void* values, int width, int height,
                                                          int depth, int channels, const void* markers,
                                                          const void* mask, void* labels, int connectivity,
                                                          int boundaries, char* error, std::size_t room) {
    // Every kind but 0 and 1 takes the float branch.
    switch (kind) {
        case 0: return growAs<std::uint8_t>(values, width, height, depth, channels, markers, mask, labels,
                                            connectivity, boundaries, error, room);
        case 1: return growAs<std::uint16_t>(values, width, height, depth, channels, markers, mask, labels,
                                             connectivity, boundaries, error, room);
        default: return growAs<float>(values, width, height, depth, channels, markers, mask, labels, connectivity,
                                      boundaries, error, room);
    }
}

/// The masked segment_labels of 2.2.
__attribute__((visibility("default"))) int srg_test_segment_labels(const unsigned char* rgb,
                                                                    const unsigned char* markers,
                                                                    const unsigned char* mask, int* labels, int width,
                                                                    int height, int mode, int boundaries, char* error,
                                                                    std::size_t room) {
    // Here the arrays are flat and passed on as they are; any non-zero boundaries counts as true.
    return guarded(error, room,
                   [&] { segment_labels(rgb, markers, mask, labels, width, height, mode, boundaries != 0); });
}
}
