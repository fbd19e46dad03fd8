// CKestraFancySlider: the labelled value slider of the property panel: a container whose
// renderer child draws the track, thumb, label and value, with an in-place numeric edit over the
// printed value. The owner hears 1074 while the value moves and 1078 when an interaction ends.
#pragma once

#include "controls/AMSNumericEdit.h"
#include "controls/KestraFancySliderRenderer.h"

#include <functional>
#include <memory>
#include <utility>

constexpr UINT WM_FANCYSLIDER_CHANGED = WM_USER + 50;  // 1074
constexpr UINT WM_FANCYSLIDER_HOVER = WM_USER + 51;    // 1075
constexpr UINT WM_FANCYSLIDER_ALT = WM_USER + 52;      // 1076
constexpr UINT WM_FANCYSLIDER_ESCAPE = WM_USER + 53;   // 1077
constexpr UINT WM_FANCYSLIDER_RELEASED = WM_USER + 54; // 1078
constexpr UINT kFancySliderValueEditId = 3455;
constexpr UINT kFancySliderSpinId = 3456;

struct FancySliderLayout {
    int kind;
    int reserved0;
    int idealWidth;
    int idealHeight;
    int reserved1;
    int showValueEdit;
    int editGap;
};

// The layout record of a kind (any kind other than 0 gets the first record), sizes scaled.
FancySliderLayout GetFancySliderLayout(int kind);

// Paints the background of window's parent into dc as if dc were the parent's at window's place:
// the parent's answer to WM_ERASEBKGND; 0 for a window without a handle or parent.
LRESULT DrawParentBackground(CWnd* window, HDC dc, const RECT* clip);

class CKestraFancySlider : public CWnd {
public:
    CKestraFancySlider();
    ~CKestraFancySlider() override;

    void Setup(const CString& label, float minimum, float maximum, float defaultValue,
               int isDecimal);
    void Initialize(int kind);
    void SetLayoutMode(int mode);
    void SetEditMessageHandler(std::function<void(CWnd*, const CString&)> handler);
    void SetChangeHandler(std::function<void(CWnd*, const CString&)> handler) {
        SetEditMessageHandler(std::move(handler));
    }
    CSize GetIdealSize() const;
    bool HasFocus() const;

    virtual int GetPos() const;
    virtual void SetPos(int value, bool notify);
    virtual float GetPosF() const;
    virtual void SetPosF(float value, bool notify);
    virtual int GetExtraInt() const { return int(m_extra); }
    virtual void SetExtraInt(int value) { m_extra = float(value); }
    virtual float GetExtraFloat() const { return m_extra; }
    virtual void SetExtraFloat(float value) { m_extra = value; }

    void ResetToDefault();

    CKestraFancySliderRenderer& Renderer() { return m_renderer; }
    const CKestraFancySliderRenderer& Renderer() const { return m_renderer; }
    CAMSNumericEdit* ValueEdit() const { return m_valueEdit.get(); }
    float GetDefaultValue() const { return m_defaultValue; }
    float GetLastNotifiedValue() const { return m_lastNotifiedValue; }

    // Switches and parameters the owners set after construction.
    int notifyChanges = 1;
    int logScale = 0;
    int wheelEnabled = 1;
    int resetOnRightClick = 1;
    int notifyAltKey = 0;
    int notifyHover = 0;
    int hoverParam = 0;
    int notifyRelease = 1;
    int releaseParam = 0;
    COLORREF backgroundColor = 0;
    int useBlackBrush = 0;
    int tickStep = 1;
    int notifyReleaseOnEditClose = 1;
    float displayMinimum = 0.f;
    float displayMaximum = 0.f;

    BOOL PreTranslateMessage(MSG* msg) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

protected:
    void OnSize(UINT type, int cx, int cy) override;
    void OnLButtonDown(UINT flags, CPoint point) override;
    void OnMouseMove(UINT flags, CPoint point) override;
    void OnMouseLeave() override;
    BOOL OnMouseWheel(UINT flags, short delta, CPoint screenPoint) override;
    void OnEnable(BOOL enable) override;
    void OnDestroy() override;
    BOOL OnEraseBkgnd(CDC* dc) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override;
    HBRUSH OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor) override;

private:
    void LayoutChildren();
    void OpenValueEdit();
    void OnValueNotify(bool fromRenderer);
    void UpdateValueText(float value);
    void NotifyIfChanged();
    void SendToParent(UINT message, LPARAM lParam);
    CString FormatValue(float value, bool rounded) const;

    CKestraFancySliderRenderer m_renderer;
    std::unique_ptr<CAMSNumericEdit> m_valueEdit;
    int m_editBackgroundSet = 0;
    HCURSOR m_cursor = nullptr;
    float m_minimum = 0.f;
    float m_maximum = 0.f;
    float m_defaultValue = 10.f;
    int m_isDecimal = 0;
    int m_trackingMouse = 0;
    int m_wheelChanged = 0;
    FancySliderLayout m_layout{};
    float m_lastNotifiedValue = -1.f;
    float m_extra = 0.f;
    std::function<void(CWnd*, const CString&)> m_editMessageHandler;
    HBRUSH m_backgroundBrush = nullptr;
};
