#pragma once

#include <memory>
#include <type_traits>

#include "img/Image.h"
#include "img/RGB.h"
#include "img/export.h"
#include "img/luv.h"
#include "srg/Point.h"
#include "srg/SRGAlgorithm.h"

/// Seeded region growing engine.
///
/// T is the pixel value type: `float` (grey level), `img::RGB<float>` or
/// `img::luv`. The engine is compiled into the library for exactly these three;
/// its state is private to the library, so the size of an `SRG<T>` does not
/// depend on how a run is stored.
///
/// Grey and RGB keys, differences and means are computed in single precision,
/// L*u*v* in double. An engine is used from one thread at a time; separate
/// engines are independent.
template <class T>
class SRG_EXPORT SRG : public SRGAlgorithm<T> {
    static_assert(std::is_same<T, float>::value || std::is_same<T, img::RGB<float>>::value ||
                      std::is_same<T, img::luv>::value,
                  "SRG is provided for float, img::RGB<float> and img::luv");

public:
    SRG();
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
    struct State;
    std::unique_ptr<State> state;
};

extern template class SRGAlgorithm<float>;
extern template class SRGAlgorithm<img::RGB<float>>;
extern template class SRGAlgorithm<img::luv>;
extern template class SRG<float>;
extern template class SRG<img::RGB<float>>;
extern template class SRG<img::luv>;
