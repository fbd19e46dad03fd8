// CSpinButton: the themed spin button of the dialogs, with the up-down control's rules: a range
// whose ends may be given in either order (the default 100..0 makes the up arrow count down),
// a press that asks the parent first (UDN_DELTAPOS) and then reports the new position with
// WM_VSCROLL or WM_HSCROLL, held arrows that repeat and speed up by the acceleration table, and
// limits that stop the position unless UDS_WRAP is set. It never writes its buddy's text: the
// dialogs format the number themselves.
#pragma once

#include "platform/mfc/RangeControls.h"

#include <vector>

constexpr UINT UDM_SETACCEL = WM_USER + 107;
constexpr UINT UDM_GETACCEL = WM_USER + 108;

struct UDACCEL {
    UINT nSec;
    UINT nInc;
};

class CSpinButton : public CWnd {
public:
    CSpinButton();
    using CWnd::Create;
    BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);

    void SetRange32(int lower, int upper);
    void GetRange32(int& lower, int& upper) const;
    int SetPos32(int pos);
    int GetPos32() const { return m_pos; }
    CWnd* SetBuddy(CWnd* buddy);
    CWnd* GetBuddy() const;
    BOOL SetAccel(int count, const UDACCEL* accel);
    int GetAccel(int count, UDACCEL* accel) const;

    // Repeat timing of a held arrow.
    static constexpr UINT kFirstRepeatMs = 500;
    static constexpr UINT kRepeatMs = 100;

    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

protected:
    void OnPaint() override;
    BOOL OnEraseBkgnd(CDC*) override { return TRUE; }
    void OnLButtonDown(UINT flags, CPoint point) override;
    void OnLButtonUp(UINT flags, CPoint point) override;
    void OnMouseMove(UINT flags, CPoint point) override;
    void OnTimer(UINT_PTR id) override;
    void OnKeyDown(UINT key, UINT repeatCount, UINT flags) override;
    void OnCaptureChanged(CWnd* wnd) override;

private:
    enum Arrow { kNone = 0, kUp = 1, kDown = 2 };
    Arrow ArrowAt(CPoint point) const;
    // One step of the arrow by the increment: the parent may refuse it; true when it was taken.
    bool Step(Arrow arrow, int increment);
    int Increment() const;
    void EndPress();
    bool Horizontal() const;

    int m_lower = 100;
    int m_upper = 0;
    int m_pos = 0;
    HWND m_buddy = nullptr;
    std::vector<UDACCEL> m_accel;
    Arrow m_pressed = kNone;
    bool m_overPressed = false;
    UINT m_heldMs = 0; // how long the arrow has been held, counted in timer ticks
};
