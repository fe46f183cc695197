#pragma once

#include <algorithm>
#include <cstdint>

namespace img {

/// One-dimensional array whose element storage is shared by every copy through a
/// reference count and copied only when a sharing array asks for write access.
///
/// T must be default-constructible and copyable as plain bytes (numbers,
/// `img::RGB`, `img::luv`). Plain numeric element types are left uninitialised
/// by the size constructor; use the fill constructor to set them.
///
/// The reference count is a plain integer: arrays sharing storage must stay on
/// one thread. Reading through the read-only accessors changes nothing.
template <class T>
class Array {
public:
    /// An empty array: no storage, size 0, null data.
    Array() noexcept : holder(nullptr) {}

    /// An array of `size` default-constructed elements.
    explicit Array(std::uint32_t size) : holder(create(size)) {}

    /// An array of `size` elements, each set to `value`.
    Array(std::uint32_t size, const T& value) : holder(create(size)) {
        T* d = (*holder)->data;
        for (std::uint32_t i = 0; i < size; ++i) d[i] = value;
    }

    /// Shares the other array's storage; copies no element.
    Array(const Array& other) : holder(nullptr) {
        if (other.holder) {
            holder = new ArrayData*(*other.holder);
            ++(*holder)->refCount;
        }
    }

    /// Releases this array's storage and shares the other's. Self-assignment is a no-op.
    Array& operator=(const Array& other) {
        if (this == &other) return *this;
        ArrayData** cell = nullptr;
        if (other.holder) cell = new ArrayData*(*other.holder);  // may throw: nothing changed yet
        release();
        holder = cell;
        if (holder) ++(*holder)->refCount;
        return *this;
    }

    /// Takes over the other array's storage and holder cell; the other is left empty.
    Array(Array&& other) noexcept : holder(other.holder) { other.holder = nullptr; }

    /// Releases this array's storage and takes over the other's; the other is left empty.
    Array& operator=(Array&& other) noexcept {
        if (this != &other) {
            release();
            holder = other.holder;
            other.holder = nullptr;
        }
        return *this;
    }

    ~Array() { release(); }

    /// Number of elements (0 for an empty array).
    std::uint32_t getSize() const noexcept { return holder ? (*holder)->size : 0; }

    /// Element 0 for reading; never detaches. Null for an empty array.
    const T* getData() const noexcept { return holder ? (*holder)->data : nullptr; }

    /// Element 0 for reading and writing; gives this array storage of its own
    /// first if the storage is shared. Null for an empty array.
    T* getData() {
        if (!holder) return nullptr;
        if ((*holder)->refCount != 1) detach();
        return (*holder)->data;
    }

    /// Number of arrays sharing this array's storage (0 for an empty array).
    std::int32_t getRefCount() const noexcept { return holder ? (*holder)->refCount : 0; }

private:
    struct ArrayData {
        std::int32_t refCount;
        std::uint32_t size;
        T* data;
    };

    // Builds holder cell, ArrayData and elements; frees what it made if a step fails.
    static ArrayData** create(std::uint32_t size) {
        ArrayData** cell = new ArrayData*(nullptr);
        try {
            ArrayData* d = new ArrayData{1, size, nullptr};
            try {
                d->data = new T[size];
            } catch (...) {
                delete d;
                throw;
            }
            *cell = d;
        } catch (...) {
            delete cell;
            throw;
        }
        return cell;
    }

    // On failure the array keeps its old storage and every count is unchanged.
    void detach() {
        ArrayData* old = *holder;
        ArrayData* d = new ArrayData{1, old->size, nullptr};
        try {
            d->data = new T[old->size];
        } catch (...) {
            delete d;
            throw;
        }
        std::copy(old->data, old->data + old->size, d->data);
        --old->refCount;
        *holder = d;
    }

    void release() noexcept {
        if (!holder) return;
        ArrayData* d = *holder;
        if (--d->refCount == 0) {
            delete[] d->data;
            delete d;
        }
        delete holder;
        holder = nullptr;
    }

    ArrayData** holder;  // cell owned by this array alone; null when empty
};

}  // namespace img
