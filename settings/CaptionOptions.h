// CCaptionOptions: the caption attributes that new captions take, which are also the current
// project's global caption attributes.
#pragma once

#include "settings/OptionsTemplate.h"

#include <vector>

// The seven values, at what "Reset to Default" gives them.
struct CCaptionAttributes {
    int alignmentPreset = 2;       // "CaptionAlignmentPreset"
    CString fontType = L"Tahoma";  // "CaptionFontType", an installed family
    COLORREF bkgColor = 0;         // "CaptionBkgColor"
    int fontSize = 64;             // "CaptionFontSize"
    COLORREF textColor = 0xFFFFFF; // "CaptionTextColor"
    int opacity = 100;             // "CaptionOpacoity", percent
    int position = 0;              // "CaptionPosition"
};

// The family names of the fonts installed now, as the font collection lists them (none
// empty).
std::vector<CString> InstalledFontFamilies();

// Used only under its holder's lock.
class CCaptionOptions : public COptionsTemplate, public CCaptionAttributes {
public:
    // Starts at the reset values, fills the installed font families, then loads.
    explicit CCaptionOptions(const CString& registryKey);

    // Missing values read as 2, "Tahoma", 0, 36, white, 100 and 0; a stored font that is not
    // installed reads as "Tahoma".
    void Load() override;
    void Save() override;
    void ResetToDefaults() override;

    // Whether the family is installed (or bound by the program's font rules), letter case aside.
    bool IsFontInstalled(const CString& family) const;
    void LoadInstalledFonts();

    // The family names of the installed fonts; never stored.
    std::vector<CString> InstalledFonts;
};
