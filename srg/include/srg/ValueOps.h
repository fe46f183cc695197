#pragma once

#include <cmath>
#include <cstdint>

#include "img/RGB.h"
#include "img/luv.h"

// Arithmetic the engine needs for each pixel value type. Every operation is
// written out step by step so that each intermediate is rounded to the value
// type's precision: single for float and RGB<float>, double for luv.
namespace srg_ops {

/// Queue key of value v against a region mean m.
inline double key(float v, float m) noexcept {
    const float d = v - m;
    return static_cast<double>(std::fabs(d));
}

/// Difference between a popped pixel's value p and a neighbour's value q.
inline double difference(float p, float q) noexcept {
    const float d = p - q;
    return static_cast<double>(std::fabs(d));
}

/// d1^2 + d2^2 + d3^2, summed left to right, every step rounded to F.
template <class F>
inline F sumOfSquares(F d1, F d2, F d3) noexcept {
    const F s1 = d1 * d1;
    const F s2 = d2 * d2;
    const F s3 = d3 * d3;
    const F s = s1 + s2;
    return s + s3;
}

/// Squared distance, component by component in declaration order.
inline double squared(const img::RGB<float>& a, const img::RGB<float>& b) noexcept {
    return static_cast<double>(sumOfSquares<float>(a.r - b.r, a.g - b.g, a.b - b.b));
}

inline double squared(const img::luv& a, const img::luv& b) noexcept {
    return sumOfSquares<double>(a.l - b.l, a.u - b.u, a.v - b.v);
}

inline double key(const img::RGB<float>& v, const img::RGB<float>& m) noexcept { return squared(v, m); }
inline double key(const img::luv& v, const img::luv& m) noexcept { return squared(v, m); }
inline double difference(const img::RGB<float>& p, const img::RGB<float>& q) noexcept {
    return squared(q, p);
}
inline double difference(const img::luv& p, const img::luv& q) noexcept { return squared(q, p); }

/// One component of the running mean: ((n * m) + v) / (n + 1), each step rounded.
template <class F>
inline F meanStep(F m, F v, F n, F n1) noexcept {
    const F prod = n * m;
    const F sum = prod + v;
    return sum / n1;
}

/// Adds a value to a mean over n members.
inline void addToMean(float& m, const float& v, std::uint32_t n) noexcept {
    const std::uint32_t n1 = n + 1;
    m = meanStep(m, v, static_cast<float>(n), static_cast<float>(n1));
}

inline void addToMean(img::RGB<float>& m, const img::RGB<float>& v, std::uint32_t n) noexcept {
    const std::uint32_t n1 = n + 1;
    const float fn = static_cast<float>(n);
    const float fn1 = static_cast<float>(n1);
    m.r = meanStep(m.r, v.r, fn, fn1);
    m.g = meanStep(m.g, v.g, fn, fn1);
    m.b = meanStep(m.b, v.b, fn, fn1);
}

inline void addToMean(img::luv& m, const img::luv& v, std::uint32_t n) noexcept {
    const std::uint32_t n1 = n + 1;
    const double dn = static_cast<double>(n);
    const double dn1 = static_cast<double>(n1);
    m.l = meanStep(m.l, v.l, dn, dn1);
    m.u = meanStep(m.u, v.u, dn, dn1);
    m.v = meanStep(m.v, v.v, dn, dn1);
}

}  // namespace srg_ops
