#pragma once

#include <cstdint>

namespace srg::detail {

/// Division by a fixed divisor below 2^32 for any 32-bit dividend: the high word
/// of dividend * ceil(2^64 / divisor).
class Divider {
public:
    explicit Divider(std::uint32_t divisor) noexcept
        : m(divisor >= 2 ? ~std::uint64_t(0) / divisor + 1 : 0), one(divisor == 1) {}
    std::uint32_t operator()(std::uint32_t i) const noexcept { return one ? i : aboveOne(i); }
    /// The quotient where the divisor is known to be 2 or more: no test for 1.
    std::uint32_t aboveOne(std::uint32_t i) const noexcept {
        return static_cast<std::uint32_t>((static_cast<unsigned __int128>(i) * m) >> 64);
    }

private:
    std::uint64_t m;
    bool one;
};

}  // namespace srg::detail
