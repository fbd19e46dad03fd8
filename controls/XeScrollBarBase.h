// CXeScrollBarBase: a scroll-bar window written from scratch. It answers the standard scroll-bar
// messages, lays out its arrows, channels and thumb, follows the mouse and keyboard with
// auto-repeat and reports to its owner with WM_HSCROLL/WM_VSCROLL as a system bar does (line,
// page, top and bottom codes sent; thumb and end codes posted). It draws nothing itself:
// DrawScrollBar belongs to a derived painter. Main thread only.
#pragma once

#include "platform/mfc/ScrollBar.h"
#include "platform/win/Rect.h"

class CDC;

class CXeScrollBarBase : public CScrollBar {
public:
    // Zones of the bar, in the order hit testing does not use: see ZoneAt.
    enum Zone { ZoneNone = 0, ZoneArrow1, ZoneArrow2, ZoneChannel1, ZoneChannel2, ZoneThumb };

    static constexpr UINT_PTR kTimerFirstRepeat = 1001;
    static constexpr UINT_PTR kTimerRepeat = 1002;
    static constexpr UINT_PTR kTimerBlink = 1003;
    static constexpr UINT kFirstRepeatMs = 200;
    static constexpr UINT kRepeatMs = 50;
    static constexpr UINT kBlinkMs = 500;
    static constexpr UINT kMenuScrollLineUp = 4096;
    static constexpr UINT kMenuScrollLineDown = 4097;
    static constexpr UINT kMenuPageUp = 4098;
    static constexpr UINT kMenuPageDown = 4099;
    static constexpr UINT kMenuScrollHere = 4100;
    static constexpr UINT kMenuTop = 4102;
    static constexpr UINT kMenuBottom = 4103;

    // Registers "XeScrollBarWndClass" once; SBS_VERT makes a vertical bar, WS_DISABLED a
    // disabled one; the parent receives the notifications.
    virtual BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);
    virtual void DrawScrollBar(CDC* dc);

    // The zone under a client point.
    int ZoneAt(CPoint point) const;
    void RecalcRects();
    // The thumb's offset and size in a channel of n pixels; false when no thumb shows.
    bool CalcThumb(int n, int& offset, int& size);

    int IsHorizontal() const { return m_horizontal; }
    int IsBarEnabled() const { return m_enabled; }
    int IsThumbShown() const { return m_thumbShown; }
    int GetHotZone() const { return m_hotZone; }
    int GetPressedZone() const { return m_pressedZone; }
    int GetMaxPosition() const { return m_maxPosition; }
    int GetTrackPosition() const { return m_trackPosition; }
    double GetPixelsPerUnit() const { return m_pixelsPerUnit; }
    const CRect& ThumbRect() const { return m_thumbRect; }
    const CRect& Arrow1Rect() const { return m_arrow1Rect; }
    const CRect& Arrow2Rect() const { return m_arrow2Rect; }
    const CRect& Channel1Rect() const { return m_channel1Rect; }
    const CRect& Channel2Rect() const { return m_channel2Rect; }
    void SetArrowSize(int size) { m_arrowSize = size; }
    void SetMinThumbSize(int size) { m_minThumbSize = size; }

    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

protected:
    void OnPaint() override;
    BOOL OnEraseBkgnd(CDC*) override { return TRUE; }
    void OnSize(UINT type, int cx, int cy) override;
    void OnEnable(BOOL enable) override;
    void OnLButtonDown(UINT flags, CPoint point) override;
    void OnLButtonUp(UINT flags, CPoint point) override;
    void OnMouseMove(UINT flags, CPoint point) override;
    void OnMouseLeave() override;
    BOOL OnMouseWheel(UINT flags, short delta, CPoint screenPoint) override;
    void OnRButtonUp(UINT, CPoint) override {}
    void OnCancelMode() override;
    void OnTimer(UINT_PTR id) override;
    void OnKeyDown(UINT key, UINT repeatCount, UINT flags) override;
    void OnKeyUp(UINT key, UINT repeatCount, UINT flags) override;
    void OnSetFocus(CWnd* oldWnd) override;
    void OnKillFocus(CWnd* newWnd) override;
    void OnContextMenu(CWnd* wnd, CPoint screenPoint) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

    // Sends (codes other than 4, 5 and 8) or posts the code to the notify target.
    void Notify(WORD code, int position = 0);
    // The code a zone's press repeats; -1 for the thumb and outside.
    static int CodeOfZone(int zone);
    void EndPress();

    CWnd* m_notifyTarget = nullptr;
    HWND m_notifyHwnd = nullptr;
    int m_enabled = 1;
    int m_hasFocus = 0;
    int m_thumbShown = 1;
    int m_horizontal = 1;
    int m_position = 0;
    int m_page = 1;
    int m_minimum = 0;
    int m_maximum = 0;
    int m_autoDisabled = 0;
    int m_maxPosition = 0;
    int m_thumbTracking = 0;
    int m_trackingMouse = 0;
    int m_scrollActive = 0;
    int m_hotZone = ZoneNone;
    int m_pressedZone = ZoneNone;
    CPoint m_menuPoint{0, 0};
    CRect m_clientRect{0, 0, 0, 0};
    CRect m_thumbRect{0, 0, 0, 0};
    CRect m_arrow1Rect{0, 0, 0, 0};
    CRect m_arrow2Rect{0, 0, 0, 0};
    CRect m_channel1Rect{0, 0, 0, 0};
    CRect m_channel2Rect{0, 0, 0, 0};
    double m_pixelsPerUnit = 0;
    int m_arrowSize = 0;
    int m_minThumbSize = 8;
    int m_dragOffset = 0;
    int m_trackPosition = 0;

private:
    // Page cut to the range, the largest position, the position clamped; the old position when
    // the clamp moved it, else 0.
    int Normalize();
    void SetBarEnabled(bool enable);
    LRESULT OnSetScrollInfo(BOOL redraw, const SCROLLINFO* info);
    LRESULT OnGetScrollBarInfo(SCROLLBARINFO* info) const;
    LRESULT OnGetDlgCode(const MSG* msg) const;
    // Along the bar: x for horizontal bars, y for vertical ones.
    int Along(CPoint point) const { return m_horizontal ? point.x : point.y; }
};
