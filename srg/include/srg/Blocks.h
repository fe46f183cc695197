#pragma once

#include <sys/mman.h>

#include <cstddef>
#include <memory>
#include <new>

namespace srg_detail {

struct BlockFree {
    std::size_t alignment;
    void operator()(void* p) const noexcept { ::operator delete(p, std::align_val_t(alignment)); }
};

/// A raw block of memory freed by its owner.
using Block = std::unique_ptr<void, BlockFree>;

/// Allocates `bytes` for many small records at once. Blocks of 2 MiB or more are
/// aligned to 2 MiB and offered huge pages: the growth loop reaches records in
/// an order the data does not predict, and huge pages keep the address
/// translations of a large image within reach.
inline Block allocateBlock(std::size_t bytes) {
    constexpr std::size_t huge = std::size_t(2) << 20;
    const std::size_t alignment = bytes >= huge ? huge : 64;
    void* p = ::operator new(bytes ? bytes : 1, std::align_val_t(alignment));
#ifdef MADV_HUGEPAGE
    if (alignment == huge) madvise(p, bytes, MADV_HUGEPAGE);  // only advice: failure changes nothing
#endif
    return Block(p, BlockFree{alignment});
}

}  // namespace srg_detail
