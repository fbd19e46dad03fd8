// CRFGroupBox: a group frame whose caption sits in a gap of its top line; a disabled box shows
// the caption embossed. It paints directly and leaves its inside to the parent.
#pragma once

#include "platform/mfc/Button.h"
#include "platform/mfc/GdiObject.h"

class CRFGroupBox : public CButton {
public:
    CRFGroupBox();

    void SetCaption(const CString& caption, COLORREF frameColor, COLORREF textColor);

    const CString& GetCaption() const { return m_caption; }
    int GetAlignment() const { return m_alignment; }
    BOOL HasNoCaption() const { return m_noCaption; }
    // The frame line's y and the caption's left and right ends of the last paint.
    int LineY() const { return m_lineY; }
    int CaptionLeft() const { return m_captionLeft; }
    int CaptionRight() const { return m_captionRight; }

protected:
    void PreSubclassWindow() override;
    void OnPaint() override;
    HBRUSH CtlColor(CDC* dc, UINT ctlColor) override;
    // A group box is see-through: its inside shows the parent.
    BOOL OnEraseBkgnd(CDC* dc) override;

private:
    COLORREF m_frameColor = 0;
    COLORREF m_textColor = 0;
    int m_noCaption = 0;
    int m_penWidth = 1;
    CFont m_font;
    CString m_caption;
    int m_alignment = BS_LEFT;
    int m_margin = 8;
    int m_textRectOffset = 0;
    CRect m_clientRect{0, 0, 0, 0};
    int m_lineY = 0;
    int m_captionLeft = 0;
    int m_captionRight = 0;
};
