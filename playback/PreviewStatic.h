// CPreviewStatic: an owner-painted static that shows one line of text in its own colours and
// font, aligned by three switches (centre, left, right; exactly one on draws the text).
#pragma once

#include "platform/mfc/Static.h"
#include "platform/win/String.h"

class CFont;

class CPreviewStatic : public CStatic {
public:
    void SetText(const CString& text) { m_text = text; }
    const CString& GetText() const { return m_text; }
    // Redraws at once.
    void Refresh();

    COLORREF m_backgroundColor = 0;
    COLORREF m_textColor = 0;
    CFont* m_font = nullptr; // not owned
    int m_alignCenter = 0;
    int m_alignLeft = 0;
    int m_alignRight = 1;

    // The DrawText alignment the switches give; -1 when they draw no text.
    int AlignmentFormat() const;

protected:
    void OnPaint() override;
    BOOL OnEraseBkgnd(CDC*) override { return TRUE; }

private:
    CString m_text;
};
