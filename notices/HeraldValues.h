// The values the client and the message centre (Herald) exchange under a product's Herald key,
// HKEY_CURRENT_USER\<product key>\Herald2. Every accessor does nothing (and answers false) for
// an empty product key, which would otherwise reach the hive's root. Safe on any thread.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>

inline constexpr const wchar_t* kHeraldValueUpdateVersion = L"uv";
inline constexpr const wchar_t* kHeraldValueUpdateAddress = L"udu";
inline constexpr const wchar_t* kHeraldValueBannerManifest = L"BannerManifest2";
inline constexpr const wchar_t* kHeraldValueUnreadCount = L"UnreadMessageCount";
inline constexpr const wchar_t* kHeraldValueLastMessageTime = L"LastMessageModificationTime";
inline constexpr const wchar_t* kHeraldValueLastRunTime = L"lrt";
inline constexpr const wchar_t* kHeraldValueCanNotify = L"CanDisplayMessageNotification";

// The product key followed by "\Herald2"; empty for an empty product key.
std::wstring HeraldKeyOf(const std::wstring& productKey);

// "lrt", seconds since 1970 UTC; a time of 0 writes nothing.
void RecordLastRunTime(const std::wstring& productKey, std::uint64_t seconds);
bool ReadBannerManifest(const std::wstring& productKey, std::wstring& manifest);
// Reads "uv" and "udu" where an out value is given; true when every requested read succeeded.
bool ReadUpdateValues(const std::wstring& productKey, std::wstring* version, std::wstring* address);
// Writes "uv" then "udu" under `regPath`\Herald2; true when both landed.
bool WriteUpdateValues(const std::wstring& regPath, const std::wstring& version,
                       const std::wstring& address);
// The unread count (needs "UnreadMessageCount" of exactly 4 bytes and a readable
// "LastMessageModificationTime") and, where asked, the message time. A time text that does not
// convert leaves *time unchanged and the result true.
bool ReadUnreadMessageState(const std::wstring& productKey, std::int64_t* count, std::time_t* time);
bool WriteNotificationPermission(const std::wstring& productKey, bool allowed);

// "Y-M-D-h-m-s" in local time, every field in its range (a day past its month's end rolls
// into the next month); false for anything else.
bool ParseMessageTime(const std::wstring& text, std::time_t& time);
