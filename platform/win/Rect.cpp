/*
 * Rectangle arithmetic on plain RECT structures, plus MulDiv for scaling. No function keeps state,
 * and null rectangle pointers are caught before use. IsRectEmpty decides what counts as empty for
 * intersection, union and subtraction, and SubtractRect builds on IntersectRect. An empty outcome
 * of those three is an all-zero *dst and FALSE.
 */
#include "platform/win/Rect.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <utility>

int MulDiv(int number, int numerator, int denominator) {
    if (denominator == 0)
        return -1;
    // Two 32-bit factors reach at most 2^62 in magnitude, so adding half the divisor still fits in
    // 64 bits.
    const std::int64_t product = static_cast<std::int64_t>(number) * numerator;
    // Rounded half away from zero, as Windows does: add half the divisor before dividing.
    const std::int64_t half = std::llabs(static_cast<std::int64_t>(denominator)) / 2;
    // Division truncates toward zero, so the rounding is done on magnitudes and the sign put back
    // afterwards. MulDiv(-5, 1, 2) has product -5 and half 1; (5 + 1) / 2 is 3, returned as -3.
    const bool negative = (product < 0) != (denominator < 0);
    const std::int64_t magnitude = (std::llabs(product) + half) / std::llabs(static_cast<std::int64_t>(denominator));
    const std::int64_t result = negative ? -magnitude : magnitude;
    if (result > std::numeric_limits<int>::max() || result < std::numeric_limits<int>::min())
        return -1;
    return static_cast<int>(result);
}

BOOL SetRect(RECT* rc, int left, int top, int right, int bottom) {
    if (!rc)
        return FALSE;
    *rc = RECT{left, top, right, bottom};
    return TRUE;
}

BOOL SetRectEmpty(RECT* rc) { return SetRect(rc, 0, 0, 0, 0); }

BOOL CopyRect(RECT* dst, const RECT* src) {
    if (!dst || !src)
        return FALSE;
    *dst = *src;
    return TRUE;
}

// Crossed edges count as empty too, and so does a null pointer.
BOOL IsRectEmpty(const RECT* rc) {
    return !rc || rc->right <= rc->left || rc->bottom <= rc->top;
}

BOOL EqualRect(const RECT* a, const RECT* b) {
    if (!a || !b)
        return FALSE;
    return a->left == b->left && a->top == b->top && a->right == b->right && a->bottom == b->bottom;
}

BOOL PtInRect(const RECT* rc, POINT pt) {
    return rc && pt.x >= rc->left && pt.x < rc->right && pt.y >= rc->top && pt.y < rc->bottom;
}

BOOL OffsetRect(RECT* rc, int dx, int dy) {
    if (!rc)
        return FALSE;
    rc->left += dx, rc->right += dx, rc->top += dy, rc->bottom += dy;
    return TRUE;
}

BOOL InflateRect(RECT* rc, int dx, int dy) {
    if (!rc)
        return FALSE;
    // Opposite edges move apart, so the width grows by 2 * dx; negative amounts shrink it and can
    // cross the edges.
    rc->left -= dx, rc->right += dx, rc->top -= dy, rc->bottom += dy;
    return TRUE;
}

BOOL IntersectRect(RECT* dst, const RECT* a, const RECT* b) {
    if (!dst || !a || !b)
        return FALSE;
    // Spans that do not meet give crossed edges: 0 to 4 and 6 to 9 give left 6 and right 4, which
    // IsRectEmpty catches. Working in a local lets dst be a or b.
    const RECT r{std::max(a->left, b->left), std::max(a->top, b->top), std::min(a->right, b->right),
                 std::min(a->bottom, b->bottom)};
    if (IsRectEmpty(&r)) {
        SetRectEmpty(dst);
        return FALSE;
    }
    *dst = r;
    return TRUE;
}

BOOL UnionRect(RECT* dst, const RECT* a, const RECT* b) {
    if (!dst || !a || !b)
        return FALSE;
    const bool aEmpty = IsRectEmpty(a), bEmpty = IsRectEmpty(b);
    if (aEmpty && bEmpty) {
        SetRectEmpty(dst);
        return FALSE;
    }
    // The coordinates of an empty input must not stretch the union.
    if (aEmpty) {
        *dst = *b;
        return TRUE;
    }
    if (bEmpty) {
        *dst = *a;
        return TRUE;
    }
    *dst = RECT{std::min(a->left, b->left), std::min(a->top, b->top), std::max(a->right, b->right),
                std::max(a->bottom, b->bottom)};
    return TRUE;
}

BOOL SubtractRect(RECT* dst, const RECT* a, const RECT* b) {
    if (!dst || !a || !b)
        return FALSE;
    RECT r = *a;
    RECT common;
    if (IntersectRect(&common, a, b)) {
        // Only a cut across the whole width or height leaves a rectangle.
        if (common.left == a->left && common.right == a->right) {
            // Cutting {0, 0, 10, 4} from {0, 0, 10, 10} moves top to 4. If b covers a, top reaches
            // a's bottom and the emptiness test below reports it. A band touching neither edge
            // would leave two pieces, so r stays a.
            if (common.top == a->top)
                r.top = common.bottom;
            else if (common.bottom == a->bottom)
                r.bottom = common.top;
        } else if (common.top == a->top && common.bottom == a->bottom) {
            if (common.left == a->left)
                r.left = common.right;
            else if (common.right == a->right)
                r.right = common.left;
        }
    }
    if (IsRectEmpty(&r)) {
        SetRectEmpty(dst);
        return FALSE;
    }
    *dst = r;
    return TRUE;
}

void CRect::NormalizeRect() noexcept {
    if (left > right)
        std::swap(left, right);
    if (top > bottom)
        std::swap(top, bottom);
}
