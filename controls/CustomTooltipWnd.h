// CCustomTooltipWnd: the balloon that points at what it is about, with a warning icon, a title
// and a message. It hides itself after autoHideMs, at the next press anywhere in the program
// (the pop-up mouse hook's 1230) or when the program loses the focus. The editor keeps at most
// one, in a holder cell that RecreateCustomTooltip empties and refills.
#pragma once

#include "platform/mfc/GdiObject.h"
#include "platform/mfc/Wnd.h"

#include <array>
#include <memory>

class CCustomTooltipWnd : public CWnd {
public:
    static constexpr UINT_PTR kAutoHideTimer = 1;

    CCustomTooltipWnd();
    // A visible balloon hides first, which gives the mouse hook back.
    ~CCustomTooltipWnd() override;

    // The title and icon of a warning.
    void SetWarningStyle();
    void SetIcon(HBITMAP icon, int width, int height) {
        m_icon = icon;
        m_iconWidth = width;
        m_iconHeight = height;
    }
    using CWnd::Create;
    // The whole window's screen rectangle, tail included; owner null means the main window.
    bool Create(const RECT& screenRect, CWnd* owner);
    void ShowTip();
    // False, doing nothing, unless the balloon is visible.
    bool HideTip();
    void LayoutContent();

    // The seven points of the window shape and the body they leave, for a client rectangle.
    std::array<POINT, 7> TailPolygon(const CRect& client, CRect& body) const;
    const CRect& BodyRect() const { return m_bodyRect; }
    const CRect& IconRect() const { return m_iconRect; }
    const CRect& TitleRect() const { return m_titleRect; }
    const CRect& TextRect() const { return m_textRect; }
    const CString& GetTitle() const { return m_title; }
    HWND GetOwnerHandle() const { return m_ownerHandle; }

    int autoHideMs = 10000;
    int hasTail = 0;
    int tailVertical = 0;
    int tailAtTop = 0;
    int tailAtRight = 0;
    int tailOffset = 0;
    int tailWidth = 0;
    int tailHeight = 0;
    CString text;

protected:
    int OnCreate(LPCREATESTRUCT cs) override;
    void OnSize(UINT type, int cx, int cy) override;
    BOOL OnEraseBkgnd(CDC*) override { return TRUE; }
    void OnPaint() override;
    void OnTimer(UINT_PTR id) override;
    LRESULT OnHideRequest(WPARAM, LPARAM);
    void DrawFrame(CDC& dc);

    DECLARE_MESSAGE_MAP()

private:
    HBITMAP m_icon = nullptr;
    int m_iconWidth = 0;
    int m_iconHeight = 0;
    COLORREF m_backgroundColor;
    COLORREF m_frameColor;
    COLORREF m_titleColor;
    COLORREF m_textColor;
    CString m_title;
    CRect m_bodyRect{0, 0, 0, 0};
    CRect m_iconRect{0, 0, 0, 0};
    CRect m_titleRect{0, 0, 0, 0};
    CRect m_textRect{0, 0, 0, 0};
    CRgn m_tailRegion;
    CFont m_titleFont;
    CFont m_textFont;
    BLENDFUNCTION m_iconBlend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
    HWND m_ownerHandle = nullptr;
};

// Hides and destroys the balloon the cell holds, if any, and puts a new one in it.
CCustomTooltipWnd& RecreateCustomTooltip(std::unique_ptr<CCustomTooltipWnd>& cell);
// The editor's one holder cell, shared by every warning it shows. Main thread only.
std::unique_ptr<CCustomTooltipWnd>& SharedCustomTooltipCell();
