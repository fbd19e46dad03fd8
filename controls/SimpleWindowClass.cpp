/*
 * Looks the name up first and registers the class only when that lookup fails, so a repeated call
 * with the same name returns true at once.
 */
#include "controls/SimpleWindowClass.h"

#include "platform/mfc/WinApp.h"
#include "platform/mfc/WinGdi.h"
#include "platform/win/Log.h"

bool RegisterSimpleWindowClass(LPCWSTR className) {
    WNDCLASS wc{};
    const HINSTANCE instance = AfxGetInstanceHandle();
    if (GetClassInfo(instance, className, &wc))
        return true;
    wc = WNDCLASS{};
    wc.style = CS_DBLCLKS;
    // The windows of the class answer through their CWnd, whose default is DefWindowProc.
    wc.lpfnWndProc = nullptr;
    wc.hInstance = instance;
    wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
    // A class background may be a system colour, passed as its index plus one in place of a brush
    // handle.
    wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_BTNFACE + 1));
    wc.lpszClassName = className;
    if (!RegisterClass(&wc)) {
        LogError("controls", "register window class: the name was refused");
        AfxThrowResourceException();
    }
    return true;
}
