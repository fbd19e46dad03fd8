// RECT, POINT and SIZE with the Win32 rectangle functions and the MFC classes CRect, CPoint and
// CSize. Rectangles follow Windows' rules: the left and top edges are inside, the right and
// bottom edges are not; an empty rectangle has no area.
#pragma once

#include "platform/win/WinTypes.h"

struct POINT {
    LONG x;
    LONG y;
};

struct SIZE {
    LONG cx;
    LONG cy;
};

struct RECT {
    LONG left;
    LONG top;
    LONG right;
    LONG bottom;
};

struct POINTF {
    float x;
    float y;
};

using LPRECT = RECT*;
using LPCRECT = const RECT*;
using LPPOINT = POINT*;

// MulDiv: number * numerator / denominator with a 64-bit intermediate, rounded half away from
// zero as Windows does; -1 when the denominator is 0 or the result does not fit in 32 bits.
int MulDiv(int number, int numerator, int denominator);

BOOL SetRect(RECT* rc, int left, int top, int right, int bottom);
BOOL SetRectEmpty(RECT* rc);
BOOL CopyRect(RECT* dst, const RECT* src);
BOOL IsRectEmpty(const RECT* rc);
BOOL EqualRect(const RECT* a, const RECT* b);
BOOL PtInRect(const RECT* rc, POINT pt);
BOOL OffsetRect(RECT* rc, int dx, int dy);
BOOL InflateRect(RECT* rc, int dx, int dy);
// The common part; an empty (all zero) rectangle and FALSE when they do not meet.
BOOL IntersectRect(RECT* dst, const RECT* a, const RECT* b);
// The smallest rectangle holding both; empty inputs are ignored.
BOOL UnionRect(RECT* dst, const RECT* a, const RECT* b);
// The part of a not covered by b, where that is a rectangle; otherwise a itself.
BOOL SubtractRect(RECT* dst, const RECT* a, const RECT* b);

class CPoint : public POINT {
public:
    constexpr CPoint() noexcept : POINT{0, 0} {}
    constexpr CPoint(int x0, int y0) noexcept : POINT{x0, y0} {}
    constexpr CPoint(POINT p) noexcept : POINT(p) {}

    void Offset(int dx, int dy) noexcept { x += dx, y += dy; }
    void SetPoint(int x0, int y0) noexcept { x = x0, y = y0; }

    friend constexpr bool operator==(const CPoint& a, const CPoint& b) noexcept {
        return a.x == b.x && a.y == b.y;
    }
    CPoint& operator+=(POINT p) noexcept { return x += p.x, y += p.y, *this; }
    CPoint& operator-=(POINT p) noexcept { return x -= p.x, y -= p.y, *this; }
    friend CPoint operator+(CPoint a, POINT b) noexcept { return a += b; }
    friend CPoint operator-(CPoint a, POINT b) noexcept { return a -= b; }
    CPoint operator-() const noexcept { return CPoint(-x, -y); }
};

class CSize : public SIZE {
public:
    constexpr CSize() noexcept : SIZE{0, 0} {}
    constexpr CSize(int cx0, int cy0) noexcept : SIZE{cx0, cy0} {}
    constexpr CSize(SIZE s) noexcept : SIZE(s) {}

    friend constexpr bool operator==(const CSize& a, const CSize& b) noexcept {
        return a.cx == b.cx && a.cy == b.cy;
    }
    CSize& operator+=(SIZE s) noexcept { return cx += s.cx, cy += s.cy, *this; }
    CSize& operator-=(SIZE s) noexcept { return cx -= s.cx, cy -= s.cy, *this; }
    friend CSize operator+(CSize a, SIZE b) noexcept { return a += b; }
    friend CSize operator-(CSize a, SIZE b) noexcept { return a -= b; }
};

class CRect : public RECT {
public:
    constexpr CRect() noexcept : RECT{0, 0, 0, 0} {}
    constexpr CRect(int l, int t, int r, int b) noexcept : RECT{l, t, r, b} {}
    constexpr CRect(const RECT& rc) noexcept : RECT(rc) {}
    constexpr CRect(POINT topLeft, SIZE size) noexcept
        : RECT{topLeft.x, topLeft.y, topLeft.x + size.cx, topLeft.y + size.cy} {}
    constexpr CRect(POINT topLeft, POINT bottomRight) noexcept
        : RECT{topLeft.x, topLeft.y, bottomRight.x, bottomRight.y} {}

    constexpr int Width() const noexcept { return right - left; }
    constexpr int Height() const noexcept { return bottom - top; }
    constexpr CSize Size() const noexcept { return CSize(Width(), Height()); }
    constexpr CPoint TopLeft() const noexcept { return CPoint(left, top); }
    constexpr CPoint BottomRight() const noexcept { return CPoint(right, bottom); }
    constexpr CPoint CenterPoint() const noexcept {
        return CPoint((left + right) / 2, (top + bottom) / 2);
    }

    BOOL IsRectEmpty() const noexcept { return ::IsRectEmpty(this); }
    BOOL IsRectNull() const noexcept { return left == 0 && top == 0 && right == 0 && bottom == 0; }
    BOOL PtInRect(POINT pt) const noexcept { return ::PtInRect(this, pt); }
    BOOL EqualRect(const RECT* rc) const noexcept { return ::EqualRect(this, rc); }

    void SetRect(int l, int t, int r, int b) noexcept { ::SetRect(this, l, t, r, b); }
    void SetRectEmpty() noexcept { ::SetRectEmpty(this); }
    void CopyRect(const RECT* rc) noexcept { ::CopyRect(this, rc); }
    void OffsetRect(int dx, int dy) noexcept { ::OffsetRect(this, dx, dy); }
    void OffsetRect(POINT p) noexcept { ::OffsetRect(this, p.x, p.y); }
    void InflateRect(int dx, int dy) noexcept { ::InflateRect(this, dx, dy); }
    void InflateRect(int l, int t, int r, int b) noexcept {
        left -= l, top -= t, right += r, bottom += b;
    }
    void DeflateRect(int dx, int dy) noexcept { ::InflateRect(this, -dx, -dy); }
    void DeflateRect(int l, int t, int r, int b) noexcept {
        left += l, top += t, right -= r, bottom -= b;
    }
    BOOL IntersectRect(const RECT* a, const RECT* b) noexcept { return ::IntersectRect(this, a, b); }
    BOOL UnionRect(const RECT* a, const RECT* b) noexcept { return ::UnionRect(this, a, b); }
    BOOL SubtractRect(const RECT* a, const RECT* b) noexcept { return ::SubtractRect(this, a, b); }
    void MoveToXY(int x, int y) noexcept { OffsetRect(x - left, y - top); }
    void MoveToX(int x) noexcept { OffsetRect(x - left, 0); }
    void MoveToY(int y) noexcept { OffsetRect(0, y - top); }
    // Swaps edges so that left <= right and top <= bottom.
    void NormalizeRect() noexcept;

    operator LPRECT() noexcept { return this; }
    operator LPCRECT() const noexcept { return this; }

    friend bool operator==(const CRect& a, const CRect& b) noexcept { return ::EqualRect(&a, &b); }
    CRect& operator&=(const RECT& rc) noexcept { return ::IntersectRect(this, this, &rc), *this; }
    CRect& operator|=(const RECT& rc) noexcept { return ::UnionRect(this, this, &rc), *this; }
    friend CRect operator&(CRect a, const RECT& b) noexcept { return a &= b; }
    friend CRect operator|(CRect a, const RECT& b) noexcept { return a |= b; }
};
