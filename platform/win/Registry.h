// The Win32 registry calls over our typed store (RegistryStore.h).
//
// Values keep their Windows type and raw bytes: a REG_SZ is UTF-16LE with its terminator, a
// REG_DWORD four little-endian bytes. The W calls take and return those bytes unchanged; convert
// with TextConversion.h at the call site. Key and value names compare without case and enumerate
// in case-insensitive name order. HKEY_CURRENT_USER is writable, HKEY_LOCAL_MACHINE read-only.
// Every write is its own transaction, durable on return. All calls are thread-safe.
#pragma once

#include "platform/win/WinTypes.h"

inline HKEY const HKEY_CLASSES_ROOT = reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(0x80000000u));
inline HKEY const HKEY_CURRENT_USER = reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(0x80000001u));
inline HKEY const HKEY_LOCAL_MACHINE = reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(0x80000002u));

using REGSAM = DWORD;
using PHKEY = HKEY*;
using LSTATUS = LONG;

constexpr DWORD REG_NONE = 0;
constexpr DWORD REG_SZ = 1;
constexpr DWORD REG_EXPAND_SZ = 2;
constexpr DWORD REG_BINARY = 3;
constexpr DWORD REG_DWORD = 4;
constexpr DWORD REG_MULTI_SZ = 7;
constexpr DWORD REG_QWORD = 11;

constexpr REGSAM KEY_QUERY_VALUE = 0x0001;
constexpr REGSAM KEY_SET_VALUE = 0x0002;
constexpr REGSAM KEY_CREATE_SUB_KEY = 0x0004;
constexpr REGSAM KEY_ENUMERATE_SUB_KEYS = 0x0008;
constexpr REGSAM KEY_NOTIFY = 0x0010;
constexpr REGSAM KEY_CREATE_LINK = 0x0020;
constexpr REGSAM KEY_WOW64_64KEY = 0x0100;
constexpr REGSAM KEY_WOW64_32KEY = 0x0200;
constexpr REGSAM DELETE = 0x00010000;
constexpr REGSAM READ_CONTROL = 0x00020000;
constexpr REGSAM WRITE_DAC = 0x00040000;
constexpr REGSAM WRITE_OWNER = 0x00080000;
constexpr REGSAM KEY_READ = 0x00020019;
constexpr REGSAM KEY_WRITE = 0x00020006;
constexpr REGSAM KEY_ALL_ACCESS = 0x000F003F;

constexpr DWORD REG_OPTION_NON_VOLATILE = 0;
constexpr DWORD REG_CREATED_NEW_KEY = 1;
constexpr DWORD REG_OPENED_EXISTING_KEY = 2;

struct SECURITY_ATTRIBUTES;

// Opens or creates hKey\subKey, every missing level included. An empty or null subKey opens
// hKey itself again. Under HKEY_LOCAL_MACHINE any write access, and any creation, fails with
// ERROR_ACCESS_DENIED. The KEY_WOW64_* view flags are accepted and ignored. The new handle is
// the caller's, to be closed with RegCloseKey.
LSTATUS RegCreateKeyExW(HKEY hKey, LPCWSTR subKey, DWORD reserved, LPWSTR keyClass, DWORD options,
                        REGSAM samDesired, const SECURITY_ATTRIBUTES* security, PHKEY result,
                        LPDWORD disposition);
// Opens an existing key: ERROR_FILE_NOT_FOUND when it is missing.
LSTATUS RegOpenKeyExW(HKEY hKey, LPCWSTR subKey, DWORD options, REGSAM samDesired, PHKEY result);
LSTATUS RegCloseKey(HKEY hKey);

// Reads a value's type and bytes. Without a buffer only the size is answered (ERROR_SUCCESS);
// a buffer too small gives ERROR_MORE_DATA with the needed size in *dataSize. A null or empty
// name is the key's default value.
LSTATUS RegQueryValueExW(HKEY hKey, LPCWSTR valueName, LPDWORD reserved, LPDWORD type, LPBYTE data,
                         LPDWORD dataSize);
// Stores the bytes as given, with their type; the handle needs KEY_SET_VALUE.
LSTATUS RegSetValueExW(HKEY hKey, LPCWSTR valueName, DWORD reserved, DWORD type, const BYTE* data,
                       DWORD dataSize);
// The narrow form: the name, and for the string types the data, are Windows-1252 text. Strings
// are stored as Windows stores them, as UTF-16LE, so they read back through RegQueryValueExW.
LSTATUS RegSetValueExA(HKEY hKey, LPCSTR valueName, DWORD reserved, DWORD type, const BYTE* data,
                       DWORD dataSize);
LSTATUS RegDeleteValueW(HKEY hKey, LPCWSTR valueName);

// Deletes a key that has no sub-keys (ERROR_ACCESS_DENIED when it has some).
LSTATUS RegDeleteKeyW(HKEY hKey, LPCWSTR subKey);
// Deletes hKey\subKey with everything below it; a null subKey empties hKey itself.
LSTATUS RegDeleteTreeW(HKEY hKey, LPCWSTR subKey);

// The index-th sub-key in case-insensitive name order. *nameChars is the buffer size in
// characters on entry and the name's length without terminator on success; a buffer too small
// gives ERROR_MORE_DATA, an index past the end ERROR_NO_MORE_ITEMS.
LSTATUS RegEnumKeyExW(HKEY hKey, DWORD index, LPWSTR name, LPDWORD nameChars, LPDWORD reserved,
                      LPWSTR keyClass, LPDWORD classChars, FILETIME* lastWriteTime);
// The same with Windows-1252 names.
LSTATUS RegEnumKeyExA(HKEY hKey, DWORD index, LPSTR name, LPDWORD nameChars, LPDWORD reserved,
                      LPSTR keyClass, LPDWORD classChars, FILETIME* lastWriteTime);
// The index-th value in case-insensitive name order, with its type and bytes.
LSTATUS RegEnumValueW(HKEY hKey, DWORD index, LPWSTR valueName, LPDWORD valueNameChars,
                      LPDWORD reserved, LPDWORD type, LPBYTE data, LPDWORD dataSize);
// Counts and maximum lengths (characters without terminator, data in bytes) of a key.
LSTATUS RegQueryInfoKeyW(HKEY hKey, LPWSTR keyClass, LPDWORD classChars, LPDWORD reserved,
                         LPDWORD subKeys, LPDWORD maxSubKeyChars, LPDWORD maxClassChars,
                         LPDWORD values, LPDWORD maxValueNameChars, LPDWORD maxValueBytes,
                         LPDWORD securityDescriptorBytes, FILETIME* lastWriteTime);

// --- administration, outside the Win32 calls ---------------------------------------------------

// Opens or creates HKEY_LOCAL_MACHINE\subKey with write access. Only package setup and tests use
// it, to register what the machine root holds.
LSTATUS RegistryCreateMachineKeyForSetup(LPCWSTR subKey, PHKEY result);

// Closes the store's connection; the next call opens it again from the current environment
// (QOR_REGISTRY_PATH). Open handles stay valid. Tests use it to check what survives a reopen.
void RegistryCloseStore();

// While set, HKEY_CURRENT_USER behaves as for a user without write rights: keys open read-only,
// creating or writing fails with ERROR_ACCESS_DENIED. Handles opened before keep their access.
// Tests use it to stand for such a user, since they run with every right.
void RegistrySetCurrentUserReadOnly(bool readOnly);
