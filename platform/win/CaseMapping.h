// Simple per-character Unicode case mapping and white-space test that do not depend on the
// process locale (QApplication sets it from the environment), so that comparisons and
// MakeLower/MakeUpper give the same result on every machine.
#pragma once

wchar_t ToLowerInvariant(wchar_t ch) noexcept;
wchar_t ToUpperInvariant(wchar_t ch) noexcept;
bool IsSpaceInvariant(wchar_t ch) noexcept;
