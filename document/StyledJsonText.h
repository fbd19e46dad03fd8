// JSON text in the styled layout project files have always used: three blanks of indentation,
// members in ascending key order as `"key" : value`, short arrays of scalars on one line when
// they fit in 74 columns. Strings stay UTF-8 (only quotes, backslashes and control characters
// are escaped), and every line, the last included, ends with `lineEnd`.
#pragma once

#include <json/value.h>
#include <string>
#include <string_view>

// A UTF-8 text as a JSON string, its quotes included: quotes, backslashes and control characters
// escaped, everything else as it stands.
std::string JsonQuotedUtf8(std::string_view text);

std::string StyledJsonText(const Json::Value& root, std::string_view lineEnd = "\n");
