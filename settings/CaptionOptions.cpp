#include "settings/CaptionOptions.h"

#include "platform/gdiplus/Font.h"

namespace {

constexpr const wchar_t* kDefaultFont = L"Tahoma";
// What an unreadable font size gives; "Reset to Default" gives 64.
constexpr int kMissingFontSize = 36;

} // namespace

CCaptionOptions::CCaptionOptions(const CString& registryKey) : COptionsTemplate(registryKey) {
    LoadInstalledFonts();
    Load();
}

void CCaptionOptions::Load() {
    const CGroupKey key(*this);
    alignmentPreset = static_cast<int>(key.ReadDword(L"CaptionAlignmentPreset", 2));
    CString font;
    fontType = key.ReadString(L"CaptionFontType", font) && IsFontInstalled(font)
                   ? font
                   : CString(kDefaultFont);
    bkgColor = key.ReadDword(L"CaptionBkgColor", 0);
    fontSize = static_cast<int>(key.ReadDword(L"CaptionFontSize", kMissingFontSize));
    textColor = key.ReadDword(L"CaptionTextColor", 0xFFFFFF);
    opacity = static_cast<int>(key.ReadDword(L"CaptionOpacoity", 100));
    position = static_cast<int>(key.ReadDword(L"CaptionPosition", 0));
}

void CCaptionOptions::Save() {
    const CGroupKey key(*this);
    key.WriteDword(L"CaptionAlignmentPreset", static_cast<DWORD>(alignmentPreset));
    key.WriteString(L"CaptionFontType", fontType);
    key.WriteDword(L"CaptionBkgColor", bkgColor);
    key.WriteDword(L"CaptionFontSize", static_cast<DWORD>(fontSize));
    key.WriteDword(L"CaptionTextColor", textColor);
    key.WriteDword(L"CaptionOpacoity", static_cast<DWORD>(opacity));
    key.WriteDword(L"CaptionPosition", static_cast<DWORD>(position));
}

void CCaptionOptions::ResetToDefaults() {
    static_cast<CCaptionAttributes&>(*this) = CCaptionAttributes();
}

bool CCaptionOptions::IsFontInstalled(const CString& family) const {
    for (const CString& installed : InstalledFonts)
        if (installed.CompareNoCase(family) == 0)
            return true;
    // "Tahoma" and "Arial" are not installed here but drawn by the metric-compatible families
    // the program's font rules bind them to; they count as installed.
    return !family.IsEmpty() && Gdiplus::FontFamily(family.GetString()).IsAvailable();
}

void CCaptionOptions::LoadInstalledFonts() {
    const Gdiplus::InstalledFontCollection collection;
    const INT count = collection.GetFamilyCount();
    if (count <= 0)
        return;
    std::vector<Gdiplus::FontFamily> families(static_cast<size_t>(count));
    INT found = 0;
    if (collection.GetFamilies(count, families.data(), &found) != Gdiplus::Ok)
        return;
    for (INT i = 0; i < found && i < count; ++i) {
        WCHAR name[LF_FACESIZE] = {};
        if (families[static_cast<size_t>(i)].GetFamilyName(name) == Gdiplus::Ok)
            InstalledFonts.emplace_back(name);
    }
}
