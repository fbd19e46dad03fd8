// CRFColorPicker: the swatch button's drop-down: twelve swatches, the saturation/value field and
// the hue slider, red, green, blue and hexadecimal entries with error tips, and the eyedropper
// that samples the colour of any pixel of the main window. Every change goes to the button at
// once. Main thread only.
#pragma once

#include "controls/ColorPickerTooltipDlg.h"
#include "controls/RFNumberEdit.h"
#include "controls/RFStatic.h"
#include "controls/RoundButton.h"
#include "platform/mfc/Dialog.h"
#include "settings/ColorPickerCallbacks.h"
#include "settings/ColorWnd.h"
#include "settings/HueSliderWnd.h"

class CTipWindow;

// The picker's template and controls.
constexpr UINT kColorPickerTemplate = 34114;
constexpr UINT kIdColorPickerHash = 34115;
constexpr UINT kIdColorPickerRedLabel = 34116;
constexpr UINT kIdColorPickerGreenLabel = 34117;
constexpr UINT kIdColorPickerBlueLabel = 34118;
constexpr UINT kIdColorPickerHex = 34119;
constexpr UINT kIdColorPickerRed = 34120;
constexpr UINT kIdColorPickerGreen = 34121;
constexpr UINT kIdColorPickerBlue = 34122;
constexpr UINT kIdColorPickerField = 34123;
constexpr UINT kIdColorPickerEyedropper = 34124;
constexpr UINT kIdColorPickerHue = 34125;
constexpr UINT kEyedropperCursorId = 34126;
constexpr int kColorPickerSwatchCount = 12;

class CRFColorPicker : public CDialogEx {
public:
    CRFColorPicker();

    // The colour windows get the callbacks too.
    void SetCallbacks(const ColorPickerCallbacks& callbacks);
    // The owner window: the swatch button, whose parent is told of the eyedropper.
    void SetOwnerButton(HWND button) { m_owner = button; }
    // The shared tip window the hints and error tips appear in; none shows none.
    void SetTipWindow(CTipWindow* tip) { m_tip = tip; }

    // Makes the colour current and updates every control but the sender.
    void SetColor(HWND sender, const HSVColor& color);
    const HSVColor& GetColor() const { return m_color; }
    BOOL IsEyedropperActive() const { return m_eyedropperActive; }

    // The swatch rectangles and colours, computed once.
    static const CRect& SwatchRect(int index);
    static COLORREF SwatchColor(int index);

    CColorWnd& GetField() { return m_field; }
    CHueSliderWnd& GetHueSlider() { return m_hueSlider; }
    CRFNumberEdit& GetChannelEdit(int channel); // 0 red, 1 green, 2 blue
    CRFNumberEdit& GetHexEdit() { return m_hexEdit; }
    CRoundButton& GetEyedropperButton() { return m_eyedropper; }
    CColorPickerTooltipDlg& GetMagnifier() { return m_magnifier; }

    // Enter, Escape and Space close the picker with notification.
    BOOL PreTranslateMessage(MSG* msg) override;

protected:
    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnInitDialog() override;
    void OnSize(UINT type, int cx, int cy) override;
    void OnPaint() override;
    BOOL OnEraseBkgnd(CDC* dc) override;
    void OnLButtonDown(UINT flags, CPoint point) override;
    void OnLButtonUp(UINT flags, CPoint point) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    int SwatchAt(CPoint point) const;
    void OnChannelChanged(UINT id);
    void OnHexChanged();
    void OnChannelKillFocus(UINT id);
    void OnHexKillFocus();
    void ApplyChannels(HWND sender);
    void ShowErrorTip(CWnd& entry, const CString& text);
    void HideErrorTip();
    void RunEyedropper();
    void Sample();
    void FinishEyedropper();
    void SendEyedropperState(WPARAM state);

    int m_updating = 0;
    int m_eyedropperActive = 0;
    HWND m_owner = nullptr;
    CRoundButton m_eyedropper;
    CColorWnd m_field;
    CHueSliderWnd m_hueSlider;
    CRFStatic m_hash;
    CRFNumberEdit m_hexEdit;
    CRFStatic m_labels[3];
    CRFNumberEdit m_channelEdits[3];
    CColorPickerTooltipDlg m_magnifier;
    HSVColor m_color;
    ColorPickerCallbacks m_callbacks;
    int m_pressedSwatch = -1;
    HCURSOR m_eyedropperCursor = nullptr;
    CTipWindow* m_tip = nullptr; // not owned
};
