#pragma once

#include <cstdint>

#include "img/export.h"

namespace srg {

/// The size of the data `grow` works on.
struct Extent {
    int width, height;
    int depth;     ///< planes: 1 for an image
    int channels;  ///< samples per voxel, 1 or more
};

/// The element type of marker and label planes. Types are only ever added.
enum class Element : std::uint32_t {
    Int32 = 0,   ///< std::int32_t: labels -1 unreached or outside the mask, -2 boundary
    UInt16 = 1,  ///< std::uint16_t: groups up to 65535; unreached, outside and boundary are 0
    UInt32 = 2,  ///< std::uint32_t: groups up to 2147483647; unreached, outside and boundary are 0
    UInt8 = 3,   ///< std::uint8_t: groups up to 255; unreached, outside and boundary are 0
};

/// Marker planes: `depth` pointers to width * height elements of `type`, row by row.
struct MarkerPlanes {
    const void* const* planes = nullptr;
    Element type = Element::Int32;
    MarkerPlanes() = default;
    MarkerPlanes(const std::int32_t* const* p) : planes(reinterpret_cast<const void* const*>(p)) {}
    MarkerPlanes(const void* const* p, Element t) : planes(p), type(t) {}
};

/// Label planes: `depth` pointers to width * height elements of `type`, row by row.
struct LabelPlanes {
    void* const* planes = nullptr;
    Element type = Element::Int32;
    LabelPlanes() = default;
    LabelPlanes(std::int32_t* const* p) : planes(reinterpret_cast<void* const*>(p)) {}
    LabelPlanes(void* const* p, Element t) : planes(p), type(t) {}
};

/// The options of a growth, one value: a new option is a new field. `size` is
/// set by the constructor to the size of this struct as the caller's header
/// declares it, and the library reads only the fields that lie within it, so
/// fields are only ever appended and a program built against an older 2.x
/// header gets the defaults of the fields it does not know.
struct GrowOptions {
    std::uint32_t size = sizeof(GrowOptions);
    /// 4 or 8 on one plane; 6 or 26 on any depth (on one plane they act as 4
    /// and 8). The default, 26, is full connectivity at every depth.
    int connectivity = 26;
    /// A voxel touching two regions becomes a boundary voxel (-2), which growth
    /// does not pass; otherwise every reached voxel joins its nearest region.
    bool boundaries = false;
    /// Null, or depth planes of width * height bytes, non-zero inside: the rules
    /// of the masked `grow` below.
    const std::uint8_t* const* mask = nullptr;
};

/// Seeded region growing on raw samples, the one entry per sample type: the
/// planes, the markers and labels as typed planes and the options. The rules,
/// the neighbour orders and the errors are those of the `grow` overloads below,
/// which forward here. Markers and labels may each be int32, uint32, uint16 or
/// uint8 planes, written in the caller's type with no full-size copy; labels of
/// an unsigned type carry 0 where int32 labels carry -1 and -2, and a marker
/// that is a group the label type cannot hold is refused before anything is
/// written. `labels[z]` may be `markers[z]` when both have elements of one size.
/// Besides, a label or marker type this library does not know, or an options
/// `size` too small to hold the fields of 2.3, is refused with
/// std::invalid_argument.
///
///     srg::GrowOptions o;
///     o.connectivity = 6;
///     o.mask = maskPlanes;
///     srg::grow(values, srg::Extent{w, h, d, 1}, markers, labels, o);
SRG_EXPORT void grow(const std::uint8_t* const* values, Extent extent, MarkerPlanes markers, LabelPlanes labels,
                     const GrowOptions& options = GrowOptions());
SRG_EXPORT void grow(const std::uint16_t* const* values, Extent extent, MarkerPlanes markers, LabelPlanes labels,
                     const GrowOptions& options = GrowOptions());
SRG_EXPORT void grow(const float* const* values, Extent extent, MarkerPlanes markers, LabelPlanes labels,
                     const GrowOptions& options = GrowOptions());

/// Seeded region growing on raw samples: one or more channels, one plane or a
/// volume, any number of seed groups.
///
/// - `values`: depth * channels planes of width * height samples, row by row;
///   plane z * channels + c is channel c of plane z (ImageJ's stack order). Each
///   sample is converted to float (exact for 8 and 16 bits).
/// - `markers`: depth planes of width * height; 0 is no seed, every value k >= 1
///   seeds group k (any number of groups, sparse values allowed). Regions are
///   taken in increasing marker value, and a region's seeds in storage order
///   (plane, row, column).
/// - `labels`: depth planes of width * height, written only once the run is
///   complete: the group k whose region claimed the voxel, -1 where none did,
///   -2 for a boundary voxel (`markBoundaries`: a voxel touching two regions,
///   which growth does not pass). `labels[z]` may be `markers[z]`.
/// - Values: with one channel, the grey rules (the absolute difference to the
///   region's single-precision running mean; keys compared as doubles). With two
///   or more, the squared distance: each channel's difference squared and the
///   squares added in channel order, (((sq0 + sq1) + sq2) + ...), every step in
///   single precision; one single-precision running mean per channel. A NaN or
///   infinite difference is never the nearest.
/// - `connectivity`: 4 or 8 on one plane; 6 or 26 on any depth (on one plane
///   they act as 4 and 8). Neighbour order, which decides ties: 4 is raster
///   order (above, left, right, below); 8 is raster order of the 3 x 3 block
///   (above row, own row, row below), except on the bottom row's inner pixels,
///   which list their own row (left, right) before the row above; 6 is the voxel
///   in plane z - 1, then the four of 4, then the voxel in plane z + 1; 26 is
///   the up-to-9 voxels of plane z - 1 in raster order, then the own plane's 8
///   in the order of 8 (its bottom-row exception included), then the up-to-9 of
///   plane z + 1 in raster order. Only voxels inside the volume are neighbours.
///
/// Throws std::invalid_argument, naming the value and writing nothing, for a
/// negative size, channels below 1, more than 2147483647 voxels, a null array
/// or plane, a negative marker, connectivity 4 or 8 with depth above 1 or any
/// other connectivity, or label planes that overlap each other or overlap
/// marker planes other than `labels[z] == markers[z]`. A size of 0 writes
/// nothing. Throws std::bad_alloc when memory runs out; the labels are then
/// unspecified, but marker planes that they alias are intact.
SRG_EXPORT void grow(const std::uint8_t* const* values, Extent extent, const std::int32_t* const* markers,
                     std::int32_t* const* labels, int connectivity, bool markBoundaries);
SRG_EXPORT void grow(const std::uint16_t* const* values, Extent extent, const std::int32_t* const* markers,
                     std::int32_t* const* labels, int connectivity, bool markBoundaries);
SRG_EXPORT void grow(const float* const* values, Extent extent, const std::int32_t* const* markers,
                     std::int32_t* const* labels, int connectivity, bool markBoundaries);

/// Seeded region growing that keeps out what lies outside a mask: `grow` above,
/// with `mask` (after the markers) depth planes of width * height bytes, non-zero
/// inside; a null `mask` is no mask, every voxel inside.
///
/// - A voxel outside the mask is never seeded, never queued, never labelled and
///   is no neighbour of anything: the neighbour order is that above for the full
///   extent (the bottom-row exception by the extent's last row) with outside
///   voxels dropped from it, so every tie rule stands. Its label is -1.
/// - A marker > 0 on an outside voxel is ignored; a group whose seeds all lie
///   outside has no region. A negative marker is refused wherever it lies.
/// - With `markBoundaries` a voxel is a boundary voxel only by touching two
///   regions, which lie inside.
/// - A mask that is non-zero everywhere gives the labels of no mask.
///
/// Mask planes are only read, where they lie (never copied), and may be value
/// planes of 8-bit samples. Throws std::invalid_argument, writing nothing, as
/// `grow` does, and for a null mask plane or a mask plane that overlaps a label
/// plane.
SRG_EXPORT void grow(const std::uint8_t* const* values, Extent extent, const std::int32_t* const* markers,
                     const std::uint8_t* const* mask, std::int32_t* const* labels, int connectivity,
                     bool markBoundaries);
SRG_EXPORT void grow(const std::uint16_t* const* values, Extent extent, const std::int32_t* const* markers,
                     const std::uint8_t* const* mask, std::int32_t* const* labels, int connectivity,
                     bool markBoundaries);
SRG_EXPORT void grow(const float* const* values, Extent extent, const std::int32_t* const* markers,
                     const std::uint8_t* const* mask, std::int32_t* const* labels, int connectivity,
                     bool markBoundaries);

}  // namespace srg
