/*
 * Checks how the recorder's settings are loaded from, kept in and saved to the registry. A
 * COptions object stands for one run of the program: groups are made when they are requested, read
 * through a lock, and written by SaveAll. Tests that span runs let one object go out of scope and
 * make another, so that what the second one shows comes from the stored values. With is the way
 * into a group, and it fails the test if the group could not be reached.
 */
#include "recorder/Options.h"

#include "controls/DpiScale.h"
#include "tests/recorder/RecorderFixture.h"

#include <fstream>

using namespace recorder;

namespace {

// The recorder's settings object, not the editor's.
using COptions = recorder::COptions;

constexpr const wchar_t* kTheme = L"/program/theme/Dark/100/";

class RecorderOptionsTest : public RecorderTest {
protected:
    // The theme folder is set before any group is requested, because the default watermark path is
    // built from it.
    std::unique_ptr<COptions> NewOptions() {
        auto options = std::make_unique<COptions>(kRecorderRegistryKey);
        options->SetThemeFolder(kTheme);
        return options;
    }
    // Makes every group, as a run that reaches all of them does.
    static void RequestAll(COptions& options) {
        // The returned handles are dropped at once: the request itself makes the group, and that
        // is enough for SaveAll to write it. The list needs getters of one and the same type,
        // which is why they are called through member pointers.
        for (auto request : {&COptions::GetGeneralOptions, &COptions::GetAnnotationOptions,
                             &COptions::GetInputOptions, &COptions::GetHotkeyOptions,
                             &COptions::GetWebCamOptions, &COptions::GetRecordOptions})
            (options.*request)();
    }
};

// Runs use on the locked group. The assertion matters because the checks sit inside use: if the
// group could not be locked they would not run, and the test would pass without having looked at
// anything. A failure leaves With but not the calling test.
template <typename Group, typename Use>
void With(COptions& options, LockedHolderHandle (COptions::*request)(), Use&& use) {
    ASSERT_TRUE(WithGroup<Group>(options, request, std::forward<Use>(use)));
}

TEST_F(RecorderOptionsTest, WithoutAKeyEveryGroupShowsItsLoadDefaults) {
    auto options = NewOptions();
    // The default font size depends on the display scale, so the expected value is computed with
    // the same scaling and not written as 24.
    const int size = CDpiScale::ScaleY(24);
    With<CAnnotationOptions>(*options, &COptions::GetAnnotationOptions, [&](auto& a) {
        // Pairs of actual and expected value. A failure prints the index of the pair, counted from
        // 0 along the rows: number 4 is the time stamp font size and number 15 the watermark
        // opacity.
        const int numbers[][2] = {
            {a.GetTimeStampAdd(), 0},         {a.GetTimeStampPosition(), 5},
            {a.GetTimeStampFontItalic(), 0},  {a.GetTimeStampFontStyle(), 1},
            {a.GetTimeStampFontSize(), size}, {a.GetTimeStampFontColor(), 0xFFFFFF},
            {a.GetTimeStampBkColor(), 0},     {a.GetTimeStampBkTransparent(), 0},
            {a.GetCaptionAdd(), 0},           {a.GetCaptionPosition(), 5},
            {a.GetCaptionFontSize(), size},   {a.GetCaptionFontColor(), 0xFFFFFF},
            {a.GetCaptionPrompt(), 0},        {a.GetWatermarkAdd(), 0},
            {a.GetWatermarkPosition(), 5},    {a.GetWatermarkOpacity(), 100},
        };
        for (size_t i = 0; i < std::size(numbers); ++i)
            EXPECT_EQ(numbers[i][0], numbers[i][1]) << "annotation number " << i;
        EXPECT_EQ(a.GetTimeStampFontName(), L"Arial");
        EXPECT_EQ(a.GetCaptionFontName(), L"Arial");
        CStringArray lines;
        a.GetCaptionLines(lines);
        // The count is asserted first, since the next line reads element 0.
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0], L"Kestra Reelcapture 4");
        EXPECT_EQ(a.GetWatermarkPath(), CString(kTheme) + L"Watermark_Opacity_Demo.png");
        const LOGFONTW font = a.GetCaptionFont();
        // A negative lfHeight asks for a character height, a positive one for a cell height. The
        // stored size is positive and the font gets it negated; font style 1 becomes weight 400.
        EXPECT_EQ(font.lfHeight, -size);
        EXPECT_EQ(font.lfWeight, 400);
        EXPECT_EQ(font.lfCharSet, DEFAULT_CHARSET);
        EXPECT_EQ(font.lfOutPrecision, OUT_STROKE_PRECIS);
        EXPECT_EQ(font.lfClipPrecision, CLIP_STROKE_PRECIS);
        EXPECT_EQ(font.lfQuality, PROOF_QUALITY);
        EXPECT_STREQ(font.lfFaceName, L"Arial");
    });
    With<CGeneralOptions>(*options, &COptions::GetGeneralOptions, [](auto& g) {
        EXPECT_EQ(g.GetScreensaver(), 1);
        EXPECT_EQ(g.GetPrompt(), 1);
        EXPECT_EQ(g.GetGPUType(), 0);
    });
    With<CHotkeyOptions>(*options, &COptions::GetHotkeyOptions, [](auto& h) {
        EXPECT_EQ(h.GetStartKey(), L"F9");
        EXPECT_EQ(h.GetSaveKey(), L"F10");
        // The sum is a short way to ask that none of the three modifiers is set.
        EXPECT_EQ(h.GetStartCtrl() + h.GetStartShift() + h.GetStartAlt(), 0);
        EXPECT_EQ(h.GetSaveCtrl() + h.GetSaveShift() + h.GetSaveAlt(), 0);
    });
    With<CInputOptions>(*options, &COptions::GetInputOptions, [](auto& i) {
        EXPECT_EQ(i.GetVideoFrameRateSel(), 2);
        EXPECT_EQ(i.GetAudioFormatSel(), 0);
        EXPECT_EQ(i.GetAudioPropertySel(), 35);
        EXPECT_EQ(i.GetAudioChannel(), 1);
        EXPECT_EQ(i.GetAudioBitPerSample(), 16);
        EXPECT_EQ(i.GetAudioSamplePerSecond(), 44100);
    });
    With<CRecordOptions>(*options, &COptions::GetRecordOptions, [](auto& r) {
        EXPECT_EQ(r.GetDimensionSel(), 0);
        EXPECT_EQ(r.GetLastSrcX() + r.GetLastSrcY() + r.GetLastRecordWidth(), 0);
        EXPECT_EQ(r.GetLastRecordHeight(), 0);
        EXPECT_EQ(r.GetIsFullScreen(), 1);
        EXPECT_EQ(r.GetIsSystemAudio(), 1);
        EXPECT_EQ(r.GetIsMicrophone(), 1);
        EXPECT_EQ(r.GetWndLinkedRegionWnd(), 0);
    });
    With<CWebCamOptions>(*options, &COptions::GetWebCamOptions, [](auto& w) {
        EXPECT_EQ(w.GetPosition(), 4);
        EXPECT_EQ(w.GetSize(), 10);
    });
    EXPECT_TRUE(Values().empty()) << "reading writes nothing";
}

TEST_F(RecorderOptionsTest, SaveAllWritesEveryRequestedValueButTheOverlaySwitches) {
    {
        auto options = NewOptions();
        RequestAll(*options);
        With<CAnnotationOptions>(*options, &COptions::GetAnnotationOptions, [](auto& a) {
            // The switches are turned on, away from their default 0, so their absence below shows
            // that SaveAll leaves them out even when they were changed.
            a.SetTimeStampAdd(1);
            a.SetCaptionAdd(1);
            a.SetWatermarkAdd(1);
        });
        // The worker has to be finished before the values are saved, so that it is not still busy
        // while SaveAll runs.
        options->WaitForEncoderWorker();
        options->SaveAll();
    }
    const auto values = Values();
    // A sample of names from each of the six groups. None of these values was changed, so their
    // presence shows that defaults are written too.
    for (const wchar_t* name : {L"ScreenCaptureTimeStampPosition",
                                L"ScreenCaptureTimeStampFontName",
                                L"ScreenCaptureTimeStampFontSize",
                                L"ScreenCaptureCaptionFirst",
                                L"ScreenCaptureCaptionFontSize",
                                L"ScreenCaptureCaptionPrompt",
                                L"ScreenCaptureWatermarkPath",
                                L"ScreenCaptureWatermarkOpacity",
                                L"ScreenCaptureScreensaver",
                                L"ScreenCaptureOutputFolder",
                                L"ScreenCapturePrompt",
                                L"ScreenCaptureTempFolder",
                                L"ScreenCaptureUseGPU",
                                L"ScreenCaptureGPUType",
                                L"ScreenCaptureHotkeyStartKey",
                                L"ScreenCaptureHotkeySaveAlt",
                                L"ScreenCaptureVideoFrameRateSel",
                                L"ScreenCaptureAudioSamplePerSecond",
                                L"ScreenCaptureDimensionSel",
                                L"ScreenCaptureWndLinkedRegionWnd",
                                L"ScreenCaptureWebCamPosition",
                                L"ScreenCaptureWebCamSize"})
        EXPECT_EQ(values.count(name), 1u) << WideToUtf8(name);
    // Besides the three switches, the second and third caption lines are missing, because the
    // default caption has a single line.
    for (const wchar_t* name :
         {L"ScreenCaptureTimeStampAdd", L"ScreenCaptureCaptionAdd", L"ScreenCaptureWatermarkAdd",
          L"ScreenCaptureCaptionSecond", L"ScreenCaptureCaptionThird"})
        EXPECT_EQ(values.count(name), 0u) << WideToUtf8(name);
    EXPECT_EQ(StoredDword(L"ScreenCaptureAudioSamplePerSecond"), 44100u);
    EXPECT_EQ(StoredText(L"ScreenCaptureHotkeyStartKey"), L"F9");
    EXPECT_EQ(StoredText(L"ScreenCaptureTempFolder"),
              Utf8ToWide(mounts.Disk() + PrivateTempName()));
}

TEST_F(RecorderOptionsTest, GroupsNeverRequestedAreNeverWritten) {
    {
        auto options = NewOptions();
        options->GetWebCamOptions();
        options->SaveAll();
    }
    const auto values = Values();
    // The webcam group has two values, position and size. A count of exactly 2 shows that the
    // groups nobody asked for added nothing.
    EXPECT_EQ(values.size(), 2u);
    EXPECT_EQ(values.count(L"ScreenCaptureWebCamSize"), 1u);
}

TEST_F(RecorderOptionsTest, AFontChosenWithANegativeHeightKeepsItAcrossRuns) {
    // Italic and strikeout are set and underline is not. Height and weight are then replaced by
    // hand, to imitate a font as a font dialog would return it.
    LOGFONTW chosen = CAnnotationOptions::BuildFont(L"Liberation Serif", 1, 0, 1, 0, 1);
    chosen.lfHeight = -37;
    chosen.lfWeight = 700;
    {
        auto options = NewOptions();
        With<CAnnotationOptions>(*options, &COptions::GetAnnotationOptions,
                                 [&](auto& a) { a.SetCaptionFont(chosen); });
        options->SaveAll();
    }
    // The height is stored without its sign, -37 as 37, and weight 700 as style 2. Loading turns
    // them back into -37 and 700.
    EXPECT_EQ(StoredDword(L"ScreenCaptureCaptionFontSize"), 37u);
    EXPECT_EQ(StoredDword(L"ScreenCaptureCaptionFontStyle"), 2u);
    // A second object, so the font checked here has been through the registry and is not the one
    // still in memory.
    auto options = NewOptions();
    With<CAnnotationOptions>(*options, &COptions::GetAnnotationOptions, [](auto& a) {
        const LOGFONTW font = a.GetCaptionFont();
        EXPECT_EQ(font.lfHeight, -37);
        EXPECT_EQ(font.lfWeight, 700);
        EXPECT_EQ(font.lfItalic, 1);
        EXPECT_EQ(font.lfStrikeOut, 1);
        EXPECT_STREQ(font.lfFaceName, L"Liberation Serif");
    });
}

TEST_F(RecorderOptionsTest, FontStylesAndWeightsMapBothWays) {
    // Styles 0 to 3 map to the weights 300, 400, 700 and 900 and back. Style 7 is outside that
    // range: it gets weight 400 and therefore comes back as 1, not as 7.
    const struct {
        int style;
        LONG weight;
        int styleBack;
    } cases[] = {{0, 300, 0}, {1, 400, 1}, {2, 700, 2}, {3, 900, 3}, {7, 400, 1}};
    auto options = NewOptions();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.style);
        const LOGFONTW font = CAnnotationOptions::BuildFont(L"Arial", c.style, 20, 0, 0, 0);
        EXPECT_EQ(font.lfWeight, c.weight);
        With<CAnnotationOptions>(*options, &COptions::GetAnnotationOptions, [&](auto& a) {
            a.SetTimeStampFont(font);
            EXPECT_EQ(a.GetTimeStampFontStyle(), c.styleBack);
            EXPECT_EQ(a.GetTimeStampFontSize(), 20);
        });
    }
    // lfFaceName has room for 32 characters including the terminating null, so 31 of the 40
    // remain.
    const LOGFONTW longName = CAnnotationOptions::BuildFont(CString(L'x', 40), 1, 20, 0, 0, 0);
    EXPECT_EQ(std::wcslen(longName.lfFaceName), 31u) << "a face name is cut to 31 characters";
}

TEST_F(RecorderOptionsTest, CaptionLinesAreWrittenAndThoseTheListLostAreDeleted) {
    // The runs build on each other and their order matters. The first stores three lines, the
    // second must delete the third, and the third must delete the second. Starting from an empty
    // key, the missing lines would prove nothing. The last run saves an empty list, which deletes
    // no first line, so "solo" from the run before is still there.
    const struct {
        CStringArray lines;
        std::wstring first, second, third;
    } runs[] = {
        {{L"one", L"two", L"three"}, L"one", L"two", L"three"},
        {{L"one", L"two"}, L"one", L"two", L"<missing>"},
        {{L"solo"}, L"solo", L"<missing>", L"<missing>"},
        {{}, L"solo", L"<missing>", L"<missing>"}, // an empty list leaves the first line
    };
    for (const auto& run : runs) {
        SCOPED_TRACE(run.lines.size());
        {
            // A new object for each run, which loads what the run before has stored.
            auto options = NewOptions();
            With<CAnnotationOptions>(*options, &COptions::GetAnnotationOptions,
                                     [&](auto& a) { a.SetCaptionLines(run.lines); });
            options->SaveAll();
        }
        // StoredText answers "<missing>" for a value that does not exist, which keeps a deleted
        // line apart from one stored as an empty text.
        EXPECT_EQ(StoredText(L"ScreenCaptureCaptionFirst"), run.first);
        EXPECT_EQ(StoredText(L"ScreenCaptureCaptionSecond"), run.second);
        EXPECT_EQ(StoredText(L"ScreenCaptureCaptionThird"), run.third);
    }
}

TEST_F(RecorderOptionsTest, TheFirstCaptionLineOfAnEmptyListIsEmpty) {
    // The first line is stored empty and the second not at all, so the list has to be put together
    // from gaps: the empty first line gives way to the default, the absent second is skipped, and
    // the third moves up to index 1.
    StoreText(L"ScreenCaptureCaptionFirst", L"");
    StoreText(L"ScreenCaptureCaptionThird", L"third");
    auto options = NewOptions();
    With<CAnnotationOptions>(*options, &COptions::GetAnnotationOptions, [](auto& a) {
        CStringArray lines;
        a.GetCaptionLines(lines);
        ASSERT_EQ(lines.size(), 2u) << "an empty first line is the default, the third follows";
        EXPECT_EQ(lines[0], L"Kestra Reelcapture 4");
        EXPECT_EQ(lines[1], L"third");
        // In memory an empty list does clear the first line, unlike on saving, where the stored
        // first line stays as it was. Nothing is saved in this test.
        a.SetCaptionLines({});
        EXPECT_EQ(a.GetCaptionFirst(), L"");
        a.GetCaptionLines(lines);
        EXPECT_TRUE(lines.empty());
    });
}

TEST_F(RecorderOptionsTest, AWatermarkWhoseFileWasDeletedBecomesTheDemonstrationImage) {
    const std::string picture = folder.File("logo.png");
    // The file holds three letters and no picture. Its path is still accepted, so the image is not
    // decoded when the settings are loaded.
    std::ofstream(picture) << "png";
    StoreText(L"ScreenCaptureWatermarkPath", Utf8ToWide(picture));
    {
        auto options = NewOptions();
        With<CAnnotationOptions>(*options, &COptions::GetAnnotationOptions, [&](auto& a) {
            EXPECT_EQ(a.GetWatermarkPath(), CString(Utf8ToWide(picture)));
        });
    }
    // The file goes away between two runs. The new object finds the stored path without a file
    // behind it and falls back to the default picture.
    std::filesystem::remove(picture);
    auto options = NewOptions();
    With<CAnnotationOptions>(*options, &COptions::GetAnnotationOptions, [](auto& a) {
        EXPECT_EQ(a.GetWatermarkPath(), a.GetDefaultWatermarkPath());
    });
}

TEST_F(RecorderOptionsTest, StoredNumbersAreKeptWithoutRangeChecks) {
    StoreDword(L"ScreenCaptureWebCamPosition", 12);
    StoreDword(L"ScreenCaptureWebCamSize", 500);
    // The registry value is unsigned, so -3 is stored as 4294967293 and becomes -3 again when it
    // is read as an int.
    StoreDword(L"ScreenCaptureVideoFrameRateSel", static_cast<DWORD>(-3));
    // Empty texts are treated differently from odd numbers: they count as not set, and the
    // defaults F9 and Arial take their place.
    StoreText(L"ScreenCaptureHotkeyStartKey", L"");
    StoreText(L"ScreenCaptureTimeStampFontName", L"");
    auto options = NewOptions();
    With<CWebCamOptions>(*options, &COptions::GetWebCamOptions, [](auto& w) {
        EXPECT_EQ(w.GetPosition(), 12);
        EXPECT_EQ(w.GetSize(), 500);
    });
    With<CInputOptions>(*options, &COptions::GetInputOptions,
                        [](auto& i) { EXPECT_EQ(i.GetVideoFrameRateSel(), -3); });
    With<CHotkeyOptions>(*options, &COptions::GetHotkeyOptions,
                         [](auto& h) { EXPECT_EQ(h.GetStartKey(), L"F9"); });
    With<CAnnotationOptions>(*options, &COptions::GetAnnotationOptions,
                             [](auto& a) { EXPECT_EQ(a.GetTimeStampFontName(), L"Arial"); });
}

TEST_F(RecorderOptionsTest, AReadOnlyKeyIsReadAndNeverWritten) {
    // The value has to be stored before the key is made read-only, otherwise there would be
    // nothing to read.
    StoreDword(L"ScreenCaptureWebCamSize", 30);
    RegistrySetCurrentUserReadOnly(true);
    {
        auto options = NewOptions();
        With<CWebCamOptions>(*options, &COptions::GetWebCamOptions, [](auto& w) {
            EXPECT_EQ(w.GetSize(), 30);
            // The change is accepted in memory; SaveAll then has to cope with a key it cannot
            // write, and the stored 30 must survive.
            w.SetSize(40);
        });
        options->SaveAll();
    }
    // Write access comes back after the options object is gone, so its whole life, destruction
    // included, passes with a read-only key.
    RegistrySetCurrentUserReadOnly(false);
    EXPECT_EQ(StoredDword(L"ScreenCaptureWebCamSize"), 30u);
    EXPECT_EQ(Values().size(), 1u);
}

TEST_F(RecorderOptionsTest, AReferenceOutlivingTheSettingsFindsNoGroup) {
    LockedHolderHandle kept;
    {
        auto options = NewOptions();
        // The handle is copied out of the inner scope and lives longer than the settings it refers
        // to.
        kept = options->GetRecordOptions();
        // The guard is declared after the options object and so is destroyed before it, which
        // releases the lock while the settings still exist.
        LockedHolderGuard<CRecordOptions> guard(kept);
        EXPECT_NE(guard.LockOptionsGroup(), nullptr);
    }
    // The handle can still be passed to a guard, but locking now gives null. Code that keeps a
    // handle must therefore test the pointer before each use.
    LockedHolderGuard<CRecordOptions> guard(kept);
    EXPECT_EQ(guard.LockOptionsGroup(), nullptr);
}

} // namespace
