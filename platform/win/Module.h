// Loading our shared libraries: LoadLibrary of "X.dll" opens "X.so" by absolute path in the
// program folder, never through the library search path; an absolute path opens that file.
// Symbols resolve at load (a missing one fails the load). The system DLLs that the Windows
// program looks up ("kernel32.dll", "User32.DLL", "DBGHELP.DLL", ...) do not exist here, so
// their lookups fail and the callers' "not available" paths run.
#pragma once

#include "platform/win/WinTypes.h"

#include <string>
#include <string_view>

using FARPROC = void (*)();

constexpr DWORD LOAD_WITH_ALTERED_SEARCH_PATH = 0x00000008;

// The file that LoadLibrary opens for name inside folder: name with a ".dll" ending (any case)
// replaced by ".so"; empty for a name with a folder part, which only an absolute path may have.
std::string ModuleFileFor(std::wstring_view name, const std::wstring& folder);

// Null with ERROR_MOD_NOT_FOUND when the file is missing or does not load.
HMODULE LoadLibraryW(LPCWSTR name);
HMODULE LoadLibraryExW(LPCWSTR name, HANDLE reserved, DWORD flags);
// Loads from folder instead of the program folder (tests, and modules in a sub-folder).
HMODULE LoadLibraryFromFolder(std::wstring_view name, const std::wstring& folder);
// Null with ERROR_PROC_NOT_FOUND for a missing export.
FARPROC GetProcAddress(HMODULE module, LPCSTR exportName);
// FALSE with ERROR_INVALID_HANDLE for a module that is not loaded.
BOOL FreeLibrary(HMODULE module);
