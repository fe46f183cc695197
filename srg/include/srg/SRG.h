#pragma once

#include <cstdint>
#include <memory>
#include <memory_resource>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

#include "img/Image.h"
#include "img/RGB.h"
#include "img/export.h"
#include "img/luv.h"
#include "srg/Blocks.h"
#include "srg/GrowthQueue.h"
#include "srg/Pixel.h"
#include "srg/PixelPtrCompare.h"
#include "srg/Point.h"
#include "srg/Region.h"
#include "srg/SRGAlgorithm.h"
#include "srg/Seed.h"
#include "srg/ValueOps.h"

/// Seeded region growing engine.
///
/// T is the pixel value type: `float` (grey), `img::RGB<float>` or `img::luv`.
/// These three are compiled into the shared library; another T needs
/// `srg_ops::key`, `srg_ops::difference` and `srg_ops::addToMean` overloads and
/// a zero-valued `T()`.
///
/// An engine is used from one thread at a time; separate engines are independent.
template <class T>
class SRG_EXPORT SRG : public SRGAlgorithm<T> {
public:
    SRG() = default;
    ~SRG() override;

    SRG(const SRG&) = delete;
    SRG& operator=(const SRG&) = delete;

    int addSeedGroup() override;
    void addSeed(unsigned group, unsigned x, unsigned y) override;
    void addSeed(unsigned x, unsigned y) override;
    int getSeedGroupCount() const override;
    unsigned getSeedCount() const override;
    unsigned getSeedCount(unsigned group) const override;
    void processImage(const img::Image<T>& image, bool markBoundaries) override;
    img::Image<int> getLabelTesselation() const override;
    img::Image<T> getColorTesselation() const override;
    img::Image<unsigned char> getContours() const override;
    int getRegionCount() const override;
    unsigned getPixelCount(int region) const override;
    Point getPixel(int region, int index) override;

private:
    // White-box checks of the pixel grid in the project's tests.
    friend struct SRGInspector;

    // The steps of processImage; each relies on the state the previous one left.
    void initPixels();
    void initRegions();
    void deinitRegions();
    void runAlgorithm();
    void initRPMap();

    using Queue = GrowthQueue<T>;

    void releasePixels() noexcept;
    void releaseRPMap() noexcept;
    void linkBorderPixel(Pixel<T>* p) noexcept;
    void checkRegion(int region, const char* what) const;
    void addMember(Pixel<T>* p, Region<T>& r);
    void join(Pixel<T>* p, Region<T>& r, Queue& queue);
    void queueNeighbours(const Pixel<T>* p, const Region<T>& r, Queue& queue);

    img::Image<T> image;
    int width = 0;
    int height = 0;
    int pixelCount = 0;
    Region<T>* regions = nullptr;
    int regionCount = 0;
    Pixel<T>** pixels = nullptr;
    std::vector<Seed> seeds;
    int currentGroup = -1;
    bool markBoundaries = true;
    Point** rpMap = nullptr;

    // Storage of the current run: every pixel record, and every neighbour array,
    // in one row-major block each; a pool for the region member list nodes.
    srg_detail::Block recordBlock{nullptr, srg_detail::BlockFree{64}};
    srg_detail::Block neighbourBlock{nullptr, srg_detail::BlockFree{64}};
    std::unique_ptr<std::pmr::monotonic_buffer_resource> nodePool;

    static_assert(std::is_trivially_destructible<Pixel<T>>::value, "records are freed as a block");
};

// ---------------------------------------------------------------------------

template <class T>
SRG<T>::~SRG() {
    releasePixels();
    deinitRegions();
    releaseRPMap();
}

template <class T>
int SRG<T>::addSeedGroup() {
    return ++currentGroup;
}

template <class T>
void SRG<T>::addSeed(unsigned group, unsigned x, unsigned y) {
    if (currentGroup == -1) currentGroup = 0;
    seeds.push_back(Seed{x, y, group});
}

template <class T>
void SRG<T>::addSeed(unsigned x, unsigned y) {
    if (currentGroup == -1) currentGroup = 0;
    seeds.push_back(Seed{x, y, static_cast<std::uint32_t>(currentGroup)});
}

template <class T>
int SRG<T>::getSeedGroupCount() const {
    return currentGroup + 1;
}

template <class T>
unsigned SRG<T>::getSeedCount() const {
    return static_cast<unsigned>(seeds.size());
}

template <class T>
unsigned SRG<T>::getSeedCount(unsigned group) const {
    unsigned n = 0;
    for (const Seed& s : seeds)
        if (s.group == group) ++n;
    return n;
}

template <class T>
void SRG<T>::releasePixels() noexcept {
    delete[] pixels;
    pixels = nullptr;
    recordBlock.reset();
    neighbourBlock.reset();
}

template <class T>
void SRG<T>::deinitRegions() {
    if (regions) {
        for (int r = 0; r < regionCount; ++r) regions[r].~Region();
        ::operator delete(regions);
        regions = nullptr;
    }
    nodePool.reset();  // after the lists whose nodes it holds
}

template <class T>
void SRG<T>::releaseRPMap() noexcept {
    if (!rpMap) return;
    for (int r = 0; r < regionCount; ++r) delete[] rpMap[r];
    delete[] rpMap;
    rpMap = nullptr;
}

template <class T>
void SRG<T>::processImage(const img::Image<T>& argument, bool markBoundaries_) {
    releasePixels();
    deinitRegions();
    releaseRPMap();
    if (&argument != &image) image = argument;
    markBoundaries = markBoundaries_;
    width = image.getWidth();
    height = image.getHeight();
    pixelCount = width * height;  // Image guarantees this fits in an int
    regionCount = 0;
    initPixels();
    initRegions();
    runAlgorithm();
}

template <class T>
void SRG<T>::initPixels() {
    const std::size_t n = static_cast<std::size_t>(pixelCount);
    // Everything is allocated before anything is committed, so a failure leaves no grid.
    srg_detail::Block records = srg_detail::allocateBlock(n * sizeof(Pixel<T>));
    srg_detail::Block links = srg_detail::allocateBlock(n * 8 * sizeof(Pixel<T>*));
    std::unique_ptr<Pixel<T>*[]> table(new Pixel<T>*[n]);

    Pixel<T>* rec = static_cast<Pixel<T>*>(records.get());
    Pixel<T>** nb = static_cast<Pixel<T>**>(links.get());
    const T* values = static_cast<const img::Image<T>&>(image).getData();
    for (int y = 0, i = 0; y < height; ++y)
        for (int x = 0; x < width; ++x, ++i) table[i] = new (rec + i) Pixel<T>(x, y, values[i], nb + 8 * i);

    // Inner pixels take all eight neighbours in raster order; border pixels the ones that exist.
    const std::ptrdiff_t w = width;
    for (int y = 0; y < height; ++y) {
        Pixel<T>* row = rec + y * w;
        if (y == 0 || y == height - 1 || width < 3) {
            for (int x = 0; x < width; ++x) linkBorderPixel(row + x);
            continue;
        }
        linkBorderPixel(row);
        for (int x = 1; x < width - 1; ++x) {
            Pixel<T>* p = row + x;
            Pixel<T>** out = p->neighbours;
            out[0] = p - w - 1;
            out[1] = p - w;
            out[2] = p - w + 1;
            out[3] = p - 1;
            out[4] = p + 1;
            out[5] = p + w - 1;
            out[6] = p + w;
            out[7] = p + w + 1;
            p->neighbourCount = 8;
        }
        linkBorderPixel(row + width - 1);
    }

    recordBlock = std::move(records);
    neighbourBlock = std::move(links);
    pixels = table.release();
}

// Neighbours in raster order (row above, own row, row below, each left to right),
// except on the bottom row's inner pixels, which list their own row before the
// row above. Only neighbours inside the image are linked.
template <class T>
void SRG<T>::linkBorderPixel(Pixel<T>* p) noexcept {
    const int x = p->x, y = p->y;
    const std::ptrdiff_t w = width;
    auto link = [&](int dx, int dy) {
        const int nx = x + dx, ny = y + dy;
        if (nx < 0 || nx >= width || ny < 0 || ny >= height) return;
        p->neighbours[p->neighbourCount++] = p + dy * w + dx;
    };
    auto row = [&](int dy) {
        link(-1, dy);
        if (dy != 0) link(0, dy);
        link(1, dy);
    };
    if (y == height - 1 && x > 0 && x < width - 1) {
        row(0);
        row(-1);
    } else {
        row(-1);
        row(0);
        row(1);
    }
}

template <class T>
void SRG<T>::initRegions() {
    const int groups = this->getSeedGroupCount();
    // Room for every member node this run can make: one per seed, one per other pixel.
    const std::size_t nodes = static_cast<std::size_t>(pixelCount) + seeds.size();
    nodePool = std::make_unique<std::pmr::monotonic_buffer_resource>(nodes * 3 * sizeof(void*) + 64);
    Region<T>* array = static_cast<Region<T>*>(::operator new(static_cast<std::size_t>(groups) * sizeof(Region<T>)));
    for (int g = 0; g < groups; ++g) new (array + g) Region<T>(nodePool.get());
    regions = array;
    regionCount = groups;
    for (const Seed& s : seeds) {
        // Seeds naming an undeclared group or a position outside the image are skipped.
        if (s.group >= static_cast<std::uint32_t>(regionCount) ||
            s.x >= static_cast<std::uint32_t>(width) || s.y >= static_cast<std::uint32_t>(height))
            continue;
        Region<T>& r = regions[s.group];
        r.label = static_cast<int>(s.group);
        addMember(pixels[s.y * static_cast<std::uint32_t>(width) + s.x], r);
    }
}

template <class T>
void SRG<T>::queueNeighbours(const Pixel<T>* p, const Region<T>& r, Queue& queue) {
    for (std::uint32_t k = 0; k < p->neighbourCount; ++k) {
        Pixel<T>* q = p->neighbours[k];
        if (q->region == -1 && q->distance == -1.0) {
            q->distance = srg_ops::key(q->value, r.mean);
            queue.push(q);
        }
    }
}

// Labels p, appends it to r's members and updates r's running mean.
template <class T>
void SRG<T>::addMember(Pixel<T>* p, Region<T>& r) {
    p->region = r.label;
    r.members.push_back(p);
    const std::uint32_t n = r.size;
    r.size = n + 1;
    srg_ops::addToMean(r.mean, p->value, n);
}

// A pixel joining during growth also queues its unreached neighbours.
template <class T>
void SRG<T>::join(Pixel<T>* p, Region<T>& r, Queue& queue) {
    addMember(p, r);
    queueNeighbours(p, r, queue);
}

template <class T>
void SRG<T>::runAlgorithm() {
    Queue queue;
    for (int r = 0; r < regionCount; ++r)
        for (const Pixel<T>* m : regions[r].members) queueNeighbours(m, regions[r], queue);

    while (!queue.empty()) {
        Pixel<T>* p = queue.popTop();
        if (p->neighbourCount < 1) continue;
        int c = -1;
        if (markBoundaries) {
            bool boundary = false;
            for (std::uint32_t k = 0; k < p->neighbourCount; ++k) {
                const int l = p->neighbours[k]->region;
                if (l == -1 || l == -2) continue;
                if (c == -1) {
                    c = l;
                } else if (l != c) {
                    boundary = true;
                    break;
                }
            }
            if (boundary) {
                p->region = -2;
                continue;
            }
        } else {
            double best = 1.7976931348623157e308;
            for (std::uint32_t k = 0; k < p->neighbourCount; ++k) {
                const Pixel<T>* q = p->neighbours[k];
                if (q->region == -1 || q->region == -2) continue;
                const double d = srg_ops::difference(p->value, q->value);
                if (d < best) {
                    best = d;
                    c = q->region;
                }
            }
        }
        if (c == -1) continue;
        join(p, regions[c], queue);
    }
}

template <class T>
img::Image<int> SRG<T>::getLabelTesselation() const {
    img::Image<int> labels(width, height, 0);
    int* out = labels.getData();
    if (pixels)
        for (int i = 0; i < pixelCount; ++i)
            if (const Pixel<T>* p = pixels[i]) out[p->y * width + p->x] = p->region;
    return labels;
}

template <class T>
img::Image<T> SRG<T>::getColorTesselation() const {
    img::Image<T> colours(width, height, T());
    T* out = colours.getData();
    if (regions)
        for (int r = 0; r < regionCount; ++r)
            for (const Pixel<T>* p : regions[r].members) out[width * p->y + p->x] = regions[r].mean;
    return colours;
}

template <class T>
img::Image<unsigned char> SRG<T>::getContours() const {
    img::Image<unsigned char> contours(width, height);
    unsigned char* out = contours.getData();
    for (int i = 0; i < pixelCount; ++i)
        out[i] = (pixels && pixels[i] && pixels[i]->region == -2) ? 1 : 0;
    return contours;
}

template <class T>
int SRG<T>::getRegionCount() const {
    return regionCount;
}

template <class T>
void SRG<T>::checkRegion(int region, const char* what) const {
    if (!regions || region < 0 || region >= regionCount) {
        throw std::out_of_range(std::string("SRG::") + what + ": region " + std::to_string(region) +
                                (regions && regionCount > 0
                                     ? " is outside 0.." + std::to_string(regionCount - 1)
                                     : " is invalid: no regions (no completed run)"));
    }
}

template <class T>
unsigned SRG<T>::getPixelCount(int region) const {
    checkRegion(region, "getPixelCount");
    return regions[region].size;
}

template <class T>
Point SRG<T>::getPixel(int region, int index) {
    checkRegion(region, "getPixel");
    const std::uint32_t size = regions[region].size;
    if (index < 0 || static_cast<std::uint32_t>(index) >= size)
        throw std::out_of_range("SRG::getPixel: index " + std::to_string(index) + " of region " +
                                std::to_string(region) +
                                (size ? " is outside 0.." + std::to_string(size - 1)
                                      : " is invalid: the region has no pixels"));
    if (!rpMap) initRPMap();
    return rpMap[region][index];
}

template <class T>
void SRG<T>::initRPMap() {
    if (rpMap) return;  // built already for this run
    Point** map = new Point*[static_cast<std::size_t>(regionCount)]();
    try {
        for (int r = 0; r < regionCount; ++r) {
            Point* points = new Point[regions[r].size];
            map[r] = points;
            for (const Pixel<T>* p : regions[r].members) {
                points->x = p->x;
                points->y = p->y;
                ++points;
            }
        }
    } catch (...) {
        for (int r = 0; r < regionCount; ++r) delete[] map[r];
        delete[] map;
        throw;
    }
    rpMap = map;
}

extern template class SRGAlgorithm<float>;
extern template class SRGAlgorithm<img::RGB<float>>;
extern template class SRGAlgorithm<img::luv>;
extern template class SRG<float>;
extern template class SRG<img::RGB<float>>;
extern template class SRG<img::luv>;
