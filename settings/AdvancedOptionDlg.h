// CAdvancedOptionDlg: the "Advanced" page of the Options dialog. The temporary folder (typed or
// browsed), hardware acceleration with the encoder the engine offers, and autosave with its
// interval in whole minutes from 1 to 60. The page reads the advanced group when it is made and
// after "Reset to Default", and writes it only in StoreValues, which the dialog calls on OK.
// Main thread only.
#pragma once

#include "controls/RFComboBox.h"
#include "controls/RFGroupBox.h"
#include "controls/RFNumberEdit.h"
#include "controls/RFStatic.h"
#include "controls/SpinButton.h"
#include "controls/ThemedButton.h"
#include "platform/mfc/Dialog.h"
#include "platform/mfc/GdiObject.h"
#include "settings/AdvancedOptions.h"

#include <vector>

class CTipWindow;

class CAdvancedOptionDlg : public CDialogEx {
public:
    static constexpr UINT IDD = 32811;
    static constexpr UINT kTempGroupId = 32812;
    static constexpr UINT kFolderEditId = 32813;
    static constexpr UINT kBrowseId = 32814;
    static constexpr UINT kHardwareGroupId = 32815;
    static constexpr UINT kHardwareCheckId = 32816;
    static constexpr UINT kEncoderComboId = 32817;
    static constexpr UINT kAutoSaveGroupId = 32818;
    static constexpr UINT kAutoSaveCheckId = 32819;
    static constexpr UINT kIntervalLabelId = 32820;
    static constexpr UINT kIntervalEditId = 32821;
    static constexpr UINT kIntervalSpinId = 32822;
    static constexpr UINT kMinutesLabelId = 32823;
    static constexpr int kMinInterval = 1;
    static constexpr int kMaxInterval = 60;

    CAdvancedOptionDlg();

    // The editor's shared tip window for the range hint (not owned); null shows none.
    void SetTipWindow(CTipWindow* tip) { m_tipWindow = tip; }

    // The controls into the group; hardware values only when hardware was offered at the last
    // load. No check of the folder: the group makes a missing one when it next loads.
    void StoreValues();
    // Resets the group again (the same values) and shows it.
    void ResetValues();

    // The range hint, read from the language file and filled with 1 and 60.
    static CString RangeHint();

    CRFGroupBox& TempGroup() { return m_grpTempFolder; }
    CRFNumberEdit& FolderEdit() { return m_editTempFolder; }
    CThemedButton& BrowseButton() { return m_btnBrowse; }
    CThemedButton& HardwareCheck() { return m_chkHardware; }
    CRFComboBox& EncoderCombo() { return m_cbEncoders; }
    CThemedButton& AutoSaveCheck() { return m_chkAutoSave; }
    CRFNumberEdit& IntervalEdit() { return m_editInterval; }
    CSpinButton& IntervalSpin() { return m_spinInterval; }
    CRFStatic& MinutesLabel() { return m_lblMinutes; }
    int Interval() const { return m_nInterval; }

    BOOL OnInitDialog() override;
    BOOL PreTranslateMessage(MSG* msg) override;

protected:
    void DoDataExchange(CDataExchange* dx) override;
    void OnSize(UINT type, int cx, int cy) override;
    void OnPaint() override;
    BOOL OnEraseBkgnd(CDC*) override { return TRUE; }
    HBRUSH OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override;
    // A page lives inside the Options dialog: Enter and Escape are the dialog's to handle.
    void OnOK() override {}
    void OnCancel() override {}

private:
    void InitControls();
    void LoadValues();
    void LayoutControls();
    void ShowIntervalRangeTip();
    void OnBrowseFolder();
    void OnHardwareClicked();
    void OnAutoSaveClicked();
    void OnIntervalSpin(int delta);
    void OnIntervalChange();
    void OnIntervalKillFocus();
    // m_nInterval into the field, without the field's change handling.
    void WriteInterval();

    CRFGroupBox m_grpTempFolder;
    CRFNumberEdit m_editTempFolder;
    CThemedButton m_btnBrowse;
    CRFGroupBox m_grpHardware;
    CThemedButton m_chkHardware;
    CRFComboBox m_cbEncoders;
    CRFGroupBox m_grpAutoSave;
    CThemedButton m_chkAutoSave;
    CRFStatic m_lblInterval;
    CRFNumberEdit m_editInterval;
    CSpinButton m_spinInterval;
    CRFStatic m_lblMinutes;
    // The group's encoders as the combo box lists them.
    std::vector<CHardwareEncoder> m_encoders;
    int m_nInterval = 0;
    int m_bIntervalInvalid = 0;
    bool m_writingInterval = false;
    CBrush m_hBkBrush;
    CTipWindow* m_tipWindow = nullptr;
};
