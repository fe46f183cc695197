#pragma once

#include <cmath>
#include <cstdint>

#include "img/RGB.h"
#include "img/luv.h"

// Arithmetic the engine needs for each pixel value type. Every operation is
// written out step by step so that each intermediate is rounded to the value
// type's precision: single for float and RGB<float>, double for luv.
namespace srg::detail {

/// The type a queue key is stored in. Grey and RGB keys are single-precision
/// results; kept as float they compare exactly as their (exact) double widening.
template <class T>
struct KeyType {
    using type = double;
};
template <>
struct KeyType<float> {
    using type = float;
};
template <>
struct KeyType<img::RGB<float>> {
    using type = float;
};
template <class T>
using Key = typename KeyType<T>::type;

/// d1^2 + d2^2 + d3^2, summed left to right, every step rounded to F.
template <class F>
inline F sumOfSquares(F d1, F d2, F d3) noexcept {
    const F s1 = d1 * d1;
    const F s2 = d2 * d2;
    const F s3 = d3 * d3;
    const F s = s1 + s2;
    return s + s3;
}

/// Queue key of value v against a region mean m.
inline float key(float v, float m) noexcept {
    const float d = v - m;
    return std::fabs(d);
}
inline float key(const img::RGB<float>& v, const img::RGB<float>& m) noexcept {
    return sumOfSquares<float>(v.r - m.r, v.g - m.g, v.b - m.b);
}
inline double key(const img::luv& v, const img::luv& m) noexcept {
    return sumOfSquares<double>(v.l - m.l, v.u - m.u, v.v - m.v);
}

/// Difference between a popped pixel's value p and a neighbour's value q:
/// |p - q| for grey, the squared distance of q - p for the colour types.
inline double difference(float p, float q) noexcept {
    const float d = p - q;
    return static_cast<double>(std::fabs(d));
}
inline double difference(const img::RGB<float>& p, const img::RGB<float>& q) noexcept {
    return static_cast<double>(sumOfSquares<float>(q.r - p.r, q.g - p.g, q.b - p.b));
}
inline double difference(const img::luv& p, const img::luv& q) noexcept {
    return sumOfSquares<double>(q.l - p.l, q.u - p.u, q.v - p.v);
}

/// a + b, with one NaN outcome whatever order the compiler gives the operands:
/// when both are NaN, a's (quieted), as the processor gives for its first
/// operand. (The processor keeps the payload of the NaN operand it sees first,
/// and an addition may be emitted either way round.)
template <class F>
inline F addKeepingFirstNaN(F a, F b) noexcept {
    const F s = a + b;
    if (s != s && a != a) return a + F(0);
    return s;
}

/// One component of the running mean: ((n * m) + v) / (n + 1), each step rounded.
template <class F>
inline F meanStep(F m, F v, F n, F n1) noexcept {
    const F prod = n * m;
    const F sum = addKeepingFirstNaN(prod, v);
    return sum / n1;
}

/// Adds a value to a mean over n members; n + 1 is formed on the integer.
inline void addToMean(float& m, float v, std::uint32_t n) noexcept {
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

}  // namespace srg::detail
