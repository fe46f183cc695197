#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "QueueArray.h"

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
// Comparisons read only the entries, never the pixels. BinaryHeap holds these
// rules, once; three layouts of the entries serve it: PairEntries for 4-byte
// keys; for 8-byte keys, where an entry beside its index would take 16 bytes
// instead of 12, SplitEntries, and HalvesEntries where the keys are known to be
// neither NaN nor negative (both stored as TwoArrays). Every layout numbers entries from 1 (slot 0 unused),
// so that the two children 2j and 2j + 1 of entry j share a cache line.
//
// Required interface of a layout L:
// - `L::Key`, the key type pushed; `L::Item`, one entry held apart;
// - `L(capacity)`, room for that many entries; `size()`, the entry count;
// - `static Item make(Key, index)`, `append(item)`, `Item takeLast()`;
// - `index(j)`, entry j's pixel index;
// - `rightGreater(right)`: whether entry right's key is strictly greater than
//   entry right - 1's; `greater(j, item)`: whether entry j's key is strictly
//   greater than the item's;
// - `move(to, from)`, `put(j, item)`;
// - `prefetchBelow(hole, len)`, a hint that the way down from entry `hole` of
//   a heap of `len` entries is read next;
// - `kTwoLevelSteps`, whether the way down takes two levels a step where it can
//   (true where a comparison is one instruction, the 4-byte keys': measured to
//   pay there, and not for the bit-pattern halves).

/// The queue's rules over a layout of its entries.
template <class Layout>
class BinaryHeap {
public:
    /// A heap for at most `capacity` entries.
    explicit BinaryHeap(std::size_t capacity) : s(capacity) {}

    bool empty() const noexcept { return s.size() == 0; }

    void push(typename Layout::Key key, std::int32_t index) {
        const typename Layout::Item x = Layout::make(key, index);
        s.append(x);
        siftUp(s.size(), x);
    }

    /// The pixel index of the top entry. The heap must not be empty.
    std::int32_t topIndex() const noexcept { return s.index(1); }

    /// Removes the top entry and returns its pixel index. The heap must not be empty.
    std::int32_t pop() noexcept {
        const std::int32_t top = s.index(1);
        const typename Layout::Item last = s.takeLast();
        const std::size_t len = s.size();
        if (len == 0) return top;
        // Each child is chosen by arithmetic, not a branch: which one is smaller
        // is as good as random. With a layout that asks for it, a step takes two
        // levels while the hole has four grandchildren: both pairs of
        // grandchildren are compared alongside the children, so the step waits
        // on one chain of load and compare, not two. Its choices are those of
        // two single steps.
        std::size_t hole = 1;
        while (Layout::kTwoLevelSteps && 4 * hole + 3 <= len) {
            s.prefetchBelow(hole, len);
            const std::size_t right = 2 * hole + 1;
            const std::size_t takeLeft = s.rightGreater(right);
            const std::size_t underLeft = s.rightGreater(4 * hole + 1);  // the left child's pair
            const std::size_t underRight = s.rightGreater(4 * hole + 3);
            const std::size_t child = right - takeLeft;
            // takeLeft ? underLeft : underRight, without a branch.
            const std::size_t grandchild = 2 * child + 1 - (underRight ^ ((underLeft ^ underRight) & takeLeft));
            s.prefetchBelow(child, len);
            s.move(hole, child);
            s.move(child, grandchild);
            hole = grandchild;
        }
        std::size_t right = 2 * hole + 1;
        for (; right <= len; right = 2 * hole + 1) {
            s.prefetchBelow(hole, len);
            const std::size_t child = right - static_cast<std::size_t>(s.rightGreater(right));
            s.move(hole, child);
            hole = child;
        }
        if (right == len + 1) {  // a lone left child
            s.move(hole, len);
            hole = len;
        }
        siftUp(hole, last);
        return top;
    }

private:
    void siftUp(std::size_t hole, const typename Layout::Item& x) noexcept {
        while (hole > 1) {
            const std::size_t parent = hole / 2;
            if (!s.greater(parent, x)) break;
            s.move(hole, parent);
            hole = parent;
        }
        s.put(hole, x);
    }

    Layout s;
};


/// A key beside its index in 8 bytes, so that each level of a pop reads one
/// line. kBits: the (float) keys are known to be neither NaN nor negative and are
/// kept as their bit patterns, whose order as unsigned integers is theirs: an
/// integer load and compare take fewer cycles on the way down than
/// floating-point ones.
template <class K, bool kBits = false>
class PairEntries {
    static_assert(!kBits || (std::is_same_v<K, float> && sizeof(float) == sizeof(std::uint32_t)),
                  "bit-pattern keys are floats");
    using Stored = std::conditional_t<kBits, std::uint32_t, K>;

public:
    using Key = K;
    static constexpr bool kTwoLevelSteps = true;
    struct Item {
        Stored key;
        std::int32_t index;
    };

    explicit PairEntries(std::size_t capacity) : e(capacity + 1) { e.push_back(Item{}); }

    std::size_t size() const noexcept { return e.size() - 1; }
    static Item make(K key, std::int32_t index) noexcept {
        Stored stored;
        std::memcpy(&stored, &key, sizeof stored);
        return Item{stored, index};
    }
    void append(const Item& x) { e.push_back(x); }
    Item takeLast() noexcept {
        const Item x = e.back();
        e.pop_back();
        return x;
    }
    std::int32_t index(std::size_t j) const noexcept { return e[j].index; }
    bool rightGreater(std::size_t right) const noexcept { return e[right].key > e[right - 1].key; }
    bool greater(std::size_t j, const Item& x) const noexcept { return e[j].key > x.key; }
    void move(std::size_t to, std::size_t from) noexcept { e[to] = e[from]; }
    void put(std::size_t j, const Item& x) noexcept { e[j] = x; }
    [[gnu::always_inline]] void prefetchBelow(std::size_t hole, std::size_t len) const noexcept {
        // The entries five levels down (the 32 descendants there, on four
        // lines): the path is not known yet, but it runs through one of them.
        // Four levels ahead leave too little time for the deep lines of a large
        // queue (a volume's).
        const std::size_t ahead = 32 * hole;
        if (ahead + 31 <= len)
            for (std::size_t k = 0; k < 32; k += 8) __builtin_prefetch(e.data() + ahead + k);
    }

private:
    // A large front (a volume's) makes a heap of many megabytes: huge pages keep
    // its address translations within reach.
    QueueArray<Item> e;
};


/// Entries in two parallel arrays, part `first` of entry j at first[j] and part
/// `second` at second[j]: the storage of the layouts that keep one part of an
/// entry apart, so that the way down reads that part alone.
template <class A, class B>
class TwoArrays {
public:
    struct Item {
        A first;
        B second;
    };

    explicit TwoArrays(std::size_t capacity) : first(capacity + 1), second(capacity + 1) {
        first.push_back(A{});
        second.push_back(B{});
    }

    std::size_t size() const noexcept { return first.size() - 1; }
    void append(const Item& x) {
        first.push_back(x.first);
        second.push_back(x.second);
    }
    Item takeLast() noexcept {
        const Item x{first.back(), second.back()};
        first.pop_back();
        second.pop_back();
        return x;
    }
    void move(std::size_t to, std::size_t from) noexcept {
        first[to] = first[from];
        second[to] = second[from];
    }
    void put(std::size_t j, const Item& x) noexcept {
        first[j] = x.first;
        second[j] = x.second;
    }

protected:
    QueueArray<A> first;
    QueueArray<B> second;
};


/// Keys (first) and indices (second) in two arrays, so that the comparisons on
/// the way down read keys alone.
template <class K>
class SplitEntries : public TwoArrays<K, std::int32_t> {
    using Base = TwoArrays<K, std::int32_t>;
    using Base::first;
    using Base::second;

public:
    using Key = K;
    using typename Base::Item;
    static constexpr bool kTwoLevelSteps = false;

    using Base::Base;

    static Item make(K key, std::int32_t index) noexcept { return Item{key, index}; }
    std::int32_t index(std::size_t j) const noexcept { return second[j]; }
    bool rightGreater(std::size_t right) const noexcept { return first[right] > first[right - 1]; }
    bool greater(std::size_t j, const Item& x) const noexcept { return first[j] > x.first; }
    [[gnu::always_inline]] void prefetchBelow(std::size_t hole, std::size_t len) const noexcept {
        // The keys and indices four levels down (the 16 descendants there:
        // 16 * sizeof(K) bytes of keys, one line of indices).
        const std::size_t ahead = 16 * hole;
        if (ahead + 15 <= len) {
            for (std::size_t b = 0; b < 16 * sizeof(K); b += 64)
                __builtin_prefetch(reinterpret_cast<const char*>(first.data() + ahead) + b);
            __builtin_prefetch(second.data() + ahead);
        }
    }
};


/// The low half of a bit-pattern key beside its pixel index.
struct LowAndIndex {
    std::uint32_t low;
    std::int32_t index;
};

/// Double keys that are never NaN nor negative, kept as the two halves of their
/// bit pattern, whose order as one unsigned integer is the keys' order. The
/// high halves (first) sit in an array of their own (16 per cache line), so that
/// the way down reads them alone wherever two siblings differ there, as they do
/// but for (near) ties; the low halves sit beside the indices (second).
class HalvesEntries : public TwoArrays<std::uint32_t, LowAndIndex> {
    using Base = TwoArrays<std::uint32_t, LowAndIndex>;

public:
    using Key = double;
    // Its comparison branches on equal high halves: three of those a step cost
    // more than the shorter chain saves.
    static constexpr bool kTwoLevelSteps = false;

    using Base::Base;

    static Item make(double key, std::int32_t index) noexcept {
        std::uint64_t bits;
        std::memcpy(&bits, &key, sizeof bits);
        return Item{static_cast<std::uint32_t>(bits >> 32), LowAndIndex{static_cast<std::uint32_t>(bits), index}};
    }
    std::int32_t index(std::size_t j) const noexcept { return second[j].index; }
    bool rightGreater(std::size_t right) const noexcept {
        // A branch, taken rarely, for siblings whose high halves are equal, so
        // that the next step waits for the high halves alone.
        const std::uint32_t hr = first[right], hl = first[right - 1];
        if (__builtin_expect(hr == hl, 0)) return second[right].low > second[right - 1].low;
        return hr > hl;
    }
    bool greater(std::size_t j, const Item& x) const noexcept {
        return first[j] > x.first || (first[j] == x.first && second[j].low > x.second.low);
    }
    [[gnu::always_inline]] void prefetchBelow(std::size_t hole, std::size_t len) const noexcept {
        // The entries four levels down (the 16 descendants there: one line of
        // high halves, two of the rest).
        const std::size_t ahead = 16 * hole;
        if (ahead + 15 <= len) {
            __builtin_prefetch(first.data() + ahead);
            __builtin_prefetch(second.data() + ahead);
            __builtin_prefetch(second.data() + ahead + 8);
        }
    }
};


/// The queue for key type K. kOrdered: every key is known to be neither NaN nor
/// negative (so keys may be compared as bit patterns).
template <class K, bool kOrdered = false>
using Heap = BinaryHeap<std::conditional_t<
    sizeof(K) == 4, PairEntries<K, kOrdered && std::is_same_v<K, float>>,
    std::conditional_t<kOrdered && std::is_same_v<K, double>, HalvesEntries, SplitEntries<K>>>>;

}  // namespace srg::detail
