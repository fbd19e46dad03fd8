/*
 * Stores the flags, alignments and trimming that LayOutString reads, and provides two shared
 * ready-made formats. The setters store what they are given unchecked.
 */
#include "platform/gdiplus/StringFormat.h"

namespace Gdiplus {

StringFormat::StringFormat(INT formatFlags, LANGID) : m_flags(formatFlags) {}

// A null format leaves the member defaults in place and is not reported as a failure.
StringFormat::StringFormat(const StringFormat* format) {
    if (format)
        *this = *format;
}

const StringFormat* StringFormat::GenericTypographic() {
    // Built once on first use and shared by all callers, hence const; Clone gives a copy that can
    // be changed.
    static const StringFormat format = [] {
        StringFormat f(StringFormatFlagsNoFitBlackBox | StringFormatFlagsLineLimit |
                       StringFormatFlagsNoClip);
        f.m_trimming = StringTrimmingNone;
        f.m_typographic = true;
        return f;
    }();
    return &format;
}

const StringFormat* StringFormat::GenericDefault() {
    static const StringFormat format;
    return &format;
}

std::unique_ptr<StringFormat> StringFormat::Clone() const {
    return std::make_unique<StringFormat>(*this);
}

Status StringFormat::SetFormatFlags(INT flags) {
    m_flags = flags;
    return Ok;
}

Status StringFormat::SetAlignment(StringAlignment align) {
    m_align = align;
    return Ok;
}

Status StringFormat::SetLineAlignment(StringAlignment align) {
    m_lineAlign = align;
    return Ok;
}

Status StringFormat::SetTrimming(StringTrimming trimming) {
    m_trimming = trimming;
    return Ok;
}

} // namespace Gdiplus
