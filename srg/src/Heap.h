#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace srg::detail {

/// The growth queue: a binary min-heap of (key, pixel index) entries. There is no
/// secondary key, so among equal keys the order is the heap's own, and that order
/// is part of the results:
/// - push appends the entry and moves it up past every parent whose key is
///   strictly greater;
/// - pop takes the root, moves the hole down to a leaf along the smaller child
///   (the right one unless its key is strictly greater than the left one's, a
///   lone left child moving up too), puts the last entry into the hole and moves
///   it up as push does.
/// Comparisons read only the entries, never the pixels.
template <class K>
class Heap {
public:
    struct Entry {
        K key;
        std::int32_t index;
    };

    bool empty() const noexcept { return items.empty(); }

    void push(K key, std::int32_t index) {
        items.push_back(Entry{key, index});
        Entry* first = items.data();
        siftUp(first, items.size() - 1, Entry{key, index});
    }

    /// The pixel index of the top entry. The heap must not be empty.
    std::int32_t topIndex() const noexcept { return items.front().index; }

    /// Removes the top entry and returns its pixel index. The heap must not be empty.
    std::int32_t pop() noexcept {
        Entry* first = items.data();
        const std::int32_t top = first[0].index;
        const Entry last = items.back();
        items.pop_back();
        const std::size_t len = items.size();
        if (len == 0) return top;
        // The child is chosen by arithmetic, not a branch: which one is smaller
        // is as good as random.
        std::size_t hole = 0, right = 2;
        for (; right < len; right = 2 * hole + 2) {
            // The hole's grandchildren are read next; start loading their children.
            const std::size_t ahead = 8 * hole + 7;
            if (ahead < len) __builtin_prefetch(first + ahead);
            const std::size_t child = right - static_cast<std::size_t>(first[right].key > first[right - 1].key);
            first[hole] = first[child];
            hole = child;
        }
        if (right == len) {  // a lone left child
            first[hole] = first[right - 1];
            hole = right - 1;
        }
        siftUp(first, hole, last);
        return top;
    }

private:
    static void siftUp(Entry* first, std::size_t hole, Entry e) noexcept {
        while (hole > 0) {
            const std::size_t parent = (hole - 1) / 2;
            if (!(first[parent].key > e.key)) break;
            first[hole] = first[parent];
            hole = parent;
        }
        first[hole] = e;
    }

    std::vector<Entry> items;
};

}  // namespace srg::detail
