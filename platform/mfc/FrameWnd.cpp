/*
 * Gives a frame window its class, title, menu handle and accelerator table, and ends the program
 * when the main frame closes. Both creation paths go through CreateEx, with PreCreateWindow
 * supplying the class when none is named. The object deletes itself once its window is gone, so
 * frames must be allocated with new and not touched after destruction.
 */
#include "platform/mfc/FrameWnd.h"

#include "platform/mfc/Resources.h"
#include "platform/mfc/WinApp.h"
#include "platform/mfc/WinGdi.h"
#include "platform/mfc/WindowClass.h"

#include <algorithm>
#include <iterator>
#include <string>

namespace {

void RegisterFrameClass() {
    // The static initialiser runs once, at the first frame that needs the class; a failed
    // registration is not tried again. The background is a system colour index plus one, the
    // Windows convention that keeps index 0 apart from a null brush.
    static const bool done = [] {
        WNDCLASS wc{};
        wc.style = CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW;
        wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
        wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_WINDOW + 1));
        wc.lpszClassName = kAfxFrameOrViewClass;
        return RegisterClass(&wc) != 0;
    }();
    (void)done;
}

} // namespace

BOOL CFrameWnd::Create(LPCWSTR className, LPCWSTR title, DWORD style, const RECT& rect,
                       CWnd* parent, LPCWSTR menuName, DWORD exStyle) {
    if (menuName) {
        // Loaded before the window exists, so a missing menu fails without leaving a window
        // behind.
        HMENU menu = ::LoadMenu(nullptr, menuName);
        if (!menu)
            return FALSE;
        m_menu = menu;
    }
    return CreateEx(exStyle, className, title, style, rect, parent, 0);
}

BOOL CFrameWnd::LoadFrame(UINT resourceId, DWORD style, CWnd* parent, void* context) {
    wchar_t text[512] = {};
    const int length = ::LoadString(nullptr, resourceId, text, static_cast<int>(std::size(text)));
    std::wstring title(text, static_cast<size_t>(std::max(0, length)));
    // Only the first line of the resource string is the title: "Viewer\nDocument" gives "Viewer".
    // With no line break the whole string is kept.
    title = title.substr(0, title.find(L'\n'));
    // A table loaded earlier is kept, and a failed load here does not stop the frame from being
    // created.
    if (!m_hAccelTable)
        LoadAccelTable(MAKEINTRESOURCE(resourceId));
    return CreateEx(0, nullptr, title.c_str(), style, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                    CW_USEDEFAULT, parent ? parent->GetSafeHwnd() : nullptr, nullptr, context);
}

BOOL CFrameWnd::LoadAccelTable(LPCWSTR name) {
    if (m_hAccelTable)
        return FALSE;
    m_hAccelTable = LoadAccelerators(nullptr, name);
    return m_hAccelTable != nullptr;
}

BOOL CFrameWnd::SetMenu(CMenu* menu) {
    m_menu = menu ? menu->GetSafeHmenu() : nullptr;
    // The handle is stored either way; the result tells only whether there is a window.
    return m_hWnd != nullptr;
}

CMenu* CFrameWnd::GetMenu() const {
    // The stored handle may have been destroyed since, so it is checked at each call.
    return m_menu && IsMenu(m_menu) ? CMenu::FromHandle(m_menu) : nullptr;
}

BOOL CFrameWnd::PreCreateWindow(CREATESTRUCT& cs) {
    if (!cs.hInstance)
        cs.hInstance = AfxGetInstanceHandle();
    if (!cs.lpszClass) {
        RegisterFrameClass();
        cs.lpszClass = kAfxFrameOrViewClass;
    }
    if (cs.style & FWS_ADDTOTITLE)
        cs.style |= static_cast<LONG>(FWS_PREFIXTITLE);
    cs.dwExStyle |= WS_EX_CLIENTEDGE;
    return TRUE;
}

BOOL CFrameWnd::PreTranslateMessage(MSG* msg) {
    // Only messages from WM_KEYDOWN to WM_SYSKEYUP are offered to the table; TRUE means the key
    // became a command and needs no further handling.
    if (msg && m_hAccelTable && msg->message >= WM_KEYDOWN && msg->message <= WM_SYSKEYUP)
        return ::TranslateAccelerator(m_hWnd, m_hAccelTable, msg) != 0;
    return FALSE;
}

void CFrameWnd::OnClose() {
    // Asked before DestroyWindow, because PostNcDestroy deletes this object; afterwards only the
    // local may be used.
    const bool mainWindow = AfxGetMainWnd() == this;
    DestroyWindow();
    if (mainWindow)
        PostQuitMessage(0);
}

void CFrameWnd::PostNcDestroy() {
    delete this;
}
