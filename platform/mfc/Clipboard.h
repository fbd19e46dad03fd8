// The clipboard of the window system: Unicode text and formats registered by name. Data is
// handed over in global memory blocks, as on Windows. Main thread only.
#pragma once

#include "platform/mfc/WinUser.h"
#include "platform/win/GlobalMemory.h"

#include <string>
#include <string_view>

using CLIPFORMAT = WORD;

constexpr UINT CF_TEXT = 1;
// Text in the OEM code page; here the same text as CF_TEXT.
constexpr UINT CF_OEMTEXT = 7;
constexpr UINT CF_UNICODETEXT = 13;
constexpr UINT CF_HDROP = 15;

// The same number for the same name (letter case aside), 0xC000 or above; 0 for an empty name.
UINT RegisterClipboardFormat(LPCWSTR name);
int GetClipboardFormatName(UINT format, LPWSTR buffer, int maxCount);

// FALSE while another window has the clipboard open.
BOOL OpenClipboard(HWND owner);
BOOL CloseClipboard();
// Only while open; the opener becomes the owner.
BOOL EmptyClipboard();
// Only while open. The clipboard takes the block and frees it; null on failure (and the caller
// keeps the block).
HANDLE SetClipboardData(UINT format, HANDLE data);
// Only while open. The block belongs to the clipboard and stays valid until the clipboard is
// closed.
HANDLE GetClipboardData(UINT format);
BOOL IsClipboardFormatAvailable(UINT format);

// Puts Unicode text on the clipboard for owner, as the only format; false (the cause logged)
// when the clipboard cannot be opened or does not take the text.
bool PutTextOnClipboard(HWND owner, std::wstring_view text);
// The clipboard's Unicode text up to its first terminator; empty when there is none or the
// clipboard cannot be opened.
std::wstring ClipboardText(HWND owner);
