// recorder::CCaptionPromptOptionDlg: "Caption Options", opened from the caption prompt. It edits
// the caption's grid cell, font, colours and transparency, previewing the text typed in the
// prompt. A position is written at the click (Cancel keeps it); OK (or Enter off the buttons)
// writes the rest. Main thread only.
#pragma once

#include "controls/RFGroupBox.h"
#include "controls/ThemedButton.h"
#include "platform/mfc/GdiObject.h"
#include "recorder/CustomBaseDlg.h"
#include "recorder/OverlayPage.h"

namespace recorder {

class CCaptionPromptOptionDlg : public CCustomBaseDlg {
public:
    static constexpr UINT IDD = 185;
    static constexpr UINT kOkId = 1281;
    static constexpr UINT kCancelId = 1282;

    explicit CCaptionPromptOptionDlg(CWnd* parent = nullptr);
    ~CCaptionPromptOptionDlg() override;

    // The text the preview shows; before the dialog runs.
    void SetCaptionText(const CString& text) { m_captionText = text; }

    BOOL OnInitDialog() override;
    BOOL PreTranslateMessage(MSG* msg) override;
    // Font, colours and transparency into the annotation group, one value per lock, then IDOK.
    void OnOkClicked();
    void SelectPosition(int position) { m_positions.Select(position, m_preview); }

    CPositionBlock& PositionBlock() { return m_positions; }
    CTextStyleBlock& TextStyle() { return m_style; }
    CRFTextPosWnd& Preview() { return m_preview; }
    CThemedButton& OkButton() { return m_okButton; }
    CThemedButton& CancelButton() { return m_cancelButton; }

protected:
    void DoDataExchange(CDataExchange* dx) override;
    void OnPaint() override;
    void OnSize(UINT type, int cx, int cy) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    HBRUSH OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor) override;

private:
    void InitTexts();
    void LoadFromOptions();
    void LayoutControls();

    CRFGroupBox m_positionGroup;
    CPositionBlock m_positions{1268};
    CRFGroupBox m_textGroup;
    CTextStyleBlock m_style{1209, 1278, 1279};
    CRFTextPosWnd m_preview;
    CThemedButton m_okButton;
    CThemedButton m_cancelButton;
    CString m_captionText;
    CBrush m_backgroundBrush;
};

} // namespace recorder
