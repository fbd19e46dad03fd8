// An editable copy of a dialog template, for showing a resource dialog in another font than
// the one it was made with.
#pragma once

#include "platform/mfc/Resources.h"
#include "platform/win/WinTypes.h"

#include <string>

// The face and point size of the default GUI font (DEFAULT_GUI_FONT, else SYSTEM_FONT) at the
// screen's DPI; "System" at 10 points when neither stock font can be read.
struct SystemDialogFont {
    std::wstring face;
    WORD pointSize = 0;
};
SystemDialogFont GetSystemDialogFont();

class CDialogFontTemplate {
public:
    void SetTemplate(const rf::mfc::DialogTemplate& dialogTemplate);
    const rf::mfc::DialogTemplate& Template() const { return m_template; }

    // Sets DS_SETFONT and the face and size; the items stay as they are. FALSE for a null face.
    BOOL SetFont(LPCWSTR face, WORD pointSize);
    // The default GUI font's face, at this size; 0 takes that font's own size.
    BOOL SetSystemFont(WORD pointSize = 0);

    // The template's font; false when its style does not have DS_SETFONT.
    bool GetFont(std::wstring& face, WORD& pointSize) const;

private:
    rf::mfc::DialogTemplate m_template;
};

// What a resource dialog is shown in: a template without a font takes the default GUI font;
// on a double-byte system the "MS Shell Dlg" face becomes the default GUI font's, at the
// template's size unless that is 8. Other fonts are kept.
void ApplyDialogFontRules(CDialogFontTemplate& dialogTemplate, bool dbcsEnabled);
