// CRFStatic: the owner-drawn label of the dark dialogs and panes: plain, aligned or elided
// text over a colour or a copied background, and a link look (hand cursor, focus rectangle).
#pragma once

#include "platform/mfc/DC.h"
#include "platform/mfc/Static.h"

class CRFStatic : public CStatic {
public:
    void SetText(const CString& text);
    // A zero colour keeps the stored one.
    void SetTextColors(COLORREF textColor, COLORREF hoverTextColor);
    void SetBkColor(COLORREF color) { m_backgroundColor = color; }
    void EnableStyleFlag(BOOL repaint);
    void SetFont(CFont* font) { m_font = font; }
    void SetEndEllipsis(BOOL on) { m_endEllipsis = on; }
    void SetPathEllipsis(BOOL on) { m_pathEllipsis = on; }
    void SetCentered(BOOL on) { m_centered = on; }
    void SetLeftAligned(BOOL on) { m_leftAligned = on; }
    void SetRightAligned(BOOL on) { m_rightAligned = on; }
    void SetHandCursor(BOOL on) { m_handCursor = on; }
    // The owners' way to the fields the paint reads: a background copied from another DC
    // (kept, not owned), its copy rule, and the hover look.
    void SetBackgroundDC(CDC* dc, const RECT& sourceRect) {
        m_backgroundDC = dc;
        m_backgroundSourceRect = sourceRect;
    }
    void SetStretchOnlyWhenNarrower(BOOL on) { m_stretchOnlyWhenNarrower = on; }
    void SetHover(BOOL on) { m_hover = on; }

    const CString& GetText() const { return m_text; }
    // The font SetFont gave, null for the default Arial 14.
    CFont* GetTextFont() const { return m_font; }
    COLORREF GetTextColor() const { return m_textColor; }
    COLORREF GetHoverTextColor() const { return m_hoverTextColor; }
    BOOL HasFocus() const { return m_hasFocus; }

    // The DrawText format of the flags, the first matching row winning.
    UINT TextFormat() const;
    // Whether a W x H item takes the w x h source stretched (else copied from its corner).
    static bool StretchesBackground(int itemWidth, int itemHeight, int sourceWidth,
                                    int sourceHeight, BOOL stretchOnlyWhenNarrower);

    void DrawItem(LPDRAWITEMSTRUCT dis) override;
    virtual void DrawText(CDC* dc, const CString& text, CRect rect, BOOL hover);

protected:
    void PreSubclassWindow() override;
    void OnMouseMove(UINT flags, CPoint point) override;
    void OnLButtonDown(UINT flags, CPoint point) override;
    void OnMouseLeave() override;
    void OnLButtonUp(UINT flags, CPoint point) override;
    void OnSetFocus(CWnd* oldWnd) override;
    void OnKillFocus(CWnd* newWnd) override;

private:
    int m_hover = 0;
    int m_styleFlag = 0;
    int m_endEllipsis = 0;
    int m_pathEllipsis = 0;
    CRect m_backgroundSourceRect{0, 0, 0, 0};
    CDC* m_backgroundDC = nullptr;
    int m_stretchOnlyWhenNarrower = 0;
    COLORREF m_textColor = RGB(255, 255, 255);
    COLORREF m_hoverTextColor = RGB(255, 255, 255);
    CString m_text;
    CFont* m_font = nullptr;
    int m_centered = 0;
    int m_leftAligned = 0;
    int m_rightAligned = 0;
    COLORREF m_backgroundColor = RGB(0, 0, 0);
    int m_handCursor = 0;
    int m_hasFocus = 0;
};
