// Windows scalar types, handles, result codes and the small macros the code is written against.
// Widths are Windows' (LONG and DWORD are 32 bits even though long is 64 bits here).
#pragma once

#include <cstddef>
#include <cstdint>

using BYTE = std::uint8_t;
using WORD = std::uint16_t;
using DWORD = std::uint32_t;
using UINT = std::uint32_t;
using ULONG = std::uint32_t;
using LONG = std::int32_t;
using INT = int;
using SHORT = std::int16_t;
using USHORT = std::uint16_t;
using LONGLONG = std::int64_t;
using ULONGLONG = std::uint64_t;
using DWORD64 = std::uint64_t;
using UINT64 = std::uint64_t;
using INT64 = std::int64_t;
using UINT32 = std::uint32_t;
using INT32 = std::int32_t;
using UINT16 = std::uint16_t;
using UINT8 = std::uint8_t;
using FLOAT = float;
using DOUBLE = double;
using BOOL = int;
using BOOLEAN = BYTE;
using CHAR = char;
using WCHAR = wchar_t;
using TCHAR = wchar_t;
using INT_PTR = std::intptr_t;
using UINT_PTR = std::uintptr_t;
using LONG_PTR = std::intptr_t;
using ULONG_PTR = std::uintptr_t;
using DWORD_PTR = std::uintptr_t;
using SIZE_T = std::size_t;
using WPARAM = UINT_PTR;
using LPARAM = LONG_PTR;
using LRESULT = LONG_PTR;
using HRESULT = std::int32_t;
using COLORREF = DWORD;
using ATOM = WORD;

using LPSTR = char*;
using LPCSTR = const char*;
using LPWSTR = wchar_t*;
using LPCWSTR = const wchar_t*;
using LPTSTR = wchar_t*;
using LPCTSTR = const wchar_t*;
using LPVOID = void*;
using LPCVOID = const void*;
using PVOID = void*;
using LPBYTE = BYTE*;
using LPDWORD = DWORD*;
using LPLONG = LONG*;

#ifndef TRUE
// BOOL is a plain int, so a test for truth should be against zero: a value such as 2 counts as
// true yet does not equal TRUE.
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif

#ifndef _T
// Pastes L straight onto its argument, so it takes a literal: _T("a") becomes L"a". A macro passed
// here is not expanded first, because ## suppresses that.
#define _T(x) L##x
#endif
#ifndef TEXT
#define TEXT(x) L##x
#endif

// An opaque kernel-object handle (event, semaphore, thread, file mapping, ...).
using HANDLE = void*;
// All bits set, so it is not null: a check for a null handle does not catch it, and the two
// failure values have to be tested separately. It is const and not constexpr because a
// reinterpret_cast cannot appear in a constant expression.
inline HANDLE const INVALID_HANDLE_VALUE = reinterpret_cast<HANDLE>(static_cast<LONG_PTR>(-1));

// Typed opaque handles: each a distinct pointer type, as with Windows' STRICT.
#define RF_DECLARE_HANDLE(name)                                                                   \
    struct name##__ {                                                                              \
        int unused;                                                                                \
    };                                                                                             \
    using name = name##__*
// Each use makes a separate struct, so passing an HDC where an HWND is wanted does not compile.
// HGDIOBJ below is void*, so the typed drawing handles convert to it implicitly, but coming back
// needs a cast.
RF_DECLARE_HANDLE(HWND);
RF_DECLARE_HANDLE(HINSTANCE);
RF_DECLARE_HANDLE(HKEY);
RF_DECLARE_HANDLE(HDC);
RF_DECLARE_HANDLE(HBITMAP);
RF_DECLARE_HANDLE(HFONT);
RF_DECLARE_HANDLE(HPEN);
RF_DECLARE_HANDLE(HBRUSH);
RF_DECLARE_HANDLE(HRGN);
RF_DECLARE_HANDLE(HMENU);
RF_DECLARE_HANDLE(HICON);
RF_DECLARE_HANDLE(HCURSOR);
RF_DECLARE_HANDLE(HMONITOR);
using HGDIOBJ = void*;
using HMODULE = HINSTANCE;

constexpr DWORD INFINITE = 0xFFFFFFFF;
// Counted in characters and, by the Windows convention, including the terminating null, which
// leaves 259 for the path itself.
constexpr int MAX_PATH = 260;

// --- result codes -------------------------------------------------------------------------------

constexpr bool SUCCEEDED(HRESULT hr) { return hr >= 0; }
// Only the sign bit decides, so S_FALSE (1) is a success. Comparing with S_OK is a stricter test
// than SUCCEEDED.
constexpr bool FAILED(HRESULT hr) { return hr < 0; }
// The parts are not masked, so a code above 0xFFFF would spill into the facility bits.
// MAKE_HRESULT(1, 7, 5) gives 0x80070005, which is E_ACCESSDENIED.
constexpr HRESULT MAKE_HRESULT(unsigned severity, unsigned facility, unsigned code) {
    return static_cast<HRESULT>((severity << 31) | (facility << 16) | code);
}
// Zero stays S_OK, and a value with the top bit set is taken for an HRESULT already and passes
// unchanged, so converting twice does no harm. Otherwise the low 16 bits are kept under facility
// 7: ERROR_FILE_NOT_FOUND (2) becomes 0x80070002.
constexpr HRESULT HRESULT_FROM_WIN32(DWORD error) {
    return static_cast<HRESULT>(error) <= 0 ? static_cast<HRESULT>(error)
                                            : static_cast<HRESULT>((error & 0x0000FFFF) | (7u << 16) | 0x80000000u);
}

constexpr HRESULT S_OK = 0;
constexpr HRESULT S_FALSE = 1;
constexpr HRESULT E_NOTIMPL = static_cast<HRESULT>(0x80004001);
constexpr HRESULT E_NOINTERFACE = static_cast<HRESULT>(0x80004002);
constexpr HRESULT E_POINTER = static_cast<HRESULT>(0x80004003);
constexpr HRESULT E_ABORT = static_cast<HRESULT>(0x80004004);
constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005);
constexpr HRESULT E_UNEXPECTED = static_cast<HRESULT>(0x8000FFFF);
// This and the three below are what HRESULT_FROM_WIN32 gives for the Win32 errors 5, 6, 14 and 87,
// so converted codes compare equal to them.
constexpr HRESULT E_ACCESSDENIED = static_cast<HRESULT>(0x80070005);
constexpr HRESULT E_HANDLE = static_cast<HRESULT>(0x80070006);
constexpr HRESULT E_OUTOFMEMORY = static_cast<HRESULT>(0x8007000E);
constexpr HRESULT E_INVALIDARG = static_cast<HRESULT>(0x80070057);

// Win32 error codes (GetLastError, registry results).
constexpr DWORD ERROR_SUCCESS = 0;
constexpr DWORD NO_ERROR = 0;
constexpr DWORD ERROR_INVALID_FUNCTION = 1;
constexpr DWORD ERROR_FILE_NOT_FOUND = 2;
constexpr DWORD ERROR_PATH_NOT_FOUND = 3;
constexpr DWORD ERROR_ACCESS_DENIED = 5;
constexpr DWORD ERROR_INVALID_HANDLE = 6;
constexpr DWORD ERROR_NOT_ENOUGH_MEMORY = 8;
constexpr DWORD ERROR_OUTOFMEMORY = 14;
constexpr DWORD ERROR_NO_MORE_FILES = 18;
constexpr DWORD ERROR_WRITE_FAULT = 29;
constexpr DWORD ERROR_READ_FAULT = 30;
constexpr DWORD ERROR_SHARING_VIOLATION = 32;
constexpr DWORD ERROR_NOT_SUPPORTED = 50;
constexpr DWORD ERROR_FILE_EXISTS = 80;
constexpr DWORD ERROR_INVALID_PARAMETER = 87;
constexpr DWORD ERROR_BROKEN_PIPE = 109;
constexpr DWORD ERROR_INSUFFICIENT_BUFFER = 122;
constexpr DWORD ERROR_INVALID_NAME = 123;
constexpr DWORD ERROR_MOD_NOT_FOUND = 126;
constexpr DWORD ERROR_PROC_NOT_FOUND = 127;
constexpr DWORD ERROR_ALREADY_EXISTS = 183;
constexpr DWORD ERROR_MORE_DATA = 234;
constexpr DWORD ERROR_NO_MORE_ITEMS = 259;
constexpr DWORD ERROR_TIMEOUT = 1460;
constexpr DWORD ERROR_CANCELLED = 1223;
constexpr DWORD ERROR_BADDB = 1009;
constexpr DWORD ERROR_BADKEY = 1010;
constexpr DWORD ERROR_CANTOPEN = 1011;
constexpr DWORD ERROR_CANTREAD = 1012;
constexpr DWORD ERROR_CANTWRITE = 1013;
constexpr DWORD ERROR_KEY_DELETED = 1018;

// --- words and colours --------------------------------------------------------------------------

constexpr WORD LOWORD(DWORD_PTR v) { return static_cast<WORD>(v & 0xFFFF); }
// Takes bits 16 to 31 even though the argument is 64 bits wide; the upper half of a pointer-sized
// value is ignored.
constexpr WORD HIWORD(DWORD_PTR v) { return static_cast<WORD>((v >> 16) & 0xFFFF); }
constexpr BYTE LOBYTE(DWORD_PTR v) { return static_cast<BYTE>(v & 0xFF); }
constexpr BYTE HIBYTE(DWORD_PTR v) { return static_cast<BYTE>((v >> 8) & 0xFF); }
// Widened to DWORD before the shift, since a WORD would promote to a signed int and lose its top
// bit into the sign. MAKELONG(1, 0xFFFF) is 0xFFFF0001, or -65535 as a LONG.
constexpr LONG MAKELONG(WORD lo, WORD hi) {
    return static_cast<LONG>(static_cast<DWORD>(lo) | (static_cast<DWORD>(hi) << 16));
}
constexpr WORD MAKEWORD(BYTE lo, BYTE hi) { return static_cast<WORD>(lo | (hi << 8)); }
// Goes through DWORD so that the upper 32 bits are zero. MAKELPARAM below sign-extends instead:
// with lo 0 and hi 0x8000 this gives 0x80000000, and that gives 0xFFFFFFFF80000000.
constexpr WPARAM MAKEWPARAM(WORD lo, WORD hi) { return static_cast<WPARAM>(static_cast<DWORD>(MAKELONG(lo, hi))); }
constexpr LPARAM MAKELPARAM(WORD lo, WORD hi) { return static_cast<LPARAM>(MAKELONG(lo, hi)); }
// The signed coordinates packed in a mouse message's lParam.
constexpr int GET_X_LPARAM(LPARAM lp) { return static_cast<SHORT>(LOWORD(static_cast<DWORD_PTR>(lp))); }
// The cast to SHORT restores the sign: a packed 0xFFF6 reads as -10, a position above the origin,
// where plain HIWORD would give 65526.
constexpr int GET_Y_LPARAM(LPARAM lp) { return static_cast<SHORT>(HIWORD(static_cast<DWORD_PTR>(lp))); }

// COLORREF is 0x00BBGGRR: red in the low byte.
constexpr COLORREF RGB(BYTE r, BYTE g, BYTE b) {
    // Each channel is widened before its shift. RGB(0x12, 0x34, 0x56) gives 0x00563412, the
    // reverse of the usual web notation.
    return static_cast<COLORREF>(r) | (static_cast<COLORREF>(g) << 8) | (static_cast<COLORREF>(b) << 16);
}
constexpr BYTE GetRValue(COLORREF c) { return static_cast<BYTE>(c & 0xFF); }
constexpr BYTE GetGValue(COLORREF c) { return static_cast<BYTE>((c >> 8) & 0xFF); }
constexpr BYTE GetBValue(COLORREF c) { return static_cast<BYTE>((c >> 16) & 0xFF); }
// Its top byte is set, which RGB leaves zero, so it cannot collide with a colour made there.
constexpr COLORREF CLR_INVALID = 0xFFFFFFFF;

// --- user messages ------------------------------------------------------------------------------

constexpr UINT WM_USER = 0x0400;
constexpr UINT WM_APP = 0x8000;

// --- 64-bit integers as the Windows unions --------------------------------------------------

union LARGE_INTEGER {
    // The halves overlay QuadPart with the low one first, which matches on a little-endian
    // machine: LowPart 0 and HighPart 1 read as 4294967296.
    struct {
        DWORD LowPart;
        // Signed, unlike the half in ULARGE_INTEGER, because it carries the sign of QuadPart.
        LONG HighPart;
    } u;
    LONGLONG QuadPart;
};

union ULARGE_INTEGER {
    struct {
        DWORD LowPart;
        DWORD HighPart;
    } u;
    ULONGLONG QuadPart;
};

// Two DWORDs need only 4-byte alignment, so join the halves through ULARGE_INTEGER and do not cast
// a pointer to a 64-bit one.
struct FILETIME {
    DWORD dwLowDateTime;
    DWORD dwHighDateTime;
};

struct SYSTEMTIME {
    // The year is stored in full, months count from 1, and wDayOfWeek counts from 0 for Sunday, as
    // Windows defines them.
    WORD wYear;
    WORD wMonth;
    WORD wDayOfWeek;
    WORD wDay;
    WORD wHour;
    WORD wMinute;
    WORD wSecond;
    WORD wMilliseconds;
};

// The calling thread's last-error code (thread-local, as on Windows).
DWORD GetLastError();
void SetLastError(DWORD error);
