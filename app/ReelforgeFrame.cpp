#include "app/ReelforgeFrame.h"

#include "app/AutoSave.h"
#include "app/CaptionButtons.h"
#include "app/ProductName.h"
#include "app/SingleInstance.h"
#include "app/TitleBarManager.h"
#include "controls/DpiScale.h"
#include "controls/UITheme.h"
#include "document/TipWindowText.h"
#include "platform/mfc/DC.h"
#include "platform/mfc/GdiObject.h"
#include "platform/mfc/Menu.h"
#include "platform/mfc/Monitor.h"
#include "platform/mfc/WinApp.h"
#include "platform/mfc/WinControls.h"
#include "platform/mfc/WindowClass.h"
#include "platform/win/Log.h"
#include "platform/win/Thread.h"
#include "plugins/PlugInManager.h"

#include <cstdlib>

BEGIN_MESSAGE_MAP(CReelforgeFrame, CFrameWnd)
ON_MESSAGE(WM_RF_BRING_TO_FRONT, OnBringToFront)
ON_MESSAGE(kMsgPlugInFault, OnPlugInFault)
ON_MESSAGE(WM_CAPTION_BUTTON_CLICKED, OnCaptionButtonClicked)
ON_MESSAGE(WM_REPAINT_TITLE_BAR, OnRepaintTitleBar)
END_MESSAGE_MAP()

namespace {

int SY(int n) {
    return CDpiScale::ScaleYByStep(n);
}

// The two title rows and the frame line above the client area.
int TitleBarHeight() {
    return SY(56) + SY(2);
}

bool IsSizingHit(UINT hit) {
    return hit == HTCLIENT || hit == HTCAPTION || (hit >= HTLEFT && hit <= HTBOTTOMRIGHT);
}

} // namespace

CReelforgeFrame::~CReelforgeFrame() {
    DeleteTitleBarManager();
}

BOOL CReelforgeFrame::PreCreateWindow(CREATESTRUCT& cs) {
    if (!CFrameWnd::PreCreateWindow(cs))
        return FALSE;
    if (cs.hInstance) {
        // A copy of the frame class under the name a second instance looks for.
        WNDCLASS wc{};
        if (GetClassInfo(cs.hInstance, cs.lpszClass, &wc)) {
            WNDCLASS existing{};
            wc.lpszClassName = kMainWindowClassName;
            if (!GetClassInfo(cs.hInstance, kMainWindowClassName, &existing) && !RegisterClass(&wc))
                LogError("app", "the main window class cannot be registered");
            cs.lpszClass = kMainWindowClassName;
        }
    }
    cs.lpszName = kProductName;
    cs.dwExStyle &= ~static_cast<DWORD>(WS_EX_CLIENTEDGE);
    cs.style &= ~static_cast<LONG>(WS_BORDER | FWS_ADDTOTITLE);
    cs.style |= static_cast<LONG>(WS_CLIPCHILDREN | WS_CLIPSIBLINGS);
    return TRUE;
}

int CReelforgeFrame::OnCreate(LPCREATESTRUCT cs) {
    if (CFrameWnd::OnCreate(cs) == -1)
        return -1;
    if (!m_otherInstances.Start(GetSafeHwnd()))
        LogWarning("app", "second starts cannot reach this editor");
    GetPlugInManager().SetFaultNotice(GetSafeHwnd(), kMsgPlugInFault);
    if (m_tipWindow.Create(this))
        GetTitleBarManager()->m_tipWindow = &m_tipWindow;
    else
        LogWarning("app", "the title bar's tips cannot be shown: no tip window");
    return 0;
}

void CReelforgeFrame::OnDestroy() {
    GetTitleBarManager()->m_tipWindow = nullptr;
    GetPlugInManager().SetFaultNotice(nullptr, 0);
    m_otherInstances.Stop();
    CFrameWnd::OnDestroy();
}

BOOL CReelforgeFrame::OnEraseBkgnd(CDC* dc) {
    CRect client;
    GetClientRect(&client);
    dc->FillSolidRect(&client, CUITheme::GetColor025());
    CRect band = client;
    band.bottom = band.top + CDpiScale::ScaleY(1);
    dc->FillSolidRect(&band, CUITheme::GetColor027());
    return TRUE;
}

void CReelforgeFrame::OnTimer(UINT_PTR id) {
    if (id == kAutoSaveTimerId) {
        OnAutoSaveTimer();
        return;
    }
    CFrameWnd::OnTimer(id);
}

LRESULT CReelforgeFrame::OnPlugInFault(WPARAM, LPARAM) {
    AutoSaveProject(1);
    return 0;
}

LRESULT CReelforgeFrame::OnBringToFront(WPARAM, LPARAM) {
    if (m_producing)
        return 1;
    const DWORD self = GetCurrentThreadId();
    const DWORD foreground = GetWindowThreadProcessId(::GetForegroundWindow(), nullptr);
    AttachThreadInput(self, foreground, TRUE);
    CWnd* main = AfxGetMainWnd() ? AfxGetMainWnd() : this;
    main->ShowWindow(SW_SHOWMAXIMIZED);
    ::SetWindowPos(main->GetSafeHwnd(), HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    ::SetWindowPos(main->GetSafeHwnd(), HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    ::SetForegroundWindow(main->GetSafeHwnd());
    AttachThreadInput(self, foreground, FALSE);
    return 1;
}

// --- title bar and non-client area
// ----------------------------------------------------------------

BOOL CReelforgeFrame::OnNcCreate(LPCREATESTRUCT cs) {
    if (!CFrameWnd::OnNcCreate(cs))
        return FALSE;
    GetTitleBarManager()->CreateButtons(this);
    return TRUE;
}

CPoint CReelforgeFrame::ToWindowPoint(CPoint screenPoint) const {
    CRect w;
    GetWindowRect(&w);
    return CPoint(screenPoint.x - w.left, screenPoint.y - w.top);
}

CRect CReelforgeFrame::MaximizedOverhang() const {
    if (!GetSafeHwnd() || !IsZoomed())
        return CRect(0, 0, 0, 0);
    CRect w;
    GetWindowRect(&w);
    MONITORINFO info{};
    info.cbSize = sizeof(info);
    if (!::GetMonitorInfo(::MonitorFromWindow(GetSafeHwnd(), MONITOR_DEFAULTTONEAREST), &info))
        return CRect(0, 0, 0, 0);
    const int l = w.left - info.rcWork.left;
    const int t = w.top - info.rcWork.top;
    return l < 0 ? CRect(-l, -t, -l, -t) : CRect(0, 0, 0, 0);
}

void CReelforgeFrame::OnNcCalcSize(BOOL calcValidRects, NCCALCSIZE_PARAMS* params) {
    if (!calcValidRects || !params)
        return;
    RECT& rc = params->rgrc[0];
    CTitleBarManager* manager = GetTitleBarManager();
    const bool zoomed = GetSafeHwnd() && IsZoomed();
    if (zoomed) {
        // The overhang over the screen edge comes from the work area, never a fixed amount.
        MONITORINFO info{};
        info.cbSize = sizeof(info);
        int o = 0;
        if (::GetMonitorInfo(::MonitorFromWindow(GetSafeHwnd(), MONITOR_DEFAULTTONEAREST), &info))
            o = std::abs(static_cast<int>(rc.left - info.rcWork.left));
        rc.left += o;
        rc.right -= o;
        rc.bottom -= o;
        rc.top += TitleBarHeight() + o;
    } else {
        rc.top += TitleBarHeight();
        rc.left += SY(2);
        rc.right -= SY(2);
        rc.bottom -= SY(2);
    }
    if (CCaptionButton* b = manager->FindButton(CTitleBarManager::kMaximize))
        b->SetVisible(zoomed ? 0 : 1);
    if (CCaptionButton* b = manager->FindButton(CTitleBarManager::kRestore))
        b->SetVisible(zoomed ? 1 : 0);
    m_layoutNeeded = 1;
}

void CReelforgeFrame::OnNcPaint() {
    if (!GetSafeHwnd())
        return;
    CWindowDC dc(this);
    CRect w;
    GetWindowRect(&w);
    const int width = w.Width();
    const int height = w.Height();
    const CRect over = MaximizedOverhang();
    const bool zoomed = IsZoomed() != 0;
    CRect title(0, 0, width, height);
    if (zoomed)
        title.DeflateRect(over.left, over.top);
    CTitleBarManager* manager = GetTitleBarManager();
    if (m_layoutNeeded) {
        manager->Layout(&dc, title);
        m_layoutNeeded = 0;
    }
    CRect client;
    GetClientRect(&client);
    if (zoomed)
        client.OffsetRect(over.left, over.top + TitleBarHeight());
    else
        client.OffsetRect(SY(2), TitleBarHeight());
    dc.ExcludeClipRect(&client);

    CDC memory;
    CBitmap bitmap;
    if (!memory.CreateCompatibleDC(&dc) || !bitmap.CreateCompatibleBitmap(&dc, width, height)) {
        LogError("app", "paint the title bar: no memory picture");
        return;
    }
    CBitmap* previous = memory.SelectObject(&bitmap);
    memory.FillSolidRect(0, 0, width, height, CUITheme::GetColor003());
    const int s1 = SY(1);
    const int s2 = SY(2);
    const COLORREF outer = CUITheme::GetColor001();
    memory.FillSolidRect(0, 0, width, s1, outer);
    memory.FillSolidRect(0, height - s1, width, s1, outer);
    memory.FillSolidRect(0, 0, s1, height, outer);
    memory.FillSolidRect(width - s1, 0, s1, height, outer);
    const COLORREF inner = CUITheme::GetColor002();
    memory.FillSolidRect(s2 - s1, s2 - s1, width, s1, inner);
    memory.FillSolidRect(s2 - s1, height - s2, width - 2 * s1, s1, inner);
    memory.FillSolidRect(s2 - s1, s1, s1, height - 2 * s1, inner);
    memory.FillSolidRect(width - s2, s1, s1, height - 2 * s1, inner);

    CRect clip;
    dc.GetClipBox(&clip);
    for (const auto& b : manager->Buttons())
        b->Draw(&memory, clip);
    CString text;
    GetWindowText(text);
    manager->DrawTitleTexts(&memory, clip, text);
    dc.BitBlt(0, 0, width, height, &memory, 0, 0, SRCCOPY);
    memory.SelectObject(previous);
}

LRESULT CReelforgeFrame::OnNcHitTest(CPoint screenPoint) {
    switch (GetTitleBarManager()->HitTest(ToWindowPoint(screenPoint))) {
    case CTitleBarManager::kClose:
        return HTCLOSE;
    case CTitleBarManager::kMaximize:
    case CTitleBarManager::kRestore:
        return HTMAXBUTTON;
    case CTitleBarManager::kMinimize:
        return HTMINBUTTON;
    default:
        return CFrameWnd::OnNcHitTest(screenPoint);
    }
}

void CReelforgeFrame::OnNcLButtonDown(UINT hitTest, CPoint screenPoint) {
    CTitleBarManager* manager = GetTitleBarManager();
    manager->ClearHot();
    const int id = manager->HitTest(ToWindowPoint(screenPoint));
    if (id == CTitleBarManager::kNone) {
        if (!IsSizingHit(hitTest))
            return;
        CFrameWnd::OnNcLButtonDown(hitTest, screenPoint);
        manager->m_systemMenuOpen = 0;
        manager->SetActiveMenuButton(nullptr);
        manager->ClearHot();
        return;
    }
    m_ncButtonPressed = 1;
    const HWND self = GetSafeHwnd();
    manager->FindButton(id)->OnLButtonDown();
    // A menu or the system menu ran in between; the frame may be gone.
    if (!::IsWindow(self))
        return;
    manager->m_hotId = id;
    OnNcPaint();
}

void CReelforgeFrame::OnNcLButtonUp(UINT hitTest, CPoint screenPoint) {
    m_ncButtonPressed = 0;
    CTitleBarManager* manager = GetTitleBarManager();
    const int id = manager->HitTest(ToWindowPoint(screenPoint));
    if (id == CTitleBarManager::kNone || id != manager->m_hotId) {
        CFrameWnd::OnNcLButtonUp(hitTest, screenPoint);
        return;
    }
    const HWND self = GetSafeHwnd();
    manager->FindButton(id)->OnLButtonUp();
    // Close may have destroyed and deleted the frame: touch nothing of it then.
    if (!::IsWindow(self) || m_closing)
        return;
    manager->ClearHot();
    OnNcPaint();
}

void CReelforgeFrame::OnNcLButtonDblClk(UINT, CPoint screenPoint) {
    if (GetTitleBarManager()->HitTest(ToWindowPoint(screenPoint)) != CTitleBarManager::kNone)
        return;
    SendMessage(WM_SYSCOMMAND, IsZoomed() ? SC_RESTORE : SC_MAXIMIZE, 0);
}

void CReelforgeFrame::OnNcRButtonDown(UINT, CPoint) {
    CTitleBarManager* manager = GetTitleBarManager();
    manager->SetActiveMenuButton(nullptr);
    manager->m_systemMenuOpen = 0;
    manager->ClearHot();
    OnNcPaint();
}

void CReelforgeFrame::OnNcRButtonUp(UINT hitTest, CPoint screenPoint) {
    if (GetTitleBarManager()->HitTest(ToWindowPoint(screenPoint)) > 0)
        return;
    if (hitTest == HTCAPTION || hitTest == HTSYSMENU)
        TrackSystemMenu(screenPoint);
}

void CReelforgeFrame::TrackSystemMenu(CPoint screenPoint) {
    CMenu* menu = GetSystemMenu(FALSE);
    if (!menu)
        return;
    const bool zoomed = IsZoomed() != 0;
    menu->EnableMenuItem(SC_RESTORE, MF_BYCOMMAND | (zoomed ? MF_ENABLED : MF_GRAYED));
    for (UINT item : {SC_MAXIMIZE, SC_SIZE, SC_MOVE})
        menu->EnableMenuItem(item, MF_BYCOMMAND | (zoomed ? MF_GRAYED : MF_ENABLED));
    menu->TrackPopupMenu(0, screenPoint.x, screenPoint.y, this);
}

void CReelforgeFrame::OnNcMouseMove(UINT hitTest, CPoint screenPoint) {
    CFrameWnd::OnNcMouseMove(hitTest, screenPoint);
    if (!m_ncMouseTracking) {
        TRACKMOUSEEVENT track{sizeof(TRACKMOUSEEVENT), TME_LEAVE | TME_NONCLIENT, GetSafeHwnd(), 1};
        m_ncMouseTracking = ::TrackMouseEvent(&track) ? 1 : 0;
    }
    CTitleBarManager* manager = GetTitleBarManager();
    const CPoint p = ToWindowPoint(screenPoint);
    if (manager->m_menuTracking) {
        // Within the open title or off the menu bar nothing changes.
        CCaptionMenuButton* active = manager->m_activeMenuButton;
        if (!active)
            return;
        bool onOtherTitle = false;
        for (const CRect& r : manager->MenuRects())
            onOtherTitle = onOtherTitle || r.PtInRect(p);
        if (!onOtherTitle || active->GetRect().PtInRect(p))
            return;
    }
    if (!manager->m_hoverTracking)
        return;
    const int id = manager->HitTest(p);
    if (id == manager->m_hotId)
        return;
    manager->ClearHot();
    manager->m_hotId = id;
    const HWND self = GetSafeHwnd();
    if (id == CTitleBarManager::kNone)
        HideTip();
    else
        manager->FindButton(id)->OnMouseEnter();
    if (::IsWindow(self))
        OnNcPaint();
}

void CReelforgeFrame::OnNcMouseHover(UINT, CPoint) {
    m_ncMouseTracking = 0;
}

void CReelforgeFrame::OnNcMouseLeave() {
    m_ncMouseTracking = 0;
    if (m_ncButtonPressed)
        return;
    GetTitleBarManager()->ClearHot();
    OnNcPaint();
    HideTip();
}

void CReelforgeFrame::HideTip() {
    if (m_tipWindow.GetSafeHwnd())
        HideTipWindowText(&m_tipWindow);
}

void CReelforgeFrame::OnLButtonUp(UINT flags, CPoint point) {
    ::ReleaseCapture();
    CPoint screen = point;
    ClientToScreen(&screen);
    // Signed halves, so that a point left of or above the screen's origin survives the packing.
    const LPARAM packed = static_cast<LPARAM>(
        static_cast<DWORD>(static_cast<WORD>(static_cast<SHORT>(screen.y))) << 16 |
        static_cast<WORD>(static_cast<SHORT>(screen.x)));
    PostMessage(WM_NCLBUTTONUP, 0, packed);
    CFrameWnd::OnLButtonUp(flags, point);
}

LRESULT CReelforgeFrame::OnCaptionButtonClicked(WPARAM id, LPARAM) {
    switch (static_cast<int>(id)) {
    case CTitleBarManager::kClose:
        m_closing = 1;
        SendMessage(WM_SYSCOMMAND, SC_CLOSE, 0);
        break;
    case CTitleBarManager::kMaximize:
        SendMessage(WM_SYSCOMMAND, SC_MAXIMIZE, 0);
        break;
    case CTitleBarManager::kRestore:
        SendMessage(WM_SYSCOMMAND, SC_RESTORE, 0);
        break;
    case CTitleBarManager::kMinimize:
        SendMessage(WM_SYSCOMMAND, SC_MINIMIZE, 0);
        break;
    default:
        break;
    }
    return 0;
}

LRESULT CReelforgeFrame::OnRepaintTitleBar(WPARAM, LPARAM) {
    OnNcPaint();
    return 0;
}
