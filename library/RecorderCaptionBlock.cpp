/*
 * Keeps a caption as an owned array of 16-bit units and converts it from and to CString. Copies
 * are deep, and CopyUnits allocates each array, which is why delete[] fits them all.
 */
#include "library/RecorderCaptionBlock.h"

#include "platform/win/TextConversion.h"

#include <string>

namespace {

// The caller owns the result. Two units of text take an array of three, the last being 0.
std::uint16_t* CopyUnits(std::u16string_view units) {
    auto* copy = new std::uint16_t[units.size() + 1];
    for (std::size_t i = 0; i < units.size(); ++i)
        copy[i] = units[i];
    copy[units.size()] = 0;
    return copy;
}

// Copied unit by unit: the two 16-bit types may not alias each other.
std::u16string View(const std::uint16_t* units) {
    std::u16string text;
    for (; *units; ++units)
        text += static_cast<char16_t>(*units);
    return text;
}

} // namespace

CaptionText::CaptionText() : m_units(CopyUnits({})) {}

CaptionText::~CaptionText() {
    delete[] m_units;
}

CaptionText::CaptionText(const CaptionText& other) : m_units(CopyUnits(View(other.m_units))) {}

CaptionText& CaptionText::operator=(const CaptionText& other) {
    if (this != &other) {
        // Allocated before the old array is deleted, so a failed allocation leaves the old text in
        // place.
        std::uint16_t* units = CopyUnits(View(other.m_units));
        delete[] m_units;
        m_units = units;
    }
    return *this;
}

CString CaptionText::Get() const {
    return CString(Utf16ToWide(View(m_units)).c_str());
}

void CaptionText::Set(const CString& text) {
    std::uint16_t* units = CopyUnits(WideToUtf16(text.GetString()));
    delete[] m_units;
    m_units = units;
}
