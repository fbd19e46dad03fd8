// CUITheme: the one dark theme of the editor, its colour slots, image strips, shared fonts and
// shared alpha-blend descriptor, as program-wide objects. Windows read a colour through
// GetColorNNN (NNN the slot in three digits) and an image strip through Get<Name>Image (Name
// from the strip's file name) and never free what these return. Main thread only.
#pragma once

#include "controls/ThemeImage.h"
#include "controls/ThemeSlots.h"
#include "platform/mfc/WinGdi.h"
#include "platform/win/String.h"

class CFont;
class CImage;

class CUITheme {
public:
    static constexpr int kColorSlots = 157;
    static constexpr int kImageSlots = 216;
    static constexpr int kFontCount = 16;

    // Slot k of theme t is element t x slots + k; storage exists for theme 0 only. Every colour is
    // 0 until Initialize fills the table.
    static COLORREF ColorTable[kColorSlots];
    static CThemeImage ImageTable[kImageSlots];
    static int ColorThemeIndex;
    static int ImageThemeIndex;
    static int CurrentThemeId;
    static int Initialized;
    static CString ThemeFolder;
    // Reused for every file LoadImages reads; empty between files.
    static CImage LoaderImage;

    // Created by CreateFonts, deleted by DeleteFonts; windows select them and never delete them.
    static CFont* FontTahoma10;
    static CFont* FontTahoma12;
    static CFont* FontTahoma13;
    static CFont* FontTahoma14;
    static CFont* FontTahoma15;
    static CFont* FontTahoma16;
    static CFont* FontTahoma18;
    static CFont* FontTahoma14Italic;
    static CFont* FontArial10;
    static CFont* FontArial12;
    static CFont* FontArial13;
    static CFont* FontArial14;
    static CFont* FontArial15;
    static CFont* FontArial16;
    static CFont* FontArial17;
    static CFont* FontArial18;

    // The folder that holds "Dark/<scale>/..."; the program passes its folder + "/theme".
    static void SetThemeFolder(const CString& folder);
    // Selects theme 0 (the id is not used: there is no other theme) and, on the first call only,
    // fills the colours, loads the images and creates the fonts.
    static void Initialize(int themeId);
    // The blend descriptor, then the fonts. The images stay until the program exits.
    static void Release();

    static void FillColorTable();
    static void SelectColorTheme(int theme);
    static void SelectImageTheme(int theme);
    // Every slot from ThemeFolder/Dark/<100|125|150|200>/ by the screen's stepped DPI; a file
    // that cannot be read leaves its slot without a bitmap and 0 x 0.
    static void LoadImages();
    // B, G and R times A / 255, truncated, for every pixel of a 32-bit image; others are left
    // alone.
    static void PremultiplyAlpha(CImage& image);
    static void CreateFonts();
    static void DeleteFonts();
    // The shared descriptor {AC_SRC_OVER, 0, alpha, AC_SRC_ALPHA}, made on first use; pass it to
    // AlphaBlend at once.
    static BLENDFUNCTION* GetAlphaBlendFunction(BYTE alpha);
    static void ReleaseBlendFunction();

#define RF_THEME_COLOR_ACCESSOR(NNN, rgb) static COLORREF GetColor##NNN();
#define RF_THEME_IMAGE_ACCESSOR(slot, Name, file, frames, horizontal)                              \
    static CThemeImage* Get##Name##Image();
#define RF_THEME_NO_ACCESSOR(...)
    RF_THEME_COLOR_SLOTS(RF_THEME_COLOR_ACCESSOR, RF_THEME_NO_ACCESSOR)
    RF_THEME_IMAGE_SLOTS(RF_THEME_IMAGE_ACCESSOR, RF_THEME_NO_ACCESSOR)
#undef RF_THEME_COLOR_ACCESSOR
#undef RF_THEME_IMAGE_ACCESSOR
#undef RF_THEME_NO_ACCESSOR
};
