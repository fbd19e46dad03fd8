/*
 * Defines the plain text format and the ellipsis sign, and uses dynamic_cast to recognise them
 * when they come back through their interfaces, so that an object of another class is turned away
 * instead of being misread.
 */
#include "platform/d2d/DWriteObjects.h"

namespace rfdwrite {

namespace {

class CTextFormat final : public FormatMethods<IDWriteTextFormat> {
public:
    explicit CTextFormat(const FormatProperties& props) : FormatMethods(props) {}
    HRESULT QueryInterface(REFIID iid, void** out) override {
        return rfd2d::QueryFor<IDWriteTextFormat>(this, iid, out);
    }
};

// Carries no size or drawing of its own: it is a marker that SetTrimming detects through
// IsEllipsisSign, and the layout then makes the ellipsis itself.
class CEllipsisSign final : public rfd2d::ComImpl<IDWriteInlineObject> {
public:
    HRESULT QueryInterface(REFIID iid, void** out) override {
        return rfd2d::QueryFor<IDWriteInlineObject>(this, iid, out);
    }
};

} // namespace

IDWriteTextFormat* NewTextFormat(const FormatProperties& props) {
    return rfd2d::MakeCom<CTextFormat>(props).Detach();
}

IDWriteInlineObject* NewEllipsisSign() {
    return rfd2d::MakeCom<CEllipsisSign>().Detach();
}

bool IsEllipsisSign(IDWriteInlineObject* sign) {
    return dynamic_cast<CEllipsisSign*>(sign) != nullptr;
}

bool PropertiesOf(IDWriteTextFormat* format, FormatProperties& props) {
    if (auto* f = dynamic_cast<CTextFormat*>(format)) {
        props = f->Properties();
        return true;
    }
    // A layout serves as a format too.
    if (auto* m = dynamic_cast<FormatMethods<IDWriteTextLayout>*>(format)) {
        props = m->Properties();
        return true;
    }
    // On failure props keeps whatever the caller had in it.
    return false;
}

} // namespace rfdwrite
