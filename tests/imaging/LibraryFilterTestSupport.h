// Helpers of the library filters' tests: seeded images, a run of a kind through the framework,
// pixel access, and the image sizes every reference is held to.
#pragma once

#include "imaging/FilterKindTable.h"
#include "imaging/ImageFilter.h"
#include "platform/win/ParallelRows.h"
#include "tests/imaging/ImagingTestSupport.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <tuple>
#include <utility>
#include <vector>

// A record that no filter reads, for the slot queries.
class CFilterKindTestRecord : public CFilterParamsOf<CFilterKindTestRecord> {
public:
    auto Fields() const { return std::tie(); }
};

// Odd and awkward sizes from 1 to 67, including single rows and columns.
inline const std::vector<std::pair<int, int>>& OddSizes() {
    static const std::vector<std::pair<int, int>> sizes{{1, 1},  {1, 7},  {7, 1},  {2, 3},
                                                        {3, 2},  {5, 5},  {13, 9}, {31, 23},
                                                        {67, 3}, {3, 67}, {41, 67}};
    return sizes;
}

// Pixel (x, stored row y) of an image of whole-byte pixels.
inline const BYTE* Px(const CDIBPtr& image, int x, int y) {
    return image->GetRow(y) + std::ptrdiff_t(x) * (image->GetBitCount() / 8);
}

class LibraryFilterTest : public FactoryTest {
protected:
    // Every byte of the pixels from a seeded sequence (the bytes' range is [low, high]).
    CDIBPtr Noise(int width, int height, int bits, std::uint32_t seed, int low = 0,
                  int high = 255) {
        CDIBPtr image =
            factory->GetDIB(width, height, bits, 0, nullptr, nullptr, bits == 16 ? TRUE : FALSE, 0);
        std::uint32_t s = seed * 2654435761u + 1;
        const std::size_t bytes = std::size_t(width) * std::size_t(bits) / 8;
        for (int y = 0; y < height; ++y)
            for (std::size_t i = 0; i < bytes; ++i) {
                s = s * 1664525u + 1013904223u;
                image->GetRow(y)[i] = BYTE(low + int((s >> 24) % unsigned(high - low + 1)));
            }
        return image;
    }
    // A 24-bit image whose pixel (x, y) holds B = x, G = y and R = 0, so that an output pixel
    // names the input pixel it came from (sides up to 200).
    CDIBPtr Coordinates(int width, int height) {
        CDIBPtr image = Make(width, height, 24);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                PutBGR(image, x, y, BYTE(x), BYTE(y), 0);
        return image;
    }
    CDIBPtr Uniform(int width, int height, BYTE b, BYTE g, BYTE r) {
        CDIBPtr image = Make(width, height, 24);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                PutBGR(image, x, y, b, g, r);
        return image;
    }
    static CDIBPtr RunKind(int kind, CFilterParams& params, const CDIBPtr& in) {
        const std::unique_ptr<CImageFilter> filter = CreateFilterOfKind(kind);
        return filter ? filter->Run(in, params) : CDIBPtr();
    }
    // Run at thread limits 1 and 4 with banding allowed; the two must agree.
    static void ExpectSameAtOneAndFourThreads(int kind, CFilterParams& params, const CDIBPtr& in) {
        CDIBPtr one, four;
        {
            ThreadLimit limit(1);
            one = RunKind(kind, params, in);
        }
        {
            ThreadLimit limit(4);
            four = RunKind(kind, params, in);
        }
        ASSERT_TRUE(one);
        EXPECT_TRUE(SamePixelRows(one, four)) << "kind " << kind;
    }
};

// The slot values of one kind's filter, as its Part's table gives them.
struct KindSlots {
    int kind, name, banding, sharedOutput, highBits, alphaMode;
    std::vector<int> formats;
};

inline void ExpectSlots(const KindSlots& row) {
    const std::unique_ptr<CImageFilter> filter = CreateFilterOfKind(row.kind);
    ASSERT_TRUE(filter) << row.kind;
    CFilterKindTestRecord any;
    EXPECT_EQ(filter->GetKind(), row.kind);
    EXPECT_EQ(filter->GetNameStringId(), row.name) << row.kind;
    EXPECT_EQ(filter->SupportsBanding(), row.banding) << row.kind;
    EXPECT_EQ(filter->UsesSeparateOutput(), row.sharedOutput) << row.kind;
    EXPECT_EQ(filter->SupportsHighBitDepth(any), row.highBits) << row.kind;
    EXPECT_EQ(filter->supportedFormats, row.formats) << row.kind;
    EXPECT_EQ(filter->alphaMode, row.alphaMode) << row.kind;
    EXPECT_EQ(filter->GetBandOverlap(100, any), 0) << row.kind;
    EXPECT_EQ(filter->threadCap, -1) << row.kind;
}

// The first pixel (x, y, channel byte) where two images differ, for messages; "" when none.
inline std::string FirstDifference(const CDIBPtr& a, const CDIBPtr& b) {
    if (!a || !b)
        return "an image is empty";
    if (!a->HasSameSize(b) || a->GetBitCount() != b->GetBitCount())
        return "shapes differ";
    const int n = a->GetBitCount() / 8;
    for (int y = 0; y < a->GetHeight(); ++y)
        for (int x = 0; x < a->GetWidth() * n; ++x)
            if (a->GetRow(y)[x] != b->GetRow(y)[x])
                return "pixel " + std::to_string(x / n) + "," + std::to_string(y) + " byte " +
                       std::to_string(x % n) + ": " + std::to_string(a->GetRow(y)[x]) + " vs " +
                       std::to_string(b->GetRow(y)[x]);
    return "";
}
