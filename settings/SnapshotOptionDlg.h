// CSnapshotOptionDlg: the "Snapshots" page of the Options dialog. The folder snapshots go to
// (typed or browsed) and whether they join the media bin. The page reads the snapshot group when
// it is made and after "Reset to Default", and writes it only in StoreValues, which the dialog
// calls on OK. Main thread only.
#pragma once

#include "controls/RFGroupBox.h"
#include "controls/RFNumberEdit.h"
#include "controls/ThemedButton.h"
#include "platform/mfc/Dialog.h"
#include "platform/mfc/GdiObject.h"

class CSnapshotOptionDlg : public CDialogEx {
public:
    static constexpr UINT IDD = 33908;
    static constexpr UINT kGroupId = 33909;
    static constexpr UINT kFolderEditId = 33910;
    static constexpr UINT kBrowseId = 33911;
    static constexpr UINT kAddToMediaBinId = 33913;

    CSnapshotOptionDlg();

    // The folder as typed (no check: the snapshot makes a missing one) and the media-bin switch
    // into the group.
    void StoreValues();
    // Shows the group's folder and media-bin switch.
    void LoadValues();

    CRFGroupBox& GroupBox() { return m_grpLocation; }
    CRFNumberEdit& FolderEdit() { return m_editFolder; }
    CThemedButton& BrowseButton() { return m_btnBrowse; }
    CThemedButton& AddToMediaBinCheck() { return m_chkAddToMediaBin; }

    BOOL OnInitDialog() override;
    BOOL PreTranslateMessage(MSG* msg) override;

protected:
    void DoDataExchange(CDataExchange* dx) override;
    void OnSize(UINT type, int cx, int cy) override;
    void OnPaint() override;
    BOOL OnEraseBkgnd(CDC*) override { return TRUE; }
    HBRUSH OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void OnOK() override {}
    void OnCancel() override {}

private:
    void InitControls();
    void LayoutControls();
    void OnBrowseFolder();

    CRFGroupBox m_grpLocation;
    CRFNumberEdit m_editFolder;
    CThemedButton m_btnBrowse;
    CThemedButton m_chkAddToMediaBin;
    CBrush m_hBkBrush;
};
