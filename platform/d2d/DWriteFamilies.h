// Which font families count as installed: those of the font database, and the faces the
// program's font rules bind to installed fonts ("Tahoma", "Arial", ...). Names compare
// case-insensitively. Needs the application's font system (a GUI application object).
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace rfdwrite {

// The families of the font database, in its order.
std::vector<std::wstring> InstalledFamilies();
bool IsFamilyInstalled(std::wstring_view family);
// The installed spelling of a family name; empty when it is not installed.
std::wstring CanonicalFamilyName(std::wstring_view family);

} // namespace rfdwrite
