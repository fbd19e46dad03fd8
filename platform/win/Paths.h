// Where things are: the program folder, the user's folders (after XDG), the temporary folder,
// and the Win32 and shell calls that ask for them. The native separator is '/'.
#pragma once

#include "platform/win/WinTypes.h"

#include <cstddef>
#include <string>
#include <string_view>

// Paths stored by the Windows program use '\', so both separate a folder from a name.
constexpr bool IsPathSeparator(wchar_t ch) {
    return ch == L'/' || ch == L'\\';
}
// The position of the last '/' or '\', or npos.
std::size_t FindLastPathSeparator(std::wstring_view path);

// The folder of the running program, without a trailing separator; empty when the system cannot
// tell it.
std::wstring GetProgramFolder();

// $HOME, or the account's home folder when it is not set.
std::wstring GetHomeFolder();

enum class UserFolder {
    LocalAppData, // $XDG_DATA_HOME, or ~/.local/share
    Documents,    // XDG_DOCUMENTS_DIR of the user-dirs.dirs file, or ~/Documents
    Desktop,      // XDG_DESKTOP_DIR of the user-dirs.dirs file, or ~/Desktop
    Cache,        // $XDG_CACHE_HOME, or ~/.cache: written by this user alone
};
// The folder's path without a trailing separator; it need not exist.
std::wstring GetUserFolder(UserFolder folder);

constexpr int CSIDL_DESKTOP = 0x0000;
constexpr int CSIDL_PERSONAL = 0x0005;
constexpr int CSIDL_MYDOCUMENTS = CSIDL_PERSONAL;
constexpr int CSIDL_DESKTOPDIRECTORY = 0x0010;
constexpr int CSIDL_LOCAL_APPDATA = 0x001C;
constexpr int CSIDL_FLAG_CREATE = 0x8000;
constexpr DWORD SHGFP_TYPE_CURRENT = 0;
constexpr DWORD SHGFP_TYPE_DEFAULT = 1;

// Writes the folder's path (at most MAX_PATH characters with the terminator) and returns S_OK,
// whether or not the folder exists yet: on Windows these folders always exist, here a fresh
// account may lack them, and callers create what they put inside. With CSIDL_FLAG_CREATE the
// folder is created. E_INVALIDARG (and an empty path) for a folder id this system has not.
HRESULT SHGetFolderPathW(HWND owner, int folder, HANDLE token, DWORD flags, LPWSTR path);

// $TMPDIR, or /tmp, with a trailing '/'. Returns the length written, or, when the buffer is too
// small, the size needed with the terminator (the buffer is then untouched).
DWORD GetTempPathW(DWORD bufferLength, LPWSTR buffer);

// The running program's path for a null module (other modules: 0, ERROR_MOD_NOT_FOUND). A path
// that does not fit is cut to size - 1 characters; the result is then `size` with
// ERROR_INSUFFICIENT_BUFFER, as on Windows.
DWORD GetModuleFileNameW(HMODULE module, LPWSTR fileName, DWORD size);

// `fileName` made absolute against the working folder, with "." and ".." resolved; the path
// need not exist. Returns the length written, or the size needed with the terminator. `filePart`
// (if given) points at the last name in `buffer`, or is null when the path ends in '/'.
DWORD GetFullPathNameW(LPCWSTR fileName, DWORD bufferLength, LPWSTR buffer, LPWSTR* filePart);
