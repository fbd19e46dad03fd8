// The program's own fontconfig rules: the faces the user interface names ("Tahoma", "Arial",
// "MS Shell Dlg", ...) resolve to the metric-compatible fonts setup installs.
#pragma once

#include <string>

namespace rf::mfc::detail {

// Before the window system starts: points fontconfig at the shipped rules (which include the
// system's own configuration), unless the environment already names a configuration.
void InstallFontRules();
// Where the rules file was found; empty when none was.
std::string FontRulesPath();

} // namespace rf::mfc::detail

#include "platform/win/WinTypes.h"

namespace rf::mfc::detail {
// The family the font system actually chose for a font handle; empty for an unknown handle.
std::string ResolvedFamily(HFONT font);
} // namespace rf::mfc::detail
