#pragma once

#include <cstddef>
#include <queue>
#include <vector>

#include "srg/Pixel.h"
#include "srg/PixelPtrCompare.h"

/// The growth queue: the standard priority queue of pixel pointers ordered by
/// PixelPtrCompare (smallest distance on top). `popTop` removes the top exactly
/// as the standard library's pop does, step for step, so equal keys leave in the
/// same order; it also prefetches the records two levels ahead of the sift-down,
/// whose loads otherwise wait one after another on the memory.
template <class T>
class GrowthQueue : public std::priority_queue<Pixel<T>*, std::vector<Pixel<T>*>, PixelPtrCompare<T>> {
public:
    Pixel<T>* popTop() {
        std::vector<Pixel<T>*>& h = this->c;
        Pixel<T>* top = h.front();
        Pixel<T>* value = h.back();
        h.pop_back();
        const std::ptrdiff_t len = static_cast<std::ptrdiff_t>(h.size());
        if (len == 0) return top;
        Pixel<T>** first = h.data();
        // Sift the hole from the root down to a leaf, taking the smaller child
        // (the right one unless it is strictly greater than the left one).
        std::ptrdiff_t hole = 0, child = 0;
        while (child < (len - 1) / 2) {
            const std::ptrdiff_t grand = 4 * hole + 3;
            if (grand + 3 < len) {
                for (int k = 0; k < 4; ++k) __builtin_prefetch(&first[grand + k]->distance);
                if (2 * grand + 1 < len) __builtin_prefetch(first + 2 * grand + 1);
            }
            child = 2 * (child + 1);
            if (first[child]->distance > first[child - 1]->distance) --child;
            first[hole] = first[child];
            hole = child;
        }
        if ((len & 1) == 0 && child == (len - 2) / 2) {
            child = 2 * (child + 1);
            first[hole] = first[child - 1];
            hole = child - 1;
        }
        // Then move the last element up from the hole.
        std::ptrdiff_t parent = (hole - 1) / 2;
        while (hole > 0 && first[parent]->distance > value->distance) {
            first[hole] = first[parent];
            hole = parent;
            parent = (hole - 1) / 2;
        }
        first[hole] = value;
        return top;
    }
};
