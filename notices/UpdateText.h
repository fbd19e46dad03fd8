// The byte forms of the update file's and the change log's text.
#pragma once

#include <functional>
#include <string>
#include <string_view>

// UTF-8 of the whole text: no terminator, no byte-order mark.
std::string ToUtf8String(std::wstring_view text);
// The text up to the first zero byte; invalid sequences become U+FFFD.
std::wstring FromUtf8String(std::string_view bytes);
// Equal when every character is, after the locale-free lower-case mapping.
bool EqualsNoCase(std::wstring_view a, std::wstring_view b);

// An http or https address (any case of the scheme) with something after the scheme.
bool IsWebAddress(std::wstring_view address);
// Opens a web address for the user with the desktop's opener; anything else is refused (a
// value another program wrote must not start a local file). True when it was opened.
bool OpenWebAddress(std::wstring_view address);
// Replaces the desktop's opener (tests record the addresses); null restores it.
using WebAddressOpener = std::function<bool(std::wstring_view address)>;
void SetWebAddressOpener(WebAddressOpener opener);
