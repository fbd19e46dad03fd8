/*
 * Formats wide text by the printf rules of the Windows runtime. WidePrintfV copies plain
 * characters and has ParseSpec read each conversion into a Spec, whose last letter then picks the
 * writer. Numbers go through snprintf with a rebuilt narrow format; strings, characters and
 * pointers are laid out by WriteField. All these functions advance one shared argument list, so
 * each must take exactly the arguments its conversion stands for, '*' width and precision before
 * the value.
 */
#include "platform/win/WidePrintf.h"

#include "platform/win/TextConversion.h"

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <locale.h>
#include <string_view>

namespace {

// Names the argument's size rather than the letters: 'z', 't' and a bare 'I' all give Pointer, and
// "ll" and "I64" both give LongLong.
enum class SizePrefix { None, Char, Short, Long, LongLong, Pointer, IntMax, LongDouble, Wide };

// One conversion as parsed; WidePrintfV starts a fresh one at each '%', so nothing carries over to
// the next.
struct Spec {
    bool left = false;
    bool plus = false;
    bool space = false;
    bool alternate = false;
    bool zero = false;
    int width = 0;
    int precision = -1; // -1: none given
    SizePrefix size = SizePrefix::None;
    // Stays 0 when the format ends before a conversion letter.
    wchar_t conversion = 0;
};

// Switches this thread to the C locale for the duration of one format call, so that "%.2f"
// always writes a '.'.
class CLocaleScope {
public:
    // uselocale changes only the calling thread and returns the locale it had, which the
    // destructor puts back.
    CLocaleScope() noexcept : m_previous(uselocale(CLocale())) {}
    ~CLocaleScope() { uselocale(m_previous); }
    CLocaleScope(const CLocaleScope&) = delete;
    CLocaleScope& operator=(const CLocaleScope&) = delete;

private:
    // Made once and kept for the life of the process. If it cannot be made, the global locale
    // serves instead.
    static locale_t CLocale() noexcept {
        static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
        return locale != static_cast<locale_t>(nullptr) ? locale : LC_GLOBAL_LOCALE;
    }
    locale_t m_previous;
};

bool IsDigit(wchar_t ch) {
    return ch >= L'0' && ch <= L'9';
}

// Leaves p at the first character that is no digit, and gives 0 when there is none, so "%.f" has
// precision 0.
int ReadNumber(const wchar_t*& p) {
    int value = 0;
    while (IsDigit(*p)) {
        const int digit = *p - L'0';
        // The test comes before the multiplication, so a number too large stops at INT_MAX instead
        // of overflowing, and stays there for any further digits.
        value = value > (INT_MAX - digit) / 10 ? INT_MAX : value * 10 + digit;
        ++p;
    }
    return value;
}

// Parses flags, width, precision and size prefix after the '%', taking '*' arguments.
void ParseSpec(const wchar_t*& p, Spec& spec, va_list& args) {
    // Flags may come in any order and repeat. A '0' is a flag only here, before the width: in
    // "%010d" the first 0 is the flag and 10 the width.
    for (;; ++p) {
        if (*p == L'-') {
            spec.left = true;
        } else if (*p == L'+') {
            spec.plus = true;
        } else if (*p == L' ') {
            spec.space = true;
        } else if (*p == L'#') {
            spec.alternate = true;
        } else if (*p == L'0') {
            spec.zero = true;
        } else {
            break;
        }
    }
    if (*p == L'*') {
        const int width = va_arg(args, int);
        // A negative '*' width means left-justified: -8 acts as "-8" written in the format.
        // INT_MIN has no positive counterpart in an int, hence INT_MAX.
        if (width < 0) {
            spec.left = true;
            spec.width = width == INT_MIN ? INT_MAX : -width;
        } else {
            spec.width = width;
        }
        ++p;
    } else {
        spec.width = ReadNumber(p);
    }
    if (*p == L'.') {
        ++p;
        if (*p == L'*') {
            const int precision = va_arg(args, int);
            // A negative '*' precision counts as none given.
            spec.precision = precision < 0 ? -1 : precision;
            ++p;
        } else {
            spec.precision = ReadNumber(p);
        }
    }
    switch (*p) {
    case L'h':
        ++p;
        spec.size = SizePrefix::Short;
        if (*p == L'h') {
            ++p;
            spec.size = SizePrefix::Char;
        }
        break;
    case L'l':
        ++p;
        spec.size = SizePrefix::Long;
        if (*p == L'l') {
            ++p;
            spec.size = SizePrefix::LongLong;
        }
        break;
    case L'L':
        ++p;
        spec.size = SizePrefix::LongDouble;
        break;
    case L'w':
        ++p;
        spec.size = SizePrefix::Wide;
        break;
    case L'z':
    case L't':
        ++p;
        spec.size = SizePrefix::Pointer;
        break;
    case L'j':
        ++p;
        spec.size = SizePrefix::IntMax;
        break;
    case L'I':
        ++p;
        // The second character is read only when the first has matched, so a format that ends
        // after the 'I' is not read past its terminator.
        if (p[0] == L'6' && p[1] == L'4') {
            p += 2;
            spec.size = SizePrefix::LongLong;
        } else if (p[0] == L'3' && p[1] == L'2') {
            p += 2;
            spec.size = SizePrefix::None;
        } else {
            spec.size = SizePrefix::Pointer;
        }
        break;
    default:
        break;
    }
    // p stays on the conversion letter, or on the terminator; WidePrintfV steps past it.
    spec.conversion = *p;
}

void Pad(std::wstring& out, int count, wchar_t fill) {
    if (count > 0) {
        out.append(static_cast<size_t>(count), fill);
    }
}

// Writes text within the field: spaces before or after, or zeros before with the '0' flag
// (the Windows runtime pads strings and characters with zeros too).
void WriteField(std::wstring& out, std::wstring_view text, const Spec& spec) {
    // Text longer than the width is written whole. With width 5, "abc" gets 5 - 3 = 2 fill
    // characters.
    const int padding =
        spec.width > static_cast<int>(text.size()) ? spec.width - static_cast<int>(text.size()) : 0;
    // Left-justified text is filled with spaces only, so '-' overrides '0'.
    if (!spec.left) {
        Pad(out, padding, spec.zero ? L'0' : L' ');
    }
    out.append(text);
    if (spec.left) {
        Pad(out, padding, L' ');
    }
}

// Formats one number through the C library with the narrow conversion given, which the
// Windows runtime matches for integers and floating point alike (precision on integers pads
// with zeros after the sign: "%.2d" of -1 is "-01").
template <typename Value>
void WriteNumber(std::wstring& out, const Spec& spec, const char* lengthAndConversion,
                 Value value) {
    // Rebuilds the format with width and precision as plain numbers, since '*' arguments were
    // taken during parsing. Left-justified, width 8, precision 3 and "lld" give "%-8.3lld". The
    // value's type must match lengthAndConversion.
    std::string format = "%";
    if (spec.left) {
        format += '-';
    }
    if (spec.plus) {
        format += '+';
    }
    if (spec.space) {
        format += ' ';
    }
    if (spec.alternate) {
        format += '#';
    }
    if (spec.zero) {
        format += '0';
    }
    if (spec.width > 0) {
        format += std::to_string(spec.width);
    }
    if (spec.precision >= 0) {
        format += '.';
        format += std::to_string(spec.precision);
    }
    format += lengthAndConversion;

    // Enough for ordinary numbers without allocating; a large width, precision or double takes the
    // second path.
    char small[128];
    int written = std::snprintf(small, sizeof small, format.c_str(), value);
    if (written < 0) {
        return;
    }
    // snprintf returns the full length without the terminator, so 127 characters still fit and 128
    // do not.
    if (static_cast<size_t>(written) < sizeof small) {
        out.append(small, small + written);
        return;
    }
    std::string large(static_cast<size_t>(written) + 1, '\0');
    written = std::snprintf(large.data(), large.size(), format.c_str(), value);
    if (written > 0) {
        out.append(large.begin(), large.begin() + written);
    }
}

// Variadic calls promote char and short to int, so those are read as int and then cut down: "%hhd"
// of 300 writes 44. Reading another size than the caller passed would upset the arguments after
// it.
long long ReadSigned(const Spec& spec, va_list& args) {
    switch (spec.size) {
    case SizePrefix::Char:
        return static_cast<signed char>(va_arg(args, int));
    case SizePrefix::Short:
        return static_cast<short>(va_arg(args, int));
    case SizePrefix::LongLong:
    case SizePrefix::LongDouble:
        return va_arg(args, long long);
    case SizePrefix::Pointer:
        return va_arg(args, std::intptr_t);
    case SizePrefix::IntMax:
        return va_arg(args, std::intmax_t);
    default: // none, 'l' (32 bits on Windows) and 'w'
        return va_arg(args, int);
    }
}

// Widens without sign: "%x" of an int -1 writes ffffffff, not sixteen digits, and "%hhu" of -1
// writes 255.
unsigned long long ReadUnsigned(const Spec& spec, va_list& args) {
    switch (spec.size) {
    case SizePrefix::Char:
        return static_cast<unsigned char>(va_arg(args, unsigned int));
    case SizePrefix::Short:
        return static_cast<unsigned short>(va_arg(args, unsigned int));
    case SizePrefix::LongLong:
    case SizePrefix::LongDouble:
        return va_arg(args, unsigned long long);
    case SizePrefix::Pointer:
        return va_arg(args, std::uintptr_t);
    case SizePrefix::IntMax:
        return va_arg(args, std::uintmax_t);
    default:
        return va_arg(args, unsigned int);
    }
}

// For strings the precision is a maximum length in wide characters: "%.3s" of "abcdef" writes
// "abc".
std::wstring Limited(std::wstring text, const Spec& spec) {
    if (spec.precision >= 0 && static_cast<size_t>(spec.precision) < text.size()) {
        text.resize(static_cast<size_t>(spec.precision));
    }
    return text;
}

// Narrow text is converted from UTF-8 before it is cut, so the precision counts converted
// characters and cannot split a byte sequence. A null pointer writes "(null)", also subject to
// precision and width.
void WriteString(std::wstring& out, const Spec& spec, bool wide, va_list& args) {
    std::wstring text;
    if (wide) {
        const wchar_t* value = va_arg(args, const wchar_t*);
        text = value != nullptr ? value : L"(null)";
    } else {
        const char* value = va_arg(args, const char*);
        text = value != nullptr ? Utf8ToWide(value) : L"(null)";
    }
    WriteField(out, Limited(std::move(text), spec), spec);
}

// The argument arrives promoted to int. A narrow one is a single byte, read as Windows-1252 where
// strings are UTF-8, because one byte above 127 is no complete UTF-8 character. Precision has no
// effect.
void WriteCharacter(std::wstring& out, const Spec& spec, bool wide, va_list& args) {
    const int value = va_arg(args, int);
    wchar_t ch = 0;
    if (wide) {
        ch = static_cast<wchar_t>(value);
    } else {
        const char byte = static_cast<char>(value);
        ch = Windows1252ToWide(std::string_view(&byte, 1)).front();
    }
    WriteField(out, std::wstring_view(&ch, 1), spec);
}

// Writes all digits in upper case without "0x", two for each byte of the pointer: 16 for a 64-bit
// one.
void WritePointer(std::wstring& out, const Spec& spec, va_list& args) {
    const auto value = reinterpret_cast<std::uintptr_t>(va_arg(args, void*));
    constexpr wchar_t kDigits[] = L"0123456789ABCDEF";
    std::wstring text(sizeof(value) * 2, L'0');
    // Fills from the right, four bits at a time: for 0x1A2B, i = 0 puts 'B' last and i = 3 puts
    // '1' fourth from the end, and the rest stay '0'.
    for (size_t i = 0; i < text.size(); ++i) {
        text[text.size() - 1 - i] = kDigits[(value >> (4 * i)) & 0xF];
    }
    // The '0' flag is dropped, so a wider field is filled with spaces.
    Spec spaced = spec;
    spaced.zero = false;
    WriteField(out, text, spaced);
}

bool NarrowByDefault(wchar_t conversion) {
    return conversion == L'S' || conversion == L'C';
}

// Which width a %s/%c family argument has: 'h' narrows, 'l' and 'w' widen, and without a
// prefix lower case is wide and upper case narrow.
bool IsWideArgument(const Spec& spec) {
    if (spec.size == SizePrefix::Short || spec.size == SizePrefix::Char) {
        return false;
    }
    if (spec.size == SizePrefix::Long || spec.size == SizePrefix::Wide) {
        return true;
    }
    return !NarrowByDefault(spec.conversion);
}

} // namespace

std::wstring WidePrintfV(const wchar_t* format, va_list args) {
    std::wstring out;
    // A null format gives empty text and touches no argument.
    if (format == nullptr) {
        return out;
    }
    const CLocaleScope cLocale;
    va_list ap;
    // Arguments are taken from a copy, so the caller's list is not advanced by this function;
    // va_end below must match it.
    va_copy(ap, args);
    const wchar_t* p = format;
    while (*p != 0) {
        if (*p != L'%') {
            out.push_back(*p++);
            continue;
        }
        // Remembers where the '%' stands, so an unknown conversion can be copied back whole.
        const wchar_t* start = p++;
        if (*p == L'%') {
            out.push_back(L'%');
            ++p;
            continue;
        }
        Spec spec;
        ParseSpec(p, spec, ap);
        switch (spec.conversion) {
        case L'd':
        case L'i':
            // ReadSigned has already widened the value to long long, so the format is "lld"
            // whatever prefix was given; the unsigned conversions below work the same way.
            WriteNumber(out, spec, "lld", ReadSigned(spec, ap));
            break;
        case L'u':
            WriteNumber(out, spec, "llu", ReadUnsigned(spec, ap));
            break;
        case L'o':
            WriteNumber(out, spec, "llo", ReadUnsigned(spec, ap));
            break;
        case L'x':
            WriteNumber(out, spec, "llx", ReadUnsigned(spec, ap));
            break;
        case L'X':
            WriteNumber(out, spec, "llX", ReadUnsigned(spec, ap));
            break;
        case L'e':
        case L'E':
        case L'f':
        case L'F':
        case L'g':
        case L'G':
        case L'a':
        case L'A': {
            // long double is double on Windows, so %Lf still takes a double.
            const char conversion[2] = {static_cast<char>(spec.conversion), 0};
            WriteNumber(out, spec, conversion, va_arg(ap, double));
            break;
        }
        case L's':
        case L'S':
            WriteString(out, spec, IsWideArgument(spec), ap);
            break;
        case L'c':
        case L'C':
            WriteCharacter(out, spec, IsWideArgument(spec), ap);
            break;
        case L'p':
            WritePointer(out, spec, ap);
            break;
        // The pointer is still taken from the list, so that the conversions after it get their own
        // arguments.
        case L'n':
            // Writing through an argument is refused, as the Windows runtime does by default.
            static_cast<void>(va_arg(ap, void*));
            break;
        case 0:
            // A lone '%' at the end writes nothing.
            break;
        // For "%5y" this copies three characters, from the '%' to the 'y'. No value is taken,
        // though a '*' in it has already used its argument.
        default:
            // Not a conversion: the text is kept as written.
            out.append(start, static_cast<size_t>(p + 1 - start));
            break;
        }
        // When the format ended inside a conversion, p already stands on the terminator and must
        // not step over it.
        if (*p != 0) {
            ++p;
        }
    }
    va_end(ap);
    return out;
}
