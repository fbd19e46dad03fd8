// CLoadProgressDlg: the small frameless dialog that shows a project load's step and progress
// while the loader thread runs. It starts the loader once it is shown and ends only when the
// loader says it is done: Escape, Enter and the system close do nothing. Main thread only.
#pragma once

#include "controls/RFRoundProgress.h"
#include "controls/RFStatic.h"
#include "settings/CustomBaseDlg.h"

#include <functional>
#include <thread>

class CLoadProgressDlg : public CCustomBaseDlg {
public:
    static constexpr UINT IDD = 32774;
    static constexpr UINT kProgressId = 32775;
    static constexpr UINT kStepTextId = 32776;
    // WM_USER + 2: the progress bar's position in wParam.
    static constexpr UINT kMsgSetPos = 0x0400 + 2;
    // Sent by the loader when it is done; ends the dialog.
    static constexpr UINT kMsgLoadFinished = 0x0400 + 0x7F0;

    explicit CLoadProgressDlg(CWnd* parent);
    ~CLoadProgressDlg() override;

    // The work to run on the loader thread from OnInitDialog on; it ends with
    // NotifyLoaderFinished. Joined once the modal loop is over. DoModal without one returns -1.
    void SetLoader(std::function<void()> loader) { m_loader = std::move(loader); }

    // Any thread: the step text and the bar's position, each handled by the dialog's thread
    // before the call returns.
    void ReportStep(const CString& text, int step);
    void NotifyLoaderFinished();

    INT_PTR DoModal() override;
    BOOL OnInitDialog() override;

    CRFStatic& StepText() { return m_stepText; }
    CRFRoundProgress& Progress() { return m_progress; }

protected:
    void DoDataExchange(CDataExchange* dx) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    void OnOK() override {}
    void OnCancel() override {}
    void OnPaint() override;
    void OnSize(UINT type, int cx, int cy) override;

private:
    void Layout(int cx, int cy);

    CRFStatic m_stepText;
    CRFRoundProgress m_progress;
    std::function<void()> m_loader;
    std::thread m_thread;
};
