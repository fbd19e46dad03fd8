/*
 * Creates the objects that text drawing starts from: the font collection, text formats, text
 * layouts and ellipsis signs. DWriteCreateFactory checks its arguments, installs the text renderer
 * and returns a factory, whose methods check their input and hand a FormatProperties value to the
 * functions that build the objects. A layout gets a copy of its format's properties, so later
 * changes to that format do not reach it. A format's family name is not looked up here, so a
 * format may name a family that is not installed.
 */
#include "platform/d2d/DWriteFamilies.h"
#include "platform/d2d/DWriteObjects.h"

#include <QGuiApplication>
#include <climits>

namespace rfdwrite {

namespace {

// Keeps the family list as it was when the collection was made, so indexes stay stable for its
// lifetime.
class CFontCollection final : public rfd2d::ComImpl<IDWriteFontCollection> {
public:
    CFontCollection() : families_(InstalledFamilies()) {}
    HRESULT QueryInterface(REFIID iid, void** out) override {
        return rfd2d::QueryFor<IDWriteFontCollection>(this, iid, out);
    }
    UINT32 GetFontFamilyCount() override { return UINT32(families_.size()); }
    HRESULT FindFamilyName(const WCHAR* name, UINT32* index, BOOL* exists) override {
        if (!name || !index || !exists)
            return E_INVALIDARG;
        *index = UINT_MAX;
        *exists = FALSE;
        const std::wstring canonical = CanonicalFamilyName(name);
        // An unknown name is an answer, not an error: S_OK with exists FALSE and index UINT_MAX.
        if (canonical.empty())
            return S_OK;
        *exists = TRUE;
        // With 40 families, a listed name answers 0 to 39 and a bound face answers 40, so an index
        // is usable only while it is below GetFontFamilyCount.
        for (size_t i = 0; i < families_.size(); ++i)
            if (families_[i] == canonical)
                *index = UINT32(i);
        // A face the font rules bind has no entry of its own: it answers as the list's end.
        if (*index == UINT_MAX)
            *index = UINT32(families_.size());
        return S_OK;
    }

private:
    std::vector<std::wstring> families_;
};

class CFactory final : public rfd2d::ComImpl<IDWriteFactory> {
public:
    HRESULT QueryInterface(REFIID iid, void** out) override {
        return rfd2d::QueryFor<IDWriteFactory>(this, iid, out);
    }
    HRESULT GetSystemFontCollection(IDWriteFontCollection** collection, BOOL) override {
        if (!collection)
            return E_INVALIDARG;
        *collection = rfd2d::MakeCom<CFontCollection>().Detach();
        return S_OK;
    }
    HRESULT CreateTextFormat(const WCHAR* family, IDWriteFontCollection*, DWRITE_FONT_WEIGHT weight,
                             DWRITE_FONT_STYLE style, DWRITE_FONT_STRETCH stretch, FLOAT size,
                             const WCHAR* locale, IDWriteTextFormat** format) override {
        if (!format)
            return E_INVALIDARG;
        *format = nullptr;
        // Written as !(size > 0) so that a NaN size is refused too. Stretch 0 to 9 is also the
        // index range of the table in FontOf.
        if (!family || !locale || !(size > 0) || int(weight) < 1 || int(weight) > 999 ||
            style < DWRITE_FONT_STYLE_NORMAL || style > DWRITE_FONT_STYLE_ITALIC ||
            int(stretch) < 0 || int(stretch) > 9)
            return E_INVALIDARG;
        FormatProperties props;
        props.family = family;
        props.weight = weight;
        props.style = style;
        props.stretch = stretch;
        props.size = size;
        *format = NewTextFormat(props);
        return S_OK;
    }
    HRESULT CreateTextLayout(const WCHAR* text, UINT32 length, IDWriteTextFormat* format,
                             FLOAT maxWidth, FLOAT maxHeight, IDWriteTextLayout** layout) override {
        FormatProperties props;
        if (!layout)
            return E_INVALIDARG;
        *layout = nullptr;
        if (!format || !PropertiesOf(format, props))
            return E_INVALIDARG;
        return NewTextLayout(text, length, props, maxWidth, maxHeight, layout);
    }
    HRESULT CreateEllipsisTrimmingSign(IDWriteTextFormat* format,
                                       IDWriteInlineObject** sign) override {
        if (!sign)
            return E_INVALIDARG;
        *sign = nullptr;
        if (!format)
            return E_INVALIDARG;
        *sign = NewEllipsisSign();
        return S_OK;
    }
};

} // namespace

} // namespace rfdwrite

HRESULT DWriteCreateFactory(DWRITE_FACTORY_TYPE type, REFIID iid, IUnknown** factory) {
    if (!factory)
        return E_POINTER;
    *factory = nullptr;
    if (type != DWRITE_FACTORY_TYPE_SHARED && type != DWRITE_FACTORY_TYPE_ISOLATED)
        return E_INVALIDARG;
    // Fonts live in the window system's font database, which exists only with the application.
    if (!QGuiApplication::instance())
        return E_FAIL;
    // Must precede any DrawTextLayout, which draws nothing while no renderer is set. Later calls
    // just store the same pointer again.
    rfdwrite::InstallTextRenderer();
    auto made = rfd2d::MakeCom<rfdwrite::CFactory>();
    // The caller's reference comes from QueryInterface; the one held by made is dropped on return.
    return made->QueryInterface(iid, reinterpret_cast<void**>(factory));
}
