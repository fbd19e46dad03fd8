// recorder::COptionDlg: the recorder's modal "Options" dialog. A page list on the left shows one
// of the seven pages on the right; OK first test-registers the two global hotkeys as the hotkey
// page shows them, then lets every page write into its option group and closes with IDOK; a
// hotkey that cannot be registered is reported and nothing is applied. Cancel, Escape and the
// close button apply nothing. Main thread only.
#pragma once

#include "controls/ThemedButton.h"
#include "recorder/CaptionDlg.h"
#include "recorder/CustomBaseDlg.h"
#include "recorder/GeneralSettingDlg.h"
#include "recorder/HotkeyDlg.h"
#include "recorder/InputDlg.h"
#include "recorder/SystemTimeStampDlg.h"
#include "recorder/TreeViewerExplorer.h"
#include "recorder/WatermarkDlg.h"
#include "recorder/WebcamDlg.h"

#include <array>

namespace recorder {

class COptionDlg : public CCustomBaseDlg {
public:
    // The box that names a hotkey another program holds (kHotkeyStart or kHotkeySave).
    static void ReportHotkeyFailure(int which, const CHotkeyDlg::Shown& hotkey);
    static constexpr UINT IDD = 132;
    static constexpr UINT kOkId = 1053;
    static constexpr UINT kCancelId = 1054;
    static constexpr UINT kResetId = 1178;

    // Page indexes, which the page list's links carry.
    enum Page : int {
        kGeneralPage = 0,
        kTimeStampPage = 1,
        kCaptionPage = 2,
        kWatermarkPage = 3,
        kInputPage = 4,
        kHotkeyPage = 5,
        kWebcamPage = 6,
        kPageCount = 7,
    };

    explicit COptionDlg(CWnd* parent = nullptr);
    ~COptionDlg() override;

    // Shows the page and hides the others; nothing when it is already shown or the index is
    // outside 0 to 6.
    void ShowPage(int index);
    // The page's window object, or null for a page this dialog does not have.
    CDialog* PageWindow(int index) const {
        return index >= 0 && index < kPageCount ? m_pages[index] : nullptr;
    }

    BOOL OnInitDialog() override;
    BOOL PreTranslateMessage(MSG* msg) override;

    CThemedButton& OkButton() { return m_okButton; }
    CThemedButton& CancelButton() { return m_cancelButton; }
    CThemedButton& ResetButton() { return m_resetButton; }
    CTreeViewerExplorerPane& TreePane() { return m_treePane; }
    CGeneralSettingDlg& GeneralPage() { return m_generalPage; }
    CSystemTimeStampDlg& TimeStampPage() { return m_timeStampPage; }
    CCaptionDlg& CaptionPage() { return m_captionPage; }
    CWatermarkDlg& WatermarkPage() { return m_watermarkPage; }
    CInputDlg& InputPage() { return m_inputPage; }
    CHotkeyDlg& HotkeyPage() { return m_hotkeyPage; }
    CWebcamDlg& WebcamPage() { return m_webcamPage; }

protected:
    void DoDataExchange(CDataExchange* dx) override;
    void OnPaint() override;
    void OnSize(UINT type, int cx, int cy) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    // Enter on a control that is not a button: the dialog stays open and nothing is applied.
    void OnOK() override {}

private:
    void InitButtons();
    void LayoutControls();
    void OnOkButton();
    // Registers each hotkey as the hotkey page shows it on this window and lets it go again, the
    // start hotkey first; the warning that names the first that fails. TRUE when both register.
    BOOL TestHotkeys();

    CThemedButton m_okButton;
    CThemedButton m_cancelButton;
    CThemedButton m_resetButton;
    CTreeViewerExplorerPane m_treePane;
    CGeneralSettingDlg m_generalPage;
    CSystemTimeStampDlg m_timeStampPage;
    CCaptionDlg m_captionPage;
    CWatermarkDlg m_watermarkPage;
    CInputDlg m_inputPage;
    CHotkeyDlg m_hotkeyPage;
    CWebcamDlg m_webcamPage;
    // By page index.
    std::array<CDialog*, kPageCount> m_pages{};
};

} // namespace recorder
