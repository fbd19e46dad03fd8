/*
 * Finds the system's GUI font and writes it into a copy of a dialog template. ApplyDialogFontRules
 * decides whether the template's own font stays, and SetSystemFont replaces it by passing
 * GetSystemDialogFont's result to SetFont. SetTemplate comes first, as the rules read and change
 * the stored copy.
 */
#include "imaging/DialogFontTemplate.h"

#include "platform/mfc/WinControls.h"
#include "platform/mfc/WinGdi.h"
#include "platform/win/Rect.h"

#include <cstdlib>
#include <memory>

namespace {

// A DC from GetDC must go back through ReleaseDC, not DeleteDC.
struct ScreenDcRelease {
    void operator()(HDC dc) const { ReleaseDC(nullptr, dc); }
};

} // namespace

SystemDialogFont GetSystemDialogFont() {
    LOGFONTW font{};
    HGDIOBJ stock = GetStockObject(DEFAULT_GUI_FONT);
    if (!stock)
        stock = GetStockObject(SYSTEM_FONT);
    if (!stock || GetObject(stock, sizeof font, &font) == 0)
        return {L"System", 10};
    const std::unique_ptr<std::remove_pointer_t<HDC>, ScreenDcRelease> screen(GetDC(nullptr));
    const int dpi = screen ? GetDeviceCaps(screen.get(), LOGPIXELSY) : 0;
    if (dpi <= 0)
        return {L"System", 10};
    font.lfFaceName[LF_FACESIZE - 1] = L'\0';
    // lfHeight is in pixels and may be negative, hence the absolute value: -11 at 96 DPI gives 11
    // * 72 / 96 = 8.25, rounded to 8.
    return {font.lfFaceName, static_cast<WORD>(MulDiv(std::abs(font.lfHeight), 72, dpi))};
}

void CDialogFontTemplate::SetTemplate(const rf::mfc::DialogTemplate& dialogTemplate) {
    m_template = dialogTemplate;
}

BOOL CDialogFontTemplate::SetFont(LPCWSTR face, WORD pointSize) {
    if (!face)
        return FALSE;
    m_template.style |= DS_SETFONT;
    m_template.fontName = face;
    m_template.pointSize = pointSize;
    return TRUE;
}

BOOL CDialogFontTemplate::SetSystemFont(WORD pointSize) {
    const SystemDialogFont font = GetSystemDialogFont();
    return SetFont(font.face.c_str(), pointSize ? pointSize : font.pointSize);
}

bool CDialogFontTemplate::GetFont(std::wstring& face, WORD& pointSize) const {
    if (!(m_template.style & DS_SETFONT))
        return false;
    face = m_template.fontName;
    pointSize = static_cast<WORD>(m_template.pointSize);
    return true;
}

void ApplyDialogFontRules(CDialogFontTemplate& dialogTemplate, bool dbcsEnabled) {
    std::wstring face;
    WORD pointSize = 0;
    if (!dialogTemplate.GetFont(face, pointSize)) {
        dialogTemplate.SetSystemFont(0);
        return;
    }
    // Size 8 is passed as 0, which takes the system font's own size; 10 stays 10.
    if (dbcsEnabled && face == L"MS Shell Dlg")
        dialogTemplate.SetSystemFont(pointSize == 8 ? 0 : pointSize);
}
