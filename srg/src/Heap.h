#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "HugePages.h"

namespace srg::detail {

// The growth queue: a binary min-heap of (key, pixel index) entries. There is no
// secondary key, so among equal keys the order is the heap's own, and that order
// is part of the results:
// - push appends the entry and moves it up past every parent whose key is
//   strictly greater;
// - pop takes the root, moves the hole down to a leaf along the smaller child
//   (the right one unless its key is strictly greater than the left one's, a
//   lone left child moving up too), puts the last entry into the hole and moves
//   it up as push does.
// Comparisons read only the entries, never the pixels. Three layouts of this
// one logical heap: PairHeap for 4-byte keys; for 8-byte keys, where an entry
// beside its index would take 16 bytes instead of 12, SplitHeap, and HalvesHeap
// where the keys are known to be neither NaN nor negative.

/// Entries numbered from 1 (slot 0 unused), a key beside its index in 8 bytes, so
/// that the two children 2j and 2j + 1 of entry j share a cache line and each
/// level of a pop reads one line. kBits: the (float) keys are known to be neither
/// NaN nor negative and are kept as their bit patterns, whose order as unsigned
/// integers is theirs: an integer load and compare take fewer cycles on the way
/// down than floating-point ones.
template <class K, bool kBits = false>
class PairHeap {
    static_assert(!kBits || (std::is_same_v<K, float> && sizeof(float) == sizeof(std::uint32_t)),
                  "bit-pattern keys are floats");
    using Stored = std::conditional_t<kBits, std::uint32_t, K>;

public:
    /// A heap for at most `capacity` entries.
    explicit PairHeap(std::size_t capacity) : entries(capacity + 1) { entries.push_back(Entry{}); }

    bool empty() const noexcept { return entries.size() == 1; }

    void push(K key, std::int32_t index) {
        Stored stored;
        std::memcpy(&stored, &key, sizeof stored);
        entries.push_back(Entry{stored, index});
        siftUp(entries.size() - 1, Entry{stored, index});
    }

    /// The pixel index of the top entry. The heap must not be empty.
    std::int32_t topIndex() const noexcept { return entries[1].index; }

    /// Removes the top entry and returns its pixel index. The heap must not be empty.
    std::int32_t pop() noexcept {
        Entry* e = entries.data();
        const std::int32_t top = e[1].index;
        const Entry last = entries.back();
        entries.pop_back();
        const std::size_t len = entries.size() - 1;
        if (len == 0) return top;
        // The child is chosen by arithmetic, not a branch: which one is smaller
        // is as good as random.
        std::size_t hole = 1, right = 3;
        for (; right <= len; right = 2 * hole + 1) {
            // Start loading the entries five levels down (the 32 descendants
            // there, on four lines): the path is not known yet, but it runs
            // through one of them. Four levels ahead leave too little time for
            // the deep lines of a large queue (a volume's).
            const std::size_t ahead = 32 * hole;
            if (ahead + 31 <= len) {
                __builtin_prefetch(e + ahead);
                __builtin_prefetch(e + ahead + 8);
                __builtin_prefetch(e + ahead + 16);
                __builtin_prefetch(e + ahead + 24);
            }
            const std::size_t child = right - static_cast<std::size_t>(e[right].key > e[right - 1].key);
            e[hole] = e[child];
            hole = child;
        }
        if (right == len + 1) {  // a lone left child
            e[hole] = e[len];
            hole = len;
        }
        siftUp(hole, last);
        return top;
    }

private:
    struct Entry {
        Stored key;
        std::int32_t index;
    };

    void siftUp(std::size_t hole, Entry x) noexcept {
        Entry* e = entries.data();
        while (hole > 1) {
            const std::size_t parent = hole / 2;
            if (!(e[parent].key > x.key)) break;
            e[hole] = e[parent];
            hole = parent;
        }
        e[hole] = x;
    }

    // A large front (a volume's) makes a heap of many megabytes: huge pages keep
    // its address translations within reach.
    QueueArray<Entry> entries;
};


/// Keys and indices in two arrays, entries numbered from 1 (slot 0 unused), so
/// that the comparisons on the way down read keys alone and the two children
/// 2j and 2j + 1 of entry j share a cache line in each array.
template <class K>
class SplitHeap {
public:
    /// A heap for at most `capacity` entries.
    explicit SplitHeap(std::size_t capacity) : keys(capacity + 1), indices(capacity + 1) {
        keys.push_back(K{});
        indices.push_back(0);
    }

    bool empty() const noexcept { return keys.size() == 1; }

    void push(K key, std::int32_t index) {
        keys.push_back(key);
        indices.push_back(index);
        siftUp(keys.size() - 1, key, index);
    }

    /// The pixel index of the top entry. The heap must not be empty.
    std::int32_t topIndex() const noexcept { return indices[1]; }

    /// Removes the top entry and returns its pixel index. The heap must not be empty.
    std::int32_t pop() noexcept {
        K* key = keys.data();
        std::int32_t* index = indices.data();
        const std::int32_t top = index[1];
        const K lastKey = keys.back();
        const std::int32_t lastIndex = indices.back();
        keys.pop_back();
        indices.pop_back();
        const std::size_t len = keys.size() - 1;
        if (len == 0) return top;
        // The child is chosen by arithmetic, not a branch: which one is smaller
        // is as good as random.
        std::size_t hole = 1, right = 3;
        for (; right <= len; right = 2 * hole + 1) {
            // Start loading the keys and indices four levels down (the 16
            // descendants there: 16 * sizeof(K) bytes of keys, one line of
            // indices): the path is not known yet, but it runs through one of them.
            const std::size_t ahead = 16 * hole;
            if (ahead + 15 <= len) {
                for (std::size_t b = 0; b < 16 * sizeof(K); b += 64)
                    __builtin_prefetch(reinterpret_cast<const char*>(key + ahead) + b);
                __builtin_prefetch(index + ahead);
            }
            const std::size_t child = right - static_cast<std::size_t>(key[right] > key[right - 1]);
            key[hole] = key[child];
            index[hole] = index[child];
            hole = child;
        }
        if (right == len + 1) {  // a lone left child
            key[hole] = key[len];
            index[hole] = index[len];
            hole = len;
        }
        siftUp(hole, lastKey, lastIndex);
        return top;
    }

private:
    void siftUp(std::size_t hole, K k, std::int32_t i) noexcept {
        K* key = keys.data();
        std::int32_t* index = indices.data();
        while (hole > 1) {
            const std::size_t parent = hole / 2;
            if (!(key[parent] > k)) break;
            key[hole] = key[parent];
            index[hole] = index[parent];
            hole = parent;
        }
        key[hole] = k;
        index[hole] = i;
    }

    // A large front (a volume's) makes a heap of many megabytes: huge pages keep
    // its address translations within reach.
    QueueArray<K> keys;
    QueueArray<std::int32_t> indices;
};


/// Double keys that are never NaN nor negative, kept as the two halves of their
/// bit pattern, whose order as one unsigned integer is the keys' order. The
/// high halves sit in an array of their own (16 per cache line), so that the way
/// down reads them alone wherever two siblings differ there, as they do but for
/// (near) ties; the low halves sit beside the indices.
class HalvesHeap {
public:
    /// A heap for at most `capacity` entries.
    explicit HalvesHeap(std::size_t capacity) : highs(capacity + 1), rest(capacity + 1) {
        highs.push_back(0);
        rest.push_back(Rest{});
    }

    bool empty() const noexcept { return highs.size() == 1; }

    void push(double key, std::int32_t index) {
        const std::uint64_t bits = toBits(key);
        const std::uint32_t high = static_cast<std::uint32_t>(bits >> 32);
        const Rest r{static_cast<std::uint32_t>(bits), index};
        highs.push_back(high);
        rest.push_back(r);
        siftUp(highs.size() - 1, high, r);
    }

    /// The pixel index of the top entry. The heap must not be empty.
    std::int32_t topIndex() const noexcept { return rest[1].index; }

    /// Removes the top entry and returns its pixel index. The heap must not be empty.
    std::int32_t pop() noexcept {
        std::uint32_t* high = highs.data();
        Rest* r = rest.data();
        const std::int32_t top = r[1].index;
        const std::uint32_t lastHigh = highs.back();
        const Rest lastRest = rest.back();
        highs.pop_back();
        rest.pop_back();
        const std::size_t len = highs.size() - 1;
        if (len == 0) return top;
        std::size_t hole = 1, right = 3;
        for (; right <= len; right = 2 * hole + 1) {
            // Start loading the entries four levels down (the 16 descendants
            // there: one line of high halves, two of the rest): the path is not
            // known yet, but it runs through one of them.
            const std::size_t ahead = 16 * hole;
            if (ahead + 15 <= len) {
                __builtin_prefetch(high + ahead);
                __builtin_prefetch(r + ahead);
                __builtin_prefetch(r + ahead + 8);
            }
            // A branch, taken rarely, for siblings whose high halves are equal,
            // so that the next step waits for the high halves alone.
            const std::uint32_t hr = high[right], hl = high[right - 1];
            bool greater = hr > hl;
            if (__builtin_expect(hr == hl, 0)) greater = r[right].low > r[right - 1].low;
            const std::size_t child = right - static_cast<std::size_t>(greater);
            high[hole] = high[child];
            r[hole] = r[child];
            hole = child;
        }
        if (right == len + 1) {  // a lone left child
            high[hole] = high[len];
            r[hole] = r[len];
            hole = len;
        }
        siftUp(hole, lastHigh, lastRest);
        return top;
    }

private:
    struct Rest {
        std::uint32_t low;
        std::int32_t index;
    };

    static std::uint64_t toBits(double key) noexcept {
        std::uint64_t bits;
        std::memcpy(&bits, &key, sizeof bits);
        return bits;
    }

    void siftUp(std::size_t hole, std::uint32_t h, Rest x) noexcept {
        std::uint32_t* high = highs.data();
        Rest* r = rest.data();
        while (hole > 1) {
            const std::size_t parent = hole / 2;
            if (high[parent] < h || (high[parent] == h && !(r[parent].low > x.low))) break;
            high[hole] = high[parent];
            r[hole] = r[parent];
            hole = parent;
        }
        high[hole] = h;
        r[hole] = x;
    }

    QueueArray<std::uint32_t> highs;
    QueueArray<Rest> rest;
};


/// The queue for key type K. kOrdered: every key is known to be neither NaN nor
/// negative (so keys may be compared as bit patterns).
template <class K, bool kOrdered = false>
using Heap = std::conditional_t<sizeof(K) == 4, PairHeap<K, kOrdered && std::is_same_v<K, float>>,
                                std::conditional_t<kOrdered && std::is_same_v<K, double>, HalvesHeap, SplitHeap<K>>>;

}  // namespace srg::detail
