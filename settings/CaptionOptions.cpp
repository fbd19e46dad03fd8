/*
 * Keeps caption attributes in step with the registry and checks a stored font name against the
 * families GDI+ lists. Construction collects the family names first and then loads, because
 * loading looks the stored font up in that list. Loading, saving and resetting all work on the
 * inherited attribute fields; a reset changes memory only, so the registry keeps its old values
 * until the next save.
 */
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
    const CFallbackRegKey key = OpenKey();
    alignmentPreset = rf::options::ReadInt(key, L"CaptionAlignmentPreset", 2);
    CString font;
    fontType = rf::options::ReadString(key, L"CaptionFontType", font) && IsFontInstalled(font)
                   ? font
                   : CString(kDefaultFont);
    bkgColor = key.GetDword(L"CaptionBkgColor", 0);
    fontSize = rf::options::ReadInt(key, L"CaptionFontSize", kMissingFontSize);
    textColor = key.GetDword(L"CaptionTextColor", 0xFFFFFF);
    // Load and Save must use this value name letter for letter; a change in one alone would make a
    // stored opacity read as 100.
    opacity = rf::options::ReadInt(key, L"CaptionOpacoity", 100);
    position = rf::options::ReadInt(key, L"CaptionPosition", 0);
}

void CCaptionOptions::Save() {
    CFallbackRegKey key = OpenKey();
    rf::options::WriteInt(key, L"CaptionAlignmentPreset", alignmentPreset);
    rf::options::WriteString(key, L"CaptionFontType", fontType);
    key.SetDword(L"CaptionBkgColor", bkgColor);
    rf::options::WriteInt(key, L"CaptionFontSize", fontSize);
    key.SetDword(L"CaptionTextColor", textColor);
    rf::options::WriteInt(key, L"CaptionOpacoity", opacity);
    rf::options::WriteInt(key, L"CaptionPosition", position);
}

void CCaptionOptions::ResetToDefaults() {
    // Assigning through the base reference replaces the attributes alone; the registry key and
    // InstalledFonts stay as they are.
    static_cast<CCaptionAttributes&>(*this) = CCaptionAttributes();
}

// The collected names are tried first, and GDI+ is asked only when none of them matches.
bool CCaptionOptions::IsFontInstalled(const CString& family) const {
    for (const CString& installed : InstalledFonts)
        if (installed.CompareNoCase(family) == 0)
            return true;
    // "Tahoma" and "Arial" are not installed here but drawn by the metric-compatible families
    // the program's font rules bind them to; they count as installed.
    return !family.IsEmpty() && Gdiplus::FontFamily(family.GetString()).IsAvailable();
}

void CCaptionOptions::LoadInstalledFonts() {
    InstalledFonts = InstalledFontFamilies();
}

std::vector<CString> InstalledFontFamilies() {
    std::vector<CString> names;
    const Gdiplus::InstalledFontCollection collection;
    const INT count = collection.GetFamilyCount();
    if (count <= 0)
        return names;
    std::vector<Gdiplus::FontFamily> families(static_cast<size_t>(count));
    INT found = 0;
    if (collection.GetFamilies(count, families.data(), &found) != Gdiplus::Ok)
        return names;
    for (INT i = 0; i < found && i < count; ++i) {
        // A family whose name fails to read or is blank is skipped, so the result can be shorter
        // than count.
        WCHAR name[LF_FACESIZE] = {};
        if (families[static_cast<size_t>(i)].GetFamilyName(name) == Gdiplus::Ok && name[0])
            names.emplace_back(name);
    }
    return names;
}
