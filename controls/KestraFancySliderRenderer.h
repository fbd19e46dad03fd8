// CKestraFancySliderRenderer: the child that draws the fancy value slider with the 2-D layer
// (track, thumb, label, printed value) and tracks its mouse drags and keys. It reports every
// change to its parent by posting 10450 with its control id and the value.
#pragma once

#include "platform/d2d/DCRenderTarget.h"
#include "platform/mfc/Static.h"

#include <vector>

constexpr UINT WM_FANCYSLIDER_RENDERER_CHANGED = WM_USER + 9426; // 10450
constexpr UINT kFancySliderRendererId = 3455;

class CKestraFancySliderRenderer : public CStatic {
public:
    CKestraFancySliderRenderer();
    ~CKestraFancySliderRenderer() override;

    void SetRange(int minimum, int maximum, bool redraw);
    // Clamped to the integer range; invalidates with erase.
    void SetValue(float value);
    float GetValue() const { return m_value; }
    int GetMinimum() const { return m_minimum; }
    int GetMaximum() const { return m_maximum; }
    int SetPageStep(int step); // the old step
    int GetPageStep() const { return m_pageStep; }
    void SetSnap(int step, bool logScale);
    void SetInsets(int left, int right);
    void SetLabelLayout(int mode);
    int GetLabelLayout() const { return m_labelLayout; }
    void SetValueArea(const RECT& rect); // also the right inset
    const RECT& GetValueArea() const { return m_valueArea; }
    void SetGradientType(int type);
    int GetGradientType() const { return m_gradientType; }
    const std::vector<D2D1_COLOR_F>& GetStops() const { return m_stops; }
    void EnableRenderer(bool enable);
    bool IsRendererEnabled() const { return m_enabled != 0; }
    int ValueToX(float value) const;
    float XToValue(int x) const;

    void SetLabel(const CString& label) { m_label = label; }
    const CString& GetLabel() const { return m_label; }
    void SetValueText(const CString& text) { m_valueText = text; }
    const CString& GetValueText() const { return m_valueText; }
    void SetEditing(bool editing) { m_editing = editing ? 1 : 0; }
    bool IsEditing() const { return m_editing != 0; }
    void SetHover(bool hover) { m_hover = hover ? 1 : 0; }
    bool IsDragging() const { return m_dragging != 0; }
    bool IsPressed() const { return m_pressed != 0; }
    COLORREF GetBackgroundColor() const { return m_backgroundColor; }
    // Whether a render target is kept (it goes after a lost-target result and comes back at the
    // next paint).
    bool HasRenderTarget() const { return m_renderTarget.Get() != nullptr; }

    // The colours of the text and the value area, from the background.
    D2D1_COLOR_F ShiftColor(float k) const;

    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

protected:
    void OnLButtonDown(UINT flags, CPoint point) override;
    void OnMouseMove(UINT flags, CPoint point) override;
    void OnLButtonUp(UINT flags, CPoint point) override;
    void OnKeyDown(UINT key, UINT repeatCount, UINT flags) override;
    void OnDestroy() override;

private:
    bool CreateRenderTarget();
    void ReleaseRenderTarget();
    void DrawD2D(HDC dc);
    void PickBackgroundColor();
    void RebuildStops();
    void DrawBackground(float thumbX);
    void DrawTrack(const D2D1_RECT_F& track);
    void DrawThumb(float x, float y);
    bool CreateStopCollection(ComPtr<ID2D1GradientStopCollection>& collection) const;
    double Span() const;
    float ThumbRadius() const;
    void SetValueAndNotify(float value);
    void NotifyParent();

    int m_maximum = 100;
    int m_minimum = 0;
    int m_pageStep = 20;
    float m_value = 0.f;
    RECT m_clientRect{};
    int m_clientWidth = 0;
    int m_clientHeight = 0;
    int m_leftInset = 0;
    int m_rightInset = 0;
    int m_dragOffset = 0;
    int m_dragging = 0;
    int m_enabled = 1;
    CString m_label;
    int m_snapStep = 1;
    int m_logScale = 0;
    int m_editing = 0;
    RECT m_valueArea{};
    int m_hover = 0;
    COLORREF m_backgroundColor = 0;
    CString m_valueText;
    int m_pressed = 0;
    int m_labelLayout = 0;
    int m_gradientType = 0;
    std::vector<D2D1_COLOR_F> m_stops;
    ComPtr<ID2D1DCRenderTarget> m_renderTarget;
    ComPtr<ID2D1Factory> m_factory;
};
