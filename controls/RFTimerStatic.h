// CRFTimerStatic: a centred single-line text that shows a running time; its owner repaints it.
#pragma once

#include "platform/mfc/Static.h"

class CRFTimerStatic : public CStatic {
public:
    // Stored only: the screen changes at the owner's next repaint.
    void SetText(const CString& text) { m_text = text; }
    void SetBkColor(COLORREF color) { m_backgroundColor = color; }
    void SetTextColor(COLORREF color) { m_textColor = color; }
    void SetFont(CFont* font) { m_font = font; }
    const CString& GetText() const { return m_text; }

protected:
    void OnPaint() override;
    HBRUSH CtlColor(CDC* dc, UINT ctlColor) override;

private:
    COLORREF m_backgroundColor = RGB(0, 0, 0);
    COLORREF m_textColor = RGB(255, 255, 255);
    CFont* m_font = nullptr;
    CString m_text;
};
