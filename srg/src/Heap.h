#pragma once

#include <cstddef>
#include <cstdint>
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
// Comparisons read only the entries, never the pixels. Two layouts of this one
// logical heap: PairHeap for 4-byte keys, SplitHeap for 8-byte keys, where an
// entry beside its index would take 16 bytes instead of 12.

/// Entries numbered from 1 (slot 0 unused), a key beside its index in 8 bytes, so
/// that the two children 2j and 2j + 1 of entry j share a cache line and each
/// level of a pop reads one line.
template <class K>
class PairHeap {
public:
    /// A heap for at most `capacity` entries.
    explicit PairHeap(std::size_t capacity) : entries(capacity + 1) { entries.push_back(Entry{}); }

    bool empty() const noexcept { return entries.size() == 1; }

    void push(K key, std::int32_t index) {
        entries.push_back(Entry{key, index});
        siftUp(entries.size() - 1, Entry{key, index});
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
            // Start loading the entries four levels down (the 16 descendants
            // there, on two lines): the path is not known yet, but it runs
            // through one of them.
            const std::size_t ahead = 16 * hole;
            if (ahead + 15 <= len) {
                __builtin_prefetch(e + ahead);
                __builtin_prefetch(e + ahead + 8);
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
        K key;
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


/// Keys and indices in two arrays (entries numbered from 0), so that the
/// comparisons on the way down read keys alone.
template <class K>
class SplitHeap {
public:
    /// A heap for at most `capacity` entries.
    explicit SplitHeap(std::size_t capacity) : keys(capacity), indices(capacity) {}

    bool empty() const noexcept { return keys.empty(); }

    void push(K key, std::int32_t index) {
        keys.push_back(key);
        indices.push_back(index);
        siftUp(keys.size() - 1, key, index);
    }

    /// The pixel index of the top entry. The heap must not be empty.
    std::int32_t topIndex() const noexcept { return indices.front(); }

    /// Removes the top entry and returns its pixel index. The heap must not be empty.
    std::int32_t pop() noexcept {
        K* key = keys.data();
        std::int32_t* index = indices.data();
        const std::int32_t top = index[0];
        const K lastKey = keys.back();
        const std::int32_t lastIndex = indices.back();
        keys.pop_back();
        indices.pop_back();
        const std::size_t len = keys.size();
        if (len == 0) return top;
        // Keys and indices are kept apart, so the comparisons on the way down read
        // keys alone (16 float or 8 double keys per cache line). The child is chosen
        // by arithmetic, not a branch: which one is smaller is as good as random.
        std::size_t hole = 0, right = 2;
        for (; right < len; right = 2 * hole + 2) {
            // Start loading the keys and indices four levels down (the 16 descendants
            // there, on at most two lines of each): the path is not known yet, but
            // it runs through one of them.
            const std::size_t ahead = 16 * hole + 15;
            if (ahead < len) {
                __builtin_prefetch(key + ahead);
                __builtin_prefetch(key + ahead + 15);
                __builtin_prefetch(index + ahead);
                __builtin_prefetch(index + ahead + 15);
            }
            const std::size_t child = right - static_cast<std::size_t>(key[right] > key[right - 1]);
            key[hole] = key[child];
            index[hole] = index[child];
            hole = child;
        }
        if (right == len) {  // a lone left child
            key[hole] = key[right - 1];
            index[hole] = index[right - 1];
            hole = right - 1;
        }
        siftUp(hole, lastKey, lastIndex);
        return top;
    }

private:
    void siftUp(std::size_t hole, K k, std::int32_t i) noexcept {
        K* key = keys.data();
        std::int32_t* index = indices.data();
        while (hole > 0) {
            const std::size_t parent = (hole - 1) / 2;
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


template <class K>
using Heap = std::conditional_t<sizeof(K) == 4, PairHeap<K>, SplitHeap<K>>;

}  // namespace srg::detail
