// recorder::CCaptionPromptDlg: the question before a recording while the caption overlay and its
// prompt are on: the caption for this recording, typed or picked from the history. OK (or Enter
// in the field) stores it at the front of the history and lets the recording start; Cancel and
// the close button abandon the start. "Options" opens Caption Options on the typed text.
// Main thread only.
#pragma once

#include "controls/ThemedButton.h"
#include "recorder/AnnotationOptions.h"
#include "recorder/CaptionDlg.h"
#include "recorder/CustomBaseDlg.h"

namespace recorder {

class CCaptionPromptDlg : public CCustomBaseDlg {
public:
    static constexpr UINT IDD = 181;
    static constexpr UINT kCaptionBoxId = 1101;
    static constexpr UINT kOptionsId = 1264;
    static constexpr UINT kOkId = 1265;
    static constexpr UINT kCancelId = 1266;

    explicit CCaptionPromptDlg(CWnd* parent = nullptr);
    ~CCaptionPromptDlg() override;

    BOOL OnInitDialog() override;
    BOOL PreTranslateMessage(MSG* msg) override;

    // The typed caption to the front of the history, the history into the annotation group,
    // then IDOK.
    void OnOkClicked();
    // Caption Options on the typed caption; its result changes nothing here.
    void OnOptionsClicked();

    CCaptionComboBox& CaptionBox() { return m_captionBox; }
    CThemedButton& OptionsButton() { return m_optionsButton; }
    CThemedButton& OkButton() { return m_okButton; }
    CThemedButton& CancelButton() { return m_cancelButton; }

protected:
    void DoDataExchange(CDataExchange* dx) override;
    void OnPaint() override;
    void OnSize(UINT type, int cx, int cy) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

private:
    void InitTexts();
    void FillCaptionList();
    void LayoutControls();

    CCaptionComboBox m_captionBox;
    CThemedButton m_optionsButton;
    CThemedButton m_okButton;
    CThemedButton m_cancelButton;
    CStringArray m_history;
};

} // namespace recorder
