/*
 * The dialog replaces the system frame by handling the non-client messages itself. OnNcCreate
 * builds the caption buttons, OnNcCalcSize reserves the frame and marks the button layout stale,
 * and OnNcPaint redoes that layout before drawing everything through a memory bitmap. The mouse
 * handlers change the button states and repaint synchronously; a completed click becomes a
 * WM_SYSCOMMAND. Button rectangles, drawing and hit tests all use window coordinates, with the
 * origin at the window's top left corner.
 */
#include "controls/RFDialog.h"

#include "controls/DpiScale.h"
#include "controls/UITheme.h"
#include "platform/mfc/DC.h"
#include "platform/mfc/Menu.h"

#include <algorithm>

namespace {
int SX(int v) {
    return CDpiScale::ScaleXByStep(v);
}
int SY(int v) {
    return CDpiScale::ScaleYByStep(v);
}

// The hit codes from HTLEFT to HTBOTTOMRIGHT are consecutive and cover the four edges and four
// corners.
bool IsMoveOrSizeHit(UINT hitTest) {
    return hitTest == HTCAPTION || (hitTest >= HTLEFT && hitTest <= HTBOTTOMRIGHT);
}
} // namespace

CRFDialog::CRFDialog(UINT templateId, CWnd* parent)
    : CDialogEx(templateId, parent), m_backgroundColor(CUITheme::GetColor003()) {
    // A positive height asks for the cell height, which includes internal leading, not the
    // character height.
    m_titleFont.CreateFont(SY(18), 0, 0, 0, 400, FALSE, FALSE, FALSE, ANSI_CHARSET,
                           OUT_STROKE_PRECIS, CLIP_STROKE_PRECIS, PROOF_QUALITY, 0, L"Tahoma");
}

CRFDialog::~CRFDialog() {
    m_captionButtons.clear();
}

BOOL CRFDialog::OnInitDialog() {
    CDialogEx::OnInitDialog();
    return TRUE;
}

void CRFDialog::LayoutClient(const CRect&) {}

void CRFDialog::DrawCaption(CDC*, const CRect&) {}

// The buttons exist only after OnNcCreate, so an earlier call does nothing, and creating the
// window again resets the flag. The flag is tested on release, in OnNcLButtonUp.
void CRFDialog::DisableMaximizeButton() {
    if (m_captionButtons.size() > RFDialogCaptionButton::Maximize)
        m_captionButtons[RFDialogCaptionButton::Maximize].disabled = 1;
}

// Each side is clamped at zero, so a side that stops short of the work area counts as no overhang.
// With a work area from 0 to 1920 and a window from -8 to 1928, left and right both give 8.
// Without a window, when not maximised, or if the monitor query fails, all four are zero.
CRect CRFDialog::MaximizedOverhang() const {
    if (!GetSafeHwnd() || !IsZoomed())
        return CRect(0, 0, 0, 0);
    CRect window;
    GetWindowRect(&window);
    MONITORINFO info{};
    info.cbSize = sizeof(info);
    if (!::GetMonitorInfo(::MonitorFromWindow(GetSafeHwnd(), MONITOR_DEFAULTTONEAREST), &info))
        return CRect(0, 0, 0, 0);
    const CRect work(info.rcWork);
    return CRect(std::max(0L, static_cast<long>(work.left - window.left)),
                 std::max(0L, static_cast<long>(work.top - window.top)),
                 std::max(0L, static_cast<long>(window.right - work.right)),
                 std::max(0L, static_cast<long>(window.bottom - work.bottom)));
}

BOOL CRFDialog::OnNcCreate(LPCREATESTRUCT cs) {
    if (!CDialogEx::OnNcCreate(cs))
        return FALSE;
    // A row's position becomes both the button's id and its index in m_captionButtons, which other
    // methods index with the RFDialogCaptionButton constants, so the row order must match them.
    // Restore starts hidden because it shares its place with Maximize.
    struct Row {
        CThemeImage* image;
        const wchar_t* name;
        COLORREF hover, pressed;
        int visible;
    } const rows[4] = {
        {CUITheme::GetPreviewCloseImage(), L"Close", CUITheme::GetColor007(),
         CUITheme::GetColor009(), 1},
        {CUITheme::GetPreviewMaxImage(), L"Maximize", CUITheme::GetColor008(),
         CUITheme::GetColor010(), 1},
        {CUITheme::GetPreviewRestoreImage(), L"Restore", CUITheme::GetColor008(),
         CUITheme::GetColor010(), 0},
        {CUITheme::GetPreviewMinImage(), L"Minimize", CUITheme::GetColor008(),
         CUITheme::GetColor010(), 1},
    };
    m_captionButtons.clear();
    for (int i = 0; i < 4; ++i) {
        RFDialogCaptionButton& b = m_templates[i];
        b = RFDialogCaptionButton{};
        b.owner = GetSafeHwnd();
        b.id = i;
        b.SetImage(*rows[i].image);
        b.normalColor = CUITheme::GetColor003();
        b.hoverColor = rows[i].hover;
        b.pressedColor = rows[i].pressed;
        b.name = rows[i].name;
        b.visible = rows[i].visible;
        m_captionButtons.push_back(b);
    }
    return TRUE;
}

// The first rectangle comes in as the proposed window and goes out as the client area; what is
// taken off becomes the frame. If scaling leaves the sizes unchanged, an 800 by 600 window keeps a
// client area of 796 by 562: 2 off each side and the bottom, 36 off the top. The base class is not
// called, so no system frame is reserved as well.
void CRFDialog::OnNcCalcSize(BOOL calcValidRects, NCCALCSIZE_PARAMS* params) {
    if (!calcValidRects || m_customFrameDisabled || !params)
        return;
    RECT& rc = params->rgrc[0];
    // A maximised window may hang over the work area; its frame starts at the visible edge.
    const CRect over = MaximizedOverhang();
    const bool zoomed = GetSafeHwnd() && IsZoomed();
    rc.left += zoomed ? over.left : SX(2);
    rc.right -= zoomed ? over.right : SX(2);
    rc.bottom -= zoomed ? over.bottom : SY(2);
    rc.top += SY(34) + SY(2) + (zoomed ? over.top : 0);
    m_layoutPending = 1;
}

void CRFDialog::OnSize(UINT type, int cx, int cy) {
    CDialogEx::OnSize(type, cx, cy);
    CRect window;
    GetWindowRect(&window);
    CRect shape(0, 0, window.Width(), window.Height());
    // When maximised, the shape is cut back to the work area, so the overhanging part does not
    // show on a neighbouring monitor.
    if (!m_customFrameDisabled && IsZoomed()) {
        const CRect over = MaximizedOverhang();
        shape = CRect(over.left, over.top, shape.right - over.right, shape.bottom - over.bottom);
    }
    // SetWindowRgn hands the region to the system, so it is detached to keep the CRgn destructor
    // from deleting a handle the window now uses.
    CRgn region;
    region.CreateRectRgn(shape.left, shape.top, shape.right + 1, shape.bottom + 1);
    ::SetWindowRgn(GetSafeHwnd(), static_cast<HRGN>(region.Detach()), TRUE);
    CRect client;
    GetClientRect(&client);
    LayoutClient(client);
}

// Places the buttons from the right edge inwards and needs all four entries, which OnNcPaint
// checks first. With a right edge of 798 and buttons 30 wide, Close starts at 768, Maximize and
// Restore both at 738, and Minimize at 708.
void CRFDialog::LayoutCaptionButtons() {
    CRect window;
    GetWindowRect(&window);
    CRect area(0, 0, window.Width(), window.Height());
    const CRect over = MaximizedOverhang();
    area.DeflateRect(over.left, over.top, over.right, over.bottom);
    area.DeflateRect(SX(2), SY(2));
    int right = area.right;
    for (int id : {RFDialogCaptionButton::Close, RFDialogCaptionButton::Maximize}) {
        RFDialogCaptionButton& b = m_captionButtons[id];
        b.MoveTo(right - b.buttonRect.Width(), area.top);
        right = b.buttonRect.left;
    }
    m_captionButtons[RFDialogCaptionButton::Restore].MoveTo(
        m_captionButtons[RFDialogCaptionButton::Maximize].buttonRect.left, area.top);
    RFDialogCaptionButton& minimize = m_captionButtons[RFDialogCaptionButton::Minimize];
    minimize.MoveTo(right - minimize.buttonRect.Width(), area.top);
}

void CRFDialog::OnNcPaint() {
    if (m_customFrameDisabled || m_captionButtons.size() < 4)
        return;
    CWindowDC dc(this);
    CRect window;
    GetWindowRect(&window);
    const CSize size(window.Width(), window.Height());
    if (m_layoutPending) {
        LayoutCaptionButtons();
        m_layoutPending = 0;
    }
    CRect client;
    GetClientRect(&client);
    ClientToScreen(&client);
    client.OffsetRect(-window.left, -window.top);
    // Cutting out the client area lets the full-size copy at the end touch only the frame, leaving
    // child controls and client drawing alone.
    dc.ExcludeClipRect(&client);
    CRect clip;
    dc.GetClipBox(&clip);

    CDC memory;
    CBitmap bitmap;
    if (!memory.CreateCompatibleDC(&dc) || !bitmap.CreateCompatibleBitmap(&dc, size.cx, size.cy))
        return;
    CBitmap* previous = memory.SelectObject(&bitmap);
    memory.FillSolidRect(0, 0, size.cx, size.cy, CUITheme::GetColor003());
    // The border has an outer line in the edge colour and an inner one SX(1) thick. With SY(2) = 4
    // and SX(1) = 2, the outer band is 4 - 2 = 2 and the inner line fills the other 2.
    const int band = SY(2) - SX(1);
    const int side = SX(2) - SX(1);
    const COLORREF edge = CUITheme::GetColor080();
    memory.FillSolidRect(0, 0, size.cx, band, edge);
    memory.FillSolidRect(0, size.cy - band, size.cx, band, edge);
    memory.FillSolidRect(0, 0, side, size.cy, edge);
    memory.FillSolidRect(size.cx - side, 0, side, size.cy, edge);
    memory.FillSolidRect(0, band, size.cx, SX(1), CUITheme::GetColor002());
    memory.FillSolidRect(0, size.cy - SY(2), size.cx, SX(1), CUITheme::GetColor002());

    // Exactly one of the two buttons sharing a slot is visible after this, and ButtonAt skips the
    // hidden one, so hit tests follow the state last painted.
    const bool zoomed = IsZoomed();
    m_captionButtons[RFDialogCaptionButton::Maximize].visible = zoomed ? 0 : 1;
    m_captionButtons[RFDialogCaptionButton::Restore].visible = zoomed ? 1 : 0;
    if (!clip.IsRectEmpty())
        for (const RFDialogCaptionButton& b : m_captionButtons)
            if (b.visible && b.image)
                b.Draw(&memory);
    DrawCaption(&memory, clip);
    dc.BitBlt(0, 0, size.cx, size.cy, &memory, 0, 0, SRCCOPY);
    // The bitmap is destroyed before the memory DC, and GDI does not delete a bitmap that is still
    // selected, so the old one goes back first.
    memory.SelectObject(previous);
}

// The returned pointer refers into m_captionButtons and is valid only until OnNcCreate refills
// that vector.
RFDialogCaptionButton* CRFDialog::ButtonAt(CPoint screenPoint) {
    CRect window;
    GetWindowRect(&window);
    const CPoint p(screenPoint.x - window.left, screenPoint.y - window.top);
    for (RFDialogCaptionButton& b : m_captionButtons)
        if (b.visible && b.buttonRect.PtInRect(p))
            return &b;
    return nullptr;
}

RFDialogCaptionButton* CRFDialog::ActiveButton() {
    for (RFDialogCaptionButton& b : m_captionButtons)
        if (b.visible && b.active)
            return &b;
    return nullptr;
}

void CRFDialog::ClearButtonStates() {
    for (RFDialogCaptionButton& b : m_captionButtons)
        b.ClearStates();
}

// A WM_NCPAINT with wParam 1 asks for the whole frame, and sending it paints before the call
// returns.
void CRFDialog::RepaintFrame() {
    SendMessage(WM_NCPAINT, 1, 0);
}

// Marks the button under the cursor as the single active one, repainting only when it changes; off
// the buttons, each move clears and repaints. m_pressedId is left alone: pressing Close, sliding
// to Maximize and releasing there does nothing, while sliding back to Close first still counts as
// a click.
void CRFDialog::OnNcMouseMove(UINT hitTest, CPoint screenPoint) {
    if (!m_ncTracking) {
        TRACKMOUSEEVENT track{sizeof(TRACKMOUSEEVENT), TME_LEAVE | TME_NONCLIENT, GetSafeHwnd(), 1};
        m_ncTracking = ::TrackMouseEvent(&track) ? 1 : 0;
    }
    RFDialogCaptionButton* under = ButtonAt(screenPoint);
    if (!under) {
        ClearButtonStates();
        RepaintFrame();
        return;
    }
    if (under != ActiveButton()) {
        ClearButtonStates();
        under->active = 1;
        under->hovered = 1;
        RepaintFrame();
    }
    CDialogEx::OnNcMouseMove(hitTest, screenPoint);
}

// A press on a button stops here, since default processing would start the system's own caption
// handling. Elsewhere, only caption and border hits are passed on. Resetting m_pressedId first
// means a press that misses the buttons cannot match any id on release.
void CRFDialog::OnNcLButtonDown(UINT hitTest, CPoint screenPoint) {
    ClearButtonStates();
    m_pressedId = -1;
    if (RFDialogCaptionButton* b = ButtonAt(screenPoint)) {
        m_ncPressed = 1;
        m_pressedId = b->id;
        b->active = 1;
        b->pressed = 1;
        RepaintFrame();
        return;
    }
    if (IsMoveOrSizeHit(hitTest))
        CDialogEx::OnNcLButtonDown(hitTest, screenPoint);
}

void CRFDialog::OnNcLButtonUp(UINT, CPoint screenPoint) {
    const bool pressed = m_ncPressed != 0;
    m_ncPressed = 0;
    RFDialogCaptionButton* under = ButtonAt(screenPoint);
    // Only a press and release on the same enabled button is a click.
    UINT command = 0;
    // The command is worked out before the states are cleared, because ActiveButton depends on
    // them. It is sent last, since it may close the dialog and nothing here should touch the
    // buttons afterwards.
    if (pressed && under && under == ActiveButton() && under->id == m_pressedId && !under->disabled)
        command = under->Command();
    m_pressedId = -1;
    ClearButtonStates();
    RepaintFrame();
    if (command)
        SendMessage(WM_SYSCOMMAND, command, 0);
}

void CRFDialog::OnNcLButtonDblClk(UINT, CPoint screenPoint) {
    if (ButtonAt(screenPoint))
        return;
    SendMessage(WM_SYSCOMMAND, IsZoomed() ? SC_RESTORE : SC_MAXIMIZE, 0);
}

void CRFDialog::OnNcMouseHover(UINT hitTest, CPoint screenPoint) {
    m_ncTracking = 1;
    CDialogEx::OnNcMouseHover(hitTest, screenPoint);
}

// Repaints the client area on each move while any corner lies off every monitor, and once more on
// the first move with all corners back. The right and bottom edges are exclusive, hence the -1: a
// window ending exactly at the screen's edge still counts as inside.
void CRFDialog::OnMoving(const RECT* proposed) {
    CRect window;
    if (proposed)
        window = *proposed;
    else
        GetWindowRect(&window);
    bool off = false;
    for (POINT corner :
         {POINT{window.left, window.top}, POINT{window.right - 1, window.top},
          POINT{window.left, window.bottom - 1}, POINT{window.right - 1, window.bottom - 1}})
        off = off || ::MonitorFromPoint(corner, MONITOR_DEFAULTTONULL) == nullptr;
    if (off || m_offMonitor) {
        Invalidate();
        UpdateWindow();
    }
    m_offMonitor = off ? 1 : 0;
}

// The system drops the tracking request once it delivers the leave message, so clearing the flag
// lets the next OnNcMouseMove ask again.
LRESULT CRFDialog::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_MOVING)
        OnMoving(reinterpret_cast<const RECT*>(lParam));
    else if (message == WM_NCMOUSELEAVE)
        m_ncTracking = 0;
    return CDialogEx::WindowProc(message, wParam, lParam);
}
