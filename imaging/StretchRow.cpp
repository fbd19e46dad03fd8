/*
 * Resizes rows of packed pixels by repeating or dropping elements, without blending. Walk does the
 * integer stepping for 4-bit rows and, through StretchBytes, for pixels of whole bytes, while
 * StretchRow1 has a stepping loop of its own. StretchRowNearest picks the routine for a bit depth.
 */
#include "imaging/StretchRow.h"

#include <cstring>

namespace {

// Calls copy(k, source index) for every target element.
template <typename Copy>
void Walk(int sourceWidth, int targetWidth, Copy&& copy) {
    // The stepping rule picks the last element of the previous span, which at equal widths
    // would shift the row by one and lose its last element.
    if (sourceWidth == targetWidth) {
        for (int k = 0; k < targetWidth; ++k)
            copy(k, k);
        return;
    }
    // From 5 elements to 2, this copies 0 and then 2. Because the comparison is strict, position
    // ends at sourceWidth - 1 and never runs past the row.
    int position = 0;
    long long acc = 0;
    for (int k = 0; k < targetWidth; ++k) {
        copy(k, position);
        acc += sourceWidth;
        while (acc > targetWidth) {
            ++position;
            acc -= targetWidth;
        }
    }
}

// Each element is moved with memcpy, so source and target must not overlap, but neither needs any
// alignment.
template <int Bytes>
void StretchBytes(const BYTE* source, int sourceWidth, BYTE* target, int targetWidth) {
    Walk(sourceWidth, targetWidth,
         [&](int k, int i) { std::memcpy(target + Bytes * k, source + Bytes * i, Bytes); });
}

} // namespace

void StretchRow1(const BYTE* source, int sourceWidth, BYTE* target, int targetWidth) {
    std::memset(target, 0, (targetWidth + 7) / 8);
    long long acc = 0;
    int k = 0;
    // Each target pixel takes the source pixel at which its span fills up: from 5 to 2 these are
    // pixels 2 and 4. Equal widths fill one span per pixel and so copy without a special case.
    for (int i = 0; i < sourceWidth && k < targetWidth; ++i) {
        acc += targetWidth;
        while (acc >= sourceWidth && k < targetWidth) {
            if ((source[i >> 3] >> (7 - (i & 7))) & 1)
                target[k >> 3] |= static_cast<BYTE>(0x80 >> (k & 7));
            ++k;
            acc -= sourceWidth;
        }
    }
}

void StretchRow4(const BYTE* source, int sourceWidth, BYTE* target, int targetWidth) {
    // The nibbles are ORed in, so old contents would show through; clearing also leaves the unused
    // half of an odd-width row at 0.
    std::memset(target, 0, (targetWidth + 1) / 2);
    Walk(sourceWidth, targetWidth, [&](int k, int i) {
        const int nibble = (source[i >> 1] >> (i & 1 ? 0 : 4)) & 0xF;
        target[k >> 1] |= static_cast<BYTE>(k & 1 ? nibble : nibble << 4);
    });
}

void StretchRow8(const BYTE* s, int sw, BYTE* t, int tw) {
    StretchBytes<1>(s, sw, t, tw);
}
void StretchRow16(const BYTE* s, int sw, BYTE* t, int tw) {
    StretchBytes<2>(s, sw, t, tw);
}
void StretchRow24(const BYTE* s, int sw, BYTE* t, int tw) {
    StretchBytes<3>(s, sw, t, tw);
}
void StretchRow32(const BYTE* s, int sw, BYTE* t, int tw) {
    StretchBytes<4>(s, sw, t, tw);
}
void StretchRow64(const BYTE* s, int sw, BYTE* t, int tw) {
    StretchBytes<8>(s, sw, t, tw);
}

int StretchRowNearest(const BYTE* source, int sourceWidth, BYTE* target, int targetWidth,
                      int bitCount) {
    switch (bitCount) {
    case 1:
        StretchRow1(source, sourceWidth, target, targetWidth);
        return 1;
    case 4:
        StretchRow4(source, sourceWidth, target, targetWidth);
        return 1;
    case 8:
        StretchRow8(source, sourceWidth, target, targetWidth);
        return 1;
    case 16:
        StretchRow16(source, sourceWidth, target, targetWidth);
        return 1;
    case 24:
        StretchRow24(source, sourceWidth, target, targetWidth);
        return 1;
    case 32:
        StretchRow32(source, sourceWidth, target, targetWidth);
        return 1;
    default:
        return 0;
    }
}
