// CWatermarkOptionDlg: the "Watermark" page of the Options dialog. Whether produced videos get
// the watermark, its picture (typed or chosen), one of nine places for it and its opacity, with
// a position preview and an opacity preview of the picture. The page reads the watermark group
// when it is made and after "Reset to Default", and writes it only in StoreValues, which the
// dialog calls on OK. Main thread only.
#pragma once

#include "controls/RFGroupBox.h"
#include "controls/RFNumberEdit.h"
#include "controls/RFSlider.h"
#include "controls/RFStatic.h"
#include "controls/RFTextPosWnd.h"
#include "controls/RoundButton.h"
#include "controls/ThemedButton.h"
#include "platform/mfc/Dialog.h"
#include "platform/mfc/GdiObject.h"

#include <array>

class CWatermarkOptionDlg : public CDialogEx {
public:
    static constexpr UINT IDD = 32894;
    static constexpr UINT kEnableId = 32895;
    static constexpr UINT kWatermarkLabelId = 32896;
    static constexpr UINT kPathEditId = 32897;
    static constexpr UINT kBrowseId = 32898;
    static constexpr UINT kPositionGroupId = 32899;
    static constexpr UINT kFirstPositionId = 32900; // position n is kFirstPositionId + n
    static constexpr UINT kPositionPreviewId = 32909;
    static constexpr UINT kOpacityGroupId = 32910;
    static constexpr UINT kOpacityLabelId = 32911;
    static constexpr UINT kOpacityPreviewId = 32912;
    static constexpr UINT kSliderId = 32913;
    static constexpr int kPositionCount = 9;

    CWatermarkOptionDlg();

    // Every value the page shows into the group, the switch and the others alike, so that no
    // edit is lost when the watermark is off.
    void StoreValues();
    // Shows the group's (already reset) values and loads both previews again.
    void ReloadValues();

    // The file dialog's filter: the looked-up name, its patterns, and the patterns again.
    static CString FileFilter();

    CThemedButton& EnableCheck() { return m_chkEnable; }
    CRFNumberEdit& PathEdit() { return m_editPath; }
    CThemedButton& BrowseButton() { return m_btnBrowse; }
    CRoundButton& PositionButton(int n) { return m_btnPosition[n]; }
    rf::canvas::CRFTextPosWnd& PositionPreview() { return m_wndPositionPreview; }
    rf::canvas::CRFTextPosWnd& OpacityPreview() { return m_wndOpacityPreview; }
    CRFSlider& OpacitySlider() { return m_sliderOpacity; }
    CRFStatic& OpacityLabel() { return m_lblOpacityValue; }

    BOOL OnInitDialog() override;
    BOOL PreTranslateMessage(MSG* msg) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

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
    void LoadValues();
    void LayoutControls();
    // Checks the button of the position (0 to 8; any other value counts as 0) and moves the
    // position preview there.
    void SelectPosition(int position);
    void OnPositionClicked(int position);
    void OnEnableClicked();
    void OnBrowseFile();
    LRESULT OnOpacityChanged(int position);
    void ShowOpacityText(int opacity);
    void LoadPreviews(const CString& path);

    CThemedButton m_chkEnable;
    CRFStatic m_lblWatermark;
    CRFNumberEdit m_editPath;
    CThemedButton m_btnBrowse;
    CRFGroupBox m_grpPosition;
    std::array<CRoundButton, kPositionCount> m_btnPosition;
    rf::canvas::CRFTextPosWnd m_wndPositionPreview;
    CRFGroupBox m_grpOpacity;
    CRFSlider m_sliderOpacity;
    CRFStatic m_lblOpacityValue;
    rf::canvas::CRFTextPosWnd m_wndOpacityPreview;
    CBrush m_hBkBrush;
};
