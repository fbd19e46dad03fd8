/*
 * Keeps the shared colours, images, fonts and blend settings of a single dark theme in static
 * storage. The colour and image tables and their accessors are generated from the same slot lists,
 * so a slot number means the same in both. SetThemeFolder must come before the first Initialize,
 * which builds the image paths from it, and that call fills everything once. Until then colours
 * read as 0 and the font pointers are null.
 */
#include "controls/UITheme.h"

#include "controls/DpiScale.h"
#include "platform/mfc/GdiObject.h"
#include "platform/mfc/Image.h"

#include <cstring>
#include <iterator>
#include <memory>
#include <string_view>

COLORREF CUITheme::ColorTable[kColorSlots] = {};
CThemeImage CUITheme::ImageTable[kImageSlots];
int CUITheme::ColorThemeIndex = 0;
int CUITheme::ImageThemeIndex = 0;
int CUITheme::CurrentThemeId = 0;
int CUITheme::Initialized = 0;
CString CUITheme::ThemeFolder;
// One loader serves every slot in turn; LoadImages detaches each bitmap from it before the next
// load.
CImage CUITheme::LoaderImage;

CFont* CUITheme::FontTahoma10 = nullptr;
CFont* CUITheme::FontTahoma12 = nullptr;
CFont* CUITheme::FontTahoma13 = nullptr;
CFont* CUITheme::FontTahoma14 = nullptr;
CFont* CUITheme::FontTahoma15 = nullptr;
CFont* CUITheme::FontTahoma16 = nullptr;
CFont* CUITheme::FontTahoma18 = nullptr;
CFont* CUITheme::FontTahoma14Italic = nullptr;
CFont* CUITheme::FontArial10 = nullptr;
CFont* CUITheme::FontArial12 = nullptr;
CFont* CUITheme::FontArial13 = nullptr;
CFont* CUITheme::FontArial14 = nullptr;
CFont* CUITheme::FontArial15 = nullptr;
CFont* CUITheme::FontArial16 = nullptr;
CFont* CUITheme::FontArial17 = nullptr;
CFont* CUITheme::FontArial18 = nullptr;

namespace {

struct ImageSlot {
    std::wstring_view file;
    int frames;
    int horizontal;
};

// The empty wide literal joins the file literal beside it and makes the whole name wide. The slot
// number is dropped, so the list's order alone decides which row belongs to which slot.
#define RF_THEME_IMAGE_ROW(slot, Name, file, frames, horizontal) {L"" file, frames, horizontal},
constexpr ImageSlot kImageFiles[] = {RF_THEME_IMAGE_SLOTS(RF_THEME_IMAGE_ROW, RF_THEME_IMAGE_ROW)};
#undef RF_THEME_IMAGE_ROW
// Catches a row too many or too few, but not two rows in the wrong order.
static_assert(std::size(kImageFiles) == CUITheme::kImageSlots);

// Holds the address of a public font pointer, so that one loop can create all the fonts and
// another can clear them.
struct FontSlot {
    CFont** font;
    const wchar_t* face;
    int size;
    bool italic;
};

const FontSlot kFonts[CUITheme::kFontCount] = {
    {&CUITheme::FontTahoma10, L"Tahoma", 10, false},
    {&CUITheme::FontTahoma12, L"Tahoma", 12, false},
    {&CUITheme::FontTahoma13, L"Tahoma", 13, false},
    {&CUITheme::FontTahoma14, L"Tahoma", 14, false},
    {&CUITheme::FontTahoma15, L"Tahoma", 15, false},
    {&CUITheme::FontTahoma16, L"Tahoma", 16, false},
    {&CUITheme::FontTahoma18, L"Tahoma", 18, false},
    {&CUITheme::FontTahoma14Italic, L"Tahoma", 14, true},
    {&CUITheme::FontArial10, L"Arial", 10, false},
    {&CUITheme::FontArial12, L"Arial", 12, false},
    {&CUITheme::FontArial13, L"Arial", 13, false},
    {&CUITheme::FontArial14, L"Arial", 14, false},
    {&CUITheme::FontArial15, L"Arial", 15, false},
    {&CUITheme::FontArial16, L"Arial", 16, false},
    {&CUITheme::FontArial17, L"Arial", 17, false},
    {&CUITheme::FontArial18, L"Arial", 18, false},
};

// The LOGFONT values of the theme's fonts, as Windows numbers them.
constexpr BYTE kDefaultCharset = 1;
constexpr BYTE kOutStrokePrecis = 3;
constexpr BYTE kClipStrokePrecis = 2;
constexpr BYTE kProofQuality = 2;

// The font objects behind the public pointers, in the order of kFonts.
std::unique_ptr<CFont> g_fontObjects[CUITheme::kFontCount];
// A single instance, created on first use and shared by all callers of GetAlphaBlendFunction.
std::unique_ptr<BLENDFUNCTION> g_blend;

bool IsPng(std::wstring_view file) {
    constexpr std::wstring_view ext = L".png";
    // The length is tested first because the subtraction would wrap around for a name shorter than
    // the extension. The comparison is case-sensitive, so ".PNG" does not match.
    return file.size() >= ext.size() && file.substr(file.size() - ext.size()) == ext;
}

} // namespace

void CUITheme::SetThemeFolder(const CString& folder) {
    ThemeFolder = folder;
}

void CUITheme::Initialize(int) {
    CurrentThemeId = 0;
    // The indexes are set before the loading, because LoadImages uses ImageThemeIndex to find its
    // slots. They are reset on every call, while the tables and fonts are filled only on the
    // first.
    SelectColorTheme(0);
    SelectImageTheme(0);
    if (Initialized)
        return;
    FillColorTable();
    LoadImages();
    CreateFonts();
    Initialized = 1;
}

void CUITheme::Release() {
    ReleaseBlendFunction();
    DeleteFonts();
}

void CUITheme::FillColorTable() {
// The list writes colours as 0xRRGGBB, but a COLORREF keeps red in the lowest byte, so the bytes
// are taken apart and reordered: 0x102030 is stored as 0x00302010.
#define RF_THEME_WRITE_COLOR(NNN, rgb)                                                             \
    ColorTable[RF_THEME_SLOT(NNN)] = RGB((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
    // The same macro is passed for both kinds of row, so slots without an accessor are filled too.
    RF_THEME_COLOR_SLOTS(RF_THEME_WRITE_COLOR, RF_THEME_WRITE_COLOR)
#undef RF_THEME_WRITE_COLOR
}

void CUITheme::SelectColorTheme(int) {
    // The argument is ignored. The table has room for one theme, so any other index would make the
    // accessors read past its end.
    ColorThemeIndex = 0;
}

void CUITheme::SelectImageTheme(int) {
    ImageThemeIndex = 0;
}

void CUITheme::LoadImages() {
    const int scale = CDpiScale::PickByDpi(100, 125, 150, 200);
    CString base;
    // The picked number is the folder's name: 125 gives "Dark/125/" under the theme folder.
    base.Format(L"%s/Dark/%d/", ThemeFolder.GetString(), scale);
    for (int slot = 0; slot < kImageSlots; ++slot) {
        const ImageSlot& info = kImageFiles[slot];
        CThemeImage& image = ImageTable[ImageThemeIndex * kImageSlots + slot];
        image.Release();
        const CString path = base + CString(info.file);
        // AlphaBlend with AC_SRC_ALPHA expects colours already multiplied by their alpha, so a PNG
        // is converted once here after it loads.
        if (SUCCEEDED(LoaderImage.Load(path)) && IsPng(info.file))
            PremultiplyAlpha(LoaderImage);
        // The size is read before Detach, which leaves the loader without a bitmap.
        image.SetSize(LoaderImage.GetWidth(), LoaderImage.GetHeight());
        image.SetStateCount(info.frames);
        if (!info.horizontal)
            image.SetHorizontal(0);
        // Detach gives up the handle, so the loader's next Load does not delete the bitmap this
        // slot now uses.
        image.SetBitmap(LoaderImage.Detach());
    }
}

void CUITheme::PremultiplyAlpha(CImage& image) {
    // The walk assumes B, G, R, A: a picture without alpha has nothing to premultiply.
    if (image.IsNull() || image.GetWidth() == 0 || image.GetBPP() != 32)
        return;
    const int bytesPerPixel = image.GetBPP() / 8;
    auto* row = static_cast<BYTE*>(image.GetBits());
    // Rows are stepped by the pitch, which is negative for a bottom-up bitmap and includes any
    // padding; width times pixel size would not do.
    for (int y = 0; y < image.GetHeight(); ++y, row += image.GetPitch()) {
        BYTE* p = row;
        for (int x = 0; x < image.GetWidth(); ++x, p += bytesPerPixel) {
            // Each colour is scaled by alpha and rounded down: 200 at alpha 128 becomes 25600 /
            // 255 = 100. Alpha 255 changes nothing, alpha 0 gives black, and the alpha byte itself
            // is kept.
            const unsigned a = p[3];
            p[0] = static_cast<BYTE>(p[0] * a / 255);
            p[1] = static_cast<BYTE>(p[1] * a / 255);
            p[2] = static_cast<BYTE>(p[2] * a / 255);
        }
    }
}

void CUITheme::CreateFonts() {
    LOGFONTW lf{};
    lf.lfWeight = 400;
    lf.lfCharSet = kDefaultCharset;
    lf.lfOutPrecision = kOutStrokePrecis;
    lf.lfClipPrecision = kClipStrokePrecis;
    lf.lfQuality = kProofQuality;
    for (int i = 0; i < kFontCount; ++i) {
        const FontSlot& f = kFonts[i];
        // A positive height asks Windows for the cell height, not the character height a negative
        // value would mean.
        lf.lfHeight = CDpiScale::ScaleXByStep(f.size);
        lf.lfItalic = f.italic ? 1 : 0;
        // The structure is reused for every font. wcsncpy fills the rest with zeros, so nothing of
        // "Tahoma" is left behind "Arial", and the last element stays the terminator.
        std::wcsncpy(lf.lfFaceName, f.face, LF_FACESIZE - 1);
        if (!g_fontObjects[i])
            g_fontObjects[i] = std::make_unique<CFont>();
        // A second call replaces the font rather than leaking the first.
        g_fontObjects[i]->DeleteObject();
        // The CFont object itself is reused, so pointers already handed out then refer to the new
        // font.
        g_fontObjects[i]->CreateFontIndirect(&lf);
        *f.font = g_fontObjects[i].get();
    }
}

void CUITheme::DeleteFonts() {
    for (int i = 0; i < kFontCount; ++i) {
        // Slots never created or already deleted are passed over, so a second Release finds
        // nothing to do.
        if (!g_fontObjects[i] || !g_fontObjects[i]->GetSafeHandle())
            continue;
        g_fontObjects[i]->DeleteObject();
        // This destroys the CFont object, so copies of the public pointer end here as well; the
        // public one is set to null.
        g_fontObjects[i].reset();
        *kFonts[i].font = nullptr;
    }
}

BLENDFUNCTION* CUITheme::GetAlphaBlendFunction(BYTE alpha) {
    if (!g_blend)
        g_blend = std::make_unique<BLENDFUNCTION>(BLENDFUNCTION{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA});
    // Every call returns the same structure, so a new alpha also changes what earlier callers see.
    // The pointer holds until ReleaseBlendFunction.
    g_blend->SourceConstantAlpha = alpha;
    return g_blend.get();
}

void CUITheme::ReleaseBlendFunction() {
    g_blend.reset();
}

// The number is pasted into the name, so row 114 becomes GetColor114 and reads the slot
// FillColorTable wrote for 114.
#define RF_THEME_COLOR_ACCESSOR(NNN, rgb)                                                          \
    COLORREF CUITheme::GetColor##NNN() {                                                           \
        return ColorTable[ColorThemeIndex * kColorSlots + RF_THEME_SLOT(NNN)];                     \
    }
// Returns the table entry's address, which stays the same when LoadImages refills the slot.
#define RF_THEME_IMAGE_ACCESSOR(slot, Name, file, frames, horizontal)                              \
    CThemeImage* CUITheme::Get##Name##Image() {                                                    \
        return &ImageTable[ImageThemeIndex * kImageSlots + slot];                                  \
    }
// Expands to nothing, for rows that have a slot but no accessor.
#define RF_THEME_NO_ACCESSOR(...)
RF_THEME_COLOR_SLOTS(RF_THEME_COLOR_ACCESSOR, RF_THEME_NO_ACCESSOR)
RF_THEME_IMAGE_SLOTS(RF_THEME_IMAGE_ACCESSOR, RF_THEME_NO_ACCESSOR)
