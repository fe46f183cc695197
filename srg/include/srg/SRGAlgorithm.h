#pragma once

#include "img/Image.h"
#include "img/export.h"
#include "srg/Point.h"

/// The interface of a seeded region growing engine over pixel values of type T.
///
/// Usage: declare seed groups with `addSeedGroup`, add seed pixels, run
/// `processImage`, then read the label image and the other products. Seeds and
/// groups persist for the engine's life; every run uses all of them.
///
/// Groups: here a "group" is a 0-based index, the order in which `addSeedGroup`
/// declared it (0, 1, 2, ...). Every other door of the library (`srg::grow`,
/// `segment`, Java, the tool, ImageJ, Python) means by a group the marker value
/// k >= 1 that seeds it.
///
/// Labels: a seed group index for pixels that joined a region, -1 for pixels no
/// region reached, -2 for boundary pixels (boundary-marking policy only).
template <class T>
class SRG_EXPORT SRGAlgorithm {
public:
    virtual ~SRGAlgorithm() {}

    /// Declares a new seed group and returns its index: 0, 1, 2, ...
    virtual int addSeedGroup() = 0;
    /// Adds a seed of `group` at column x, row y. The group is stored as given.
    virtual void addSeed(unsigned group, unsigned x, unsigned y) = 0;
    /// Adds a seed of the newest group (creating group 0 if there is none).
    virtual void addSeed(unsigned x, unsigned y) = 0;
    virtual int getSeedGroupCount() const = 0;
    virtual unsigned getSeedCount() const = 0;
    virtual unsigned getSeedCount(unsigned group) const = 0;

    /// Segments `image`: with `markBoundaries` true, pixels touching two regions
    /// become boundary pixels; with false, every reached pixel joins the region
    /// of its most similar labelled neighbour. Seeds whose group is not below
    /// `getSeedGroupCount()` or whose position is outside the image are skipped.
    virtual void processImage(const img::Image<T>& image, bool markBoundaries) = 0;

    /// A new image holding every pixel's label.
    img::Image<int> getLabelTessellation() const { return getLabelTesselation(); }
    /// A new image in which each region's pixels hold the region's mean; others are zero.
    img::Image<T> getColorTessellation() const { return getColorTesselation(); }
    /// The same as getLabelTessellation: the name of 2.2, kept (deprecated).
    virtual img::Image<int> getLabelTesselation() const = 0;
    /// The same as getColorTessellation: the name of 2.2, kept (deprecated).
    virtual img::Image<T> getColorTesselation() const = 0;
    /// A new image with 1 at boundary pixels and 0 elsewhere.
    virtual img::Image<unsigned char> getContours() const = 0;
    /// Number of regions of the last run (the seed group count when it started).
    virtual int getRegionCount() const = 0;
    /// Member count of `region` in the last run; throws std::out_of_range if invalid.
    virtual unsigned getPixelCount(int region) const = 0;
    /// Position of member `index` of `region`, in joining order; throws
    /// std::out_of_range if either is invalid.
    virtual Point getPixel(int region, int index) = 0;
};
