// CFallbackRegKey: one registry key, open for reading and, where the user may, for writing, with
// an optional second pair of handles (the fallback pair) that reads consult when the primary
// read fails and that writes use when the primary write fails. Short-lived: a caller makes one
// as a local, reads or writes a few values and lets it go. Not shared between threads.
#pragma once

#include "platform/win/Registry.h"

#include <memory>
#include <string>
#include <vector>

class CFallbackRegKey {
public:
    // Write access as the option groups and every writer ask for it.
    static constexpr REGSAM kWriteAccess = KEY_READ | KEY_SET_VALUE | KEY_CREATE_SUB_KEY;

    // All handles empty; made usable by ReopenReadKey.
    CFallbackRegKey() = default;
    // Creates or opens hive\subKey for writing (read and write key alike); when that is
    // refused, opens it read-only with no write key. No fallback pair.
    CFallbackRegKey(HKEY hive, LPCWSTR subKey);
    ~CFallbackRegKey();
    CFallbackRegKey(CFallbackRegKey&& other) noexcept;
    CFallbackRegKey& operator=(CFallbackRegKey&& other) noexcept;
    CFallbackRegKey(const CFallbackRegKey&) = delete;
    CFallbackRegKey& operator=(const CFallbackRegKey&) = delete;

    // The constructor's steps, for an object whose handles are all empty.
    void InitCreateOrOpen(HKEY hive, LPCWSTR subKey);
    // The object for parent\subKey: its write keys are created under the parent's write keys,
    // its read keys are those write keys where the parent reads through its write keys, else
    // the sub-key opened read-only under the parent's read keys.
    static CFallbackRegKey OpenSubKey(const CFallbackRegKey& parent, LPCWSTR subKey);
    // Replaces the read key by hive\subKey opened read-only; on failure returns the error and
    // leaves the object as it was.
    LONG ReopenReadKey(HKEY hive, LPCWSTR subKey);
    // Takes ownership of a fallback pair (either may be empty; both may be one handle),
    // closing any pair held before.
    void SetFallbackKeys(HKEY fallbackRead, HKEY fallbackWrite);

    // --- reads: the read key, then the fallback read key; the stored type is not checked ------
    // RegQueryValueExW's size rules; a size probe with a null buffer answers 0.
    LONG QueryValue(LPCWSTR name, BYTE* buffer, DWORD* size) const;
    // The value's bytes from the first key that has it, or null. *size (when given) is set to
    // 0 first, then to the byte count.
    std::unique_ptr<BYTE[]> QueryValueAlloc(LPCWSTR name, DWORD* size = nullptr) const;
    // The value as text, always terminated, or null. Data is taken as UTF-16 up to its first
    // zero or its end, whichever comes first; an odd last byte is dropped.
    std::unique_ptr<wchar_t[]> QueryStringAlloc(LPCWSTR name) const;
    // At most four bytes; the default when both keys lack the value or it is longer. A shorter
    // value is taken as the little-endian integer of the bytes present.
    DWORD GetDword(LPCWSTR name, DWORD defaultValue) const;
    // The narrow strings of a value written by SetMultiString, replacing the list. The walk
    // stays within the value: an empty string ends it, and so does the value's end, where a
    // string without its terminator is dropped. Returns the registry's error.
    LONG GetMultiString(LPCWSTR name, std::vector<std::string>& list) const;
    // Appends the names of the read key's sub-keys; only when it is missing or has none, those
    // of the fallback read key. Returns 0.
    LONG EnumSubKeys(std::vector<std::wstring>& list) const;

    // --- writes, each by one rule ---------------------------------------------------------------
    // To the write key (ERROR_CANTWRITE without one). With a fallback write key: a failed write
    // goes there instead, a successful one deletes the fallback copy of the value.
    LONG SetValue(LPCWSTR name, const BYTE* data, DWORD size, DWORD type);
    LONG SetDword(LPCWSTR name, DWORD value);
    LONG SetBinary(LPCWSTR name, const BYTE* data, DWORD size);
    // REG_SZ of `size` bytes of Windows-1252 text under the name converted to Windows-1252.
    LONG SetNarrowString(LPCWSTR name, const char* text, DWORD size);
    // The same with the terminating zero stored.
    LONG SetNarrowStringZ(LPCWSTR name, const char* text);
    // Each string with its zero, then one more zero byte, as REG_BINARY.
    LONG SetMultiString(LPCWSTR name, const std::vector<std::string>& list);
    // REG_SZ as UTF-16LE with its terminator.
    LONG SetString(LPCWSTR name, const std::wstring& text);

    // The handles, for callers that delete sub-keys under them; owned by this object.
    HKEY GetReadKey() const { return m_readKey; }
    HKEY GetFallbackReadKey() const { return m_fallbackReadKey; }
    HKEY GetWriteKey() const { return m_writeKey; }
    HKEY GetFallbackWriteKey() const { return m_fallbackWriteKey; }
    const std::wstring& GetSubKey() const { return m_subKey; }

private:
    template <typename Write>
    LONG WriteByRule(LPCWSTR name, Write write);
    // The key of the pair that holds the value (its size written to *size), or null.
    HKEY ProbeSize(LPCWSTR name, DWORD* size, LONG* error) const;
    void Close();

    HKEY m_readKey = nullptr;
    HKEY m_fallbackReadKey = nullptr;
    HKEY m_writeKey = nullptr;
    HKEY m_fallbackWriteKey = nullptr;
    std::wstring m_subKey;
};
