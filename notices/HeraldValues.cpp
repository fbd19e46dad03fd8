/*
 * Exchanges small values with the message centre through the current user's registry. The
 * accessors turn a product key into its Herald key with HeraldKeyOf and refuse an empty one. Text
 * values go through ReadText and WriteText, the run time and the permission through
 * RegistryPrivateStorage, and the unread count is queried directly so that its size can be
 * checked. Message times pass through SplitTimeFields for their shape and then ParseMessageTime
 * for ranges and conversion. No state is kept between calls, so values that belong together are
 * read and written one after the other, not as a unit.
 */
#include "notices/HeraldValues.h"

#include "notices/PrivateStorage.h"
#include "notices/RegKey.h"
#include "notices/Storage.h"

#include <cwctype>
#include <vector>

namespace {

constexpr const wchar_t* kHeraldSubKey = L"\\Herald2";

bool ReadText(const std::wstring& productKey, const wchar_t* name, std::wstring& value) {
    if (productKey.empty())
        return false;
    return QorID::RegStorage().GetString(HKEY_CURRENT_USER, HeraldKeyOf(productKey), name, value,
                                         KEY_READ);
}

bool WriteText(const std::wstring& productKey, const wchar_t* name, const std::wstring& value) {
    if (productKey.empty())
        return false;
    return QorID::RegStorage().SetString(HKEY_CURRENT_USER, HeraldKeyOf(productKey), name, value,
                                         KEY_ALL_ACCESS);
}

// Six unsigned decimal numbers joined by "-", nothing else.
bool SplitTimeFields(const std::wstring& text, std::vector<long>& fields) {
    fields.clear();
    size_t at = 0;
    while (true) {
        size_t end = at;
        long number = 0;
        // At most nine digits are taken, so the largest field, 999999999, still fits a 32-bit
        // long.
        while (end < text.size() && std::iswdigit(text[end]) && end - at < 9)
            number = number * 10 + (text[end++] - L'0');
        // Refuses an empty field, as in "2024--5", and a field with a tenth digit.
        if (end == at || (end < text.size() && std::iswdigit(text[end])))
            return false;
        fields.push_back(number);
        if (end == text.size())
            break;
        if (text[end] != L'-')
            return false;
        // After a trailing "-" this lands on the end of the text, and the next round refuses the
        // empty field.
        at = end + 1;
    }
    return fields.size() == 6;
}

} // namespace

std::wstring HeraldKeyOf(const std::wstring& productKey) {
    return productKey.empty() ? std::wstring() : productKey + kHeraldSubKey;
}

void RecordLastRunTime(const std::wstring& productKey, std::uint64_t seconds) {
    if (productKey.empty() || seconds == 0)
        return;
    RegistryPrivateStorage(HKEY_CURRENT_USER, HeraldKeyOf(productKey))
        .SetQword(kHeraldValueLastRunTime, seconds);
}

bool ReadBannerManifest(const std::wstring& productKey, std::wstring& manifest) {
    return ReadText(productKey, kHeraldValueBannerManifest, manifest);
}

bool ReadUpdateValues(const std::wstring& productKey, std::wstring* version,
                      std::wstring* address) {
    if (productKey.empty())
        return false;
    bool read = true;
    // The read stands before the && so that a failed version does not keep the address from being
    // read.
    if (version)
        read = ReadText(productKey, kHeraldValueUpdateVersion, *version) && read;
    if (address)
        read = ReadText(productKey, kHeraldValueUpdateAddress, *address) && read;
    return read;
}

bool WriteUpdateValues(const std::wstring& regPath, const std::wstring& version,
                       const std::wstring& address) {
    // Both writes are tried before the answers are combined; false can therefore mean that one of
    // the two values is new.
    const bool versionWritten = WriteText(regPath, kHeraldValueUpdateVersion, version);
    const bool addressWritten = WriteText(regPath, kHeraldValueUpdateAddress, address);
    return versionWritten && addressWritten;
}

bool ParseMessageTime(const std::wstring& text, std::time_t& time) {
    std::vector<long> f;
    if (!SplitTimeFields(text, f))
        return false;
    // No lower bound is needed for hour, minute and second, since the fields hold digits only and
    // cannot be negative.
    if (f[0] < 1900 || f[1] < 1 || f[1] > 12 || f[2] < 1 || f[2] > 31 || f[3] > 23 || f[4] > 59 ||
        f[5] > 59)
        return false;
    std::tm fields{};
    // tm_year counts from 1900 and tm_mon from 0, so "2024-3-5-0-0-0" gives 124 and 2.
    fields.tm_year = static_cast<int>(f[0] - 1900);
    fields.tm_mon = static_cast<int>(f[1] - 1);
    fields.tm_mday = static_cast<int>(f[2]);
    fields.tm_hour = static_cast<int>(f[3]);
    fields.tm_min = static_cast<int>(f[4]);
    fields.tm_sec = static_cast<int>(f[5]);
    fields.tm_isdst = -1; // the system decides daylight-saving time
    const std::time_t converted = std::mktime(&fields);
    if (converted == static_cast<std::time_t>(-1))
        return false;
    time = converted;
    return true;
}

// Both out values are left alone until the count and the time text have been read, so a false
// answer changes neither.
bool ReadUnreadMessageState(const std::wstring& productKey, std::int64_t* count,
                            std::time_t* time) {
    if (productKey.empty())
        return false;
    std::uint32_t unread = 0;
    {
        QorID::CRegKeyHolder key;
        if (key.Open(HKEY_CURRENT_USER, HeraldKeyOf(productKey), KEY_READ) != ERROR_SUCCESS)
            return false;
        DWORD size = 0;
        // Without a buffer the query only reports the value's size, which is checked before any
        // data is fetched.
        if (RegQueryValueExW(key.Get(), kHeraldValueUnreadCount, nullptr, nullptr, nullptr,
                             &size) != ERROR_SUCCESS ||
            size != sizeof unread)
            return false;
        BYTE bytes[4] = {};
        // `size` is still 4 here and tells the call the buffer's capacity; a value that has grown
        // since the first query fails instead of overrunning `bytes`.
        if (RegQueryValueExW(key.Get(), kHeraldValueUnreadCount, nullptr, nullptr, bytes, &size) !=
            ERROR_SUCCESS)
            return false;
        // Lowest byte first: 05 01 00 00 gives 261. The top byte is made unsigned before its
        // shift, which would otherwise reach the sign bit of an int.
        unread = static_cast<std::uint32_t>(bytes[0] | bytes[1] << 8 | bytes[2] << 16 |
                                            static_cast<std::uint32_t>(bytes[3]) << 24);
    }
    std::wstring text;
    if (!ReadText(productKey, kHeraldValueLastMessageTime, text))
        return false;
    // Passing through a signed 32-bit number makes a stored FFFFFFFF read as -1, not 4294967295.
    if (count)
        *count = static_cast<std::int32_t>(unread);
    if (time) {
        std::time_t converted = 0;
        if (ParseMessageTime(text, converted))
            *time = converted;
    }
    return true;
}

bool WriteNotificationPermission(const std::wstring& productKey, bool allowed) {
    if (productKey.empty())
        return false;
    return RegistryPrivateStorage(HKEY_CURRENT_USER, HeraldKeyOf(productKey))
        .SetDword(kHeraldValueCanNotify, allowed ? 1u : 0u);
}
