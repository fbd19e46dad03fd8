/*
 * Draws a button showing a colour swatch and an arrow, and runs the colour picker window it owns.
 * The picker is made hidden along with the button; a click shows it, and a click outside both
 * windows, reported by a shared mouse hook, hides it. Changes come back through callbacks, repaint
 * the swatch and are posted to the parent. m_openingColor, taken as the picker opens, is what
 * later decides whether a commit message is due.
 */
#include "settings/RFColorPickerButton.h"

#include "controls/DpiScale.h"
#include "controls/PopupMouseHook.h"
#include "controls/UITheme.h"
#include "platform/mfc/DC.h"
#include "platform/mfc/GdiObject.h"
#include "platform/mfc/WinControls.h"
#include "platform/win/Log.h"
#include "settings/RFColorPicker.h"

#include <algorithm>

namespace {

// Horizontal lengths go through SX and vertical ones through SY, so each axis keeps its own DPI
// scale.
int SX(int v) {
    return CDpiScale::ScaleXByStep(v);
}
int SY(int v) {
    return CDpiScale::ScaleYByStep(v);
}

} // namespace

// Defaulted here and not in the header, because the unique_ptr member needs the complete
// CRFColorPicker type, which the header only declares.
CRFColorPickerButton::CRFColorPickerButton() = default;

// The picker's window goes before its object is freed. Its callbacks hold this button's pointer,
// so it must not outlive the button.
CRFColorPickerButton::~CRFColorPickerButton() {
    if (m_picker && m_picker->GetSafeHwnd())
        m_picker->DestroyWindow();
}

BOOL CRFColorPickerButton::Create(LPCWSTR text, DWORD style, const RECT& rect, CWnd* parent,
                                  UINT id) {
    return CButton::Create(text, style | WS_CHILD | WS_VISIBLE | BS_OWNERDRAW, rect, parent, id);
}

// Has no effect until the picker exists, so the owner calls it after Create.
void CRFColorPickerButton::SetTipWindow(CTipWindow* tip) {
    if (m_picker)
        m_picker->SetTipWindow(tip);
}

// Adds the owner-draw style to a button that was made without it; DrawItem is called only for
// owner-drawn buttons.
void CRFColorPickerButton::PreSubclassWindow() {
    CButton::PreSubclassWindow();
    ModifyStyle(0, BS_OWNERDRAW, SWP_FRAMECHANGED);
}

// A picker that can't be made does not fail the button: it returns 0 and lives on as a plain
// swatch. That is why the other methods test m_picker first.
int CRFColorPickerButton::OnCreate(LPCREATESTRUCT cs) {
    if (CButton::OnCreate(cs) == -1)
        return -1;
    if (m_picker)
        return 0;
    m_picker = std::make_unique<CRFColorPicker>();
    ColorPickerCallbacks callbacks;
    callbacks.colorChanged = [this](HWND sender, const HSVColor& color) {
        OnPickerColorChanged(sender, color);
    };
    callbacks.eyedropperEnd = [this] { OnPickerEyedropperEnd(); };
    callbacks.close = [this](BOOL notify) { OnPickerClose(notify); };
    m_picker->SetCallbacks(callbacks);
    // The picker is told its button's window before its own window is created.
    m_picker->SetOwnerButton(m_hWnd);
    // The picker stays an owned tool pop-up: made a child of the button here, it would be
    // clipped to the button's own small rectangle.
    if (!m_picker->Create(kColorPickerTemplate, this)) {
        LogError("settings", "colour picker: template %u could not be made", kColorPickerTemplate);
        m_picker.reset();
        return 0;
    }
    m_picker->SetCallbacks(callbacks);
    m_picker->ShowWindow(SW_HIDE);
    return 0;
}

LRESULT CRFColorPickerButton::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    // A quick second click arrives as a double click. Treated as a press, it takes the capture as
    // the first click did.
    if (message == WM_LBUTTONDBLCLK)
        message = WM_LBUTTONDOWN;
    // The hook passes a pointer to a screen point, read before this returns. Clicks on the button
    // are left out because OnLButtonUp toggles the picker: closing it here first would make that
    // release open it again.
    if (message == WM_POPUP_HOOK_CLICK && lParam) {
        const POINT at = *reinterpret_cast<const POINT*>(lParam);
        CRect button, picker;
        GetWindowRect(&button);
        if (m_picker)
            m_picker->GetWindowRect(&picker);
        if (!button.PtInRect(at) && !(m_picker && picker.PtInRect(at)))
            OnPickerClose(TRUE);
        return 0;
    }
    return CButton::WindowProc(message, wParam, lParam);
}

// Paints into a memory bitmap and copies it over in one step, which avoids flicker. The final
// Detach matters: without it the CDC destructor would delete a device context that belongs to the
// caller.
void CRFColorPickerButton::DrawItem(LPDRAWITEMSTRUCT dis) {
    CDC target;
    target.Attach(dis->hDC);
    const CRect item(dis->rcItem);
    CDC memory;
    memory.CreateCompatibleDC(&target);
    CBitmap bitmap;
    bitmap.CreateCompatibleBitmap(&target, item.Width(), item.Height());
    CBitmap* old = memory.SelectObject(&bitmap);
    memory.FillSolidRect(0, 0, item.Width(), item.Height(),
                         m_hover ? m_hoverBackground : m_normalBackground);
    // For an item 60 wide with a 16-wide arrow at 100% scale, arrowLeft is 42, the white frame
    // spans 3 to 39 and the colour inside it 4 to 38.
    const int arrowLeft = item.Width() - m_arrowFrameSize.cx - SX(2);
    const CRect white(SX(3), SY(3), arrowLeft - SX(3), item.Height() - SY(3));
    memory.FillSolidRect(&white, RGB(255, 255, 255));
    CRect inner = white;
    inner.DeflateRect(SX(1), SY(1));
    memory.FillSolidRect(&inner, HsvToRgb(m_currentColor));
    if (m_arrowBitmap && m_arrowStateCount > 0) {
        // Frame 1 is the hover picture and frame 2 the normal one; a strip too short for the
        // wanted frame falls back to frame 0. With two frames, hover shows 1 and normal shows 0.
        int frame = m_hover ? 1 : 2;
        if (frame >= m_arrowStateCount)
            frame = 0;
        CDC image;
        image.CreateCompatibleDC(&memory);
        const HGDIOBJ previous = SelectObject(image.GetSafeHdc(), m_arrowBitmap);
        // The frame's offset runs along the strip's direction: frame 2 of a horizontal strip with
        // 16-wide frames starts at x 32.
        const int sx = m_arrowHorizontal ? frame * m_arrowFrameSize.cx : 0;
        const int sy = m_arrowHorizontal ? 0 : frame * m_arrowFrameSize.cy;
        BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
        memory.AlphaBlend(arrowLeft, (item.Height() - m_arrowFrameSize.cy) / 2, m_arrowFrameSize.cx,
                          m_arrowFrameSize.cy, &image, sx, sy, m_arrowFrameSize.cx,
                          m_arrowFrameSize.cy, blend);
        // The strip is not owned and a bitmap can be selected into only one device context at a
        // time, so it is released before the image context goes.
        SelectObject(image.GetSafeHdc(), previous);
    }
    target.BitBlt(item.left, item.top, item.Width(), item.Height(), &memory, 0, 0, SRCCOPY);
    memory.SelectObject(old);
    target.Detach();
}

void CRFColorPickerButton::OnMouseMove(UINT flags, CPoint point) {
    if (!m_tracking) {
        // Asks for one hover message, after 1 ms, and one leave message. If the request fails,
        // m_tracking stays FALSE and the next move tries again.
        TRACKMOUSEEVENT track{sizeof(TRACKMOUSEEVENT), TME_HOVER | TME_LEAVE, m_hWnd, 1};
        m_tracking = TrackMouseEvent(&track);
    }
    CButton::OnMouseMove(flags, point);
}

void CRFColorPickerButton::OnMouseHover(UINT, CPoint) {
    m_hover = TRUE;
    Invalidate(FALSE);
}

void CRFColorPickerButton::OnMouseLeave() {
    m_hover = FALSE;
    // Windows drops the tracking request once the pointer leaves, so the flag is cleared for the
    // next move to ask anew.
    m_tracking = FALSE;
    Invalidate(FALSE);
}

// The base class is not called, so its own press handling does not run; the capture brings the
// release here even if the pointer has left the button.
void CRFColorPickerButton::OnLButtonDown(UINT, CPoint) {
    SetCapture();
}

void CRFColorPickerButton::OnLButtonUp(UINT, CPoint) {
    if (m_picker && m_picker->IsWindowVisible())
        OnPickerClose(TRUE);
    else
        OpenPicker();
    if (GetCapture() == this)
        ReleaseCapture();
}

// Centres the picker on the button's left edge: with that edge at 500 and a width of 245, it spans
// 378 to 623. The left correction follows the right one, and the top follows the bottom, so in a
// work area that is too small the top left corner stays in view.
CRect CRFColorPickerButton::ComputePickerRect() const {
    CRect button;
    GetWindowRect(&button);
    const int width = SX(245), height = SY(238);
    CRect rect(button.left - width / 2, button.bottom, button.left - width / 2 + width,
               button.bottom + height);
    MONITORINFO info{sizeof(MONITORINFO), {}, {}, 0};
    if (!GetMonitorInfo(MonitorFromWindow(m_hWnd, MONITOR_DEFAULTTONEAREST), &info))
        return rect;
    const CRect work(info.rcWork);
    if (rect.right > work.right)
        rect.OffsetRect(work.right - rect.right, 0);
    if (rect.left < work.left)
        rect.OffsetRect(work.left - rect.left, 0);
    // Puts the picker's bottom on the button's top. With a button from 900 to 920 and a work area
    // ending at 1040, 920 to 1158 becomes 662 to 900.
    if (rect.bottom > work.bottom)
        rect.OffsetRect(0, button.top - rect.bottom);
    if (rect.top < work.top)
        rect.OffsetRect(0, work.top - rect.top);
    return rect;
}

void CRFColorPickerButton::OpenPicker() {
    if (!m_picker || m_picker->IsWindowVisible())
        return;
    // Kept as the colour to compare with and to report when the picker closes.
    m_openingColor = m_currentColor;
    const CRect rect = ComputePickerRect();
    m_picker->SetWindowPos(nullptr, rect.left, rect.top, rect.Width(), rect.Height(),
                           SWP_NOZORDER | SWP_SHOWWINDOW);
    PopupHookConfig& hook = GetPopupHookConfig();
    // Another pop-up may already be using the hook. Its target is remembered so that OnPickerClose
    // can hand the hook back.
    m_previousHookTarget = hook.target;
    hook.target = m_hWnd;
    if (!hook.installed)
        InstallPopupMouseHook();
    m_picker->SetColor(m_hWnd, m_currentColor);
}

// The visibility test makes a repeated call harmless: the hook is given back and the commit posted
// once per opening. A remembered target is restored; otherwise the hook is removed.
void CRFColorPickerButton::OnPickerClose(BOOL notify) {
    if (!m_picker || !m_picker->IsWindowVisible())
        return;
    if (m_previousHookTarget)
        GetPopupHookConfig().target = m_previousHookTarget;
    else
        UninstallPopupMouseHook();
    m_previousHookTarget = nullptr;
    m_picker->ShowWindow(SW_HIDE);
    SetFocus();
    // No commit is posted when the colour is back where it started or when the caller asked for
    // silence.
    if (notify && !(m_currentColor == m_openingColor))
        Post(WM_COLORPICKER_COLOR_COMMITTED, HsvToRgb(m_openingColor),
             reinterpret_cast<LPARAM>(m_hWnd));
}

void CRFColorPickerButton::OnPickerColorChanged(HWND sender, const HSVColor& color) {
    m_currentColor = color;
    Invalidate(FALSE);
    // Paints at once, so the swatch keeps up while the user drags in the picker.
    UpdateWindow();
    if (m_picker)
        m_picker->SetColor(sender, color);
    const bool anonymous =
        m_picker && m_picker->IsEyedropperActive() && m_bAnonymousEyedropperChanges;
    Post(WM_COLORPICKER_COLOR_CHANGED, HsvToRgb(color),
         anonymous ? 0 : reinterpret_cast<LPARAM>(m_hWnd));
}

// The picker may stay open after this. The opening colour is left as it was, so a later close
// still compares with the same colour.
void CRFColorPickerButton::OnPickerEyedropperEnd() {
    if (!(m_currentColor == m_openingColor))
        Post(WM_COLORPICKER_COLOR_COMMITTED, HsvToRgb(m_openingColor),
             reinterpret_cast<LPARAM>(m_hWnd));
}

// Posted, not sent, so the parent reacts after the current mouse or picker handling has returned.
void CRFColorPickerButton::Post(UINT message, WPARAM wParam, LPARAM lParam) {
    if (CWnd* parent = GetParent())
        parent->PostMessage(message, wParam, lParam);
}
