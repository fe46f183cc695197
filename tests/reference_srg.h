#pragma once

// A plain, slow model of the engine written straight from the rules: index
// vectors instead of records, neighbour lists from the position-class table, the
// binary heap written out by hand, and its own value arithmetic (nothing shared
// with the engine). Tests compare the engine against it.

#include <cstdint>
#include <type_traits>
#include <utility>
#include <vector>

#include "img/RGB.h"
#include "img/luv.h"
#include "srg/Seed.h"

namespace ref {

// Value arithmetic. Grey and RGB work in single precision at every step, L*u*v*
// in double; a squared distance adds the first two squares, then the third.
inline double key(float v, float m) {
    float d = v - m;
    if (d < 0) d = -d;
    return d;
}
inline double key(const img::RGB<float>& v, const img::RGB<float>& m) {
    float dr = v.r - m.r, dg = v.g - m.g, db = v.b - m.b;
    float sr = dr * dr, sg = dg * dg, sb = db * db;
    float s = sr + sg;
    float t = s + sb;
    return t;
}
inline double key(const img::luv& v, const img::luv& m) {
    double dl = v.l - m.l, du = v.u - m.u, dv = v.v - m.v;
    double sl = dl * dl, su = du * du, sv = dv * dv;
    double s = sl + su;
    return s + sv;
}
// Difference of the popped pixel p to a neighbour q: |p - q| for grey, the
// squared distance of q - p for the colour types.
inline double difference(float p, float q) { return key(p, q); }
inline double difference(const img::RGB<float>& p, const img::RGB<float>& q) { return key(q, p); }
inline double difference(const img::luv& p, const img::luv& q) { return key(q, p); }

// Running mean over n members: ((n * m) + v) / (n + 1) per component, with n and
// n + 1 (taken on the unsigned integer) converted to the component's precision.
template <class F>
F meanOf(F m, F v, std::uint32_t n) {
    const std::uint32_t n1 = n + 1;
    F fn = static_cast<F>(n), fn1 = static_cast<F>(n1);
    F prod = fn * m;
    F sum = prod + v;
    return sum / fn1;
}
inline void addToMean(float& m, float v, std::uint32_t n) { m = meanOf(m, v, n); }
inline void addToMean(img::RGB<float>& m, const img::RGB<float>& v, std::uint32_t n) {
    m.r = meanOf(m.r, v.r, n);
    m.g = meanOf(m.g, v.g, n);
    m.b = meanOf(m.b, v.b, n);
}
inline void addToMean(img::luv& m, const img::luv& v, std::uint32_t n) {
    m.l = meanOf(m.l, v.l, n);
    m.u = meanOf(m.u, v.u, n);
    m.v = meanOf(m.v, v.v, n);
}

/// Neighbour indices of (x, y), in the engine's neighbour order.
inline std::vector<int> neighbours(int x, int y, int w, int h) {
    std::vector<int> out;
    auto at = [&](int dx, int dy) {
        const int nx = x + dx, ny = y + dy;
        if (nx >= 0 && nx < w && ny >= 0 && ny < h) out.push_back(ny * w + nx);
    };
    const int AL[2] = {-1, -1}, A[2] = {0, -1}, AR[2] = {1, -1}, L[2] = {-1, 0}, R[2] = {1, 0},
              BL[2] = {-1, 1}, B[2] = {0, 1}, BR[2] = {1, 1};
    using D = const int*;
    std::vector<D> order;
    if (w >= 2 && h >= 2) {
        const bool left = x == 0, right = x == w - 1, top = y == 0, bottom = y == h - 1;
        if (top && left) order = {R, B, BR};
        else if (top && right) order = {L, BL, B};
        else if (top) order = {L, R, BL, B, BR};
        else if (bottom && left) order = {A, AR, R};
        else if (bottom && right) order = {AL, A, L};
        else if (bottom) order = {L, R, AL, A, AR};
        else if (left) order = {A, AR, R, B, BR};
        else if (right) order = {AL, A, L, BL, B};
        else order = {AL, A, AR, L, R, BL, B, BR};
    } else {
        order = {AL, A, AR, L, R, BL, B, BR};  // raster order, only those inside
    }
    for (D d : order) at(d[0], d[1]);
    return out;
}

/// The binary heap written out step by step, smallest key on top. `key(e)` gives
/// an element's key (Key is anything callable or indexable that way).
template <class E, class Key>
class Heap {
public:
    explicit Heap(Key key) : key_(key) {}
    bool empty() const { return items.empty(); }

    // Append, then move parents strictly greater than the new key down.
    void push(E e) {
        std::size_t hole = items.size();
        items.push_back(e);
        while (hole > 0) {
            const std::size_t parent = (hole - 1) / 2;
            if (!(k(items[parent]) > k(e))) break;
            items[hole] = items[parent];
            hole = parent;
        }
        items[hole] = e;
    }

    // Take the root; move the hole down to a leaf along the smaller child (the
    // right one unless strictly greater than the left), then sift the last
    // element up from there.
    E pop() {
        const E top = items[0];
        const E last = items.back();
        items.pop_back();
        if (items.empty()) return top;
        const std::size_t len = items.size();
        std::size_t hole = 0;
        for (;;) {
            const std::size_t l = 2 * hole + 1, r = l + 1;
            if (l >= len) break;
            std::size_t c = r;
            if (r >= len || k(items[r]) > k(items[l])) c = l;
            items[hole] = items[c];
            hole = c;
        }
        while (hole > 0) {
            const std::size_t parent = (hole - 1) / 2;
            if (!(k(items[parent]) > k(last))) break;
            items[hole] = items[parent];
            hole = parent;
        }
        items[hole] = last;
        return top;
    }

private:
    double k(const E& e) const {
        if constexpr (std::is_invocable_v<Key, const E&>) return key_(e);
        else return key_[e];
    }
    Key key_;
    std::vector<E> items;
};

template <class T>
struct Result {
    std::vector<int> labels;
    std::vector<T> means;
    std::vector<std::uint32_t> sizes;
    std::vector<std::vector<std::pair<int, int>>> members;
};

template <class T>
Result<T> run(const std::vector<T>& values, int w, int h, const std::vector<Seed>& seeds, int groups,
              bool markBoundaries) {
    const int n = w * h;
    std::vector<std::vector<int>> nb(n);
    for (int i = 0; i < n; ++i) nb[i] = neighbours(i % w, i / w, w, h);
    std::vector<int> region(n, -1);
    std::vector<double> dist(n, -1.0);
    struct Reg {
        int label = -1;
        T mean = T();
        std::uint32_t size = 0;
        std::vector<int> members;
    };
    std::vector<Reg> regs(groups);

    Heap<int, const std::vector<double>&> heap(dist);
    auto join = [&](int p, Reg& r) {
        region[p] = r.label;
        r.members.push_back(p);
        const std::uint32_t k = r.size;
        r.size = k + 1;
        ref::addToMean(r.mean, values[p], k);
    };
    auto queueAround = [&](int p, const Reg& r) {
        for (int q : nb[p])
            if (region[q] == -1 && dist[q] == -1.0) {
                dist[q] = ref::key(values[q], r.mean);
                heap.push(q);
            }
    };

    for (const Seed& s : seeds) {
        if (s.group >= static_cast<std::uint32_t>(groups) || s.x >= static_cast<std::uint32_t>(w) ||
            s.y >= static_cast<std::uint32_t>(h))
            continue;
        regs[s.group].label = static_cast<int>(s.group);
        join(static_cast<int>(s.y) * w + static_cast<int>(s.x), regs[s.group]);
    }
    for (Reg& r : regs)
        for (int m : r.members) queueAround(m, r);
    while (!heap.empty()) {
        const int p = heap.pop();
        if (nb[p].empty()) continue;
        int c = -1;
        bool boundary = false;
        double best = 1.7976931348623157e308;
        for (int q : nb[p]) {
            if (region[q] < 0) continue;
            if (markBoundaries) {
                if (c == -1) c = region[q];
                else if (region[q] != c) { boundary = true; break; }
            } else {
                const double d = ref::difference(values[p], values[q]);
                if (d < best) { best = d; c = region[q]; }
            }
        }
        if (boundary) { region[p] = -2; continue; }
        if (c == -1) continue;
        join(p, regs[c]);
        queueAround(p, regs[c]);
    }

    Result<T> res;
    res.labels = region;
    for (const Reg& r : regs) {
        res.means.push_back(r.mean);
        res.sizes.push_back(r.size);
        std::vector<std::pair<int, int>> pos;
        for (int m : r.members) pos.emplace_back(m % w, m / w);
        res.members.push_back(pos);
    }
    return res;
}

}  // namespace ref
