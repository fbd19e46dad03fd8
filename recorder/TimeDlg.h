// recorder::CTimeDlg: the half-transparent countdown before a recording starts. It sits in the
// middle of the capture region, shows 4, 3, 2, 1 a second each under a hint naming the hotkey
// that stops the recording, and ends with 10 when it ran out. Enter and Escape do not end it.
// Main thread only.
#pragma once

#include "platform/mfc/GdiObject.h"
#include "recorder/CustomBaseDlg.h"

namespace recorder {

class CTimeDlg : public CCustomBaseDlg {
public:
    static constexpr UINT IDD = 136;
    static constexpr UINT_PTR kTimerId = 1133;
    static constexpr int kCountdownDone = 10;
    static constexpr COLORREF kTextColor = 0xFFFFFF;
    static constexpr COLORREF kKeyColor = RGB(255, 32, 32);
    // The panel's body colour, around the keys.
    static constexpr COLORREF kKeyRimColor = RGB(30, 37, 43);

    explicit CTimeDlg(CWnd* parent = nullptr);
    ~CTimeDlg() override;

    // Borrowed, stretched over the whole window.
    void SetBackground(HBITMAP bitmap, int width, int height);
    void SetTargetRect(const CRect& rect) { m_targetRect = rect; }

    BOOL OnInitDialog() override;
    BOOL PreTranslateMessage(MSG* msg) override;

    int GetCount() const { return m_count; }
    const CString& GetHintText() const { return m_hintText; }
    const CString& GetKeyText() const { return m_keyText; }
    const CRect& GetHintRect() const { return m_hintRect; }
    CPoint GetNumberPosition() const { return m_numberPosition; }
    int GetNumberFontHeight() const { return m_numberFontHeight; }
    int GetHintFontHeight() const { return m_hintFontHeight; }
    // The hint as drawn: one line, or two when the cut was needed.
    int GetHintLineCount() const { return m_hintLines; }

protected:
    void OnTimer(UINT_PTR id) override;
    BOOL OnEraseBkgnd(CDC* dc) override;
    void OnPaint() override;

private:
    void Layout();
    void BuildTexts();
    void DrawHint(CDC& dc, int windowWidth);
    void MakeFont(CFont& font, int height);

    int m_count = 4;
    CFont m_numberFont;
    CFont m_hintFont;
    int m_numberFontHeight = 0;
    int m_hintFontHeight = 0;
    HBITMAP m_background = nullptr; // borrowed
    int m_backgroundWidth = 0;
    int m_backgroundHeight = 0;
    CRect m_targetRect{0, 0, 0, 0};
    CString m_hintText;
    CString m_keyText;
    // The hint's parts before and after the keys.
    CString m_hintBefore;
    CString m_hintAfter;
    CRect m_hintRect{0, 0, 0, 0};
    CPoint m_numberPosition{0, 0};
    int m_firstLineOffset = 0;
    int m_firstLineMeasured = 0;
    int m_hintLines = 0;
};

} // namespace recorder
