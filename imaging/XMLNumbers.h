// Numbers in settings texts, read and written in the classic locale whatever the process's.
#pragma once

#include <string>

// Optional blanks and sign, then leading digits, as _wtoi; 0 without digits. Clamped to int.
int ParseXmlInt(const wchar_t* text);
// Optional blanks and sign, then the longest decimal number, as _wtof; 0 without one, and 0
// for "inf", "nan" and a number out of the double range.
double ParseXmlDouble(const wchar_t* text, const wchar_t** end = nullptr);
// Unsigned decimal as wcstoul (base 10); `end` receives the first character not read.
unsigned long ParseXmlUnsigned(const wchar_t* text, const wchar_t** end);
// "%d" and "%.12f".
std::wstring FormatXmlInt(int value);
std::wstring FormatXmlDouble(double value);
