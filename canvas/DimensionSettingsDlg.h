// CDimensionSettingsDlg: the modal "Project Display Area Settings" dialog. The display area's
// size comes from a preset or is typed (52 to 4096, the ratio optionally locked); the colour
// button picks its background. Every accepted change goes into the document's settings at once
// and the main frame is told, so the canvas follows while the dialog is open; Apply keeps the
// changes, Cancel puts back the values of the moment the dialog opened. Main thread only.
#pragma once

#include "controls/CheckButton.h"
#include "controls/RFComboBox.h"
#include "controls/RFNumberEdit.h"
#include "controls/RFStatic.h"
#include "controls/SpinButton.h"
#include "controls/ThemedButton.h"
#include "settings/CanvasPresets.h"
#include "settings/CustomBaseDlg.h"
#include "settings/RFColorPickerButton.h"

#include <memory>
#include <vector>

struct CCanvasDimensionSettings;
class CTipWindow;

class CDimensionSettingsDlg : public CCustomBaseDlg {
public:
    static constexpr UINT IDD = 10016;
    static constexpr UINT kDimensionLabelId = 10015;
    static constexpr UINT kWidthLabelId = 10017;
    static constexpr UINT kHeightLabelId = 10018;
    static constexpr UINT kColorLabelId = 10019;
    static constexpr UINT kWidthEditId = 10020;
    static constexpr UINT kWidthSpinId = 10021;
    static constexpr UINT kHeightEditId = 10022;
    static constexpr UINT kHeightSpinId = 10023;
    static constexpr UINT kApplyId = 10024;
    static constexpr UINT kPresetComboId = 10025;
    static constexpr UINT kLockId = 32780;
    static constexpr UINT kColorButtonId = 34128;
    // To the main frame: wParam 1 after a size change, 0 after a colour change.
    static constexpr UINT kMsgDisplayAreaEdited = WM_USER + 101;

    // The settings edited (the current document's when null).
    explicit CDimensionSettingsDlg(CWnd* parent = nullptr,
                                   std::shared_ptr<CCanvasDimensionSettings> settings = nullptr);
    ~CDimensionSettingsDlg() override;

    BOOL OnInitDialog() override;
    BOOL PreTranslateMessage(MSG* msg) override;

    // The size (the typed one with the lock for "Custom", else the preset's) into the settings.
    void CommitSize();
    // The colour button's colour into the settings.
    void CommitColour();
    void SaveInitialValues();
    void RestoreInitialValues();
    // The range hint: the language text with its two numbers filled in (never a format).
    static CString RangeText();

    CRFComboBox& PresetCombo() { return m_cbPresets; }
    CRFNumberEdit& WidthEdit() { return m_editWidth; }
    CRFNumberEdit& HeightEdit() { return m_editHeight; }
    CSpinButton& WidthSpin() { return m_spinWidth; }
    CSpinButton& HeightSpin() { return m_spinHeight; }
    CCheckButton& LockButton() { return m_btnLock; }
    CRFColorPickerButton& ColorButton() { return m_btnColor; }
    CThemedButton& ApplyButton() { return m_btnApply; }
    CThemedButton& CancelButton() { return m_btnCancel; }
    const std::vector<CanvasSizePreset>& Presets() const { return m_presets; }
    int IsLocked() const { return m_bLocked; }
    double Ratio() const { return m_dRatio; }
    int IsOutOfRange() const { return m_bOutOfRange; }
    int PostedCount(int kind) const { return kind ? m_sizePosts : m_colourPosts; }

protected:
    void DoDataExchange(CDataExchange* dx) override;
    void OnSize(UINT type, int cx, int cy) override;
    void OnPaint() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    void OnOK() override;
    void OnCancel() override;

private:
    enum class Side { kWidth, kHeight };

    void InitControls();
    void FillPresets();
    void Layout();
    void OnPresetChanged();
    void OnLockClicked();
    void OnSizeChange(Side side);
    void OnSizeKillFocus(Side side);
    void OnSizeSpin(Side side, int delta);
    void UpdateRangeTip(CRFNumberEdit& edit);
    void EnableSizeControls(bool custom);
    bool IsCustomSelected() const;
    void WriteSizes();
    void Announce(int sizeChanged);
    CCanvasDimensionSettings* Settings() const;

    std::shared_ptr<CCanvasDimensionSettings> m_settings;
    CRFStatic m_lblDimension;
    CRFStatic m_lblWidth;
    CRFStatic m_lblHeight;
    CRFStatic m_lblColor;
    CThemedButton m_btnApply;
    CThemedButton m_btnCancel;
    CCheckButton m_btnLock;
    CRFComboBox m_cbPresets;
    CRFColorPickerButton m_btnColor;
    CRFNumberEdit m_editWidth;
    CRFNumberEdit m_editHeight;
    CSpinButton m_spinWidth;
    CSpinButton m_spinHeight;

    std::vector<CanvasSizePreset> m_presets;
    int m_initialPresetId = kCustomCanvasPresetId;
    int m_initialWidth = 1920;
    int m_initialHeight = 1080;
    COLORREF m_initialColour = 0;
    int m_initialLock = 0;
    CRect m_widthSpinRect;
    CRect m_heightSpinRect;
    int m_bLocked = 0;
    double m_dRatio = 1.0;
    int m_nWidth = 0;
    int m_nHeight = 0;
    int m_nLastWidth = 0;
    int m_nLastHeight = 0;
    int m_bOutOfRange = 0;
    int m_bEditNotify = 1;
    int m_sizePosts = 0;
    int m_colourPosts = 0;
    CTipWindow* m_tipWindow = nullptr;
};
