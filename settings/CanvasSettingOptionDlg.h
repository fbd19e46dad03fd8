// CCanvasSettingOptionDlg: the "Default Display Area Settings" page of the Options dialog. The
// size new projects start with, picked from the display-area presets or typed as "Custom" with
// two fields from 52 to 4096 and a lock that keeps the width-to-height ratio, and the two
// answers of the media resolution prompt. The page reads the canvas group when it is made and
// after "Reset to Default", and writes it only in StoreValues, which the dialog calls on OK.
// Main thread only.
#pragma once

#include "controls/CheckButton.h"
#include "controls/RFComboBox.h"
#include "controls/RFGroupBox.h"
#include "controls/RFNumberEdit.h"
#include "controls/RFStatic.h"
#include "controls/SpinButton.h"
#include "controls/ThemedButton.h"
#include "platform/mfc/Dialog.h"
#include "platform/mfc/GdiObject.h"
#include "settings/CanvasPresets.h"

#include <vector>

class CTipWindow;

class CCanvasSettingOptionDlg : public CDialogEx {
public:
    static constexpr UINT IDD = 32781;
    static constexpr UINT kGroupId = 32782;
    static constexpr UINT kDimensionsLabelId = 32783;
    static constexpr UINT kWidthLabelId = 32784;
    static constexpr UINT kHeightLabelId = 32785;
    static constexpr UINT kPresetComboId = 32786;
    static constexpr UINT kWidthEditId = 32787;
    static constexpr UINT kHeightEditId = 32788;
    static constexpr UINT kWidthSpinId = 32789;
    static constexpr UINT kHeightSpinId = 32790;
    static constexpr UINT kLockId = 32791;
    static constexpr UINT kPromptMatchId = 10104;
    static constexpr UINT kAlwaysMatchId = 10105;
    static constexpr int kMinSize = 52;
    static constexpr int kMaxSize = 4096;

    // Positions the layout records for the painting, in client coordinates.
    struct Layout {
        CRect group;
        int editLeft = 0;
        int widthTop = 0, widthSpinRight = 0, widthBottom = 0;
        int heightLeft = 0, heightTop = 0, heightSpinRight = 0, heightBottom = 0;
        CRect lock;
    };

    CCanvasSettingOptionDlg();

    // The editor's shared tip window for the range hint (not owned); null shows none.
    void SetTipWindow(CTipWindow* tip) { m_tipWindow = tip; }

    // The size of the chosen entry (the fields' for "Custom", with the lock) and both answers
    // into the group.
    void StoreValues();
    // Resets the group again (the same values) and shows it, keeping the list.
    void ResetValues();

    // The range hint, read from the language file and filled with 52 and 4096.
    static CString RangeHint();

    CRFComboBox& PresetCombo() { return m_cbPresets; }
    CRFNumberEdit& WidthEdit() { return m_editWidth; }
    CRFNumberEdit& HeightEdit() { return m_editHeight; }
    CSpinButton& WidthSpin() { return m_spinWidth; }
    CSpinButton& HeightSpin() { return m_spinHeight; }
    CCheckButton& LockButton() { return m_btnLock; }
    CThemedButton& PromptMatchCheck() { return m_chkPromptMatch; }
    CThemedButton& AlwaysMatchCheck() { return m_chkAlwaysMatch; }
    const std::vector<CanvasSizePreset>& Presets() const { return m_presets; }
    int IsLocked() const { return m_bLocked; }
    double Ratio() const { return m_dRatio; }
    int Width() const { return m_nWidth; }
    int Height() const { return m_nHeight; }
    const Layout& GetLayout() const { return m_layout; }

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
    void OnOK() override {}
    void OnCancel() override {}

private:
    enum class Side { kWidth, kHeight };

    void InitControls();
    void LoadValues();
    // The stored size (the default in place of one outside 52 to 4096), the entry of its
    // preset, both answers and the mode; shared by the first load and the reload.
    void ShowStoredValues(bool fillList);
    void LayoutControls();
    void ShowSizeRangeTip(CRFNumberEdit& edit);
    void OnPresetChanged();
    void OnLockClicked();
    // The edits' and spins' handlers; each side runs the one step below with its own values.
    void OnWidthChange() { OnSizeChange(Side::kWidth); }
    void OnHeightChange() { OnSizeChange(Side::kHeight); }
    void OnWidthKillFocus() { OnSizeKillFocus(Side::kWidth); }
    void OnHeightKillFocus() { OnSizeKillFocus(Side::kHeight); }
    void OnWidthSpin(int delta) { OnSizeSpin(Side::kWidth, delta); }
    void OnHeightSpin(int delta) { OnSizeSpin(Side::kHeight, delta); }
    void OnSizeChange(Side side);
    void OnSizeKillFocus(Side side);
    void OnSizeSpin(Side side, int delta);
    // Controls of the "Custom" mode on or off: the fields, the spins and the lock button.
    void EnableSizeControls(bool custom);
    bool IsCustomSelected() const;
    // Both fields read into the members; a field that holds no number keeps its member.
    void ReadSizes();
    // Both members into the fields, without the fields' change handling.
    void WriteSizes();
    double RatioOfSize() const;

    CRFStatic m_lblDimensions;
    CRFStatic m_lblWidth;
    CRFStatic m_lblHeight;
    CRFGroupBox m_grpDisplayArea;
    CRFComboBox m_cbPresets;
    CRFNumberEdit m_editWidth;
    CRFNumberEdit m_editHeight;
    CSpinButton m_spinWidth;
    CSpinButton m_spinHeight;
    CCheckButton m_btnLock;
    CThemedButton m_chkPromptMatch;
    CThemedButton m_chkAlwaysMatch;
    Layout m_layout;
    std::vector<CanvasSizePreset> m_presets;
    int m_bLocked = 0;
    double m_dRatio = 1.0;
    int m_nLastWidth = 0;
    int m_nLastHeight = 0;
    int m_nWidth = 0;
    int m_nHeight = 0;
    int m_bOutOfRange = 0;
    int m_bReactToChange = 1;
    CBrush m_hBkBrush;
    CTipWindow* m_tipWindow = nullptr;
};
