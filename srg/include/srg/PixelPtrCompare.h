#pragma once

#include "srg/Pixel.h"

/// Growth queue order: a ranks below b when a's distance is greater, so the
/// queue's top is the pixel with the smallest distance.
template <class T>
struct PixelPtrCompare {
    bool operator()(const Pixel<T>* a, const Pixel<T>* b) const noexcept {
        return a->distance > b->distance;
    }
};
