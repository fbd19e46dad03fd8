/*
 * Converts between wide strings, which hold one code point per element, and UTF-8, UTF-16 and
 * Windows-1252. Wide input passes through ForEachCodePoint, so the encoders receive only scalar
 * values; the Unicode decoders put U+FFFD where the input is malformed. The two Win32 calls check
 * their arguments, choose the encoding by code page and convert the whole input before
 * DeliverConverted applies the size rules. Nothing is kept between calls, so a character split
 * over two inputs is not joined.
 */
#include "platform/win/TextConversion.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <cwchar>

namespace {

constexpr char32_t kReplacement = 0xFFFD;
constexpr char32_t kMaxCodePoint = 0x10FFFF;

bool IsSurrogate(char32_t c) {
    return IsHighSurrogate(c) || IsLowSurrogate(c);
}

// A wide string may still carry a UTF-16 pair (text pasted from a UTF-16 source); it is joined
// into its code point, and whatever is not a scalar value becomes U+FFFD.
template <typename Sink>
void ForEachCodePoint(std::wstring_view text, Sink&& sink) {
    for (size_t i = 0; i < text.size(); ++i) {
        // char32_t is unsigned, so a negative wchar_t turns into a huge value, which the
        // kMaxCodePoint test below catches.
        const auto c = static_cast<char32_t>(text[i]);
        // A high half at the very end has no partner and falls through to the replacement branch.
        if (IsHighSurrogate(c) && i + 1 < text.size() &&
            IsLowSurrogate(static_cast<char32_t>(text[i + 1]))) {
            sink(JoinSurrogates(c, static_cast<char32_t>(text[i + 1])));
            ++i;
        } else if (IsSurrogate(c) || c > kMaxCodePoint) {
            sink(kReplacement);
        } else {
            sink(c);
        }
    }
}

// Expects a scalar value, as ForEachCodePoint delivers. The lead byte holds the top bits and each
// further byte six more: U+20AC becomes E2 (0x20AC >> 12 is 2), 82 and AC.
void AppendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

// Decodes one UTF-8 sequence at text[i], advancing i. A malformed sequence yields one U+FFFD
// for its longest valid prefix (the Unicode "maximal subpart" rule), so that a truncated
// character never swallows the character after it.
char32_t DecodeUtf8(std::string_view text, size_t& i) {
    // The lead byte is consumed whatever follows, so each call advances i and the loop in
    // Utf8ToWide ends. The caller must make sure that i is inside the text.
    const auto lead = static_cast<unsigned char>(text[i++]);
    if (lead < 0x80) {
        return lead;
    }
    int trail = 0;
    char32_t value = 0;
    // The range allowed for the next trail byte. Some lead bytes narrow it below, which rejects
    // bad sequences at their second byte, before a value is built.
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        trail = 1;
        value = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        trail = 2;
        value = lead & 0x0F;
        if (lead == 0xE0) {
            low = 0xA0; // overlong
        } else if (lead == 0xED) {
            high = 0x9F; // encoded surrogates
        }
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        trail = 3;
        value = lead & 0x07;
        if (lead == 0xF0) {
            low = 0x90; // overlong
        } else if (lead == 0xF4) {
            high = 0x8F; // beyond U+10FFFF
        }
    } else {
        // Trail bytes without a lead, C0 and C1 (which could only start overlong forms) and F5
        // upwards end here, with one U+FFFD for each byte.
        return kReplacement;
    }
    for (int k = 0; k < trail; ++k) {
        if (i >= text.size()) {
            return kReplacement;
        }
        const auto b = static_cast<unsigned char>(text[i]);
        // The offending byte is not consumed, so the next call reads it as a lead: E2 82 41 gives
        // U+FFFD and then "A".
        if (b < low || b > high) {
            return kReplacement;
        }
        // The narrowed range applies to the first trail byte only; later ones may be anything from
        // 80 to BF.
        low = 0x80;
        high = 0xBF;
        // Each trail byte adds six bits: for C3 A9 the value goes from 3 to (3 << 6) | 0x29, which
        // is U+00E9.
        value = (value << 6) | (b & 0x3F);
        ++i;
    }
    return value;
}

// Windows-1252 0x80-0x9F. The five holes map to the C1 controls of the same value, as the
// Windows code page does, so every byte survives a round trip.
constexpr std::array<char16_t, 32> kWindows1252High = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

wchar_t Windows1252ByteToWide(unsigned char b) {
    if (b >= 0x80 && b <= 0x9F) {
        return static_cast<wchar_t>(kWindows1252High[b - 0x80]);
    }
    return static_cast<wchar_t>(b);
}

// Returns -1 for a character Windows-1252 cannot hold.
int WideToWindows1252Byte(char32_t c) {
    // Outside 0x80-0x9F the byte equals the code point. Inside that range the table decides:
    // U+0081 is found and keeps its value, while U+0080 is not in the table and gives -1.
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) {
        return static_cast<int>(c);
    }
    for (size_t k = 0; k < kWindows1252High.size(); ++k) {
        if (kWindows1252High[k] == c) {
            return static_cast<int>(0x80 + k);
        }
    }
    return -1;
}

bool IsWindows1252CodePage(UINT codePage) {
    return codePage == CP_ACP || codePage == CP_1252;
}

// Copies a converted result into a caller's buffer with the Win32 size rules.
template <typename Char>
int DeliverConverted(const std::basic_string<Char>& converted, Char* destination,
                     int destinationSize) {
    // No terminator is added here; the result has one only if the converted input included it.
    const auto needed = static_cast<int>(converted.size());
    // Comes before the other steps because a size query may pass a null destination.
    if (destinationSize == 0) {
        return needed;
    }
    // A result that fills the buffer exactly is accepted. One that is larger leaves the buffer
    // untouched.
    if (needed > destinationSize) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    std::copy(converted.begin(), converted.end(), destination);
    return needed;
}

} // namespace

std::string WideToUtf8(std::wstring_view text) {
    std::string out;
    out.reserve(text.size());
    ForEachCodePoint(text, [&](char32_t c) { AppendUtf8(out, c); });
    return out;
}

std::wstring Utf8ToWide(std::string_view text) {
    std::wstring out;
    // Every character uses up at least one byte, so this is enough for the whole result.
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        out.push_back(static_cast<wchar_t>(DecodeUtf8(text, i)));
    }
    return out;
}

std::u16string WideToUtf16(std::wstring_view text) {
    std::u16string out;
    out.reserve(text.size());
    ForEachCodePoint(text, [&](char32_t c) {
        if (c >= 0x10000) {
            // What is left fits in 20 bits, ten for each half: U+1F600 leaves 0xF600, which gives
            // D83D and DE00.
            c -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(c));
        }
    });
    return out;
}

std::wstring Utf16ToWide(std::u16string_view text) {
    std::wstring out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const char32_t c = text[i];
        // Follows the pairing rule of ForEachCodePoint: only a high half directly before a low one
        // is joined, and any other half becomes U+FFFD.
        if (IsHighSurrogate(c) && i + 1 < text.size() && IsLowSurrogate(text[i + 1])) {
            out.push_back(static_cast<wchar_t>(JoinSurrogates(c, text[i + 1])));
            ++i;
        } else if (IsSurrogate(c)) {
            out.push_back(static_cast<wchar_t>(kReplacement));
        } else {
            out.push_back(static_cast<wchar_t>(c));
        }
    }
    return out;
}

std::string WideToUtf16LEBytes(std::wstring_view text) {
    const std::u16string units = WideToUtf16(text);
    std::string bytes;
    bytes.reserve(units.size() * 2);
    for (const char16_t unit : units) {
        // Shifting and masking put the low byte first whatever the machine's byte order: U+20AC
        // gives AC 20.
        bytes.push_back(static_cast<char>(unit & 0xFF));
        bytes.push_back(static_cast<char>(unit >> 8));
    }
    return bytes;
}

std::wstring Utf16LEBytesToWide(std::string_view bytes) {
    std::u16string units;
    units.reserve(bytes.size() / 2);
    for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
        // Without the casts to unsigned char, a negative char would be sign-extended and spoil the
        // other half of the unit.
        units.push_back(static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                              (static_cast<unsigned char>(bytes[i + 1]) << 8)));
    }
    std::wstring out = Utf16ToWide(units);
    // Five bytes give two units from the loop and then this mark for the fifth.
    if (bytes.size() % 2 != 0) {
        out.push_back(static_cast<wchar_t>(kReplacement)); // half a code unit
    }
    return out;
}

std::string WideToWindows1252(std::wstring_view text) {
    std::string out;
    out.reserve(text.size());
    // Surrogate pairs are joined before the lookup, so such a pair costs one '?' and not two.
    ForEachCodePoint(text, [&](char32_t c) {
        const int b = WideToWindows1252Byte(c);
        out.push_back(b < 0 ? '?' : static_cast<char>(b));
    });
    return out;
}

std::wstring Windows1252ToWide(std::string_view text) {
    std::wstring out;
    out.reserve(text.size());
    for (const char b : text) {
        // The cast keeps bytes from 0x80 up positive, as the range test and the table index need.
        out.push_back(Windows1252ByteToWide(static_cast<unsigned char>(b)));
    }
    return out;
}

int MultiByteToWideChar(UINT codePage, DWORD /*flags*/, const char* source, int sourceBytes,
                        wchar_t* destination, int destinationChars) {
    // An empty source is an error here, not an empty result. A null destination is accepted only
    // with size 0, the size query.
    if (source == nullptr || sourceBytes == 0 || sourceBytes < -1 || destinationChars < 0 ||
        (destinationChars > 0 && destination == nullptr)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    if (!IsWindows1252CodePage(codePage) && codePage != CP_UTF8) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // With -1 the terminator is converted too, so it is counted in the result.
    const size_t length =
        sourceBytes == -1 ? std::strlen(source) + 1 : static_cast<size_t>(sourceBytes);
    // With an explicit length, nulls inside the source are converted like any other character.
    const std::string_view input(source, length);
    const std::wstring converted =
        codePage == CP_UTF8 ? Utf8ToWide(input) : Windows1252ToWide(input);
    return DeliverConverted(converted, destination, destinationChars);
}

int WideCharToMultiByte(UINT codePage, DWORD /*flags*/, const wchar_t* source, int sourceChars,
                        char* destination, int destinationBytes, const char* defaultChar,
                        BOOL* usedDefaultChar) {
    if (source == nullptr || sourceChars == 0 || sourceChars < -1 || destinationBytes < 0 ||
        (destinationBytes > 0 && destination == nullptr)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    if (!IsWindows1252CodePage(codePage) && codePage != CP_UTF8) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    const size_t length =
        sourceChars == -1 ? std::wcslen(source) + 1 : static_cast<size_t>(sourceChars);
    const std::wstring_view input(source, length);
    // Cleared before the code pages part ways, so that a UTF-8 conversion also leaves a defined
    // FALSE.
    if (usedDefaultChar != nullptr) {
        *usedDefaultChar = FALSE;
    }
    if (codePage == CP_UTF8) {
        return DeliverConverted(WideToUtf8(input), destination, destinationBytes);
    }
    const char fallback = defaultChar != nullptr ? *defaultChar : '?';
    std::string converted;
    converted.reserve(input.size());
    // The whole text is converted even for a size query or a buffer that proves too small, so
    // usedDefaultChar is set correctly in those cases too.
    ForEachCodePoint(input, [&](char32_t c) {
        const int b = WideToWindows1252Byte(c);
        if (b < 0) {
            converted.push_back(fallback);
            if (usedDefaultChar != nullptr) {
                *usedDefaultChar = TRUE;
            }
        } else {
            converted.push_back(static_cast<char>(b));
        }
    });
    return DeliverConverted(converted, destination, destinationBytes);
}
