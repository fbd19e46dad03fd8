/*
 * Builds the crash text for a plug-in and runs the modal crash report, whose procedure receives
 * the plug-in with the init message, fills in its path and the product name, and on OK switches it
 * off. Both texts start as resource patterns and are filled before use.
 */
#include "plugins/PlugInCrashReport.h"

#include "imaging/ResourceDialog.h"
#include "platform/mfc/DialogItems.h"
#include "platform/mfc/Menu.h"
#include "platform/mfc/Resources.h"
#include "platform/mfc/WinControls.h"
#include "plugins/PlugIn.h"
#include "plugins/PlugInManager.h"
#include "shell/MultiLanguage.h"
#include "shell/WindowHelpers.h"

namespace {

INT_PTR CrashReportProcedure(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    // Only WM_INITDIALOG carries the plug-in in lParam, so it is kept here for the later
    // WM_COMMAND; the static holds one dialog's plug-in at a time.
    static PlugIn* s_plugIn = nullptr;
    switch (message) {
    case WM_INITDIALOG: {
        s_plugIn = reinterpret_cast<PlugIn*>(lParam);
        CenterWindowOnParent(dialog, nullptr);
        SetDlgItemText(dialog, IDC_CRASH_PATH, s_plugIn->GetPath().c_str());
        SetWindowStyleBits(GetDlgItem(dialog, IDC_CRASH_PATH), kPathEllipsisStyle,
                           kPathEllipsisStyle);
        wchar_t pattern[256] = {};
        GetDlgItemText(dialog, IDC_CRASH_TEXT, pattern, 256);
        const CString text =
            FillTextPlaceholders(pattern, {CString(s_plugIn->Manager().GetProductName().c_str())});
        SetDlgItemText(dialog, IDC_CRASH_TEXT, text.GetString());
        return TRUE;
    }
    case WM_COMMAND:
        if (LOWORD(wParam) == IDOK) {
            // Cleared before the caches are saved, because a cache record takes the flags as they
            // stand when it is built.
            s_plugIn->ClearFlag(PlugIn::kEnabled);
            if (IsDlgButtonChecked(dialog, IDC_CRASH_FOR_GOOD) != 0)
                s_plugIn->Manager().SaveInfoCaches(static_cast<unsigned>(-1));
            EndDialog(dialog, 1);
            return TRUE;
        }
        if (LOWORD(wParam) == IDCANCEL) {
            EndDialog(dialog, 0);
            return TRUE;
        }
        return FALSE;
    default:
        return FALSE;
    }
}

} // namespace

std::wstring CrashText(HINSTANCE module, const std::wstring& productName,
                       const std::wstring& fileTitle) {
    wchar_t pattern[512] = {};
    // A string that is missing or empty gives an empty result instead of a pattern to fill.
    if (LoadString(module, IDS_PLUGIN_CRASH_TEXT, pattern, 512) <= 0)
        return std::wstring();
    const CString text =
        FillTextPlaceholders(pattern, {CString(productName.c_str()), CString(fileTitle.c_str())});
    return text.GetString();
}

INT_PTR ShowCrashReportDialog(PlugIn& plugIn) {
    return ShowResourceDialog(plugIn.Manager().GetResourceModule(),
                              MAKEINTRESOURCE(IDD_PLUGIN_CRASH_REPORT), nullptr,
                              CrashReportProcedure, reinterpret_cast<LPARAM>(&plugIn));
}
