// COptionDlg: the editor's modal Options dialog. A page tree on the left picks the page shown
// on the right; "Reset to Default" resets the option groups in memory and reloads the pages;
// OK stores every page into its group (the opener then saves all groups); Cancel, Escape and
// the close button store nothing. Main thread only.
#pragma once

#include "controls/ThemedButton.h"
#include "settings/AdvancedOptionDlg.h"
#include "settings/CanvasSettingOptionDlg.h"
#include "settings/CustomBaseDlg.h"
#include "settings/SnapshotOptionDlg.h"
#include "settings/TimingOptionDlg.h"
#include "settings/TreeViewerExplorer.h"
#include "settings/WatermarkOptionDlg.h"

class CTipWindow;

class COptionDlg : public CCustomBaseDlg {
public:
    static constexpr UINT IDD = 32777;
    static constexpr UINT kResetButtonId = 32778;

    // The identifiers the page tree's links carry.
    enum PageId : int {
        kPageDuration = 0,
        kPageAdvanced = 1,
        kPageDisplayArea = 2,
        kPageWatermark = 3,
        kPageSnapshots = 4,
    };

    COptionDlg();
    ~COptionDlg() override;

    // The editor's shared tip window for the pages' range hints (not owned); set before the run.
    void SetTipWindow(CTipWindow* tip);

    // Shows the page of the identifier and hides the others; an identifier outside 0 to 4
    // changes nothing. The tree's marks stay as they are.
    void ShowPage(int identifier);
    // The window of the page with the identifier, or null when the dialog has no such page.
    CWnd* PageWindow(int identifier);

    CThemedButton& OkButton() { return m_btnOK; }
    CThemedButton& CancelButton() { return m_btnCancel; }
    CThemedButton& ResetButton() { return m_btnReset; }
    CTreeViewerExplorerPane& TreePane() { return m_wndTreePane; }
    CCanvasSettingOptionDlg& DisplayAreaPage() { return m_pageDisplayArea; }
    CTimingOptionDlg& DurationPage() { return m_pageDuration; }
    CAdvancedOptionDlg& AdvancedPage() { return m_pageAdvanced; }
    CWatermarkOptionDlg& WatermarkPage() { return m_pageWatermark; }
    CSnapshotOptionDlg& SnapshotsPage() { return m_pageSnapshots; }

    BOOL OnInitDialog() override;
    BOOL PreTranslateMessage(MSG* msg) override;

protected:
    void DoDataExchange(CDataExchange* dx) override;
    void OnPaint() override;
    void OnSize(UINT type, int cx, int cy) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

private:
    void InitControls();
    void LayoutControls();
    // Every page, then the standard OK.
    void OnOk();
    void OnResetToDefault();

    CThemedButton m_btnOK;
    CThemedButton m_btnCancel;
    CThemedButton m_btnReset;
    CTreeViewerExplorerPane m_wndTreePane;
    // The pages, each a child dialog made in OnInitDialog.
    CCanvasSettingOptionDlg m_pageDisplayArea;
    CTimingOptionDlg m_pageDuration;
    CAdvancedOptionDlg m_pageAdvanced;
    CWatermarkOptionDlg m_pageWatermark;
    CSnapshotOptionDlg m_pageSnapshots;
};
