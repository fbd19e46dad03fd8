// Window classes: the class style (double clicks), cursor and background brush that windows of a
// class share. Main thread only.
#pragma once

#include "platform/mfc/WinUser.h"
#include "platform/win/String.h"

using WNDPROC = LRESULT (*)(HWND, UINT, WPARAM, LPARAM);

struct WNDCLASS {
    UINT style;
    WNDPROC lpfnWndProc; // kept for the record; windows are served by their CWnd
    int cbClsExtra;
    int cbWndExtra;
    HINSTANCE hInstance;
    HICON hIcon;
    HCURSOR hCursor;
    HBRUSH hbrBackground; // a brush, or a system colour index plus one
    LPCWSTR lpszMenuName;
    LPCWSTR lpszClassName;
};
using WNDCLASSW = WNDCLASS;

// 0 when the name is taken or missing.
ATOM RegisterClass(const WNDCLASS* wc);
BOOL UnregisterClass(LPCWSTR className, HINSTANCE instance);
// The registered record; lpszClassName points at the registry's own copy of the name.
BOOL GetClassInfo(HINSTANCE instance, LPCWSTR className, WNDCLASS* wc);
LONG_PTR GetClassLongPtr(HWND hwnd, int index);
LONG_PTR SetClassLongPtr(HWND hwnd, int index, LONG_PTR value);
constexpr int GCL_STYLE = -26;
constexpr int GCLP_HCURSOR = -12;
constexpr int GCLP_HBRBACKGROUND = -10;

// MFC: a class of that style, cursor and brush under a generated "Afx:..." name, registered on
// first use and shared afterwards. Throws CResourceException when registration fails.
LPCWSTR AfxRegisterWndClass(UINT classStyle, HCURSOR cursor = nullptr, HBRUSH background = nullptr,
                            HICON icon = nullptr);
// The class MFC's CWnd::Create uses when given none: double clicks, arrow cursor, no brush.
inline constexpr const wchar_t* kAfxWndClass = L"AfxWnd";

// Raised where MFC raises its resource exception.
class CResourceException {
public:
    virtual ~CResourceException() = default;
};
void AfxThrowResourceException();
