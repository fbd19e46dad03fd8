// The Windows wide printf, on which CString::Format and FormatString rest. It differs from
// glibc's vswprintf where code written for Windows relies on it:
//   %s %c        wide string / character          %S %C %hs %hc   narrow (UTF-8) ones
//   %ls %lc %ws  wide                               %ld %lu %lx     32-bit (long is 32 bits there)
//   %I64d %lld   64-bit                             %Id %Iu %zu     pointer-sized
//   %p           the pointer as 16 upper-case hex digits, without "0x"
//   a null string prints "(null)"; '0' pads strings too; %n writes nothing.
// Numbers are written with the C locale whatever the process locale is, and the result is
// never truncated.
#pragma once

#include <cstdarg>
#include <string>

std::wstring WidePrintfV(const wchar_t* format, va_list args);
