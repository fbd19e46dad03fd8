// Shared helpers of the imaging tests: a factory for the test's lifetime and small images.
#pragma once

#include "imaging/DIB.h"
#include "imaging/DIBFactory.h"
#include "platform/win/ParallelRows.h"

#include <cstdint>
#include <cstring>
#include <gtest/gtest.h>
#include <vector>

class FactoryTest : public ::testing::Test {
protected:
    void SetUp() override {
        CreateDIBFactory();
        factory = GetDIBFactory();
    }
    void TearDown() override {
        factory.reset();
        DestroyDIBFactory();
    }

    CDIBPtr Make(int width, int height, int bits) {
        return factory->GetDIB(width, height, bits, 0, nullptr, nullptr, FALSE, 0);
    }

    std::shared_ptr<CDIBFactory> factory;
};

// Writes a 24-bit pixel (x, stored row y) as B, G, R.
// Threads of every loop while it lives.
class ThreadLimit {
public:
    explicit ThreadLimit(int n) { rfpar::SetThreadLimit(n); }
    ~ThreadLimit() { rfpar::SetThreadLimit(0); }
    ThreadLimit(const ThreadLimit&) = delete;
    ThreadLimit& operator=(const ThreadLimit&) = delete;
};

// A progress callback that stops the work at its first report.
inline int RefuseProgress(void*, UINT, UINT) {
    return 0;
}

// The value of pixel x of picture row y (from the top), whatever the depth.
inline std::uint64_t PixelValueAt(const CDIBPtr& dib, int x, int y) {
    const BYTE* row = dib->GetRow(dib->GetHeight() - 1 - y);
    const int bits = dib->GetBitCount();
    if (bits < 8)
        return (row[x * bits / 8] >> (8 - bits - x * bits % 8)) & ((1u << bits) - 1);
    std::uint64_t v = 0;
    std::memcpy(&v, row + x * bits / 8, std::size_t(bits / 8));
    return v;
}

inline void PutBGR(const CDIBPtr& dib, int x, int y, BYTE b, BYTE g, BYTE r) {
    BYTE* p = dib->GetRow(y) + 3 * x;
    p[0] = b;
    p[1] = g;
    p[2] = r;
}

inline void PutBGRA(const CDIBPtr& dib, int x, int y, BYTE b, BYTE g, BYTE r, BYTE a) {
    BYTE* p = dib->GetRow(y) + 4 * x;
    p[0] = b;
    p[1] = g;
    p[2] = r;
    p[3] = a;
}

inline WORD* Samples(const CDIBPtr& dib, int x, int y, int perPixel) {
    return reinterpret_cast<WORD*>(dib->GetRow(y)) + perPixel * x;
}

// The same format, size and pixels in every row; the rows' padding is not compared.
inline bool SamePixelRows(const CDIBPtr& a, const CDIBPtr& b) {
    if (!a || !b || a->GetPixelFormat() != b->GetPixelFormat() || !a->HasSameSize(b))
        return false;
    const std::size_t bytes = std::size_t(a->GetWidth()) * std::size_t(a->GetBitCount()) / 8;
    for (int y = 0; y < a->GetHeight(); ++y)
        if (std::memcmp(a->GetRow(y), b->GetRow(y), bytes) != 0)
            return false;
    return true;
}
