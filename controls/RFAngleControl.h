// CRFAngleControl: a round dial with a needle that the user turns with the mouse to set a
// rotation. The angle is kept continuous over several turns (it grows past one turn and below
// zero). The parent is told, by posts with the dial's handle, while the angle changes (1275) and
// when a press that changed it ends (1276).
#pragma once

#include "platform/mfc/Button.h"
#include "platform/win/Rect.h"

constexpr UINT WM_RFANGLE_CHANGING = WM_USER + 251;
constexpr UINT WM_RFANGLE_CHANGED = WM_USER + 252;

class CRFAngleControl : public CButton {
public:
    static constexpr float kPi = 3.1415925f;
    static constexpr float kTwoPi = 6.283185f;

    CRFAngleControl();

    // Degrees.
    float GetAngle() const;
    // Degrees; repaints at once when the angle changes, nothing otherwise.
    void SetAngle(float degrees);
    void SetColors(COLORREF background, COLORREF dial, COLORREF needle);

    float GetRadians() const { return m_angle; }
    int GetRadius() const { return m_radius; }
    CPoint GetCenter() const { return CPoint(m_centerX, m_centerY); }
    const POINT* GetNeedlePoints() const { return m_needlePoints; }

    void DrawItem(LPDRAWITEMSTRUCT dis) override;
    BOOL PreTranslateMessage(MSG* msg) override;

protected:
    void PreSubclassWindow() override;
    void OnSize(UINT type, int cx, int cy) override;
    BOOL OnEraseBkgnd(CDC*) override { return TRUE; }
    void OnLButtonDown(UINT flags, CPoint point) override;
    void OnMouseMove(UINT flags, CPoint point) override;
    void OnLButtonUp(UINT flags, CPoint point) override;

private:
    void UpdateNeedle();
    // Turns the shorter way toward the point; repaints at once when the angle changed.
    void TrackAngle(CPoint point);
    void Notify(UINT message) const;

    COLORREF m_backgroundColor = RGB(33, 43, 50);
    COLORREF m_dialColor = RGB(255, 255, 255);
    COLORREF m_needleColor = RGB(0, 0, 0);
    float m_angle = 0;
    float m_angleAtPress = 0;
    int m_centerX = 0;
    int m_centerY = 0;
    int m_radius;
    int m_headWidth;
    int m_headLength;
    POINT m_needlePoints[3]{};
};
