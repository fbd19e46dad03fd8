// CTabPageTitlePopupWnd: the pop-up of the tabs that do not fit in the library's strip. A topmost
// tool window, shown without activation, shaped as a box with an arrow on its left pointing at
// the strip's "More" item. It draws the strip's own tab items at its own rectangles and posts the
// chosen tab to its owner, the strip. Main thread only.
#pragma once

#include "platform/mfc/GdiObject.h"
#include "platform/mfc/MessageMap.h"
#include "platform/mfc/Wnd.h"

#include <array>
#include <vector>

class CTabPageItem;

inline constexpr const wchar_t* kTabPagePopupClass = L"KestraTabPagePopupWindow";
// The width of the arrow column at 96 DPI.
inline constexpr int kTabPagePopupArrow = 10;
// The pop-up's width at 96 DPI.
inline constexpr int kTabPagePopupWidth = 160;

class CTabPageTitlePopupWnd : public CWnd {
public:
    // The tabs it lists, in strip order; not owned.
    explicit CTabPageTitlePopupWnd(std::vector<CTabPageItem*> items);
    ~CTabPageTitlePopupWnd() override;

    // Creates the window at the screen rectangle, owned by owner, and shows it without
    // activation. False when the window could not be made.
    bool CreatePopup(const RECT& rect, CWnd* owner);

    // The outline of the window for a client rectangle: the body right of the arrow column and
    // the arrow, whose tip lies on the left edge twice the arrow's width below the top.
    static std::array<POINT, 7> RegionPoints(const CRect& client, CRect& body);
    // The listed tab that contains the client point.
    CTabPageItem* ItemAt(CPoint point) const;

    std::vector<CTabPageItem*> m_items;
    CBrush m_brush;
    int m_hoverTracking = 0;
    CTabPageItem* m_pressedItem = nullptr;
    int m_pressing = 0;
    CRect m_bodyRect;
    CRgn m_region;
    HWND m_ownerWindow = nullptr;

protected:
    int OnCreate(LPCREATESTRUCT cs) override;
    BOOL OnEraseBkgnd(CDC* dc) override;
    void OnSize(UINT type, int cx, int cy) override;
    void OnPaint() override;
    void OnLButtonDown(UINT flags, CPoint point) override;
    void OnMouseMove(UINT flags, CPoint point) override;
    void OnLButtonUp(UINT flags, CPoint point) override;
    void OnMouseHover(UINT flags, CPoint point) override;
    void OnMouseLeave() override;
};
