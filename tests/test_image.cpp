/*
 * Checks the reference-counted array and image containers, then the byte layout of RGB and the
 * text form of luv. Copies and assignments share one block of storage, and getRefCount reports how
 * many owners it has. Calling getData on a non-const object with a shared block first gives that
 * object its own copy, while the const overload leaves sharing alone. The order of pointer reads
 * and count checks within a test therefore matters.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <stdexcept>

#include "img/Image.h"
#include "img/RGB.h"
#include "img/luv.h"

using img::Array;
using img::Image;

TEST(Array, EmptyArraysHaveNoStorageAndCopyAsEmpty) {
    Array<int> a;
    EXPECT_EQ(a.getSize(), 0u);
    EXPECT_EQ(a.getData(), nullptr);
    EXPECT_EQ(static_cast<const Array<int>&>(a).getData(), nullptr);
    Array<int> b(a);
    Array<int> c(3u, 7);
    // Assigning an empty array drops the three-element block, so the count reads 0 rather than 1.
    c = a;
    EXPECT_EQ(b.getSize(), 0u);
    EXPECT_EQ(c.getSize(), 0u);
    EXPECT_EQ(c.getRefCount(), 0);

    Array<int> zero(0u);
    EXPECT_EQ(zero.getSize(), 0u);
    // An explicit size of zero still yields a non-null pointer, unlike default construction.
    EXPECT_NE(zero.getData(), nullptr);
}

TEST(Array, ColourElementsStartAtZeroAndFillSetsEveryElement) {
    Array<img::luv> l(5u);
    Array<img::RGB<unsigned char>> c(5u);
    for (unsigned i = 0; i < 5; ++i) {
        EXPECT_EQ(l.getData()[i], img::luv(0, 0, 0));
        EXPECT_EQ(c.getData()[i], img::RGB<unsigned char>(0, 0, 0));
    }
    Image<int> filled(4, 3, 0);
    for (unsigned i = 0; i < filled.getSize(); ++i) EXPECT_EQ(filled.getData()[i], 0);
}

TEST(Image, RowMajorLayout) {
    Image<int> im(3, 2, 0);
    EXPECT_EQ(im.getSize(), 6u);
    im.getData()[1 * 3 + 2] = 42;
    EXPECT_EQ(im.getData()[5], 42);
    EXPECT_EQ(im.getWidth(), 3);
    EXPECT_EQ(im.getHeight(), 2);
    // Two arguments are width and height, not a size and a fill value; the width survives although
    // there are no pixels.
    Image<int> flat(4, 0);
    EXPECT_EQ(flat.getSize(), 0u);
    EXPECT_EQ(flat.getWidth(), 4);
}

TEST(Image, CopySharesAndWriteDetaches) {
    Image<int> a(2, 2, 1);
    Image<int> b(a);
    EXPECT_EQ(a.getRefCount(), 2);
    // Reading a shared image changes nothing.
    const Image<int>& cb = b;
    // The cast selects the const overload. A plain a.getData() would detach a here, and both the
    // pointer comparison and the count of 2 would fail.
    EXPECT_EQ(cb.getData(), static_cast<const Image<int>&>(a).getData());
    EXPECT_EQ(a.getRefCount(), 2);

    int* w = b.getData();
    EXPECT_NE(w, static_cast<const Image<int>&>(a).getData());
    EXPECT_EQ(a.getRefCount(), 1);
    EXPECT_EQ(b.getRefCount(), 1);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(w[i], 1);
    w[0] = 9;
    EXPECT_EQ(static_cast<const Image<int>&>(a).getData()[0], 1);
    // Sole owner: no second detach.
    EXPECT_EQ(b.getData(), w);
}

TEST(Image, CopyOutlivesOriginal) {
    Image<int> b;
    {
        Image<int> a(3, 1, 5);
        b = a;
        EXPECT_EQ(a.getRefCount(), 2);
    }
    EXPECT_EQ(b.getRefCount(), 1);
    EXPECT_EQ(b.getWidth(), 3);
    for (unsigned i = 0; i < 3; ++i) EXPECT_EQ(static_cast<const Image<int>&>(b).getData()[i], 5);
}

TEST(Image, AssignmentReleasesOldStorageAndSelfAssignmentIsANoOp) {
    Image<int> a(2, 1, 1), b(1, 3, 2), c(a);
    EXPECT_EQ(c.getRefCount(), 2);
    // Here a leaves the block it shared with c, whose count falls to 1, and joins b's.
    a = b;
    EXPECT_EQ(c.getRefCount(), 1);
    EXPECT_EQ(b.getRefCount(), 2);
    EXPECT_EQ(a.getWidth(), 1);
    EXPECT_EQ(a.getHeight(), 3);
    EXPECT_EQ(static_cast<const Image<int>&>(c).getData()[0], 1);

    Image<int>& self = a;
    a = self;
    EXPECT_EQ(a.getRefCount(), 2);
    EXPECT_EQ(a.getWidth(), 1);
    EXPECT_EQ(static_cast<const Image<int>&>(a).getData()[2], 2);
}

TEST(Image, RejectsNegativeAndOversizedDimensions) {
    // 65536 x 32768 is 2147483648, one more than a 32-bit int can hold.
    struct Case { int w, h; } cases[] = {{-1, 2}, {2, -1}, {65536, 32768}, {2147483647, 2}};
    for (const Case& c : cases) {
        EXPECT_THROW((Image<int>(c.w, c.h)), std::invalid_argument) << c.w << " x " << c.h;
        EXPECT_THROW((Image<int>(c.w, c.h, 0)), std::invalid_argument) << c.w << " x " << c.h;
    }
    // 65535 x 32768 is 2147450880, which still fits; single-byte elements keep the request near 2
    // GB.
    EXPECT_NO_THROW((Image<unsigned char>(65535, 32768)));
}

TEST(RGB, LayoutIsThreeBytes) {
    static_assert(sizeof(img::RGB<unsigned char>) == 3, "");
    Array<img::RGB<unsigned char>> a(2u);
    a.getData()[1] = img::RGB<unsigned char>(1, 2, 3);
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(a.getData());
    // Element 1 starts at byte 3 because there is no padding between elements.
    EXPECT_EQ(bytes[3], 1);
    EXPECT_EQ(bytes[4], 2);
    EXPECT_EQ(bytes[5], 3);
}

TEST(Luv, StreamOutputFollowsStreamFormatting) {
    struct Case { img::luv value; const char* text; } cases[] = {
        {img::luv(100, 0.5, -2), "[100,0.5,-2]"},
        {img::luv(), "[0,0,0]"},
        {img::luv(1.0 / 3, 1e300, -1e-7), "[0.333333,1e+300,-1e-07]"},
    };
    for (const Case& c : cases) {
        std::ostringstream os;
        os << c.value;
        EXPECT_EQ(os.str(), c.text);
    }
    std::ostringstream fixed;
    // Precision and std::fixed must reach all three components, not just the first.
    fixed.precision(2);
    fixed << std::fixed << img::luv(1, 2, 3);
    EXPECT_EQ(fixed.str(), "[1.00,2.00,3.00]");
}
