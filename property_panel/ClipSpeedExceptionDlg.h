// CClipSpeedExceptionDlg: the question asked when a clip-speed change makes a clip longer than
// the free room behind it: push the elements to the right back, or move the clip to a new
// track. It only collects the choice; the callers carry it out. Shown through the main frame's
// ShowClipSpeedConflictDlg. Main thread only.
#pragma once

#include "controls/RFStatic.h"
#include "controls/ThemedButton.h"
#include "settings/CustomBaseDlg.h"

class CClipSpeedExceptionDlg : public CCustomBaseDlg {
public:
    static constexpr UINT IDD = 10096;
    static constexpr UINT kDescriptionId = 10097;
    static constexpr UINT kPushBackId = 10098;
    static constexpr UINT kNewTrackId = 10099;
    // The choice: push the elements to the right back, or move the element to a new track.
    static constexpr int kPushBack = 1;
    static constexpr int kNewTrack = 0;

    explicit CClipSpeedExceptionDlg(CWnd* parent);

    // After IDOK: kPushBack or kNewTrack.
    int GetChoice() const { return m_nChoice; }

    CRFStatic& Description() { return m_stcDescription; }
    CThemedButton& OkButton() { return m_btnOK; }
    CThemedButton& CancelButton() { return m_btnCancel; }
    CThemedButton& PushBackOption() { return m_btnPushBack; }
    CThemedButton& NewTrackOption() { return m_btnNewTrack; }

    BOOL OnInitDialog() override;
    BOOL PreTranslateMessage(MSG* msg) override;

protected:
    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    HBRUSH OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor) override;
    void OnPaint() override;

private:
    void OnOptionClicked(UINT id);

    CRFStatic m_stcDescription;
    CThemedButton m_btnOK;
    CThemedButton m_btnCancel;
    CThemedButton m_btnPushBack;
    CThemedButton m_btnNewTrack;
    int m_nChoice = kPushBack;
};
