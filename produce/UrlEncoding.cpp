/*
 * Encodes bytes in a single pass for addresses and form bodies; the public functions differ in
 * what a blank becomes and in whether the text must first be turned into UTF-8.
 */
#include "produce/UrlEncoding.h"

#include "platform/win/TextConversion.h"

namespace {

bool IsUnreserved(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_' || c == '~';
}

std::string Encode(std::string_view utf8, const char* blank) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(utf8.size());
    for (const char ch : utf8) {
        // Byte 0xC3 splits into 12 and 3 and gives "%C3"; as a negative char its shifted value
        // would index before kHex.
        const auto c = static_cast<unsigned char>(ch);
        if (IsUnreserved(c)) {
            out += ch;
        } else if (c == ' ') {
            out += blank;
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 0x0F];
        }
    }
    return out;
}

} // namespace

std::string PercentEncode(std::string_view utf8) {
    return Encode(utf8, "%20");
}

std::string PercentEncode(const CString& text) {
    return Encode(WideToUtf8(text.GetString()), "%20");
}

std::string FormEncode(std::string_view utf8) {
    return Encode(utf8, "+");
}
