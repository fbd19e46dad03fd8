// CDlgProduceDimensionWarning: asked before a changed output frame size is taken: Continue
// (IDOK) goes on with the chosen size, Cancel or closing (IDCANCEL) discards it. Enter presses
// whichever of the two buttons has the focus. Main thread only.
#pragma once

#include "controls/RFStatic.h"
#include "controls/ThemedButton.h"
#include "settings/CustomBaseDlg.h"

class CDlgProduceDimensionWarning : public CCustomBaseDlg {
public:
    static constexpr UINT IDD = 33890;
    static constexpr UINT kContinueId = 33894;
    static constexpr UINT kCancelId = 33895;
    static constexpr UINT kMessageId = 33897;

    explicit CDlgProduceDimensionWarning(CWnd* parent = nullptr);

    // The four sentences of the language file with their line breaks.
    static CString MessageText();

    CThemedButton& ContinueButton() { return m_btnContinue; }
    CThemedButton& CancelButton() { return m_btnCancel; }
    CRFStatic& Message() { return m_stcMessage; }

    BOOL OnInitDialog() override;
    BOOL PreTranslateMessage(MSG* msg) override;

protected:
    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void OnSize(UINT type, int cx, int cy) override;

private:
    void InitControls();
    void LayoutControls();

    CThemedButton m_btnContinue;
    CThemedButton m_btnCancel;
    CRFStatic m_stcMessage;
};
