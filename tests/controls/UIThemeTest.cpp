/*
 * Checks the static theme tables: colours, image strips, fonts and the shared blend descriptor.
 * One test looks at the tables in a new process before Initialize; the others share a theme that
 * is initialised once, from a temporary copy of the generated folder. kSlots, expanded from the
 * theme's own slot list, drives the checks that run over all images. Since the theme is shared
 * static state, a test that changes the scale, folder, colours, images or fonts puts them back,
 * and a new test has to do the same.
 */
#include "controls/UITheme.h"

#include "controls/DpiScale.h"
#include "platform/mfc/GdiObject.h"
#include "platform/mfc/Image.h"
#include "platform/mfc/TestSupport.h"
#include "platform/mfc/WinGdiDib.h"
#include "platform/win/NativePath.h"

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

// One row of the theme's image list. A nonzero horizontal means the frames lie side by side, zero
// that they are stacked; accessor is null for a slot without a getter.
struct SlotRow {
    int slot;
    const char* name;
    const char* file;
    int frames;
    int horizontal;
    CThemeImage* (*accessor)();
};

// Name is used twice: as text and pasted into the getter's name. CaptionClose gives the string
// "CaptionClose" and the address of GetCaptionCloseImage, so a row whose getter does not exist
// fails to compile.
#define RF_TEST_ROW(slot, Name, file, frames, horizontal)                                          \
    {slot, #Name, file, frames, horizontal, &CUITheme::Get##Name##Image},
// This form must not paste a getter name, since these slots have none.
#define RF_TEST_UNREAD_ROW(slot, Name, file, frames, horizontal)                                   \
    {slot, #Name, file, frames, horizontal, nullptr},
const SlotRow kSlots[] = {RF_THEME_IMAGE_SLOTS(RF_TEST_ROW, RF_TEST_UNREAD_ROW)};
#undef RF_TEST_ROW
#undef RF_TEST_UNREAD_ROW

const fs::path kGenerated = RF_THEME_DIR;

// Gives the size as stored on disk, to compare with a loaded slot. A file that cannot be loaded
// gives 0 x 0.
CSize FileSize(const fs::path& path) {
    CImage image;
    if (FAILED(image.Load(WidePath(path).c_str())))
        return {};
    return {image.GetWidth(), image.GetHeight()};
}

// The accessor name a file gives: the name without folder and extension, its parts between "_"
// and blanks joined, each beginning with a capital.
std::string AccessorNameOf(const std::string& file) {
    // Without a slash find_last_of gives npos, and npos + 1 wraps to 0, which keeps the whole
    // name. "Transitions/Trans_Fade.jpg" becomes "Trans_Fade.jpg", then "Trans_Fade", and the loop
    // makes "TransFade" of it.
    std::string base = file.substr(file.find_last_of('/') + 1);
    base = base.substr(0, base.rfind('.'));
    std::string name;
    bool start = true;
    for (char ch : base) {
        if (ch == '_' || ch == ' ') {
            start = true;
            continue;
        }
        // Only the first letter of a part is raised; capitals further inside stay as they are. The
        // cast to unsigned char is needed because toupper is undefined for negative values other
        // than EOF.
        name += start ? static_cast<char>(std::toupper(static_cast<unsigned char>(ch))) : ch;
        start = false;
    }
    return name;
}

// Expands the colour list into one check per readable slot, while unread slots expand to nothing.
// An untouched image slot has no bitmap and size 0 x 0, but already counts one state and a
// horizontal layout. The result is a single bool because the caller runs in a child process, which
// reports back only through its exit code.
bool EverySlotIsUntouched() {
    bool zero = !CUITheme::Initialized;
#define RF_TEST_COLOR(NNN, rgb) zero = zero && CUITheme::GetColor##NNN() == 0;
#define RF_TEST_NONE(...)
    RF_THEME_COLOR_SLOTS(RF_TEST_COLOR, RF_TEST_NONE)
#undef RF_TEST_COLOR
#undef RF_TEST_NONE
    for (const CThemeImage& image : CUITheme::ImageTable)
        zero = zero && !image.GetBitmap() && image.GetSize() == CSize(0, 0) &&
               image.GetStateCount() == 1 && image.IsHorizontal() == 1;
    return zero;
}

TEST(ThemeDeathTest, BeforeInitializeEveryColourIsZeroAndEverySlotEmpty) {
    // The threadsafe style starts the test program anew for the child. A plain fork would inherit
    // the tables as earlier tests had left them.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // A fresh process, so that no other test has initialised the theme.
    EXPECT_EXIT(std::exit(EverySlotIsUntouched() ? 0 : 1), testing::ExitedWithCode(0), "");
}

// One initialised theme for the whole suite, read from a copy of the generated folder from which
// two files are missing.
class ThemeTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        rf::mfc::test::EnsureApplication();
        // The process number keeps test runs at the same time out of each other's folder;
        // remove_all clears what an earlier run with the same number left behind.
        s_folder = fs::temp_directory_path() / ("rf_theme_test_" + std::to_string(getpid()));
        fs::remove_all(s_folder);
        fs::copy(kGenerated, s_folder, fs::copy_options::recursive);
        // The files are removed from the copy only, because other tests load every listed file
        // from the generated folder.
        fs::remove(s_folder / "Dark/100/Msg_Warning.png");
        fs::remove(s_folder / "Dark/100/Track_Add.png");
        // The scale and the folder have to be set before Initialize, which loads the images and so
        // needs both.
        CDpiScale::SetScreenDpi(96, 96);
        CUITheme::SetThemeFolder(CString(WidePath(s_folder)));
        CUITheme::Initialize(0);
    }
    static void TearDownTestSuite() { fs::remove_all(s_folder); }
    // Also runs when an assertion ends a test early. It resets the scale alone; images and fonts
    // made at another scale must be rebuilt by the test that made them.
    void TearDown() override { CDpiScale::SetScreenDpi(96, 96); }

    static fs::path s_folder;
};
fs::path ThemeTest::s_folder;

TEST_F(ThemeTest, ColourSlotsHoldTheirValuesAsColorRefs) {
    struct Case {
        COLORREF (*accessor)();
        COLORREF expected;
    };
    // COLORREF is 0x00BBGGRR: #1883D7 is stored as 0xD78318.
    const Case cases[] = {
        {&CUITheme::GetColor000, 0xFFFFFF}, {&CUITheme::GetColor001, 0xD78318},
        {&CUITheme::GetColor057, 0x181511}, {&CUITheme::GetColor059, 0x2B251E},
        {&CUITheme::GetColor060, 0x000000}, {&CUITheme::GetColor061, 0x12100D},
        {&CUITheme::GetColor077, 0x41372B}, {&CUITheme::GetColor156, 0x514F44},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.expected);
        EXPECT_EQ(c.accessor(), c.expected);
    }
    // Slot 28 is never written and has no accessor.
    EXPECT_EQ(CUITheme::ColorTable[28], 0u);
    // Unread slots are written all the same: 23 black, 4 #090D10.
    EXPECT_EQ(CUITheme::ColorTable[23], 0u);
    EXPECT_EQ(CUITheme::ColorTable[4], 0x100D09u);
}

TEST_F(ThemeTest, EqualColoursInDifferentSlotsStaySeparate) {
    // The second getter reads the slot after a, whose colour is equal.
    struct Pair {
        int a;
        COLORREF (*readA)();
        COLORREF (*readB)();
    };
    const Pair pairs[] = {
        {15, &CUITheme::GetColor015, &CUITheme::GetColor016},
        {69, &CUITheme::GetColor069, &CUITheme::GetColor070},
        {145, &CUITheme::GetColor145, &CUITheme::GetColor146},
    };
    for (const Pair& p : pairs) {
        SCOPED_TRACE(p.a);
        const COLORREF value = p.readA();
        EXPECT_EQ(p.readB(), value);
        // Overwrites one slot with a marker. If both getters read the same slot, the second would
        // now return the marker too.
        CUITheme::ColorTable[p.a] = 0x123456;
        EXPECT_EQ(p.readA(), 0x123456u);
        EXPECT_EQ(p.readB(), value);
        // The table is shared by the suite, so the old value goes back.
        CUITheme::ColorTable[p.a] = value;
    }
}

TEST_F(ThemeTest, ImageAccessorsAreNamedAfterTheirFilesAndReadTheirOwnSlot) {
    struct Case {
        CThemeImage* (*accessor)();
        int slot;
    };
    // These slot numbers are written by hand and so do not depend on the macro list. The loop
    // below takes getter and number from the same row, and could not notice a row with both wrong
    // together.
    const Case examples[] = {
        {&CUITheme::GetCaptionKestraImage, 11},
        {&CUITheme::GetThumbnailImageImage, 74},
        {&CUITheme::GetTransSlideLeftImage, 81},
        {&CUITheme::GetOverlayThumbnailImage, 142},
        {&CUITheme::GetBehaviorsInDuringOutImage, 164},
        {&CUITheme::GetCustomTooltipWarningImage, 209},
        {&CUITheme::GetColorPickerStrawImage, 215},
        {&CUITheme::GetComboBoxArrowImage, 198},
        {&CUITheme::GetTrackEnableImage, 44},
    };
    for (const Case& c : examples) {
        SCOPED_TRACE(c.slot);
        EXPECT_EQ(c.accessor(), &CUITheme::ImageTable[c.slot]);
    }
    int accessors = 0;
    // kSlots is indexed by slot number, so it needs a row for each slot, in ascending order
    // without gaps; the first check in the loop verifies that.
    for (int i = 0; i < CUITheme::kImageSlots; ++i) {
        const SlotRow& row = kSlots[i];
        SCOPED_TRACE(row.file);
        EXPECT_EQ(row.slot, i);
        // One side is a std::string, so this compares characters, not pointers.
        EXPECT_EQ(row.name, AccessorNameOf(row.file));
        if (row.accessor) {
            ++accessors;
            EXPECT_EQ(row.accessor(), &CUITheme::ImageTable[i]);
        }
    }
    // Every slot but 207 and 208.
    EXPECT_EQ(accessors, 214);
    EXPECT_EQ(kSlots[207].accessor, nullptr);
    EXPECT_EQ(kSlots[208].accessor, nullptr);
}

TEST_F(ThemeTest, AMissingFileLeavesItsSlotEmptyWhileTheOthersLoad) {
    for (CThemeImage* missing : {CUITheme::GetMsgWarningImage(), CUITheme::GetTrackAddImage()}) {
        EXPECT_EQ(missing->GetBitmap(), nullptr);
        // Starts at a value other than zero, so that the check proves GetSize wrote to it. The
        // returned reference must be the argument itself.
        CSize size(7, 7);
        EXPECT_EQ(&missing->GetSize(size), &size);
        EXPECT_EQ(size, CSize(0, 0));
    }
    // Frame count and layout are set all the same.
    EXPECT_EQ(CUITheme::GetTrackAddImage()->GetStateCount(), 4);
    EXPECT_EQ(CUITheme::GetTrackAddImage()->IsHorizontal(), 0);
    for (CThemeImage* loaded : {CUITheme::GetMsgErrorImage(), CUITheme::GetMsgHelpImage()}) {
        EXPECT_NE(loaded->GetBitmap(), nullptr);
        EXPECT_GT(loaded->GetSize().cx, 0);
    }
    EXPECT_EQ(CUITheme::GetMsgErrorImage()->GetSize(),
              FileSize(s_folder / "Dark/100/Msg_Error.png"));
}

// Reads the generated folder and not the suite's copy, so the two files missing there are checked
// as well.
TEST_F(ThemeTest, EveryGeneratedStripHoldsItsFramesInEachScaleFolder) {
    for (int scale : {100, 125, 150, 200}) {
        const fs::path folder = kGenerated / "Dark" / std::to_string(scale);
        for (const SlotRow& row : kSlots) {
            SCOPED_TRACE(testing::Message() << scale << "/" << row.file);
            CImage image;
            // Stops at the first unreadable file, because the checks below need a loaded image.
            ASSERT_EQ(image.Load(WidePath((folder / row.file)).c_str()), S_OK);
            const bool png = fs::path(row.file).extension() == ".png";
            EXPECT_EQ(image.GetBPP(), png ? 32 : 24);
            // Frames divide the strip along its layout direction: four frames side by side need a
            // width divisible by 4, so 30 would leave 2 and fail.
            const int along = row.horizontal ? image.GetWidth() : image.GetHeight();
            EXPECT_EQ(along % row.frames, 0);
            // Rules out an empty strip, which would pass the remainder check because 0 % 4 is 0.
            EXPECT_GT(along / row.frames, 0);
        }
    }
    // The loaded table carries the layout: Track_Enable has two frames side by side, the
    // vertical scroll skin four, the horizontal one four stacked.
    EXPECT_EQ(CUITheme::GetTrackEnableImage()->GetStateCount(), 2);
    EXPECT_EQ(CUITheme::GetTrackEnableImage()->IsHorizontal(), 1);
    EXPECT_EQ(CUITheme::GetVerticalScrollImage()->IsHorizontal(), 1);
    EXPECT_EQ(CUITheme::GetHorizontalScrollImage()->GetStateCount(), 4);
    EXPECT_EQ(CUITheme::GetHorizontalScrollImage()->IsHorizontal(), 0);
}

TEST_F(ThemeTest, ImagesComeFromTheScaleFolderOfTheScreen) {
    // The folder is the largest step that does not exceed the scale: 110 / 96 is 1.15 and stays at
    // 100, 168 / 96 is 1.75 and takes 150, and 288 / 96 is 3 and stops at 200.
    const std::pair<int, int> cases[] = {{96, 100},  {110, 100}, {120, 125},
                                         {168, 150}, {192, 200}, {288, 200}};
    for (const auto& [dpi, folder] : cases) {
        SCOPED_TRACE(dpi);
        CDpiScale::SetScreenDpi(dpi, dpi);
        // Has to follow SetScreenDpi, since the scale at this moment selects the folder.
        CUITheme::LoadImages();
        const fs::path dir = s_folder / "Dark" / std::to_string(folder);
        EXPECT_EQ(CUITheme::GetCaptionCloseImage()->GetSize(), FileSize(dir / "Caption_Close.png"));
        EXPECT_EQ(CUITheme::GetTransFadeImage()->GetSize(),
                  FileSize(dir / "Transitions/Trans_Fade.jpg"));
    }
    // The generated sizes differ between the folders, so the comparisons above tell them apart.
    EXPECT_NE(FileSize(s_folder / "Dark/100/Caption_Close.png"),
              FileSize(s_folder / "Dark/125/Caption_Close.png"));
    // Loads the 100 % images again for the tests that follow; TearDown would restore only the
    // scale.
    CDpiScale::SetScreenDpi(96, 96);
    CUITheme::LoadImages();
}

// The media bin's picture of a sound file: a waveform in the accent colour over a plain ground,
// with no words on it (its file's name is no text for users).
TEST_F(ThemeTest, TheAudioThumbnailIsAWaveformWithoutWords) {
    for (int scale : {100, 200}) {
        SCOPED_TRACE(scale);
        CImage image;
        ASSERT_EQ(image.Load(WidePath(kGenerated / "Dark" / std::to_string(scale) /
                                      "Audio_Thumnail_Default.png")
                                 .c_str()),
                  S_OK);
        // The bitmap stores blue, green, red, so the bytes are turned round for RGB.
        const auto rgb = [&](int x, int y) {
            const auto* p = static_cast<const BYTE*>(image.GetPixelAddress(x, y));
            return RGB(p[2], p[1], p[0]);
        };
        const int w = image.GetWidth(), h = image.GetHeight();
        // The corner pixel defines the ground, so the test does not depend on a particular
        // background colour.
        const COLORREF ground = rgb(0, 0);
        int accent = 0;
        for (int x = 0; x < w; ++x) {
            // The rows above and below the waveform hold the ground alone: no caption strip.
            EXPECT_EQ(rgb(x, 0), ground) << x;
            EXPECT_EQ(rgb(x, h - 1), ground) << x;
            // A row one sixteenth above the bottom, inside the area a caption strip would cover:
            // for a height of 160 it is row 149.
            EXPECT_EQ(rgb(x, h - 1 - h / 16), ground) << x;
            // Adds 1 for each pixel of the middle row that has exactly the accent colour.
            accent += rgb(x, h / 2) == RGB(0x14, 0x73, 0xE6);
        }
        // For a width of 96 at least 17 accent pixels are needed, so a few stray ones do not pass
        // for a waveform.
        EXPECT_GT(accent, w / 6) << "the waveform's bars cross the middle";
    }
}

TEST_F(ThemeTest, PremultiplyTruncatesEachColourByAlpha) {
    CImage image;
    // The file serves only as a 32-bit image to write into; four of its pixels are replaced below,
    // so its width must be at least 4.
    ASSERT_EQ(image.Load(WidePath((kGenerated / "Dark/100/Caption_Close.png")).c_str()), S_OK);
    ASSERT_GE(image.GetWidth(), 4);
    struct Case {
        BYTE in[4];  // B, G, R, A
        BYTE out[3]; // B, G, R
    };
    const Case cases[] = {
        // 128 x 128 / 255 = 64.25 -> 64; 1 x 128 / 255 = 0.50 -> 0 (rounding would give 1).
        {{255, 128, 1, 128}, {128, 64, 0}},
        // 200 x 200 / 255 = 156.86 -> 156 (rounding: 157).
        {{200, 100, 50, 200}, {156, 78, 39}},
        {{90, 80, 70, 0}, {0, 0, 0}},
        {{90, 80, 70, 255}, {90, 80, 70}},
    };
    const int y = image.GetHeight() - 1; // the bottom row: the first in memory
    for (int i = 0; i < 4; ++i) {
        auto* p = static_cast<BYTE*>(image.GetPixelAddress(i, y));
        std::copy(cases[i].in, cases[i].in + 4, p);
    }
    // Works in place on the whole image. Alpha 0 turns the colours to 0, alpha 255 leaves them
    // unchanged, and the alpha byte itself is kept in each case.
    CUITheme::PremultiplyAlpha(image);
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        const auto* p = static_cast<const BYTE*>(image.GetPixelAddress(i, y));
        EXPECT_EQ(p[0], cases[i].out[0]);
        EXPECT_EQ(p[1], cases[i].out[1]);
        EXPECT_EQ(p[2], cases[i].out[2]);
        EXPECT_EQ(p[3], cases[i].in[3]);
    }
}

TEST_F(ThemeTest, PngSlotsArePremultipliedAndJpegSlotsKeptAsDecoded) {
    // GetObject fills a whole DIBSECTION only for a DIB section; for another kind of bitmap it
    // returns a smaller size and the check fails. The bytes are copied, including any padding at
    // the row ends.
    auto pixels = [](HBITMAP bitmap) {
        DIBSECTION ds{};
        EXPECT_EQ(GetObject(bitmap, sizeof ds, &ds), static_cast<int>(sizeof ds));
        const auto* bits = static_cast<const BYTE*>(ds.dsBm.bmBits);
        return std::vector<BYTE>(bits, bits + ds.dsBmih.biSizeImage);
    };
    // Anti-aliased edges give pixels of partial alpha: none may have a colour above its alpha.
    const std::vector<BYTE> close = pixels(CUITheme::GetCaptionCloseImage()->GetBitmap());
    bool partial = false;
    // Four bytes per pixel, so rows have no padding and the buffer can be walked straight through.
    // A premultiplied colour is c x a / 255 and cannot exceed a: at alpha 128 the highest value is
    // 128.
    for (std::size_t i = 0; i + 3 < close.size(); i += 4) {
        const BYTE a = close[i + 3];
        partial = partial || (a > 0 && a < 255);
        ASSERT_LE(close[i], a);
        ASSERT_LE(close[i + 1], a);
        ASSERT_LE(close[i + 2], a);
    }
    // Without partly transparent pixels the loop would prove little, since at alpha 255 every
    // colour value passes.
    EXPECT_TRUE(partial);
    CImage fresh;
    ASSERT_EQ(fresh.Load(WidePath((s_folder / "Dark/100/Transitions/Trans_Fade.jpg")).c_str()),
              S_OK);
    // A JPEG has no alpha, so the slot must match a fresh decoding byte for byte.
    EXPECT_EQ(pixels(CUITheme::GetTransFadeImage()->GetBitmap()), pixels(fresh));
}

TEST_F(ThemeTest, ASecondInitializeReloadsNothing) {
    std::vector<HBITMAP> bitmaps;
    for (const CThemeImage& image : CUITheme::ImageTable)
        bitmaps.push_back(image.GetBitmap());
    CFont* const font = CUITheme::FontArial14;
    const HGDIOBJ handle = font->GetSafeHandle();
    // An empty folder makes a reload visible, because it would find no file for any slot. The
    // changed colour below does the same for the colour table.
    const fs::path empty = s_folder / "empty";
    fs::create_directory(empty);
    CUITheme::SetThemeFolder(CString(WidePath(empty)));
    CUITheme::ColorTable[57] = 0x010203;

    // The theme is already initialised, so the call must change nothing, not even the theme
    // number: it stays 0 and does not become 5.
    CUITheme::Initialize(5);

    EXPECT_EQ(CUITheme::CurrentThemeId, 0);
    EXPECT_EQ(CUITheme::ColorThemeIndex, 0);
    EXPECT_EQ(CUITheme::ColorTable[57], 0x010203u);
    EXPECT_EQ(CUITheme::FontArial14, font);
    // The handle is compared as well as the pointer, because a font could be created anew inside
    // the same CFont object.
    EXPECT_EQ(CUITheme::FontArial14->GetSafeHandle(), handle);
    for (int i = 0; i < CUITheme::kImageSlots; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(CUITheme::ImageTable[i].GetBitmap(), bitmaps[i]);
    }
    // Puts back the slot's regular value, the one the colour test expects, and then the suite's
    // folder.
    CUITheme::ColorTable[57] = 0x181511;
    CUITheme::SetThemeFolder(CString(WidePath(s_folder)));
}

TEST_F(ThemeTest, FontsFollowTheTableAtTheScreenScale) {
    struct Case {
        // Points at the theme's own font pointer, not at the font, so a row reads the object that
        // CreateFonts puts there later.
        CFont* const* font;
        const wchar_t* face;
        int size;
        bool italic;
    };
    const Case cases[] = {
        {&CUITheme::FontTahoma10, L"Tahoma", 10, false},
        {&CUITheme::FontTahoma14, L"Tahoma", 14, false},
        {&CUITheme::FontTahoma14Italic, L"Tahoma", 14, true},
        {&CUITheme::FontTahoma18, L"Tahoma", 18, false},
        {&CUITheme::FontArial13, L"Arial", 13, false},
        {&CUITheme::FontArial18, L"Arial", 18, false},
    };
    // 120 dpi is the 1.25 step. Fractions are dropped, so the sizes 10, 13 and 18 become 12, 16
    // and 22.
    CDpiScale::SetScreenDpi(120, 120);
    CUITheme::CreateFonts();
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.size << (c.italic ? " italic" : ""));
        ASSERT_NE(*c.font, nullptr);
        LOGFONTW lf{};
        ASSERT_TRUE((*c.font)->GetLogFont(&lf));
        EXPECT_EQ(std::wstring(lf.lfFaceName), c.face);
        // A positive height, the cell height, at the stepped scale: 14 x 1.25 = 17.5 -> 17.
        EXPECT_EQ(lf.lfHeight, static_cast<LONG>(c.size * 1.25));
        EXPECT_EQ(lf.lfWeight, 400);
        EXPECT_EQ(lf.lfItalic, c.italic ? 1 : 0);
        EXPECT_EQ(lf.lfUnderline, 0);
        EXPECT_EQ(lf.lfCharSet, 1);
        EXPECT_EQ(lf.lfOutPrecision, 3);
        EXPECT_EQ(lf.lfClipPrecision, 2);
        EXPECT_EQ(lf.lfQuality, 2);
        EXPECT_EQ(lf.lfPitchAndFamily, 0);
    }
    CDpiScale::SetScreenDpi(96, 96);
    // Builds the fonts again at 100 %, where size 14 is height 14, and leaves them so for the
    // other tests.
    CUITheme::CreateFonts();
    LOGFONTW lf{};
    CUITheme::FontTahoma14->GetLogFont(&lf);
    EXPECT_EQ(lf.lfHeight, 14);
}

TEST_F(ThemeTest, ReleaseFreesTheBlendDescriptorAndTheFonts) {
    BLENDFUNCTION* blend = CUITheme::GetAlphaBlendFunction(128);
    ASSERT_NE(blend, nullptr);
    EXPECT_EQ(blend->BlendOp, AC_SRC_OVER);
    EXPECT_EQ(blend->BlendFlags, 0);
    EXPECT_EQ(blend->SourceConstantAlpha, 128);
    EXPECT_EQ(blend->AlphaFormat, AC_SRC_ALPHA);
    // One shared descriptor: a later call changes the alpha of the same one.
    EXPECT_EQ(CUITheme::GetAlphaBlendFunction(255), blend);
    EXPECT_EQ(blend->SourceConstantAlpha, 255);

    // From here on the pointer in blend must not be used, as Release frees the descriptor.
    CUITheme::Release();
    EXPECT_EQ(CUITheme::FontTahoma10, nullptr);
    EXPECT_EQ(CUITheme::FontTahoma14Italic, nullptr);
    EXPECT_EQ(CUITheme::FontArial18, nullptr);
    // The images stay until the program exits.
    EXPECT_NE(CUITheme::GetCaptionCloseImage()->GetBitmap(), nullptr);
    // The next request after Release makes a usable descriptor again.
    EXPECT_EQ(CUITheme::GetAlphaBlendFunction(7)->SourceConstantAlpha, 7);

    // Release cleared the font pointers, so the fonts are made again for the tests that follow.
    CUITheme::CreateFonts();
    EXPECT_NE(CUITheme::FontArial14, nullptr);
}

} // namespace
