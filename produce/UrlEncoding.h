// Percent-encoding of the values that go into addresses and form bodies (RFC 3986 unreserved
// characters stay, everything else is its UTF-8 bytes as %XX).
#pragma once

#include "platform/win/String.h"

#include <string>
#include <string_view>

// A query value: a blank becomes "%20".
std::string PercentEncode(std::string_view utf8);
std::string PercentEncode(const CString& text);
// An application/x-www-form-urlencoded value: a blank becomes "+".
std::string FormEncode(std::string_view utf8);
