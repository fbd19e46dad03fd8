/*
 * Puts a text on a hint window or takes the window down, and does nothing when the pointer is null
 * or the window has no handle.
 */
#include "settings/TipWindowText.h"

#include "platform/mfc/TipWindow.h"

CString MakeTipWindowBody(const CString& body) {
    CString text = body;
    text.Replace(L"\\n", L"\n");
    text.Remove(L'\r');
    return text;
}

void ShowTipWindowText(CTipWindow* window, POINT point, const CString& body, const CString& title,
                       int firstTime, int secondTime, int styleFlag) {
    if (!window || !window->GetSafeHwnd())
        return;
    // A hint still showing goes down before its text is replaced, so the new one starts afresh.
    window->HideTipWindow();
    window->SetTipText(title, MakeTipWindowBody(body), FALSE);
    window->ShowTipWindow(point, static_cast<DWORD>(styleFlag), static_cast<UINT>(firstTime),
                          static_cast<UINT>(secondTime));
}

void HideTipWindowText(CTipWindow* window) {
    if (window && window->GetSafeHwnd())
        window->HideTipWindow();
}
