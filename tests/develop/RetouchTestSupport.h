// Shared set-up of the retouch tests: the image factory, the drawing manager and the program's
// filter runner (blurs of 64-bit images draw through it), with pixel helpers whose rows count
// from the top of the picture.
#pragma once

#include "../effects/EffectsTestSupport.h"
#include "effects/FilterGpuRunner.h"
#include "imaging/ImageFilter.h"

#include <array>
#include <cstdint>

class RetouchTest : public EffectsTest {
protected:
    void SetUp() override {
        EffectsTest::SetUp();
        SetFilterGpuRunner(&runner);
    }
    void TearDown() override {
        SetFilterGpuRunner(nullptr);
        EffectsTest::TearDown();
    }

    // Samples R, G, B, A of pixel (x, y), y from the top; A is 0 for 24-bit images.
    static std::array<int, 4> At(const CDIBPtr& image, int x, int y) {
        const BYTE* row = image->GetRow(image->GetHeight() - 1 - y);
        if (image->GetBitCount() == 64) {
            const auto* s = reinterpret_cast<const WORD*>(row) + 4 * x;
            return {s[0], s[1], s[2], s[3]};
        }
        const BYTE* p = row + 3 * x;
        return {p[2], p[1], p[0], 0};
    }
    static void Put(const CDIBPtr& image, int x, int y, std::array<int, 4> rgba) {
        BYTE* row = image->GetRow(image->GetHeight() - 1 - y);
        if (image->GetBitCount() == 64) {
            auto* s = reinterpret_cast<WORD*>(row) + 4 * x;
            for (int c = 0; c < 4; ++c)
                s[c] = WORD(rgba[c]);
            return;
        }
        BYTE* p = row + 3 * x;
        p[2] = BYTE(rgba[0]), p[1] = BYTE(rgba[1]), p[0] = BYTE(rgba[2]);
    }
    // A grey image (8 or 16 bits), black.
    CDIBPtr Gray(int width, int height, int bits) {
        CDIBPtr g = bits == 16
                        ? GetDIBFactory()->GetDIB(width, height, 16, 0, nullptr, nullptr, TRUE, 0)
                        : GetDIBFactory()->GetGrayDIB(width, height, nullptr);
        for (int y = 0; y < height; ++y)
            std::memset(g->GetRow(y), 0, std::size_t(width) * (bits / 8));
        return g;
    }
    static int GrayAt(const CDIBPtr& g, int x, int y) {
        const BYTE* row = g->GetRow(g->GetHeight() - 1 - y);
        return g->GetBitCount() == 16 ? reinterpret_cast<const WORD*>(row)[x] : row[x];
    }
    static void PutGray(const CDIBPtr& g, int x, int y, int value) {
        BYTE* row = g->GetRow(g->GetHeight() - 1 - y);
        if (g->GetBitCount() == 16)
            reinterpret_cast<WORD*>(row)[x] = WORD(value);
        else
            row[x] = BYTE(value);
    }
    static bool SamePixels(const CDIBPtr& a, const CDIBPtr& b) {
        if (!a || !b || !a->HasSameSize(b) || a->GetBitCount() != b->GetBitCount())
            return false;
        const std::size_t bytes = std::size_t(a->GetWidth()) * (a->GetBitCount() / 8);
        for (int y = 0; y < a->GetHeight(); ++y)
            if (std::memcmp(a->GetRow(y), b->GetRow(y), bytes) != 0)
                return false;
        return true;
    }

    CFilterGpuRunner runner;
};
