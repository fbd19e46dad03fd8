// CToolTipDlg: the editor's own tooltip, a borderless pop-up of a few lines, each split at its
// first colon into a label and a value so that the values line up in one column. The owner
// creates it hidden from the empty pop-up template; it never takes the focus.
#pragma once

#include "platform/mfc/Dialog.h"
#include "platform/win/String.h"

#include <utility>
#include <vector>

class CFont;

class CToolTipDlg : public CDialogEx {
public:
    static constexpr UINT IDD = 33888;

    CToolTipDlg();

    // Stores and measures the text, then repaints at once.
    void SetTipText(const CString& text);
    // Top-left corner at the point kept on its monitor, the measured size, topmost, shown
    // without activation.
    virtual void ShowAt(POINT point);
    // Keeps a window of the current size inside the whole monitor nearest the point (the
    // primary work area when the monitor cannot be read). The top edge is not tested.
    void ClampToMonitor(POINT& point) const;
    // Moves a visible tooltip without resizing it; SetWindowPos's result, 0 when hidden.
    int MoveTo(POINT point);

    const CString& GetTipText() const { return m_strTip; }
    const std::vector<std::pair<CString, CString>>& GetLines() const { return m_lines; }
    int GetTipWidth() const { return m_nWidth; }
    int GetTipHeight() const { return m_nHeight; }
    int GetLabelWidth() const { return m_nLabelWidth; }

    // A line's label runs up to and including its first colon; the rest is the value.
    static std::pair<CString, CString> SplitLine(const CString& line);
    // Pieces before each "\n", and the rest when it is not empty; one line for a text without.
    static std::vector<CString> SplitLines(const CString& text);

protected:
    void OnPaint() override;
    BOOL OnEraseBkgnd(CDC*) override { return TRUE; }
    void Measure();

    CString m_strTip;
    int m_nWidth = 0;
    int m_nHeight = 0;
    int m_nPadY = 0;
    int m_nPadX = 0;
    int m_nLabelWidth = 0;
    CFont* m_pFont = nullptr;
    std::vector<std::pair<CString, CString>> m_lines;
};
