#pragma once

#include <sys/mman.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <new>
#include <stdexcept>
#include <type_traits>

namespace srg::detail {

/// A fixed-capacity array for the growth queue, which holds each pixel at most
/// once and so never needs more entries than the run has pixels. A capacity of
/// 2 MiB or more is reserved as address space (2 MiB aligned, huge pages
/// offered past the first 2 MiB), and only the pages the queue reaches are ever backed by memory: the
/// queue grows without copying and without a second copy of itself at any time.
/// Smaller capacities are allocated as they are.
template <class T>
class QueueArray {
    static_assert(std::is_trivially_copyable_v<T>, "entries are moved as bytes");

public:
    explicit QueueArray(std::size_t capacity) : cap(capacity) {
        const std::size_t bytes = capacity * sizeof(T);
        constexpr std::size_t huge = std::size_t(2) << 20;
        if (capacity > (std::size_t(1) << 40) / sizeof(T)) throw std::bad_alloc();
        if (bytes < huge) {
            // On a line boundary, so that a heap's sibling entries share a line.
            at = static_cast<T*>(::operator new(bytes ? bytes : sizeof(T), std::align_val_t(64)));
            return;
        }
        // Room to start on a 2 MiB boundary; the part before it and after the
        // end is given back at once.
        mapped = (bytes + huge - 1) / huge * huge + huge;
        void* p = mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        if (p == MAP_FAILED) {
            // The system refuses to reserve it all (strict overcommit): start
            // with 2 MiB and grow as the queue does.
            limit = capacity;
            cap = huge / sizeof(T);
            mapped = huge;
            p = mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
            if (p == MAP_FAILED) throw std::bad_alloc();
            at = static_cast<T*>(p);
            return;
        }
        const std::uintptr_t start = reinterpret_cast<std::uintptr_t>(p);
        const std::uintptr_t aligned = (start + huge - 1) / huge * huge;
        if (aligned > start) munmap(p, aligned - start);
        const std::size_t used = mapped - huge;
        const std::size_t tail = start + mapped - (aligned + used);
        if (tail) munmap(reinterpret_cast<void*>(aligned + used), tail);
        mapped = used;
        at = reinterpret_cast<T*>(aligned);
#ifdef MADV_HUGEPAGE
        // Huge pages from the second 2 MiB on: a queue that stays small (most
        // queues of a photo do) is backed by small pages only.
        if (mapped > huge) madvise(reinterpret_cast<char*>(at) + huge, mapped - huge, MADV_HUGEPAGE);
#endif
    }
    QueueArray(const QueueArray&) = delete;
    QueueArray& operator=(const QueueArray&) = delete;
    ~QueueArray() {
        if (mapped) munmap(at, mapped);
        else ::operator delete(at, std::align_val_t(64));
    }

    std::size_t size() const noexcept { return n; }
    bool empty() const noexcept { return n == 0; }
    T* data() noexcept { return at; }
    const T* data() const noexcept { return at; }
    T& operator[](std::size_t i) noexcept { return at[i]; }
    const T& operator[](std::size_t i) const noexcept { return at[i]; }
    T& front() noexcept { return at[0]; }
    const T& front() const noexcept { return at[0]; }
    T& back() noexcept { return at[n - 1]; }
    void push_back(const T& x) {
        if (n == cap) grow();
        at[n++] = x;
    }
    void pop_back() noexcept { --n; }

private:
    // Only where the whole capacity could not be reserved: twice the room, the
    // pages moved, not copied.
    void grow() {
        if (n >= limit) throw std::length_error("growth queue: more entries than its capacity");
        const std::size_t more = std::min(limit, 2 * cap);
        const std::size_t bytes = more * sizeof(T);
        void* p = mremap(at, mapped, bytes, MREMAP_MAYMOVE);
        if (p == MAP_FAILED) throw std::bad_alloc();
        at = static_cast<T*>(p);
        mapped = bytes;
        cap = more;
    }

    T* at = nullptr;
    std::size_t n = 0, cap = 0, mapped = 0;
    std::size_t limit = 0;  // with a growing mapping: the capacity asked for
};

}  // namespace srg::detail
