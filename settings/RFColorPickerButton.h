// CRFColorPickerButton: the swatch button that shows a colour and drops the colour picker down
// under itself. Its parent hears of every change (1325), of the change since opening when the
// picker closes or an eyedropper run ends (1326), and of the eyedropper starting and ending
// (1327, sent). Main thread only.
#pragma once

#include "platform/mfc/Button.h"
#include "settings/ColorConversion.h"

#include <memory>

class CRFColorPicker;
class CTipWindow;

constexpr UINT WM_COLORPICKER_COLOR_CHANGED = WM_USER + 301;   // wParam colour, lParam button
constexpr UINT WM_COLORPICKER_COLOR_COMMITTED = WM_USER + 302; // wParam colour at opening
constexpr UINT WM_COLORPICKER_EYEDROPPER = WM_USER + 303;      // wParam 1 started, 0 ended

class CRFColorPickerButton : public CButton {
public:
    CRFColorPickerButton();
    ~CRFColorPickerButton() override;

    // A visible child button; the picker is made with it.
    BOOL Create(LPCWSTR text, DWORD style, const RECT& rect, CWnd* parent, UINT id);

    // Set by the owner before use.
    HSVColor m_currentColor;
    HSVColor m_openingColor;
    COLORREF m_normalBackground = 0x4C4334;
    COLORREF m_hoverBackground = 0x685F4F;
    // The arrow strip, copied from a theme image (not owned).
    HBITMAP m_arrowBitmap = nullptr;
    int m_arrowStateCount = 0;
    int m_arrowHorizontal = 1;
    CSize m_arrowFrameSize;
    // Set by the remove-colour window: eyedropper changes carry no button handle.
    int m_bAnonymousEyedropperChanges = 0;

    // The shared tip window for the picker's hints and error tips.
    void SetTipWindow(CTipWindow* tip);
    CRFColorPicker* GetPicker() const { return m_picker.get(); }
    BOOL IsHover() const { return m_hover; }

    // The picker's screen rectangle under the button, kept in the work area of the nearest
    // monitor (above the button when it would pass the bottom).
    CRect ComputePickerRect() const;
    void OpenPicker();

    // The calls through which the picker and its colour windows reach the button.
    void OnPickerColorChanged(HWND sender, const HSVColor& color);
    void OnPickerEyedropperEnd();
    void OnPickerClose(BOOL notify);

    void DrawItem(LPDRAWITEMSTRUCT dis) override;

protected:
    void PreSubclassWindow() override;
    int OnCreate(LPCREATESTRUCT cs) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    void OnMouseMove(UINT flags, CPoint point) override;
    void OnMouseHover(UINT flags, CPoint point) override;
    void OnMouseLeave() override;
    void OnLButtonDown(UINT flags, CPoint point) override;
    void OnLButtonUp(UINT flags, CPoint point) override;
    BOOL OnEraseBkgnd(CDC*) override { return TRUE; }

private:
    void Post(UINT message, WPARAM wParam, LPARAM lParam);

    std::unique_ptr<CRFColorPicker> m_picker;
    HWND m_previousHookTarget = nullptr;
    BOOL m_hover = FALSE;
    BOOL m_tracking = FALSE;
};
