// The addresses a service hands back (a video's page, an upload session, an upload target),
// taken only when they are plain https addresses on the host this installation expects.
#pragma once

#include "platform/win/String.h"

#include <optional>
#include <string>

// The host of an https address without a user part, with port 443 at most and no blank or
// control character anywhere; empty for any other address.
std::wstring HttpsHostOf(const std::wstring& address);

// Whether two host names are the same, letter case aside.
bool SameHost(const std::wstring& a, const CString& b);

// The path (with its query) of an https address on `host`, "/" when it has none; nothing when
// the address is not a plain https address on that host.
std::optional<std::wstring> PathOnHost(const CString& address, const CString& host);
