#pragma once

#include <cstdint>
#include <limits>
#include <stdexcept>
#include <string>
#include <utility>

#include "img/Array.h"

namespace img {

/// A width x height grid of T stored row by row in a copy-on-write `img::Array<T>`:
/// the pixel in column x, row y is element y * width + x.
///
/// T has the same requirements as for `img::Array`. Width and height are
/// non-negative and their product fits in a 32-bit signed int; other sizes throw
/// `std::invalid_argument`.
template <class T>
class Image {
public:
    /// An empty 0 x 0 image.
    Image() noexcept : elements(), width(0), height(0) {}

    /// A width x height image of default-constructed elements.
    Image(int w, int h) : elements(count(w, h)), width(w), height(h) {}

    /// A width x height image with every element set to `value`.
    Image(int w, int h, const T& value) : elements(count(w, h), value), width(w), height(h) {}

    /// Shares the other image's storage; self-assignment is a no-op.
    Image(const Image&) = default;
    Image& operator=(const Image&) = default;

    /// Takes over the other image's storage; the other is left an empty 0 x 0 image.
    Image(Image&& other) noexcept : elements(std::move(other.elements)), width(other.width), height(other.height) {
        other.width = other.height = 0;
    }
    Image& operator=(Image&& other) noexcept {
        if (this != &other) {
            elements = std::move(other.elements);
            width = other.width;
            height = other.height;
            other.width = other.height = 0;
        }
        return *this;
    }

    int getWidth() const noexcept { return width; }
    int getHeight() const noexcept { return height; }
    std::uint32_t getSize() const noexcept { return elements.getSize(); }
    const T* getData() const noexcept { return elements.getData(); }
    T* getData() { return elements.getData(); }
    std::int32_t getRefCount() const noexcept { return elements.getRefCount(); }

private:
    static std::uint32_t count(int w, int h) {
        if (w < 0 || h < 0)
            throw std::invalid_argument("img::Image: negative size " + std::to_string(w) + " x " +
                                        std::to_string(h));
        const std::int64_t n = static_cast<std::int64_t>(w) * h;
        if (n > std::numeric_limits<std::int32_t>::max())
            throw std::invalid_argument("img::Image: " + std::to_string(w) + " x " + std::to_string(h) +
                                        " exceeds 2147483647 elements");
        return static_cast<std::uint32_t>(n);
    }

    Array<T> elements;
    int width;
    int height;
};

}  // namespace img
