/*
 * Looks up font families and turns LOGFONTs, GDI handles or family names with a size into a
 * FontData record of QFont, family, style bits and status. Each Font constructor leaves a record
 * behind even when it fails, so the getters need no null test and the failure shows in
 * GetLastStatus. Sizes given in physical units are converted to pixels at 96 dpi on the way in.
 * The way back to a LOGFONT is built from the pixel size, the style bits and the family name.
 */
#include "platform/gdiplus/Font.h"

#include "platform/d2d/DWriteFamilies.h"
#include "platform/gdiplus/detail/QtBridge.h"
#include "platform/gdiplus/detail/StringLayout.h"
#include "platform/mfc/DC.h"
#include "platform/mfc/GdiObject.h"
#include "platform/mfc/detail/Gdi.h"

#include <QFontInfo>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <algorithm>
#include <cmath>

namespace Gdiplus {

using detail::FontData;
namespace gdi = rf::mfc::detail;

bool FontDatabaseReady() {
    // The cast gives null both without an application object and with a plain QCoreApplication,
    // which brings no font database.
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr;
}

INT FontCollection::GetFamilyCount() const {
    return INT(m_names.size());
}

Status FontCollection::GetFamilies(INT numSought, FontFamily* families, INT* numFound) const {
    if (!families || !numFound || numSought < 0)
        return InvalidParameter;
    // Asking for fewer families than there are is no error: the list is cut, and numFound tells
    // how many entries were written.
    const INT n = std::min<INT>(numSought, INT(m_names.size()));
    for (INT i = 0; i < n; ++i) {
        families[i].m_name = m_names[size_t(i)];
        families[i].m_status = Ok;
    }
    *numFound = n;
    return Ok;
}

InstalledFontCollection::InstalledFontCollection() {
    m_names = rfdwrite::InstalledFamilies();
}

// The collection argument has no effect. The name kept is the one the lookup returns, not the
// caller's spelling.
FontFamily::FontFamily(const WCHAR* name, const FontCollection*) {
    const std::wstring found = name ? rfdwrite::CanonicalFamilyName(name) : std::wstring();
    if (found.empty()) {
        m_status = FontFamilyNotFound;
        return;
    }
    m_name = found;
    m_status = Ok;
}

Status FontFamily::GetFamilyName(WCHAR name[LF_FACESIZE], LANGID) const {
    if (!name)
        return InvalidParameter;
    // Leaves room for the terminator, so a longer name is cut silently. A family that was not
    // found writes an empty string and returns its error.
    const size_t n = std::min<size_t>(m_name.size(), LF_FACESIZE - 1);
    std::copy_n(m_name.begin(), n, name);
    name[n] = L'\0';
    return m_status;
}

namespace {

std::unique_ptr<FontData> FromLogFont(const LOGFONTW& lf) {
    auto d = std::make_unique<FontData>();
    d->font = gdi::FontFromLogFont(lf);
    // Taken from the resulting QFont rather than from lfFaceName.
    d->family = d->font.family().toStdWString();
    // Weights reduce to one bit: 700 and above count as bold, 600 does not.
    d->style = (lf.lfWeight >= FW_BOLD ? FontStyleBold : 0) | (lf.lfItalic ? FontStyleItalic : 0) |
               (lf.lfUnderline ? FontStyleUnderline : 0) |
               (lf.lfStrikeOut ? FontStyleStrikeout : 0);
    return d;
}

std::unique_ptr<FontData> FromHandle(HFONT font) {
    if (auto* f = gdi::FindGdi<gdi::FontData>(font, gdi::GdiKind::Font))
        return FromLogFont(f->logFont);
    // An unknown handle, or one of another kind, gives an empty record with an error instead of
    // null.
    auto d = std::make_unique<FontData>();
    d->status = InvalidParameter;
    return d;
}

std::unique_ptr<FontData> FromFamily(const std::wstring& family, bool found, REAL emSize, INT style,
                                     Unit unit) {
    auto d = std::make_unique<FontData>();
    if (!found) {
        d->status = FontFamilyNotFound;
        return d;
    }
    // Written as a negation so that NaN is refused along with zero and negative sizes.
    if (!(emSize > 0)) {
        d->status = InvalidParameter;
        return d;
    }
    // At 96 dpi, 12 points give 16 pixels, 25.4 millimetres 96 and 300 document units 96. World,
    // display and pixel sizes pass unchanged.
    const double px = unit == UnitPoint        ? emSize * 96.0 / 72.0
                      : unit == UnitInch       ? emSize * 96.0
                      : unit == UnitMillimeter ? emSize * 96.0 / 25.4
                      : unit == UnitDocument   ? emSize * 96.0 / 300.0
                                               : double(emSize);
    d->family = family;
    d->style = style;
    d->font.setFamily(QString::fromStdWString(family));
    detail::SetPixelSize(d->font, px);
    d->font.setBold(style & FontStyleBold);
    d->font.setItalic(style & FontStyleItalic);
    d->font.setUnderline(style & FontStyleUnderline);
    d->font.setStrikeOut(style & FontStyleStrikeout);
    return d;
}

} // namespace

Font::Font(HDC dc) {
    gdi::DcData* d = gdi::FindDc(dc);
    // A DC with no font selected uses the system font. An unknown DC gets it too, but is marked
    // invalid afterwards, because FromHandle sets a status of its own.
    HGDIOBJ font = d && d->font ? d->font : gdi::StockObject(SYSTEM_FONT);
    m_data = FromHandle(static_cast<HFONT>(font));
    if (!d)
        m_data->status = InvalidParameter;
}

Font::Font(HDC, const LOGFONTW* logFont) {
    if (logFont) {
        m_data = FromLogFont(*logFont);
    } else {
        m_data = std::make_unique<FontData>();
        m_data->status = InvalidParameter;
    }
}

Font::Font(HDC, HFONT font) : m_data(FromHandle(font)) {}

Font::Font(const WCHAR* familyName, REAL emSize, INT style, Unit unit) {
    const std::wstring found = familyName ? rfdwrite::CanonicalFamilyName(familyName) : L"";
    m_data = FromFamily(found, !found.empty(), emSize, style, unit);
}

Font::Font(const FontFamily* family, REAL emSize, INT style, Unit unit) {
    // A null family and one that was not found both end as FontFamilyNotFound.
    const bool ok = family && family->IsAvailable();
    m_data = FromFamily(ok ? family->Name() : L"", ok, emSize, style, unit);
}

// Copies the record instead of sharing it, so changing one font leaves the other alone.
Font::Font(const Font& other) : m_data(std::make_unique<FontData>(*other.m_data)) {}

Font& Font::operator=(const Font& other) {
    *m_data = *other.m_data;
    return *this;
}

Font::~Font() = default;

REAL Font::GetSize() const {
    return REAL(detail::PixelSizeOf(m_data->font));
}

INT Font::GetStyle() const {
    return m_data->style;
}

REAL Font::GetHeight(const Graphics*) const {
    return REAL(QFontMetricsF(m_data->font).lineSpacing());
}

// Looks the stored name up again, so this can return FontFamilyNotFound even for a font whose own
// status is Ok.
Status Font::GetFamily(FontFamily* family) const {
    if (!family)
        return InvalidParameter;
    *family = FontFamily(m_data->family.c_str());
    return family->GetLastStatus();
}

Status Font::GetLogFontW(const Graphics*, LOGFONTW* logFont) const {
    if (!logFont)
        return InvalidParameter;
    *logFont = LOGFONTW{};
    // A negative lfHeight asks for the em height, a positive one for the cell height. 13.33 pixels
    // become -13.
    logFont->lfHeight = -LONG(std::lround(detail::PixelSizeOf(m_data->font)));
    // Only the style bit is left, so a font made with weight 900 comes back as FW_BOLD.
    logFont->lfWeight = (m_data->style & FontStyleBold) ? FW_BOLD : FW_NORMAL;
    logFont->lfItalic = (m_data->style & FontStyleItalic) ? 1 : 0;
    logFont->lfUnderline = (m_data->style & FontStyleUnderline) ? 1 : 0;
    logFont->lfStrikeOut = (m_data->style & FontStyleStrikeout) ? 1 : 0;
    // The record was zeroed above, so stopping one short of the array keeps the name terminated.
    const size_t n = std::min<size_t>(m_data->family.size(), LF_FACESIZE - 1);
    std::copy_n(m_data->family.begin(), n, logFont->lfFaceName);
    return Ok;
}

BOOL Font::IsAvailable() const {
    return m_data->status == Ok;
}

Status Font::GetLastStatus() const {
    return m_data->status;
}

} // namespace Gdiplus
