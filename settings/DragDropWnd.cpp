/*
 * Shows a translucent picture of a dragged item and keeps it centred on the cursor. The caller
 * sets m_rcItem and m_pRender on the shared manager, then shows, moves and finally destroys the
 * window through it. The window keeps only a raw pointer to the render object and calls it on each
 * paint, so that object must outlive the window.
 */
#include "settings/DragDropWnd.h"

#include "platform/mfc/DC.h"
#include "platform/mfc/GdiObject.h"
#include "platform/mfc/WinApp.h"
#include "platform/win/Log.h"
#include "settings/EnsureWindowClassRegistered.h"

namespace {

constexpr const wchar_t* kClassName = L"DragDropWnd";
constexpr BYTE kFeedbackAlpha = 123;
// WS_POPUP with the bit the feedback window has always carried.
constexpr DWORD kFeedbackStyle = WS_POPUP | 0x100;

// The holder itself is never freed, so no destructor runs for it at program exit; DestroyInstance
// is what frees the manager.
std::unique_ptr<CDragDropWndManager>& Instance() {
    static auto* instance = new std::unique_ptr<CDragDropWndManager>;
    return *instance;
}

} // namespace

BOOL CDragDropWnd::Create(const RECT& rect, CWnd* owner, IDragDropRender* render, int kind,
                          int count) {
    if (!render)
        return FALSE;
    // Stored before the window exists, so that its first paint already finds them.
    m_pRender = render;
    m_nKind = kind;
    m_nCount = count;
    EnsureWindowClassRegistered(kClassName);
    CWnd* parent = owner ? owner : AfxGetMainWnd();
    if (!CreateEx(WS_EX_TOPMOST | WS_EX_TOOLWINDOW, kClassName, L"", kFeedbackStyle, rect, parent,
                  0)) {
        LogWarning("settings", "drag feedback: the window could not be made");
        return FALSE;
    }
    if (owner)
        SetOwner(owner);
    ShowWindow(SW_SHOWNOACTIVATE);
    return TRUE;
}

int CDragDropWnd::OnCreate(LPCREATESTRUCT cs) {
    if (CWnd::OnCreate(cs) == -1)
        return -1;
    ModifyStyleEx(0, WS_EX_LAYERED);
    // Only LWA_ALPHA is given, so the first argument, a colour key, has no effect. An alpha of 123
    // out of 255 is about 48 percent opaque.
    SetLayeredWindowAttributes(255, kFeedbackAlpha, LWA_ALPHA);
    return 0;
}

// Nothing is erased because OnPaint copies a full client-sized bitmap, which avoids flicker.
BOOL CDragDropWnd::OnEraseBkgnd(CDC*) {
    return TRUE;
}

void CDragDropWnd::OnPaint() {
    CPaintDC dc(this);
    CRect client;
    GetClientRect(&client);
    CDC memory;
    memory.CreateCompatibleDC(&dc);
    CBitmap bitmap;
    bitmap.CreateCompatibleBitmap(&dc, client.Width(), client.Height());
    CBitmap* old = memory.SelectObject(&bitmap);
    // Kind 2 passes FALSE as the single flag, any other kind TRUE.
    if (m_pRender)
        m_pRender->DrawDragImage(&memory, m_nKind != 2 ? TRUE : FALSE, m_nCount);
    dc.BitBlt(0, 0, client.Width(), client.Height(), &memory, 0, 0, SRCCOPY);
    memory.SelectObject(old);
}

CDragDropWndManager* CDragDropWndManager::GetInstance() {
    if (!Instance())
        Instance() = std::make_unique<CDragDropWndManager>();
    return Instance().get();
}

void CDragDropWndManager::DestroyInstance() {
    Instance().reset();
}

BOOL CDragDropWndManager::ShowDragWindow(CWnd* owner, int kind, int count) {
    if (m_pDragWnd)
        return TRUE;
    m_pDragWnd = std::make_unique<CDragDropWnd>();
    return m_pDragWnd->Create(m_rcItem, owner, m_pRender, kind, count);
}

void CDragDropWndManager::MoveDragWindow(POINT screen) {
    if (!m_pDragWnd || !m_pDragWnd->GetSafeHwnd())
        return;
    // The size is read back from the window and halved: a 100 by 60 window for the point (500,
    // 300) goes to (450, 270).
    CRect rect;
    m_pDragWnd->GetWindowRect(&rect);
    ::SetWindowPos(m_pDragWnd->GetSafeHwnd(), HWND_TOPMOST, screen.x - rect.Width() / 2,
                   screen.y - rect.Height() / 2, 0, 0,
                   SWP_NOSIZE | SWP_NOACTIVATE | SWP_SHOWWINDOW | SWP_NOOWNERZORDER);
}

void CDragDropWndManager::DestroyDragWindow() {
    if (!m_pDragWnd)
        return;
    // The object can exist without a window when its creation failed; then only the object is
    // deleted.
    if (m_pDragWnd->GetSafeHwnd()) {
        m_pDragWnd->ShowWindow(SW_HIDE);
        m_pDragWnd->DestroyWindow();
    }
    m_pDragWnd.reset();
}
