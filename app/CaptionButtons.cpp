/*
 * Lays out, paints and runs the buttons of a window's title bar: icon, images, tool checks, text
 * buttons, the zoom box and the menu titles. A button is created with its rectangles at the
 * origin, then shifted by MoveTo to its place relative to the window's top left corner. All of
 * them share one title bar manager, which holds the tip window, the active menu title and the menu
 * flags. Clicks go to the owner window as messages. While the system menu or a menu title's pop-up
 * is open, a mouse hook watches the pointer, because the menu's own loop then has the mouse.
 */
#include "app/CaptionButtons.h"

#include "app/TitleBarManager.h"
#include "controls/DpiScale.h"
#include "controls/ThemeImage.h"
#include "controls/UITheme.h"
#include "document/ThemePainting.h"
#include "platform/mfc/DC.h"
#include "platform/mfc/GdiObject.h"
#include "platform/mfc/Hooks.h"
#include "platform/mfc/Menu.h"
#include "platform/mfc/ResourcePictures.h"
#include "platform/mfc/TipWindow.h"
#include "platform/mfc/WinApp.h"
#include "platform/mfc/WinControls.h"
#include "platform/mfc/Wnd.h"
#include "settings/Options.h"
#include "settings/TipWindowText.h"

#include <algorithm>
#include <utility>

namespace {

int SX(int n) {
    return CDpiScale::ScaleXByStep(n);
}
int SY(int n) {
    return CDpiScale::ScaleYByStep(n);
}

// DT_VCENTER works only together with DT_SINGLELINE, and DT_NOPREFIX draws an ampersand as it is
// instead of underlining the next letter.
constexpr UINT kTextFormat = DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX;
constexpr COLORREF kToggleHighlight = RGB(0x2D, 0x73, 0xE5);
constexpr int kZoomMenuId = 379;
constexpr int kIconResource = 128;

// The manager must exist before any button is used: the pointer is dereferenced without a test.
CTitleBarManager& Manager() {
    return *GetTitleBarManager();
}

// The theme image of the id; null when there is none or its file gave no picture.
const CThemeImage* ButtonImage(int id) {
    const CThemeImage* image = Manager().GetButtonImage(id);
    return image && image->GetSize().cx > 0 && image->GetSize().cy > 0 ? image : nullptr;
}

// The text's size in the owner's window DC with the font.
CSize MeasureText(CWnd* owner, CFont* font, const CString& text) {
    // Without a window the size is 0 by 0, and a layout made from it leaves no room for the text,
    // so the owner's window has to exist before its buttons are created.
    if (!owner || !owner->GetSafeHwnd())
        return CSize(0, 0);
    CWindowDC dc(owner);
    CFont* old = font ? dc.SelectObject(font) : nullptr;
    const CSize size = dc.GetTextExtent(text);
    if (old)
        dc.SelectObject(old);
    return size;
}

// Puts font, background mode and text colour back, so the next button painted through the same DC
// starts from an unchanged state.
void DrawButtonText(CDC* dc, CFont* font, const CString& text, CRect rect, COLORREF color) {
    CFont* old = font ? dc->SelectObject(font) : nullptr;
    const int mode = dc->SetBkMode(TRANSPARENT);
    const COLORREF oldColor = dc->SetTextColor(color);
    dc->DrawText(text, &rect, kTextFormat);
    dc->SetTextColor(oldColor);
    dc->SetBkMode(mode);
    if (old)
        dc->SelectObject(old);
}

// Frame index of a strip with state frames: the enabled frame, 2 when disabled, 0 for a frame
// the strip does not have.
int StateFrame(const CThemeImage& image, int enabled, bool active) {
    // A strip of two frames gives 0 or 1 when enabled; disabled asks for index 2, which is not
    // below 2, and falls back to 0.
    const int index = enabled ? (active ? 1 : 0) : 2;
    return index < image.GetStateCount() ? index : 0;
}

void Offset(CRect& r, int dx, int dy) {
    r.OffsetRect(dx, dy);
}

// Greys and enables the system menu's items for the owner's state, as the title bar shows it.
void PrepareSystemMenu(CMenu* menu, bool maximized) {
    menu->EnableMenuItem(SC_RESTORE, MF_BYCOMMAND | (maximized ? MF_ENABLED : MF_GRAYED));
    for (UINT item : {SC_MAXIMIZE, SC_SIZE, SC_MOVE})
        menu->EnableMenuItem(item, MF_BYCOMMAND | (maximized ? MF_GRAYED : MF_ENABLED));
}

// Turns a screen point into the coordinates the button rectangles use: with the window at (480,
// 300), the screen point (500, 310) becomes (20, 10). Without a main window the point comes back
// unchanged.
POINT ToMainWindowPoint(POINT screen) {
    CWnd* main = AfxGetMainWnd();
    if (!main || !main->GetSafeHwnd())
        return screen;
    CRect w;
    main->GetWindowRect(&w);
    return POINT{screen.x - w.left, screen.y - w.top};
}

// Returns only after the main window has handled the message, unlike PostToMainWindow, which
// queues it and returns at once.
void SendToMainWindow(UINT message) {
    if (CWnd* main = AfxGetMainWnd(); main && main->GetSafeHwnd())
        main->SendMessage(message, 0, 0);
}

void PostToMainWindow(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) {
    if (CWnd* main = AfxGetMainWnd(); main && main->GetSafeHwnd())
        main->PostMessage(message, wParam, lParam);
}

} // namespace

// --- base
// -----------------------------------------------------------------------------------------

void CCaptionButton::Create(CWnd* owner, CString text, CString tipTitle, CString tipBody, int id,
                            int visible, int enabled, int menuId) {
    m_owner = owner;
    m_text = std::move(text);
    m_tipTitle = std::move(tipTitle);
    m_tipBody = std::move(tipBody);
    m_id = id;
    m_visible = visible;
    m_enabled = enabled;
    m_menuId = menuId;
}

void CCaptionButton::MoveTo(POINT) {}

void CCaptionButton::OnLButtonDown() {
    HideTip();
    m_pressed = 1;
    // Pressing another button ends the active state of a menu title. CCaptionMenuButton does not
    // call this method, because it must first see which title was active.
    Manager().SetActiveMenuButton(nullptr);
    // The icon keeps the flag: its own press decides whether the system menu opens or closes.
    if (m_id != CTitleBarManager::kIcon)
        Manager().m_systemMenuOpen = 0;
}

void CCaptionButton::OnLButtonUp() {
    // Cleared first, because SendClicked returns only after the owner has handled the click.
    m_pressed = 0;
    SendClicked();
}

void CCaptionButton::OnMouseEnter() {
    m_hover = 1;
}

void CCaptionButton::Draw(CDC*, const RECT&) {}

// Repaints at once but measures nothing again: the new text is drawn into the rectangle made for
// the old one and is cut off where it does not fit.
void CCaptionButton::SetText(CString text) {
    m_text = std::move(text);
    SendToMainWindow(WM_REPAINT_TITLE_BAR);
}

bool CCaptionButton::ShouldDraw(const RECT& clip) const {
    if (!m_visible)
        return false;
    // An empty clip stands for the whole title bar, so each visible button is drawn.
    if (::IsRectEmpty(&clip))
        return true;
    CRect meet;
    return meet.IntersectRect(&m_rect, &clip) != 0;
}

POINT CCaptionButton::BelowLeftOnScreen() const {
    CRect w;
    if (m_owner && m_owner->GetSafeHwnd())
        m_owner->GetWindowRect(&w);
    // m_rect counts from the corner of the whole window, not of its client area, so the window
    // rectangle is the right offset.
    return POINT{w.left + m_rect.left, w.top + m_rect.bottom};
}

void CCaptionButton::ShowTip() const {
    ShowTipWindowText(Manager().m_tipWindow, BelowLeftOnScreen(), m_tipBody, m_tipTitle,
                      kCaptionTipDelayMs, kCaptionTipShownMs, 0);
}

void CCaptionButton::HideTip() {
    CTipWindow* tip = Manager().m_tipWindow;
    if (tip && tip->GetSafeHwnd())
        HideTipWindowText(tip);
}

void CCaptionButton::SendClicked() const {
    if (m_owner && m_owner->GetSafeHwnd())
        m_owner->SendMessage(WM_CAPTION_BUTTON_CLICKED, static_cast<WPARAM>(m_id), 0);
}

void CCaptionButton::RepaintTitleBar() {
    SendToMainWindow(WM_REPAINT_TITLE_BAR);
}

// --- icon
// -----------------------------------------------------------------------------------------

CCaptionIconButton::CCaptionIconButton() {
    m_kindName = L"CAPTION_ICON";
}

CCaptionIconButton::~CCaptionIconButton() {
    // The icon was loaded without LR_SHARED, so it belongs to this object and has to be destroyed
    // here.
    if (m_icon)
        ::DestroyIcon(m_icon);
}

void CCaptionIconButton::CreateIcon(CWnd* owner, CString text, int id, int visible, int enabled) {
    Create(owner, std::move(text), L"", L"", id, visible, enabled, -1);
    m_icon = static_cast<HICON>(::LoadImage(AfxGetResourceHandle(), MAKEINTRESOURCE(kIconResource),
                                            IMAGE_ICON, SX(16), SY(16), LR_DEFAULTCOLOR));
    // The icon plus a margin: 20 by 20 when the scale is 1. Draw insets the icon by half the
    // margin, 2 pixels, which centres it.
    m_rect.SetRect(0, 0, SX(16) + SX(4), SY(16) + SX(4));
}

void CCaptionIconButton::MoveTo(POINT point) {
    m_rect.MoveToXY(point.x, point.y);
}

void CCaptionIconButton::Draw(CDC* dc, const RECT& clip) {
    if (!ShouldDraw(clip) || !m_icon)
        return;
    const int inset = SX(4) / 2;
    ::DrawIconEx(dc->GetSafeHdc(), m_rect.left + inset, m_rect.top + inset, m_icon, SX(16), SY(16),
                 0, nullptr, DI_NORMAL);
}

namespace {
// The one icon whose system menu is open, for its hook.
CCaptionIconButton* g_systemMenuIcon = nullptr;
// Global because a hook procedure is a plain callback that gets no object passed to it.
HHOOK g_systemMenuHook = nullptr;
HHOOK g_menuBarHook = nullptr;
} // namespace

void CCaptionIconButton::OnLButtonDown() {
    // The base method leaves m_systemMenuOpen alone for the icon, so the test below still sees
    // whether the menu was open.
    CCaptionButton::OnLButtonDown();
    CTitleBarManager& manager = Manager();
    // A second click on the icon only closes the menu.
    if (manager.m_systemMenuOpen) {
        manager.m_systemMenuOpen = 0;
        return;
    }
    if (!m_owner || !m_owner->GetSafeHwnd())
        return;
    CMenu* menu = m_owner->GetSystemMenu(FALSE);
    if (!menu)
        return;
    PrepareSystemMenu(menu, m_owner->IsZoomed() != 0);
    CRect w;
    m_owner->GetWindowRect(&w);
    g_systemMenuIcon = this;
    // A low-level mouse hook is called on the thread that installed it, while that thread runs a
    // message loop; here the menu's own loop does that, so the hook can use the manager without a
    // lock.
    g_systemMenuHook =
        ::SetWindowsHookEx(WH_MOUSE_LL, &SystemMenuMouseHook, AfxGetInstanceHandle(), 0);
    // Set before the menu opens, because TrackPopupMenu returns only once it has closed, and the
    // hook may clear the flag in between.
    manager.m_systemMenuOpen = 1;
    menu->TrackPopupMenu(0, w.left + m_rect.left, w.top + m_rect.bottom, m_owner);
    if (g_systemMenuHook)
        ::UnhookWindowsHookEx(g_systemMenuHook);
    g_systemMenuHook = nullptr;
    g_systemMenuIcon = nullptr;
}

LRESULT CCaptionIconButton::SystemMenuMouseHook(int code, WPARAM event, LPARAM data) {
    const auto* info = reinterpret_cast<const MSLLHOOKSTRUCT*>(data);
    if (code == HC_ACTION && info) {
        if (event == WM_RBUTTONDOWN) {
            Manager().m_systemMenuOpen = 0;
            SendToMainWindow(WM_CANCELMODE);
        } else {
            const POINT p = ToMainWindowPoint(info->pt);
            // A press on the icon itself leaves the flag set, so that the icon's OnLButtonDown can
            // tell it from a first click.
            if (event == WM_LBUTTONDOWN &&
                (!g_systemMenuIcon || !g_systemMenuIcon->GetRect().PtInRect(p)))
                Manager().m_systemMenuOpen = 0;
            SendToMainWindow(WM_CANCELMODE);
        }
    }
    // The event is always passed on; the hook watches the mouse and swallows nothing.
    return ::CallNextHookEx(g_systemMenuHook, code, event, data);
}

// --- simple image
// ---------------------------------------------------------------------------------

CCaptionSimpleImageButton::CCaptionSimpleImageButton() {
    m_kindName = L"CAPTION_SIMPLE_IMAGE";
}

void CCaptionSimpleImageButton::Create(CWnd* owner, CString text, CString tipTitle, CString tipBody,
                                       int id, int visible, int enabled, int) {
    CCaptionButton::Create(owner, std::move(text), std::move(tipTitle), std::move(tipBody), id,
                           visible, enabled, -1);
    // Must follow the base Create, since the layout looks up its image by m_id.
    CalcLayout();
}

const CThemeImage* CCaptionSimpleImageButton::Image() const {
    return ButtonImage(m_id);
}

// Builds the rectangles at the origin, so MoveTo has to follow. At scale 1 a 16 by 16 frame in a
// button that is not compact gets 8 pixels at each side and 4 above and below: a 32 by 24 button
// with the image at (8, 4). A frame taller than 16 gets no vertical padding. Without an image the
// old rectangles stay.
void CCaptionSimpleImageButton::CalcLayout() {
    const CThemeImage* image = Image();
    if (!image)
        return;
    const CSize f = ThemeFrameSize(*image);
    const bool tall = f.cy > SY(16);
    const int vpad = tall ? 0 : 2 * SX(4);
    const int imageTop = tall ? 0 : SX(4);
    const int hpad = m_compact ? SX(4) : SX(8);
    m_rect.SetRect(0, 0, f.cx + 2 * hpad, f.cy + vpad);
    m_imageRect.SetRect(hpad, imageTop, hpad + f.cx, imageTop + f.cy);
}

// Shifts by the distance from the present place, so the image keeps its position in the button and
// a second call with the same point changes nothing.
void CCaptionSimpleImageButton::MoveTo(POINT point) {
    const int dx = point.x - m_rect.left;
    const int dy = point.y - m_rect.top;
    Offset(m_rect, dx, dy);
    Offset(m_imageRect, dx, dy);
}

void CCaptionSimpleImageButton::OnLButtonDown() {
    CCaptionButton::OnLButtonDown();
    // With the capture the owner also gets the button release when the pointer has left the window
    // by then.
    if (m_owner && m_owner->GetSafeHwnd())
        m_owner->SetCapture();
}

void CCaptionSimpleImageButton::OnMouseEnter() {
    m_hover = 1;
    // An empty body hides the tip rather than showing an empty one.
    if (!m_tipBody.IsEmpty())
        ShowTip();
    else
        HideTip();
}

void CCaptionSimpleImageButton::BlendFrame(CDC* dc, const CThemeImage& image, int frame) const {
    BlendThemeFrame(*dc, image, frame, m_imageRect.left, m_imageRect.top,
                    m_blend.SourceConstantAlpha);
}

void CCaptionSimpleImageButton::Draw(CDC* dc, const RECT& clip) {
    const CThemeImage* image = Image();
    if (!image || !ShouldDraw(clip))
        return;
    // Pressed wins over hover, and the close style over the window style. The state shows in the
    // background alone: the image is always frame 0.
    COLORREF color = CUITheme::GetColor003();
    if (m_pressed)
        color = m_closeStyle    ? CUITheme::GetColor009()
                : m_windowStyle ? CUITheme::GetColor010()
                                : CUITheme::GetColor006();
    else if (m_hover)
        color = m_closeStyle    ? CUITheme::GetColor007()
                : m_windowStyle ? CUITheme::GetColor008()
                                : CUITheme::GetColor005();
    dc->FillSolidRect(&m_rect, color);
    BlendFrame(dc, *image, 0);
}

// --- check image
// ----------------------------------------------------------------------------------

CCaptionCheckImageButton::CCaptionCheckImageButton() {
    m_kindName = L"CAPTION_CHECK_IMAGE";
}

void CCaptionCheckImageButton::CalcLayout() {
    const CThemeImage* image = Image();
    if (!image)
        return;
    const CSize f = ThemeFrameSize(*image);
    // The same padding on all four sides: at scale 1 a 16 by 16 frame gives a 26 by 26 button.
    const int pad = SX(5);
    m_rect.SetRect(0, 0, f.cx + 2 * pad, f.cy + 2 * pad);
    m_imageRect.SetRect(pad, pad, pad + f.cx, pad + f.cy);
}

void CCaptionCheckImageButton::OnLButtonUp() {
    // The tool buttons act as a radio group: all are unchecked, then this one is checked. That
    // happens before SendClicked, so the owner's handler already finds the new choice.
    for (CCaptionCheckImageButton* b : Manager().ToolGroup())
        b->m_checked = 0;
    m_pressed = 0;
    m_checked = 1;
    SendClicked();
}

void CCaptionCheckImageButton::Draw(CDC* dc, const RECT& clip) {
    const CThemeImage* image = Image();
    if (!image || !ShouldDraw(clip))
        return;
    COLORREF color = CUITheme::GetColor003();
    if (m_pressed || m_checked)
        color = CUITheme::GetColor016();
    else if (m_hover)
        color = CUITheme::GetColor015();
    dc->FillSolidRect(&m_rect, color);
    if (m_checked || m_pressed) {
        // The outline is one pixel wide. Pen and brush are local, so the old ones must be selected
        // back before these are destroyed, as GDI does not delete an object still selected into a
        // DC.
        CPen pen(PS_SOLID, 1, CUITheme::GetColor017());
        CBrush brush(CUITheme::GetColor016());
        CPen* oldPen = dc->SelectObject(&pen);
        CBrush* oldBrush = dc->SelectObject(&brush);
        dc->Rectangle(&m_rect);
        dc->SelectObject(oldBrush);
        dc->SelectObject(oldPen);
    }
    // The checked state picks the frame, not hover or press: 0 unchecked, 1 checked, 2 disabled,
    // as far as the strip has them.
    BlendFrame(dc, *image, StateFrame(*image, m_enabled, m_checked != 0));
}

// --- text and image
// -------------------------------------------------------------------------------

CCaptionTextImageButton::CCaptionTextImageButton() {
    m_kindName = L"CAPTION_TEXT_IMAGE";
    m_font = CUITheme::FontTahoma16;
}

void CCaptionTextImageButton::CalcLayout() {
    const CThemeImage* image = Image();
    if (!image)
        return;
    const CSize f = ThemeFrameSize(*image);
    const int hpad = SX(12);
    const int vpad = SX(5);
    const int gap = SX(8);
    // The layout for an image alone. It is final when no text is shown, and m_textRect is then
    // left untouched, which is why MoveTo and Draw skip it in that case.
    m_rect.SetRect(0, 0, f.cx + 2 * hpad, f.cy + 2 * vpad);
    m_imageRect.SetRect(hpad, vpad, hpad + f.cx, vpad + f.cy);
    if (!m_showText)
        return;
    const CSize t = MeasureText(m_owner, m_font, m_text);
    // At scale 1, a 16 by 16 image left of a 40 by 14 text gives a content of 16 + 8 + 40 = 64 by
    // 16 and a button of 88 by 26. The middle is at y 13, so the image lands at (12, 5) and the
    // text at (36, 6).
    const bool sideBySide = m_placement == kImageLeft || m_placement == kTextLeft;
    const int contentW = sideBySide ? f.cx + gap + t.cx : std::max<int>(f.cx, t.cx);
    const int contentH = sideBySide ? std::max<int>(f.cy, t.cy) : f.cy + gap + t.cy;
    m_rect.SetRect(0, 0, contentW + 2 * hpad, contentH + 2 * vpad);
    const int midY = (m_rect.top + m_rect.bottom) / 2;
    const int midX = (m_rect.left + m_rect.right) / 2;
    auto place = [](CRect& r, int left, int top, CSize size) {
        r.SetRect(left, top, left + size.cx, top + size.cy);
    };
    switch (m_placement) {
    case kImageLeft:
        place(m_imageRect, hpad, midY - f.cy / 2, f);
        place(m_textRect, m_imageRect.right + gap, midY - t.cy / 2, t);
        break;
    case kTextLeft:
        place(m_textRect, hpad, midY - t.cy / 2, t);
        place(m_imageRect, m_textRect.right + gap, midY - f.cy / 2, f);
        break;
    // With the same sizes stacked, the content is 40 by 16 + 8 + 14 = 38 and the button 64 by 48.
    // The image lands at (24, 5) and the text at (12, 29), both centred across.
    case kImageAbove:
        place(m_imageRect, m_rect.Width() / 2 - f.cx / 2, vpad, f);
        place(m_textRect, midX - t.cx / 2, m_imageRect.bottom + gap, t);
        break;
    default:
        place(m_textRect, m_rect.Width() / 2 - t.cx / 2, vpad, t);
        place(m_imageRect, midX - f.cx / 2, m_textRect.bottom + gap, f);
        break;
    }
}

void CCaptionTextImageButton::MoveTo(POINT point) {
    const int dx = point.x - m_rect.left;
    const int dy = point.y - m_rect.top;
    Offset(m_rect, dx, dy);
    Offset(m_imageRect, dx, dy);
    if (m_showText)
        Offset(m_textRect, dx, dy);
}

void CCaptionTextImageButton::OnLButtonUp() {
    if (m_toggle) {
        // Read before the toggle is posted, so this is still the old state: 0 turns the highlight
        // on, anything else turns it off.
        int shown = 0;
        WithOptionsGroup<CGenericOptions>(&COptions::GetGenericOptions,
                                          [&](CGenericOptions& o) { shown = o.showPropertyWnd; });
        // The state the pane is about to take.
        m_highlighted = shown == 0 ? 1 : 0;
        // Posted, so the pane switches only after this method has returned and the click has been
        // sent.
        PostToMainWindow(WM_TOGGLE_PROPERTY_PANE);
    }
    m_pressed = 0;
    SendClicked();
}

void CCaptionTextImageButton::Draw(CDC* dc, const RECT& clip) {
    const CThemeImage* image = Image();
    if (!image || !ShouldDraw(clip))
        return;
    COLORREF color = CUITheme::GetColor003();
    // The highlight of a toggled button hides its pressed and hover colours.
    if (m_toggle && m_highlighted)
        color = kToggleHighlight;
    else if (m_pressed)
        color = CUITheme::GetColor006();
    else if (m_hover)
        color = CUITheme::GetColor005();
    dc->FillSolidRect(&m_rect, color);
    BlendFrame(dc, *image, 0);
    if (m_showText)
        DrawButtonText(dc, m_font, m_text, m_textRect, CUITheme::GetColor013());
}

// --- combo box
// ------------------------------------------------------------------------------------

CCaptionComboboxButton::CCaptionComboboxButton() {
    m_kindName = L"CAPTION_COMBOBOX";
    m_font = CUITheme::FontTahoma16;
}

void CCaptionComboboxButton::Create(CWnd* owner, CString text, CString tipTitle, CString tipBody,
                                    int id, int visible, int enabled, int menuId) {
    CCaptionButton::Create(owner, std::move(text), std::move(tipTitle), std::move(tipBody), id,
                           visible, enabled, menuId);
    const CThemeImage* image = ButtonImage(m_id);
    if (!image)
        return;
    const CSize f = ThemeFrameSize(*image);
    // The theme frame alone sets the size; the text has to fit inside it.
    m_rect.SetRect(0, 0, f.cx, f.cy);
    m_imageRect = m_rect;
    const int th = MeasureText(m_owner, m_font, m_text).cy;
    // Centres the text by height: a frame 22 high and a text 14 high give 11 - 7 = 4 for the top.
    // The width is not measured; the text may run to the right edge, so a new zoom text of the
    // same font needs no new layout.
    const int top = (m_imageRect.top + m_imageRect.bottom) / 2 - th / 2;
    m_textRect.SetRect(SX(6), top, m_rect.right, top + th);
}

void CCaptionComboboxButton::MoveTo(POINT point) {
    const int dx = point.x - m_rect.left;
    const int dy = point.y - m_rect.top;
    Offset(m_rect, dx, dy);
    Offset(m_imageRect, dx, dy);
    Offset(m_textRect, dx, dy);
}

// Opens the menu on the press and stays in it until it closes. Without a menu only the press is
// undone and the title bar repainted.
void CCaptionComboboxButton::OnLButtonDown() {
    CCaptionButton::OnLButtonDown();
    if (!m_owner || !m_owner->GetSafeHwnd())
        return;
    m_owner->SetCapture();
    ::SetForegroundWindow(m_owner->GetSafeHwnd());
    CTitleBarManager& manager = Manager();
    CMenu* menu = nullptr;
    if (m_menuId == kZoomMenuId && manager.m_loadedMenu)
        if (CMenu* loaded = manager.m_loadedMenu(kZoomMenuId))
            menu = loaded->GetSubMenu(0);
    // TRUE means that 0 is a position, so the first item becomes the default one.
    if (menu)
        menu->SetDefaultItem(0, TRUE);
    // Hover tracking is off while the menu is open and is switched on again below on both paths,
    // with or without a menu.
    manager.m_hoverTracking = 0;
    if (menu) {
        const POINT at = BelowLeftOnScreen();
        menu->TrackPopupMenu(TPM_RIGHTBUTTON, at.x, at.y, m_owner);
    }
    manager.m_hoverTracking = 1;
    // Reset here instead of waiting for OnLButtonUp, because the menu's loop takes the mouse while
    // it is open.
    m_hover = m_pressed = 0;
    RepaintTitleBar();
}

void CCaptionComboboxButton::OnMouseEnter() {
    m_hover = 1;
    ShowTip();
}

void CCaptionComboboxButton::Draw(CDC* dc, const RECT& clip) {
    const CThemeImage* image = ButtonImage(m_id);
    if (!image || !ShouldDraw(clip))
        return;
    // No background is filled first, as the frame covers the whole button. Hover and press share
    // frame 1.
    BlendThemeFrame(*dc, *image, StateFrame(*image, m_enabled, m_hover || m_pressed),
                    m_imageRect.left, m_imageRect.top, m_blend.SourceConstantAlpha);
    DrawButtonText(dc, m_font, m_text, m_textRect, CUITheme::GetColor013());
}

// --- menu title
// -----------------------------------------------------------------------------------

CCaptionMenuButton::CCaptionMenuButton() {
    m_kindName = L"CAPTION_MENU";
    m_font = CUITheme::FontTahoma16;
}

void CCaptionMenuButton::CreateMenuButton(CWnd* owner, CString text, int id, int menuId) {
    Create(owner, std::move(text), L"", L"", id, 1, 1, menuId);
    const CSize t = MeasureText(m_owner, m_font, m_text);
    // At scale 1 a text of 30 by 14 gives a button of 48 by 22, a background of 44 by 18 after the
    // inset of 2, and a text rectangle of 30 by 14 after insets of 9 and 4.
    m_rect.SetRect(0, 0, t.cx + SX(18), t.cy + SY(8));
    m_backgroundRect = m_rect;
    m_backgroundRect.DeflateRect(SX(2), SY(2));
    m_textRect = m_rect;
    m_textRect.DeflateRect(SX(18) / 2, SY(8) / 2);
}

void CCaptionMenuButton::MoveTo(POINT point) {
    const int dx = point.x - m_rect.left;
    const int dy = point.y - m_rect.top;
    Offset(m_rect, dx, dy);
    Offset(m_backgroundRect, dx, dy);
    Offset(m_textRect, dx, dy);
}

// Null for an id that is not listed, for a menu that cannot be loaded and when no loader is set;
// the callers then open nothing.
CMenu* CCaptionMenuButton::GetPopupMenu() const {
    switch (m_menuId) {
    case 131:
    case 132:
    case 133:
    case 34145:
    case 134:
        break;
    default:
        return nullptr;
    }
    const CTitleBarManager& manager = Manager();
    CMenu* loaded = manager.m_loadedMenu ? manager.m_loadedMenu(m_menuId) : nullptr;
    return loaded ? loaded->GetSubMenu(0) : nullptr;
}

void CCaptionMenuButton::Draw(CDC* dc, const RECT& clip) {
    if (!ShouldDraw(clip))
        return;
    // An active title stays lit while its menu is open, even after the pointer has left it.
    const bool lit = m_hover || m_pressed || Manager().m_activeMenuButton == this;
    dc->FillSolidRect(&m_backgroundRect, lit ? CUITheme::GetColor012() : CUITheme::GetColor003());
    DrawButtonText(dc, m_font, m_text, m_textRect, CUITheme::GetColor011());
}

// Blocks until the menu closes, so the title is made active and repainted before that. The caller
// must have checked that the owner has a window. The window goes to the foreground first, since a
// pop-up may otherwise stay open when the user clicks elsewhere. Commands go to the main window,
// not to the owner.
void CCaptionMenuButton::OpenMenu(CMenu* menu) {
    ::SetForegroundWindow(m_owner->GetSafeHwnd());
    Manager().SetActiveMenuButton(this);
    RepaintTitleBar();
    CRect w;
    m_owner->GetWindowRect(&w);
    menu->TrackPopupMenu(TPM_RIGHTBUTTON, w.left + m_backgroundRect.left - 1,
                         w.top + m_backgroundRect.bottom, AfxGetMainWnd());
}

void CCaptionMenuButton::OnLButtonDown() {
    CTitleBarManager& manager = Manager();
    // A click on the open title closes the menu state instead of reopening it.
    if (manager.m_activeMenuButton == this) {
        manager.SetActiveMenuButton(nullptr);
        return;
    }
    CMenu* menu = GetPopupMenu();
    if (!menu || !m_owner || !m_owner->GetSafeHwnd())
        return;
    // Tells OnMouseEnter that the loop below is running, so it queues its title instead of opening
    // a menu inside the open one.
    manager.m_menuTracking = 1;
    g_menuBarHook = ::SetWindowsHookEx(WH_MOUSE_LL, &MenuBarMouseHook, AfxGetInstanceHandle(), 0);
    // A pop-up runs modally here, so a title the pointer moves onto closes the open menu and is
    // opened next by this loop rather than from inside the open one.
    CCaptionMenuButton* next = this;
    // Drops a title left in the queue, which would otherwise open after this menu closes.
    manager.m_nextMenuButton = nullptr;
    while (next && menu) {
        next->OpenMenu(menu);
        // Takes the queued title and empties the queue in one step. If the pointer moved from
        // title A to title B, B is found here and opened on the next turn; if the menu closed for
        // another reason, null ends the loop.
        next = std::exchange(Manager().m_nextMenuButton, nullptr);
        menu = next ? next->GetPopupMenu() : nullptr;
    }
    if (g_menuBarHook)
        ::UnhookWindowsHookEx(g_menuBarHook);
    g_menuBarHook = nullptr;
    // However the menu closed (Escape, a pick, a press elsewhere or on its own title, which
    // the toolkit keeps), no title stays active: a stale one would open its menu on the next
    // hover and swallow the next click on it.
    CTitleBarManager& after = Manager();
    after.m_menuTracking = 0;
    if (after.m_activeMenuButton) {
        after.SetActiveMenuButton(nullptr);
        RepaintTitleBar();
    }
}

void CCaptionMenuButton::OnMouseEnter() {
    m_hover = 1;
    HideTip();
    // Moving along an open menu bar opens each title's menu in turn.
    CTitleBarManager& manager = Manager();
    // With no active title this is plain hovering, and nothing opens.
    if (!manager.m_activeMenuButton || !m_owner || !m_owner->GetSafeHwnd())
        return;
    CMenu* menu = GetPopupMenu();
    if (!menu)
        return;
    if (manager.m_menuTracking) {
        // Queued before EndMenu makes the open TrackPopupMenu return, because the loop in
        // OnLButtonDown reads the queue right after that. Making this title active now also stops
        // the hook from posting further moves for it.
        manager.m_nextMenuButton = this;
        manager.SetActiveMenuButton(this);
        RepaintTitleBar();
        ::EndMenu();
        return;
    }
    // Reached while a title is active but m_menuTracking is 0, so no loop would pick up a queued
    // title.
    OpenMenu(menu);
}

LRESULT CCaptionMenuButton::MenuBarMouseHook(int code, WPARAM event, LPARAM data) {
    const auto* info = reinterpret_cast<const MSLLHOOKSTRUCT*>(data);
    if (code == HC_ACTION && info) {
        CTitleBarManager& manager = Manager();
        const POINT p = ToMainWindowPoint(info->pt);
        manager.m_menuTracking = 1;
        // The open pop-up has the pointer, so the frame sees no moves over the title bar: a
        // move onto another menu title is handed to it as one.
        if (event == WM_MOUSEMOVE && manager.m_activeMenuButton &&
            !manager.m_activeMenuButton->GetRect().PtInRect(p)) {
            // MenuRects is compared in window coordinates, but the message carries the screen
            // point, as WM_NCMOUSEMOVE expects.
            for (const CRect& r : manager.MenuRects())
                if (r.PtInRect(p)) {
                    // Posted, not sent, so the hook returns quickly; Windows limits the time a
                    // low-level hook may take. The casts to SHORT keep the low 16 bits of each
                    // coordinate, so a negative one, from a monitor left of the primary, survives
                    // the packing.
                    PostToMainWindow(
                        WM_NCMOUSEMOVE, HTCAPTION,
                        MAKELPARAM(static_cast<SHORT>(info->pt.x), static_cast<SHORT>(info->pt.y)));
                    break;
                }
        }
        if (event == WM_LBUTTONDOWN || event == WM_LBUTTONUP || event == WM_RBUTTONDOWN) {
            CCaptionMenuButton* active = manager.m_activeMenuButton;
            // A press inside the active title leaves it active here; OnLButtonDown clears it once
            // the menu has closed.
            if (active && !active->GetRect().PtInRect(p)) {
                manager.SetActiveMenuButton(nullptr);
                if (event == WM_LBUTTONUP)
                    PostToMainWindow(WM_NCLBUTTONDOWN, 1, 0);
            }
            // Runs for each of these three events, wherever the pointer is, so no button keeps a
            // hover look from before the click.
            manager.ClearHot();
            PostToMainWindow(WM_REPAINT_TITLE_BAR);
        }
    }
    return ::CallNextHookEx(g_menuBarHook, code, event, data);
}
