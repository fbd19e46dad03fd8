// The storage of the engine's float images, taken from and given back to the pool.
#include "platform/d2d/Raster.h"

#include <gtest/gtest.h>

namespace {

using rfd2d::FloatImage;
using rfd2d::RectL;

// Photograph-sized rectangles, larger than any other test's images (the storage is never
// touched, so it costs address space only).
FloatImage Image(LONG width, LONG height) {
    return FloatImage(RectL{0, 0, width, height});
}

} // namespace

// A store given back serves the smallest request it holds: a smaller request taking the larger
// store first would leave the larger request to come fresh from the system, faulting in every
// page again.
TEST(FloatImagePool, EachRequestTakesTheSmallestStoreThatHoldsIt) {
    const float* small = nullptr;
    const float* large = nullptr;
    {
        FloatImage a = Image(6000, 4000), b = Image(6000, 5000);
        small = a.Data();
        large = b.Data();
        // The larger is given back first, so that it comes first among the free stores.
        b = FloatImage();
    }
    const FloatImage first = Image(6000, 4000);
    const FloatImage second = Image(6000, 4800);
    EXPECT_EQ(first.Data(), small);
    EXPECT_EQ(second.Data(), large);
}

// A request never takes a store more than twice its size, and a store too small is left.
TEST(FloatImagePool, AStoreFarLargerOrTooSmallIsNotTaken) {
    const float* kept = nullptr;
    {
        const FloatImage a = Image(6000, 9000);
        kept = a.Data();
    }
    const FloatImage small = Image(6000, 4000);
    EXPECT_NE(small.Data(), kept);
    const FloatImage larger = Image(6000, 9001);
    EXPECT_NE(larger.Data(), kept);
    const FloatImage same = Image(6000, 9000);
    EXPECT_EQ(same.Data(), kept);
}

// An image assigned over gives its store back to the pool, as one destroyed does: the next
// request of that size gets it with what it held (a store fresh from the system reads zeros).
TEST(FloatImagePool, AnImageAssignedOverGivesItsStoreBack) {
    FloatImage image = Image(6000, 7000);
    const float* const store = image.Data();
    image.Data()[0] = 12345.f;
    image = Image(10, 10);
    EXPECT_EQ(image.Rect().Width(), 10);
    const FloatImage again = Image(6000, 7000);
    EXPECT_EQ(again.Data(), store);
    EXPECT_EQ(again.Data()[0], 12345.f);
}
