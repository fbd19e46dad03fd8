// recorder::CDlgProduceProcess: the small modal dialog shown while a stopped recording is saved.
// A progress bar and Cancel; it turns into a failure notice with Finish when the save failed,
// and closes with IDOK when the file was saved, IDCANCEL when not. It knows nothing of the
// session: its owner feeds it and answers its cancel request (0x46E). Main thread only.
#pragma once

#include "controls/RFRoundProgress.h"
#include "controls/RFStatic.h"
#include "controls/ThemedButton.h"
#include "recorder/CustomBaseDlg.h"

namespace recorder {

// Sent to the parent when Cancel is pressed while saving (wParam, lParam 0).
constexpr UINT WM_CANCEL_SAVING = 0x46E;

class CDlgProduceProcess : public CCustomBaseDlg {
public:
    static constexpr UINT IDD = 32833;
    static constexpr UINT kProgressId = 32834;
    static constexpr UINT kButtonId = 32835;
    static constexpr UINT kFailureTextId = 1286;

    explicit CDlgProduceProcess(CWnd* parent = nullptr);
    ~CDlgProduceProcess() override;

    void SetPercent(int percent);
    void ShowFailed();
    void EndProduce(bool ok);

    BOOL OnInitDialog() override;

    int IsFailed() const { return m_failed; }
    CRFRoundProgress& Progress() { return m_progress; }
    CThemedButton& Button() { return m_button; }
    CRFStatic& FailureText() { return m_failureText; }

protected:
    void DoDataExchange(CDataExchange* dx) override;
    void OnPaint() override;
    void OnSize(UINT type, int cx, int cy) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    // Enter and Escape are the button's; closing goes through it too.
    void OnOK() override {}
    void OnCancel() override {}

private:
    void LayoutControls();
    void OnButton();

    CRFRoundProgress m_progress;
    CThemedButton m_button;
    CRFStatic m_failureText;
    int m_failed = 0;
};

} // namespace recorder
