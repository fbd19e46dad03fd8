// The text layer's objects as the factory makes them.
#pragma once

#include "platform/d2d/DWrite.h"

#include <string>

namespace rfdwrite {

// The state that formats and layouts have in common. It is copied from object to object, so each
// one changes only its own.
struct FormatProperties {
    std::wstring family;
    DWRITE_FONT_WEIGHT weight = DWRITE_FONT_WEIGHT_NORMAL;
    DWRITE_FONT_STYLE style = DWRITE_FONT_STYLE_NORMAL;
    DWRITE_FONT_STRETCH stretch = DWRITE_FONT_STRETCH_NORMAL;
    // In DIPs. CreateTextFormat accepts only sizes above 0, so the default must be replaced before
    // use.
    FLOAT size = 0;
    DWRITE_TEXT_ALIGNMENT textAlignment = DWRITE_TEXT_ALIGNMENT_LEADING;
    DWRITE_PARAGRAPH_ALIGNMENT paragraphAlignment = DWRITE_PARAGRAPH_ALIGNMENT_NEAR;
    DWRITE_WORD_WRAPPING wrapping = DWRITE_WORD_WRAPPING_WRAP;
    DWRITE_TRIMMING_GRANULARITY trimming = DWRITE_TRIMMING_GRANULARITY_NONE;
    // True only when the trimming sign came from NewEllipsisSign; without it, text is cut with
    // nothing in its place.
    bool ellipsis = false;
};

// Holds one reference for the caller.
IDWriteTextFormat* NewTextFormat(const FormatProperties& props);
IDWriteInlineObject* NewEllipsisSign();
// The properties of a format made here; false for foreign objects.
bool PropertiesOf(IDWriteTextFormat* format, FormatProperties& props);
bool IsEllipsisSign(IDWriteInlineObject* sign);
HRESULT NewTextLayout(const WCHAR* text, UINT32 length, const FormatProperties& props,
                      FLOAT maxWidth, FLOAT maxHeight, IDWriteTextLayout** layout);
// Connects DrawTextLayout of the 2-D contexts to the layouts made here.
void InstallTextRenderer();

} // namespace rfdwrite

#include "platform/d2d/Object.h"

#include <algorithm>

namespace rfdwrite {

// The format part that text formats and text layouts share.
template <class Interface>
class FormatMethods : public rfd2d::ComImpl<Interface> {
public:
    HRESULT SetTextAlignment(DWRITE_TEXT_ALIGNMENT a) override {
        // The check comes before the store, so a refused value leaves the properties and any line
        // layout as they were. The enum runs from LEADING to JUSTIFIED.
        if (a < DWRITE_TEXT_ALIGNMENT_LEADING || a > DWRITE_TEXT_ALIGNMENT_JUSTIFIED)
            return E_INVALIDARG;
        props_.textAlignment = a;
        FormatChanged();
        return S_OK;
    }
    HRESULT SetParagraphAlignment(DWRITE_PARAGRAPH_ALIGNMENT a) override {
        // CENTER is the upper bound because the enum's order is near, far, center.
        if (a < DWRITE_PARAGRAPH_ALIGNMENT_NEAR || a > DWRITE_PARAGRAPH_ALIGNMENT_CENTER)
            return E_INVALIDARG;
        props_.paragraphAlignment = a;
        FormatChanged();
        return S_OK;
    }
    HRESULT SetWordWrapping(DWRITE_WORD_WRAPPING w) override {
        if (w != DWRITE_WORD_WRAPPING_WRAP && w != DWRITE_WORD_WRAPPING_NO_WRAP)
            return E_INVALIDARG;
        props_.wrapping = w;
        FormatChanged();
        return S_OK;
    }
    HRESULT SetTrimming(const DWRITE_TRIMMING* trimming, IDWriteInlineObject* sign) override {
        if (!trimming || trimming->granularity < DWRITE_TRIMMING_GRANULARITY_NONE ||
            trimming->granularity > DWRITE_TRIMMING_GRANULARITY_WORD)
            return E_INVALIDARG;
        props_.trimming = trimming->granularity;
        // Only the kind of sign is remembered, not the object, so no reference to it is kept. A
        // null or foreign sign means no ellipsis.
        props_.ellipsis = sign && IsEllipsisSign(sign);
        FormatChanged();
        return S_OK;
    }
    DWRITE_TEXT_ALIGNMENT GetTextAlignment() override { return props_.textAlignment; }
    DWRITE_PARAGRAPH_ALIGNMENT GetParagraphAlignment() override {
        return props_.paragraphAlignment;
    }
    DWRITE_WORD_WRAPPING GetWordWrapping() override { return props_.wrapping; }
    UINT32 GetFontFamilyNameLength() override { return UINT32(props_.family.size()); }
    HRESULT GetFontFamilyName(WCHAR* name, UINT32 size) override {
        // The size counts the terminating null: "Arial" has length 5 and needs a size of at least
        // 6.
        if (!name || size <= props_.family.size())
            return E_NOT_SUFFICIENT_BUFFER;
        std::copy(props_.family.begin(), props_.family.end(), name);
        name[props_.family.size()] = L'\0';
        return S_OK;
    }
    DWRITE_FONT_WEIGHT GetFontWeight() override { return props_.weight; }
    DWRITE_FONT_STYLE GetFontStyle() override { return props_.style; }
    DWRITE_FONT_STRETCH GetFontStretch() override { return props_.stretch; }
    FLOAT GetFontSize() override { return props_.size; }

    // Refers to live state: a later setter call changes what the caller sees, which is why
    // PropertiesOf copies it.
    const FormatProperties& Properties() const { return props_; }

protected:
    explicit FormatMethods(const FormatProperties& props) : props_(props) {}
    // Runs after each accepted change, once props_ holds the new value. Plain formats have nothing
    // to update; a layout overrides it to lay its text out again. The constructor does not call
    // it, so a derived class with computed state must do its first computation itself.
    virtual void FormatChanged() {}

    FormatProperties props_;
};

} // namespace rfdwrite
