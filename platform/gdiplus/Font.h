// Font families and fonts. Families are looked up case-insensitively among the installed ones
// and the faces the program's font rules bind ("Tahoma", "Arial", ...). Fonts made from a DC or
// an HFONT read the GDI objects: main thread only. Fonts made from a family: any thread once
// the application object exists, each object by one thread at a time (see Gdiplus.h).
#pragma once

#include "platform/gdiplus/GdiplusTypes.h"
#include "platform/mfc/WinGdi.h"

#include <memory>
#include <string>
#include <vector>

namespace Gdiplus {

namespace detail {
struct FontData;
}

// Whether the program has the application object whose font database fonts are found in;
// code that may run without one (a library a plain program loads) asks before making fonts.
bool FontDatabaseReady();

class FontCollection {
public:
    virtual ~FontCollection() = default;
    INT GetFamilyCount() const;
    Status GetFamilies(INT numSought, class FontFamily* families, INT* numFound) const;

protected:
    std::vector<std::wstring> m_names;
};

// The families of the font database, in its order.
class InstalledFontCollection : public FontCollection {
public:
    InstalledFontCollection();
};

class FontFamily {
public:
    FontFamily() = default;
    explicit FontFamily(const WCHAR* name, const FontCollection* collection = nullptr);

    Status GetFamilyName(WCHAR name[LF_FACESIZE], LANGID language = 0) const;
    BOOL IsAvailable() const { return m_status == Ok; }
    Status GetLastStatus() const { return m_status; }
    const std::wstring& Name() const { return m_name; }

private:
    friend class FontCollection;
    std::wstring m_name;
    Status m_status = InvalidParameter;
};

class Font {
public:
    // The font selected in the DC.
    explicit Font(HDC dc);
    Font(HDC dc, const LOGFONTW* logFont);
    Font(HDC dc, HFONT font);
    // emSize in the unit (pixels or points at 96 dpi).
    Font(const WCHAR* familyName, REAL emSize, INT style = FontStyleRegular, Unit unit = UnitPoint);
    Font(const FontFamily* family, REAL emSize, INT style = FontStyleRegular,
         Unit unit = UnitPoint);
    Font(const Font& other);
    Font& operator=(const Font& other);
    ~Font();

    // The em size in pixels.
    REAL GetSize() const;
    Unit GetUnit() const { return UnitPixel; }
    INT GetStyle() const;
    // Line spacing in pixels.
    REAL GetHeight(const class Graphics* g = nullptr) const;
    Status GetFamily(FontFamily* family) const;
    Status GetLogFontW(const class Graphics* g, LOGFONTW* logFont) const;
    BOOL IsAvailable() const;
    Status GetLastStatus() const;

    detail::FontData& Data() const { return *m_data; }

private:
    std::unique_ptr<detail::FontData> m_data;
};

} // namespace Gdiplus
