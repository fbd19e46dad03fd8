/*
 * Computes rectangles from its arguments alone, touching no window and keeping no state. Right and
 * bottom lie one past the last pixel, so a width is right minus left. A sizing drag enters through
 * CorrectRegionSizing, which limits the dragged edge, has CorrectLocked derive the other dimension
 * when a ratio is held, and finally raises corner drags to the minimum. The other functions stand
 * alone and serve layout, moving and the recording border.
 */
#include "recorder/RegionGeometry.h"

#include <algorithm>
#include <cmath>

namespace recorder {
namespace {

// Drops the fraction toward zero, so a locked size can miss the exact ratio by less than a pixel:
// 100 / 1.5 becomes 66.
int Trunc(double value) {
    return static_cast<int>(value);
}

// Every correction that keeps the opposite edges: the table of the frame's sizing rules.
void CorrectLocked(int mode, CRect& p, const CRect& b, int m, double r) {
    // Each case derives one dimension from the other through r (width / height), pulls it back to
    // the bounds, then applies the minimum m. Whenever a limit changes the derived side, the
    // leading side is recomputed to keep the ratio. The caller must pass a finite r above 0,
    // because it is a divisor.
    switch (mode) {
    case kDragLeft:
        // Width leads and the top edge stays. With r = 2, top 900, left 600, right 1000 and a
        // lower bound of 1080, the height of 200 would end at 1100; bottom becomes 1080, and left
        // moves to 1000 - 180 * 2 = 640.
        p.bottom = p.top + Trunc((p.right - p.left) / r);
        if (p.bottom > b.bottom) {
            p.bottom = b.bottom;
            p.left = Trunc(p.right - (p.bottom - p.top) * r);
        }
        // The width already had its minimum in CorrectRegionSizing; this tests the derived height.
        if (p.bottom - p.top < m) {
            p.bottom = p.top + m;
            p.left = Trunc(p.right - m * r);
        }
        break;
    case kDragRight:
        p.bottom = p.top + Trunc((p.right - p.left) / r);
        if (p.bottom > b.bottom) {
            p.bottom = b.bottom;
            p.right = Trunc((p.bottom - p.top) * r + p.left);
        }
        // With m = 40 and r = 2, a width of 60 gives a height of 30, so the height becomes 40 and
        // the width 80.
        if (p.bottom - p.top < m) {
            p.bottom = p.top + m;
            p.right = Trunc(m * r + p.left);
        }
        break;
    case kDragTop:
        // For the top and bottom edges height leads, and the width grows or shrinks at the right
        // while left stays.
        p.right = p.left + Trunc((p.bottom - p.top) * r);
        if (p.right > b.right) {
            p.right = b.right;
            p.top = Trunc(p.bottom - (p.right - p.left) / r);
        }
        if (p.right - p.left < m) {
            p.right = p.left + m;
            p.top = Trunc(p.bottom - m / r);
        }
        break;
    case kDragBottom:
        p.right = p.left + Trunc((p.bottom - p.top) * r);
        if (p.right > b.right) {
            p.right = b.right;
            p.bottom = Trunc((p.right - p.left) / r + p.top);
        }
        if (p.right - p.left < m) {
            p.right = p.left + m;
            p.bottom = Trunc(m / r + p.top);
        }
        break;
    case kDragTopLeft:
        // Corners let the width lead: the vertical position of the pointer is replaced by the
        // height that the width gives.
        p.top = p.bottom - Trunc((p.right - p.left) / r);
        if (p.top < b.top) {
            p.top = b.top;
            p.left = Trunc(p.right - (p.bottom - p.top) * r);
        }
        // Tests the side that the ratio makes shorter, since the other then meets the minimum too.
        // With m = 40, r = 2 gives at least 80 x 40 and r = 0.5 at least 40 x 80.
        if (r >= 1 && p.bottom - p.top < m) {
            p.top = p.bottom - m;
            p.left = Trunc(p.right - m * r);
        } else if (r < 1 && p.right - p.left < m) {
            p.left = p.right - m;
            p.top = p.bottom - Trunc(m / r);
        }
        break;
    case kDragTopRight:
        p.top = p.bottom - Trunc((p.right - p.left) / r);
        if (p.top < b.top) {
            p.top = b.top;
            p.right = Trunc((p.bottom - p.top) * r + p.left);
        }
        if (r >= 1 && p.bottom - p.top < m) {
            p.top = p.bottom - m;
            p.right = Trunc(m * r + p.left);
        } else if (r < 1 && p.right - p.left < m) {
            p.right = p.left + m;
            p.top = p.bottom - Trunc(m / r);
        }
        break;
    case kDragBottomLeft:
        p.bottom = p.top + Trunc((p.right - p.left) / r);
        if (p.bottom > b.bottom) {
            p.bottom = b.bottom;
            p.left = Trunc(p.right - (p.bottom - p.top) * r);
        }
        if (r >= 1 && p.bottom - p.top < m) {
            p.bottom = p.top + m;
            p.left = Trunc(p.right - m * r);
        } else if (r < 1 && p.right - p.left < m) {
            p.left = p.right - m;
            p.bottom = p.top + Trunc(m / r);
        }
        break;
    case kDragBottomRight:
        p.bottom = p.top + Trunc((p.right - p.left) / r);
        if (p.bottom > b.bottom) {
            p.bottom = b.bottom;
            p.right = Trunc((p.bottom - p.top) * r + p.left);
        }
        if (r >= 1 && p.bottom - p.top < m) {
            p.bottom = p.top + m;
            p.right = Trunc(m * r + p.left);
        } else if (r < 1 && p.right - p.left < m) {
            p.right = p.left + m;
            p.bottom = p.top + Trunc(m / r);
        }
        break;
    default:
        break;
    }
}

} // namespace

RegionFrameLayout LayoutRegionFrame(int w, int h, int handle, int symbol) {
    RegionFrameLayout l;
    // The symbol needs 15 free pixels beside each corner handle. With handle 10 and symbol 29 it
    // appears from a width of 79; below that the rectangle stays empty and so hidden.
    if (symbol <= w - 2 * handle - 30) {
        l.center.left = w / 2 - symbol / 2;
        l.center.top = h / 2 - symbol / 2;
        l.center.right = l.center.left + symbol;
        l.center.bottom = l.center.top + symbol;
    }
    l.topLeft = CRect(0, 0, handle, handle);
    l.topRight = CRect(w - handle, 0, w, handle);
    l.bottomLeft = CRect(0, h - handle, handle, h);
    l.bottomRight = CRect(w - handle, h - handle, w, h);
    // A middle handle must fit between the two corner handles: with handle 10, the top and bottom
    // ones need a width of 30. At width 100 they span 45 to 55.
    if (!(handle > w - 2 * handle || handle > h)) {
        const int left = (w - handle) / 2;
        l.top = CRect(left, 0, left + handle, handle);
        l.bottom = CRect(left, h - handle, left + handle, h);
    }
    if (!(handle > w || handle > h - 2 * handle)) {
        const int top = (h - handle) / 2;
        l.left = CRect(0, top, handle, top + handle);
        l.right = CRect(w - handle, top, w, top + handle);
    }
    return l;
}

CRect CorrectRegionSizing(int mode, CRect p, const CRect& b, int m, bool lock, double r) {
    // A ratio that is not a positive number (a height of 0 in the panel's fields) cannot be
    // kept: the frame then sizes freely rather than dividing by it.
    lock = lock && std::isfinite(r) && r > 0;
    switch (mode) {
    case kDragLeft:
        // The opposite edge stays put and the dragged one gives way: with right at 500 and m = 40,
        // a left of 480 goes back to 460. The bounds are applied after the minimum.
        if (p.right - p.left < m)
            p.left = p.right - m;
        p.left = std::max<LONG>(p.left, b.left);
        break;
    case kDragRight:
        if (p.right - p.left < m)
            p.right = p.left + m;
        p.right = std::min<LONG>(p.right, b.right);
        break;
    case kDragTop:
        if (p.bottom - p.top < m)
            p.top = p.bottom - m;
        p.top = std::max<LONG>(p.top, b.top);
        break;
    case kDragBottom:
        if (p.bottom - p.top < m)
            p.bottom = p.top + m;
        p.bottom = std::min<LONG>(p.bottom, b.bottom);
        break;
    case kDragTopLeft:
    case kDragBottomLeft:
        p.left = std::max<LONG>(p.left, b.left);
        break;
    case kDragTopRight:
    case kDragBottomRight:
        p.right = std::min<LONG>(p.right, b.right);
        break;
    default:
        // Moves and unknown modes return the proposed rectangle unchanged.
        return p;
    }
    if (lock)
        CorrectLocked(mode, p, b, m, r);
    // The corners end with the minimum, whatever the lock did.
    const bool leftMoves = mode == kDragTopLeft || mode == kDragBottomLeft;
    const bool topMoves = mode == kDragTopLeft || mode == kDragTopRight;
    if (mode == kDragTopLeft || mode == kDragTopRight || mode == kDragBottomLeft ||
        mode == kDragBottomRight) {
        // The edge under the pointer is the one pushed out, so the opposite corner stays where it
        // was.
        if (p.right - p.left < m) {
            if (leftMoves)
                p.left = p.right - m;
            else
                p.right = p.left + m;
        }
        if (p.bottom - p.top < m) {
            if (topMoves)
                p.top = p.bottom - m;
            else
                p.bottom = p.top + m;
        }
    }
    return p;
}

CPoint ClampRegionPosition(CPoint p, int cx, int cy, const CRect& b) {
    p.x = std::max<LONG>(p.x, b.left);
    p.y = std::max<LONG>(p.y, b.top);
    // A frame 400 wide at x = 1700 on bounds ending at 1920 moves to 1520. These tests come last,
    // so for a frame larger than the bounds the right and bottom edges decide.
    if (p.x + cx > b.right)
        p.x = b.right - cx;
    if (p.y + cy > b.bottom)
        p.y = b.bottom - cy;
    return p;
}

CRect UniteMonitorRects(const CRect* rects, int count) {
    if (!rects || count < 1)
        return CRect(0, 0, 0, 0);
    // Starts from the first rectangle rather than from zeros, which would pull the origin into the
    // union. Monitors (0, 0, 1920, 1080) and (-1280, 0, 0, 1024) give (-1280, 0, 1920, 1080),
    // which includes a strip below the second that no monitor covers.
    CRect u = rects[0];
    for (int i = 1; i < count; ++i) {
        u.left = std::min(u.left, rects[i].left);
        u.top = std::min(u.top, rects[i].top);
        u.right = std::max(u.right, rects[i].right);
        u.bottom = std::max(u.bottom, rects[i].bottom);
    }
    return u;
}

std::array<CRect, 8> LayoutBorderBars(const CRect& c) {
    const LONG l = c.left, t = c.top, r = c.right, b = c.bottom;
    // Bars are 5 pixels thick, and each horizontal one begins where the vertical one ends, so the
    // two of a corner do not overlap. In a client 200 x 100 the top-left pair is (0, 0, 5, 20) and
    // (5, 0, 25, 5).
    return {CRect(l, t, l + 5, t + 20), CRect(l + 5, t, l + 25, t + 5),
            CRect(r - 5, t, r, t + 20), CRect(r - 20, t, r - 5, t + 5),
            CRect(r - 5, b - 20, r, b), CRect(r - 20, b - 5, r - 5, b),
            CRect(l, b - 20, l + 5, b), CRect(l + 5, b - 5, l + 25, b)};
}

CRect ClampBorderRect(CRect p, int w, int h, const CRect& b) {
    // The window lies 5 pixels outside the region, so it may pass the bounds by that much. With a
    // left bound of 0, a proposed left of -12 becomes -5 and the region starts at 0. The far edge
    // is rebuilt from w to keep the size.
    if (p.left < b.left - kBorderMargin) {
        p.left = b.left - kBorderMargin;
        p.right = p.left + w;
    }
    if (p.left + w > b.right + kBorderMargin) {
        p.right = b.right + kBorderMargin;
        p.left = p.right - w;
    }
    if (p.top < b.top) {
        p.top = b.top - kBorderMargin;
        p.bottom = p.top + h;
    }
    if (p.top + h > b.bottom) {
        p.bottom = b.bottom + kBorderMargin;
        p.top = p.bottom - h;
    }
    return p;
}

} // namespace recorder
