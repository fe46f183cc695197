#pragma once

#include <sys/mman.h>

#include <cstddef>
#include <new>

namespace srg::detail {

/// An allocator for the large per-pixel arrays of a run. Arrays of 2 MiB or more
/// are aligned to 2 MiB and offered transparent huge pages: growth reaches pixels
/// along a front that wanders over the whole image, and huge pages keep the
/// address translations of a large image within reach. The advice changes no
/// result and may be ignored by the system.
template <class T>
struct HugePageAllocator {
    using value_type = T;
    static constexpr std::size_t kHuge = std::size_t(2) << 20;

    HugePageAllocator() noexcept = default;
    template <class U>
    HugePageAllocator(const HugePageAllocator<U>&) noexcept {}

    T* allocate(std::size_t n) {
        const std::size_t bytes = n * sizeof(T);
        if (bytes < kHuge) return static_cast<T*>(::operator new(bytes));
        const std::size_t rounded = (bytes + kHuge - 1) / kHuge * kHuge;
        void* p = ::operator new(rounded, std::align_val_t(kHuge));
#ifdef MADV_HUGEPAGE
        madvise(p, rounded, MADV_HUGEPAGE);
#endif
        return static_cast<T*>(p);
    }

    void deallocate(T* p, std::size_t n) noexcept {
        if (n * sizeof(T) < kHuge) ::operator delete(p);
        else ::operator delete(p, std::align_val_t(kHuge));
    }

    template <class U>
    bool operator==(const HugePageAllocator<U>&) const noexcept { return true; }
    template <class U>
    bool operator!=(const HugePageAllocator<U>&) const noexcept { return false; }
};

}  // namespace srg::detail
