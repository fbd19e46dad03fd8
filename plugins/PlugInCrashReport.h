// What the host shows after a plug-in crash: the crash text (string 6753) for the debugger
// output, and the crash report dialog (6701). The language module's texts are never used as
// formats: their two tokens are filled by our own substitution.
#pragma once

#include "platform/win/WinTypes.h"

#include <string>

class PlugIn;

constexpr UINT IDS_PLUGIN_CRASH_TEXT = 6753;
constexpr UINT IDD_PLUGIN_CRASH_REPORT = 6701;
constexpr UINT IDD_PLUGIN_LOADING = 6703;
constexpr int IDC_CRASH_PATH = 6718;
constexpr int IDC_CRASH_TEXT = 6719;
constexpr int IDC_CRASH_FOR_GOOD = 6720;
constexpr int IDC_PLUGIN_ICON = 6721;
constexpr int IDC_LOADING_TEXT = 6722;
constexpr int IDC_LOADING_FOLDER = 6727;
constexpr int IDC_LOADING_FILE = 6728;
constexpr DWORD kPathEllipsisStyle = 0x00008000; // SS_PATHELLIPSIS

// String 6753 of the module, its first two placeholders filled with the product name and the
// plug-in's file title.
std::wstring CrashText(HINSTANCE module, const std::wstring& productName,
                       const std::wstring& fileTitle);

// Modal, without owner. OK (1) leaves the plug-in off (and saves the caches when the check box
// is ticked); Cancel (0); -1 when the dialog is missing.
INT_PTR ShowCrashReportDialog(PlugIn& plugIn);
