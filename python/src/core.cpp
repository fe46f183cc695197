// The extension module under the srgsegment package: plane pointers from numpy
// arrays, the engine's call with the GIL released, and the labels' -1 and -2
// turned into 0. Argument rules and conversions live in the Python layer; this
// unit checks again what it relies on (ranks, dtypes, shapes, plane layout), so
// that no call into it, however made, reads or writes outside an array.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <algorithm>
#include <climits>
#include <new>
#include <stdexcept>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "srg/grow.h"
#include "srg/segment.h"
#include "srg/version.h"

namespace py = pybind11;

namespace {

[[noreturn]] void fail(const std::string& message) { throw py::value_error(message); }

int dimension(py::ssize_t n, const char* name) {
    if (n > INT_MAX) fail(std::string(name) + ": an axis of " + std::to_string(n) + " is too long (at most 2147483647)");
    return static_cast<int>(n);
}

/// The (Y, X) planes of an array whose last two axes hold rows of contiguous
/// samples, in C order of the axes before them.
template <typename T>
std::vector<T*> planes(const py::array& a, int rank, py::ssize_t height, py::ssize_t width, const char* name) {
    if (a.ndim() != rank) fail(std::string(name) + ": expected " + std::to_string(rank) + " axes");
    const auto item = static_cast<py::ssize_t>(sizeof(T));
    if (a.itemsize() != item) fail(std::string(name) + ": wrong sample size");
    if (a.shape(rank - 2) != height || a.shape(rank - 1) != width) fail(std::string(name) + ": wrong plane shape");
    if ((width > 1 && a.strides(rank - 1) != item) || (height > 1 && a.strides(rank - 2) != width * item))
        fail(std::string(name) + ": each (Y, X) plane must be C-contiguous");
    py::ssize_t count = 1;
    for (int d = 0; d < rank - 2; ++d) count *= a.shape(d);
    std::vector<T*> out;
    out.reserve(static_cast<std::size_t>(count));
    auto* base = static_cast<char*>(const_cast<void*>(a.data()));
    std::vector<py::ssize_t> index(static_cast<std::size_t>(std::max(rank - 2, 0)), 0);
    for (py::ssize_t k = 0; k < count; ++k) {
        py::ssize_t offset = 0;
        for (int d = 0; d < rank - 2; ++d) offset += index[static_cast<std::size_t>(d)] * a.strides(d);
        out.push_back(reinterpret_cast<T*>(base + offset));
        for (int d = rank - 3; d >= 0; --d) {
            if (++index[static_cast<std::size_t>(d)] < a.shape(d)) break;
            index[static_cast<std::size_t>(d)] = 0;
        }
    }
    return out;
}

void requireDtype(const py::array& a, const py::dtype& want, const char* name) {
    if (!a.dtype().equal(want)) fail(std::string(name) + ": wrong dtype");
    if (a.dtype().byteorder() == '>') fail(std::string(name) + ": not in native byte order");
}

void requireWritable(const py::array& a, const char* name) {
    if (!a.writeable()) fail(std::string(name) + ": read-only");
}

void clampLabels(std::int32_t* const* labels, std::size_t planes, std::size_t area) {
    for (std::size_t z = 0; z < planes; ++z)
        for (std::size_t i = 0; i < area; ++i) labels[z][i] = std::max(labels[z][i], std::int32_t{0});
}

/// Runs `work` with the GIL released. The engine's exceptions are caught there
/// and raised once the GIL is held again: MemoryError for memory, ValueError for
/// arguments.
template <typename Work>
void unreleased(Work&& work) {
    std::string refused;
    bool outOfMemory = false;
    {
        py::gil_scoped_release free;
        try {
            work();
        } catch (const std::bad_alloc&) {
            outOfMemory = true;
        } catch (const std::invalid_argument& e) {
            refused = e.what();
            if (refused.empty()) refused = "invalid argument";
        }
    }
    if (outOfMemory) {
        PyErr_SetString(PyExc_MemoryError, "not enough memory to grow this image (the engine needs about 10 bytes "
                                           "per voxel besides the arrays)");
        throw py::error_already_set();
    }
    if (!refused.empty()) fail(refused);
}

/// The element type of marker or label planes of this dtype.
srg::Element elementOf(const py::array& a, const char* name) {
    const py::dtype t = a.dtype();
    if (t.byteorder() == '>') fail(std::string(name) + ": not in native byte order");
    if (t.equal(py::dtype::of<std::int32_t>())) return srg::Element::Int32;
    if (t.equal(py::dtype::of<std::uint32_t>())) return srg::Element::UInt32;
    if (t.equal(py::dtype::of<std::uint16_t>())) return srg::Element::UInt16;
    if (t.equal(py::dtype::of<std::uint8_t>())) return srg::Element::UInt8;
    fail(std::string(name) + ": dtype must be int32, uint32, uint16 or uint8");
}

/// The (Y, X) planes of an array of 1-, 2- or 4-byte elements, as planes<T> gives them.
std::vector<void*> anyPlanes(const py::array& a, int rank, py::ssize_t height, py::ssize_t width, const char* name) {
    std::vector<void*> out;
    switch (a.itemsize()) {
        case 1: for (auto* p : planes<std::uint8_t>(a, rank, height, width, name)) out.push_back(p); break;
        case 2: for (auto* p : planes<std::uint16_t>(a, rank, height, width, name)) out.push_back(p); break;
        default: for (auto* p : planes<std::int32_t>(a, rank, height, width, name)) out.push_back(p); break;
    }
    return out;
}

template <typename T>
void growAs(const py::array& values, const py::array& markers, const py::object& mask, const py::array& labels,
            int connectivity, bool boundaries) {
    const py::ssize_t depth = values.shape(0), channels = values.shape(1);
    const py::ssize_t height = values.shape(2), width = values.shape(3);
    if (channels < 1) fail("image: at least one channel is needed");
    if (depth == 0 || height == 0 || width == 0) return;  // nothing to grow, nothing written
    srg::Extent extent{dimension(width, "image"), dimension(height, "image"), dimension(depth, "image"),
                       dimension(channels, "image")};
    const auto v = planes<const T>(values, 4, height, width, "image");
    if (markers.shape(0) != depth) fail("markers: wrong depth");
    const srg::Element markerType = elementOf(markers, "markers");
    const auto m = anyPlanes(markers, 3, height, width, "markers");
    if (labels.shape(0) != depth) fail("out: wrong depth");
    const srg::Element labelType = elementOf(labels, "out");
    requireWritable(labels, "out");
    const auto l = anyPlanes(labels, 3, height, width, "out");
    const std::size_t labelSize = static_cast<std::size_t>(labels.itemsize());
    std::vector<const std::uint8_t*> k;
    if (!mask.is_none()) {
        const auto a = mask.cast<py::array>();
        if (a.ndim() != 3 || a.shape(0) != depth) fail("mask: wrong shape");
        requireDtype(a, py::dtype::of<std::uint8_t>(), "mask");
        k = planes<const std::uint8_t>(a, 3, height, width, "mask");
    }
    const std::size_t area = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    std::vector<const void*> mc(m.begin(), m.end());
    unreleased([&] {
        try {
            srg::GrowOptions options;
            options.connectivity = connectivity;
            options.boundaries = boundaries;
            options.mask = k.empty() ? nullptr : k.data();
            srg::grow(v.data(), extent, srg::MarkerPlanes(mc.data(), markerType), srg::LabelPlanes(l.data(), labelType),
                      options);
        } catch (...) {
            // The engine may have used the label planes as its working store: a
            // separate `out` is cleared so that nothing in it looks like labels.
            // Planes that are the markers' were restored by the engine.
            for (std::size_t z = 0; z < l.size(); ++z)
                if (l[z] != m[z]) std::memset(l[z], 0, area * labelSize);
            throw;
        }
        // Unsigned labels carry 0 for the codes already.
        if (labelType == srg::Element::Int32)
            clampLabels(reinterpret_cast<std::int32_t* const*>(l.data()), l.size(), area);
    });
}

/// values (Z, C, Y, X) of uint8, uint16 or float32; markers, mask (uint8 or None)
/// and labels (Z, Y, X); every (Y, X) plane C-contiguous.
void growEntry(const py::array& values, const py::array& markers, const py::object& mask, const py::array& labels,
          int connectivity, bool boundaries) {
    if (values.ndim() != 4) fail("image: expected (Z, C, Y, X)");
    if (markers.ndim() != 3 || labels.ndim() != 3) fail("markers and out: expected (Z, Y, X)");
    const py::dtype t = values.dtype();
    if (t.byteorder() == '>') fail("image: not in native byte order");
    if (t.equal(py::dtype::of<std::uint8_t>()))
        growAs<std::uint8_t>(values, markers, mask, labels, connectivity, boundaries);
    else if (t.equal(py::dtype::of<std::uint16_t>()))
        growAs<std::uint16_t>(values, markers, mask, labels, connectivity, boundaries);
    else if (t.equal(py::dtype::of<float>()))
        growAs<float>(values, markers, mask, labels, connectivity, boundaries);
    else
        fail("image: dtype must be uint8, uint16 or float32");
}

/// rgb (H, W, 3) uint8, C-contiguous; markers and mask (uint8 or None) and
/// labels (int32) (H, W), C-contiguous.
void segmentEntry(const py::array& rgb, const py::array& markers, const py::object& mask, const py::array& labels, int mode,
             bool boundaries) {
    if (rgb.ndim() != 3 || rgb.shape(2) != 3) fail("rgb: expected (H, W, 3)");
    requireDtype(rgb, py::dtype::of<std::uint8_t>(), "rgb");
    const py::ssize_t height = rgb.shape(0), width = rgb.shape(1);
    if (!(rgb.flags() & py::array::c_style)) fail("rgb: must be C-contiguous");
    const int w = dimension(width, "rgb"), h = dimension(height, "rgb");
    requireDtype(markers, py::dtype::of<std::uint8_t>(), "markers");
    const auto m = planes<const std::uint8_t>(markers, 2, height, width, "markers");
    requireDtype(labels, py::dtype::of<std::int32_t>(), "out");
    requireWritable(labels, "out");
    const auto l = planes<std::int32_t>(labels, 2, height, width, "out");
    const std::uint8_t* k = nullptr;
    if (!mask.is_none()) {
        const auto a = mask.cast<py::array>();
        requireDtype(a, py::dtype::of<std::uint8_t>(), "mask");
        k = planes<const std::uint8_t>(a, 2, height, width, "mask")[0];
    }
    const auto* values = static_cast<const unsigned char*>(rgb.data());
    unreleased([&] {
        srg::SegmentOptions options;
        options.space = mode;
        options.boundaries = boundaries;
        options.mask = k;
        std::int32_t* plane = l[0];
        srg::segment(values, w, h, m[0], &plane, options);
        clampLabels(l.data(), 1, static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
    });
}

}  // namespace

PYBIND11_MODULE(_core, module) {
    module.doc() = "Native entries of srgsegment; call them through srgsegment.grow and srgsegment.segment.";
    module.attr("version") = srgsegment_version();
    module.def("grow", &growEntry, py::arg("values"), py::arg("markers"), py::arg("mask"), py::arg("labels"),
               py::arg("connectivity"), py::arg("boundaries"));
    module.def("segment", &segmentEntry, py::arg("rgb"), py::arg("markers"), py::arg("mask"), py::arg("labels"),
               py::arg("mode"), py::arg("boundaries"));
}
