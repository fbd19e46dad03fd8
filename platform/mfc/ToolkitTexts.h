// The texts that our stand-ins for the UI toolkit draw themselves (the message box's buttons,
// for now), in the language of the toolkit resource module the program loaded. Without a loaded
// module every text is its English default. Any thread.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace rf::mfc {

// The keys of the texts, as the toolkit resource module names them.
inline constexpr const wchar_t* kToolkitTextOk = L"OK";
inline constexpr const wchar_t* kToolkitTextCancel = L"Cancel";
inline constexpr const wchar_t* kToolkitTextYes = L"Yes";
inline constexpr const wchar_t* kToolkitTextNo = L"No";
inline constexpr const wchar_t* kToolkitTextAbort = L"Abort";
inline constexpr const wchar_t* kToolkitTextRetry = L"Retry";
inline constexpr const wchar_t* kToolkitTextIgnore = L"Ignore";

struct ToolkitTextKey {
    const wchar_t* key;
    const wchar_t* english;
};
// Every text the stand-ins read, with its English default.
const std::vector<ToolkitTextKey>& ToolkitTextKeys();

// Makes these the toolkit's texts (key -> text), replacing the previous ones; an empty table
// leaves every text at its English default. Keys the stand-ins do not read are kept unused.
void SetToolkitTexts(std::map<std::wstring, std::wstring> texts);
// The text of the key in the loaded module, else its English default (for an unknown key: "").
std::wstring ToolkitText(std::wstring_view key);

} // namespace rf::mfc
