#pragma once

// A plain model of srg::grow written straight from its rules, with its own
// neighbour tables, value arithmetic and the written-out heap of
// reference_srg.h. Voxel i is column i % w, row (i / w) % h, plane i / (w * h).

#include <algorithm>
#include <cstdint>
#include <map>
#include <vector>

#include "reference_srg.h"

namespace ref {

/// Neighbours of voxel (x, y, z) under a connectivity, in the documented order.
inline std::vector<int> volumeNeighbours(int x, int y, int z, int w, int h, int d, int connectivity) {
    std::vector<int> out;
    const int plane = w * h;
    auto at = [&](int dx, int dy, int dz) {
        const int nx = x + dx, ny = y + dy, nz = z + dz;
        if (nx >= 0 && nx < w && ny >= 0 && ny < h && nz >= 0 && nz < d) out.push_back(nz * plane + ny * w + nx);
    };
    auto four = [&] {
        at(0, -1, 0);
        at(-1, 0, 0);
        at(1, 0, 0);
        at(0, 1, 0);
    };
    auto eight = [&] {
        for (int q : ref::neighbours(x, y, w, h)) out.push_back(z * plane + q);
    };
    auto nine = [&](int dz) {
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) at(dx, dy, dz);
    };
    switch (connectivity) {
        case 4: four(); break;
        case 8: eight(); break;
        case 6: at(0, 0, -1); four(); at(0, 0, 1); break;
        default: nine(-1); eight(); nine(1); break;
    }
    return out;
}

/// srg::grow's labels for voxel values v[i][c] (already floats) and markers;
/// with a mask (one byte a voxel, non-zero inside), voxels outside it are no seeds
/// and no neighbours, and stay -1.
inline std::vector<int> grow(const std::vector<std::vector<float>>& v, int w, int h, int d,
                             const std::vector<int>& markersIn, int connectivity, bool markBoundaries,
                             const std::vector<std::uint8_t>* mask = nullptr) {
    const int n = w * h * d;
    std::vector<int> markers = markersIn;
    if (mask)
        for (int i = 0; i < n; ++i)
            if (!(*mask)[i]) markers[i] = 0;
    const int channels = n ? static_cast<int>(v[0].size()) : 1;
    // Regions by increasing marker value.
    std::map<int, int> regionOf;
    for (int m : markers)
        if (m > 0) regionOf[m] = 0;
    std::vector<int> group;
    for (auto& [m, r] : regionOf) {
        r = static_cast<int>(group.size());
        group.push_back(m);
    }
    const int regions = static_cast<int>(group.size());
    std::vector<std::vector<float>> mean(regions, std::vector<float>(channels, 0.0f));
    std::vector<std::uint32_t> size(regions, 0);
    std::vector<std::vector<int>> seedsOf(regions);
    std::vector<int> label(n, -1);
    for (int i = 0; i < n; ++i)
        if (markers[i] > 0) {
            seedsOf[regionOf[markers[i]]].push_back(i);
            label[i] = regionOf[markers[i]];
        }
    auto sq = [&](const std::vector<float>& a, const std::vector<float>& b) {  // squares of b - a, in order
        float s = 0;
        for (int c = 0; c < channels; ++c) {
            float diff = b[c] - a[c];
            float t = diff * diff;
            s = c == 0 ? t : s + t;
        }
        return s;
    };
    auto keyOf = [&](int i, int r) -> double {
        if (channels == 1) return ref::key(v[i][0], mean[r][0]);
        return sq(mean[r], v[i]);
    };
    auto diffOf = [&](int p, int q) -> double {
        if (channels == 1) return ref::difference(v[p][0], v[q][0]);
        return sq(v[p], v[q]);
    };
    auto join = [&](int i, int r) {
        for (int c = 0; c < channels; ++c) mean[r][c] = ref::meanOf(mean[r][c], v[i][c], size[r]);
        ++size[r];
    };
    std::vector<std::vector<int>> nb(n);
    for (int i = 0; i < n; ++i) {
        if (mask && !(*mask)[i]) continue;  // outside: no neighbours, and listed by none
        for (int q : volumeNeighbours(i % w, (i / w) % h, i / (w * h), w, h, d, connectivity))
            if (!mask || (*mask)[q]) nb[i].push_back(q);
    }
    std::vector<double> dist(n, 0.0);
    std::vector<bool> queued(n, false);
    ref::Heap<int, const std::vector<double>&> heap(dist);
    auto queueAround = [&](int p, int r) {
        for (int q : nb[p])
            if (label[q] == -1 && !queued[q]) {
                queued[q] = true;
                dist[q] = keyOf(q, r);
                heap.push(q);
            }
    };
    for (int r = 0; r < regions; ++r)
        for (int i : seedsOf[r]) join(i, r);
    for (int r = 0; r < regions; ++r)
        for (int i : seedsOf[r]) queueAround(i, r);
    while (!heap.empty()) {
        const int p = heap.pop();
        int c = -1;
        bool boundary = false;
        double best = 1.7976931348623157e308;
        for (int q : nb[p]) {
            if (label[q] < 0) continue;
            if (markBoundaries) {
                if (c == -1) c = label[q];
                else if (label[q] != c) { boundary = true; break; }
            } else {
                const double dd = diffOf(p, q);
                if (dd < best) { best = dd; c = label[q]; }
            }
        }
        if (boundary) { label[p] = -2; continue; }
        if (c == -1) continue;
        label[p] = c;
        join(p, c);
        queueAround(p, c);
    }
    std::vector<int> out(n);
    for (int i = 0; i < n; ++i) out[i] = label[i] >= 0 ? group[label[i]] : label[i];
    return out;
}

}  // namespace ref
