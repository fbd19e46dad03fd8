/*
 * Each typed call is turned into raw bytes and passed through one of two helpers: Write, which
 * creates the key if needed, or ReadBytes, which only opens it. Numbers are put together byte by
 * byte and texts converted to or from UTF-16 bytes around those helpers. Results are built in
 * local variables and handed over at the end, so a failed read leaves the caller's value as it
 * was. No state is kept between calls; `access` must carry the rights for the operation, such as
 * KEY_SET_VALUE for writing and deleting or KEY_QUERY_VALUE for reading.
 */
#include "notices/Storage.h"

#include "notices/RegKey.h"
#include "platform/win/TextConversion.h"

#include <algorithm>
#include <vector>

namespace QorID {

namespace {

bool Write(HKEY root, const std::wstring& subKey, const std::wstring& name, DWORD type,
           const BYTE* data, DWORD size, REGSAM access) {
    CRegKeyHolder key;
    if (key.Create(root, subKey, access) != ERROR_SUCCESS)
        return false;
    return RegSetValueExW(key.Get(), name.c_str(), 0, type, data, size) == ERROR_SUCCESS;
}

// The value's bytes, or false when the key or the value cannot be read.
bool ReadBytes(HKEY root, const std::wstring& subKey, const std::wstring& name, REGSAM access,
               std::vector<BYTE>& bytes) {
    CRegKeyHolder key;
    if (key.Open(root, subKey, access) != ERROR_SUCCESS)
        return false;
    // The first query gives only the size, the second fetches the data into a buffer of that size.
    DWORD size = 0;
    if (RegQueryValueExW(key.Get(), name.c_str(), nullptr, nullptr, nullptr, &size) !=
        ERROR_SUCCESS)
        return false;
    bytes.assign(size, 0);
    // An empty value is a successful read of no bytes; the number readers then reject it by its
    // size, while the text readers return an empty text.
    if (size == 0)
        return true;
    // Another process may change the value between the two queries. If it grew, the second query
    // fails; if it shrank, the sizes differ. Either way the read reports false rather than a
    // partly filled buffer.
    return RegQueryValueExW(key.Get(), name.c_str(), nullptr, nullptr, bytes.data(), &size) ==
               ERROR_SUCCESS &&
           size == bytes.size();
}

template <typename Number>
bool ReadExactly(HKEY root, const std::wstring& subKey, const std::wstring& name, REGSAM access,
                 Number& value) {
    std::vector<BYTE> bytes;
    // The size is the only check, so a REG_BINARY value of the right length is accepted as a
    // number too.
    if (!ReadBytes(root, subKey, name, access, bytes) || bytes.size() != sizeof(Number))
        return false;
    Number read = 0;
    // Runs from the last byte to the first because the lowest byte is stored first: 2C 01 00 00
    // gives 0, 0, 1 and then 1 * 256 + 44 = 300.
    for (size_t i = sizeof(Number); i-- > 0;)
        read = static_cast<Number>((read << 8) | bytes[i]);
    value = read;
    return true;
}

template <typename Number>
bool WriteNumber(HKEY root, const std::wstring& subKey, const std::wstring& name, DWORD type,
                 Number value, REGSAM access) {
    BYTE bytes[sizeof(Number)];
    // The lowest byte goes first, the order ReadExactly expects: 300 as a DWORD becomes 2C 01 00
    // 00.
    for (size_t i = 0; i < sizeof(Number); ++i)
        bytes[i] = static_cast<BYTE>(value >> (8 * i));
    return Write(root, subKey, name, type, bytes, sizeof bytes, access);
}

} // namespace

bool RegStorage::SetDword(HKEY root, const std::wstring& subKey, const std::wstring& name,
                          std::uint32_t value, REGSAM access) {
    return WriteNumber(root, subKey, name, REG_DWORD, value, access);
}

bool RegStorage::SetBinaryFromNarrow(HKEY root, const std::wstring& subKey,
                                     const std::wstring& name, const std::string& value,
                                     REGSAM access) {
    return Write(root, subKey, name, REG_BINARY, reinterpret_cast<const BYTE*>(value.data()),
                 static_cast<DWORD>(value.size()), access);
}

bool RegStorage::SetBinaryFromWide(HKEY root, const std::wstring& subKey, const std::wstring& name,
                                   const std::wstring& value, REGSAM access) {
    const std::string bytes = WideToUtf16LEBytes(value);
    return Write(root, subKey, name, REG_BINARY, reinterpret_cast<const BYTE*>(bytes.data()),
                 static_cast<DWORD>(bytes.size()), access);
}

bool RegStorage::SetString(HKEY root, const std::wstring& subKey, const std::wstring& name,
                           const std::wstring& value, REGSAM access) {
    std::string bytes = WideToUtf16LEBytes(value);
    // The converted bytes carry no terminator, and a REG_SZ value should be stored with one. "ab"
    // thus takes 4 + 2 = 6 bytes.
    bytes.append(2, '\0');
    return Write(root, subKey, name, REG_SZ, reinterpret_cast<const BYTE*>(bytes.data()),
                 static_cast<DWORD>(bytes.size()), access);
}

bool RegStorage::SetBool(HKEY root, const std::wstring& subKey, const std::wstring& name,
                         bool value, REGSAM access) {
    // Stored as a DWORD of 1 or 0, which is what GetBool reads back.
    return SetDword(root, subKey, name, value ? 1u : 0u, access);
}

bool RegStorage::SetBinary(HKEY root, const std::wstring& subKey, const std::wstring& name,
                           const BYTE* data, DWORD size, REGSAM access) {
    return Write(root, subKey, name, REG_BINARY, data, size, access);
}

bool RegStorage::SetQword(HKEY root, const std::wstring& subKey, const std::wstring& name,
                          std::uint64_t value, REGSAM access) {
    return WriteNumber(root, subKey, name, REG_QWORD, value, access);
}

bool RegStorage::GetDword(HKEY root, const std::wstring& subKey, const std::wstring& name,
                          std::uint32_t& value, REGSAM access) {
    return ReadExactly(root, subKey, name, access, value);
}

bool RegStorage::GetNarrowString(HKEY root, const std::wstring& subKey, const std::wstring& name,
                                 std::string& value, REGSAM access) {
    std::vector<BYTE> bytes;
    if (!ReadBytes(root, subKey, name, access, bytes))
        return false;
    // The text ends at its first zero byte, as a C string read from the buffer would.
    std::string text(bytes.begin(), bytes.end());
    // Without a zero byte find returns npos and substr keeps the whole text, so a terminator is
    // optional.
    value = text.substr(0, text.find('\0'));
    return true;
}

bool RegStorage::GetWideText(HKEY root, const std::wstring& subKey, const std::wstring& name,
                             std::wstring& value, REGSAM access) {
    std::vector<BYTE> bytes;
    if (!ReadBytes(root, subKey, name, access, bytes))
        return false;
    // Clearing the lowest bit of the size drops an odd last byte, which is half a character: 7
    // bytes are read as 6.
    std::wstring text = Utf16LEBytesToWide(
        std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size() & ~size_t{1}));
    // Cuts off the stored terminator and whatever follows it.
    value = text.substr(0, text.find(L'\0'));
    return true;
}

bool RegStorage::GetString(HKEY root, const std::wstring& subKey, const std::wstring& name,
                           std::wstring& value, REGSAM access) {
    return GetWideText(root, subKey, name, value, access);
}

bool RegStorage::GetBool(HKEY root, const std::wstring& subKey, const std::wstring& name,
                         bool& value, REGSAM access) {
    std::uint32_t number = 0;
    if (!GetDword(root, subKey, name, number, access))
        return false;
    // The return value tells whether the number could be read, `value` what it says: a stored 2
    // returns true with `value` false.
    value = number == 1;
    return true;
}

bool RegStorage::GetBinary(HKEY root, const std::wstring& subKey, const std::wstring& name,
                           BYTE* buffer, DWORD capacity, DWORD& size, REGSAM access) {
    std::vector<BYTE> bytes;
    if (!ReadBytes(root, subKey, name, access, bytes))
        return false;
    // A caller may ask for the size with a null buffer first, then call again with enough room.
    // With a capacity of 4 and a value of 6 bytes nothing is copied and `size` stays unchanged.
    if (buffer) {
        if (capacity < bytes.size())
            return false;
        std::copy(bytes.begin(), bytes.end(), buffer);
    }
    size = static_cast<DWORD>(bytes.size());
    return true;
}

bool RegStorage::GetQword(HKEY root, const std::wstring& subKey, const std::wstring& name,
                          std::uint64_t& value, REGSAM access) {
    return ReadExactly(root, subKey, name, access, value);
}

LSTATUS RegStorage::DeleteValue(HKEY root, const std::wstring& subKey, const std::wstring& name,
                                REGSAM access) {
    CRegKeyHolder key;
    // Opened, not created, so deleting from a missing key reports the open's error and leaves no
    // empty key behind.
    if (const LSTATUS opened = key.Open(root, subKey, access); opened != ERROR_SUCCESS)
        return opened;
    return RegDeleteValueW(key.Get(), name.c_str());
}

} // namespace QorID
