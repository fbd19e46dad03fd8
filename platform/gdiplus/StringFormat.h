// Layout rules for DrawString and MeasureString.
#pragma once

#include "platform/gdiplus/GdiplusTypes.h"

#include <memory>

namespace Gdiplus {

class StringFormat {
public:
    explicit StringFormat(INT formatFlags = 0, LANGID language = 0);
    // Copies everything, the typographic mark included.
    explicit StringFormat(const StringFormat* format);
    StringFormat(const StringFormat&) = default;
    StringFormat& operator=(const StringFormat&) = default;

    // No padding around the text and no hinting slack: text measures as its glyphs advance.
    static const StringFormat* GenericTypographic();
    // The class owns the returned object, so callers must not delete it.
    static const StringFormat* GenericDefault();
    std::unique_ptr<StringFormat> Clone() const;

    Status SetFormatFlags(INT flags);
    INT GetFormatFlags() const { return m_flags; }
    Status SetAlignment(StringAlignment align);
    StringAlignment GetAlignment() const { return m_align; }
    Status SetLineAlignment(StringAlignment align);
    StringAlignment GetLineAlignment() const { return m_lineAlign; }
    Status SetTrimming(StringTrimming trimming);
    StringTrimming GetTrimming() const { return m_trimming; }
    // No setter can fail, so there is no status to keep.
    Status GetLastStatus() const { return Ok; }
    bool IsTypographic() const { return m_typographic; }

private:
    // A set of StringFormatFlags bits.
    INT m_flags = 0;
    StringAlignment m_align = StringAlignmentNear;
    // Places the block of lines vertically, while m_align places each line horizontally.
    StringAlignment m_lineAlign = StringAlignmentNear;
    // LayOutString shortens text only for the ellipsis kinds, and then only a single unwrapped
    // line.
    StringTrimming m_trimming = StringTrimmingCharacter;
    // Set only by GenericTypographic and carried along by copying; it turns off the side padding
    // in LayOutString.
    bool m_typographic = false;
};

} // namespace Gdiplus
