// Helpers of the noise-removal tests: gray planes of seeded values, sample access at 8 and 16
// bits, medians by sorting, and a progress callback that counts and stops on request.
#pragma once

#include "tests/imaging/LibraryFilterTestSupport.h"

#include <algorithm>
#include <cstdint>
#include <vector>

class NoiseTest : public LibraryFilterTest {
protected:
    // 8-bit (no table) or 16-bit gray of seeded values in [low, high].
    CDIBPtr Plane(int width, int height, int bits, std::uint32_t seed, int low, int high) {
        CDIBPtr p =
            factory->GetDIB(width, height, bits, 0, nullptr, nullptr, bits == 16 ? TRUE : FALSE, 0);
        std::uint32_t s = seed * 2654435761u + 7;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                s = s * 1664525u + 1013904223u;
                Put(p, x, y, low + int((s >> 8) % unsigned(high - low + 1)));
            }
        return p;
    }

public:
    static int Get(const CDIBPtr& p, int x, int y) {
        return p->GetBitCount() == 16 ? reinterpret_cast<const WORD*>(p->GetRow(y))[x]
                                      : p->GetRow(y)[x];
    }
    static void Put(const CDIBPtr& p, int x, int y, int v) {
        if (p->GetBitCount() == 16)
            reinterpret_cast<WORD*>(p->GetRow(y))[x] = WORD(v);
        else
            p->GetRow(y)[x] = BYTE(v);
    }
    // Row-major samples, storage rows in order.
    static std::vector<int> Samples(const CDIBPtr& p) {
        std::vector<int> v;
        for (int y = 0; y < p->GetHeight(); ++y)
            for (int x = 0; x < p->GetWidth(); ++x)
                v.push_back(Get(p, x, y));
        return v;
    }
};

inline int SortedMedian(std::vector<int> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

struct StopCounter {
    int calls = 0;
    int stopAt = -1; // the call that answers 0; -1 never
    UINT highest = 0;
    UINT last = 0;
    static int Callback(void* user, UINT done, UINT total) {
        auto* c = static_cast<StopCounter*>(user);
        EXPECT_EQ(total, 100u);
        c->highest = std::max(c->highest, done);
        c->last = done;
        return c->calls++ == c->stopAt ? 0 : 1;
    }
};
