#include "app/ReelforgeFrame.h"

#include "app/AutoSave.h"
#include "app/ProductName.h"
#include "app/SingleInstance.h"
#include "controls/DpiScale.h"
#include "controls/UITheme.h"
#include "platform/mfc/DC.h"
#include "platform/mfc/WinApp.h"
#include "platform/mfc/WindowClass.h"
#include "platform/win/Log.h"
#include "platform/win/Thread.h"
#include "plugins/PlugInManager.h"

BEGIN_MESSAGE_MAP(CReelforgeFrame, CFrameWnd)
ON_MESSAGE(WM_RF_BRING_TO_FRONT, OnBringToFront)
ON_MESSAGE(kMsgPlugInFault, OnPlugInFault)
END_MESSAGE_MAP()

CReelforgeFrame::~CReelforgeFrame() = default;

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
    return 0;
}

void CReelforgeFrame::OnDestroy() {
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
