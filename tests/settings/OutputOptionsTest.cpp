/*
 * Checks how three groups of output settings load from the product key, save to it and go back to
 * their defaults. Most tests write raw registry values through the fixture, construct an options
 * object on that key, since loading happens in the constructor, and then compare its members or
 * the values that Save wrote back. The table-driven load tests delete the whole key before each
 * row, so nothing stored by one row can reach the next. The demo picture path depends on the
 * static screen DPI, so tests that need a certain path set the DPI first.
 */
#include "controls/DpiScale.h"
#include "platform/win/Paths.h"
#include "settings/ProduceOptions.h"
#include "settings/SnapshotOptions.h"
#include "settings/WatermarkOptions.h"
#include "tests/settings/SettingsFixture.h"

#include <filesystem>
#include <fstream>

namespace {

using WatermarkOptionsTest = SettingsTest;
using ProduceOptionsTest = SettingsTest;
using SnapshotOptionsTest = SettingsTest;

// The folder is the largest step not above the real scale, with nothing above 200. 110 DPI is
// about 115 percent and stays at 100, 190 is about 198 percent and stays at 150, and 288 is 300
// percent but still gets 200.
TEST_F(WatermarkOptionsTest, TheDemoPictureFollowsTheSteppedDpi) {
    const struct {
        int dpi;
        const wchar_t* scale;
    } cases[] = {{96, L"100"},  {110, L"100"}, {120, L"125"}, {140, L"125"},
                 {144, L"150"}, {190, L"150"}, {192, L"200"}, {288, L"200"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dpi);
        CDpiScale::SetScreenDpi(c.dpi, c.dpi);
        EXPECT_EQ(CWatermarkOptions::GetDemoPicturePath().str(),
                  GetProgramFolder() + L"/theme/Dark/" + c.scale + L"/Watermark_Opacity_Demo.png");
    }
    // The DPI is static and outlives the test, so it goes back to 96 for whatever runs next in
    // this process.
    CDpiScale::SetScreenDpi(96, 96);
}

TEST_F(WatermarkOptionsTest, AStoredPathIsKeptOnlyWhileItsFileExists) {
    CDpiScale::SetScreenDpi(96, 96);
    const std::wstring picture = Path("mark.png");
    // Three letters are no real picture, so the first row passes because the file exists, not
    // because it can be decoded.
    std::ofstream(folder.File("mark.png")) << "png";
    const std::wstring demo = CWatermarkOptions::GetDemoPicturePath().str();
    const struct {
        const char* what;
        std::wstring stored;
        std::wstring loaded;
    } cases[] = {
        {"existing file", picture, picture},
        {"deleted file", Path("gone.png"), demo},
        {"empty", L"", demo},
        {"missing value", L"<none>", demo},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RegDeleteTreeW(HKEY_CURRENT_USER, kProductKey);
        // The marker keeps "no value at all" apart from a stored empty text; both have to end at
        // the demo picture.
        if (c.stored != L"<none>")
            StoreText(L"WatermarkPath", c.stored);
        const CWatermarkOptions options(kProductKey);
        EXPECT_EQ(options.GetPath().str(), c.loaded);
    }
}

TEST_F(WatermarkOptionsTest, LoadsSavesAndResetsTheFourValues) {
    StoreDword(L"EnableWatermark", 1);
    StoreDword(L"WatermarkPosition", 8);
    StoreDword(L"WatermarkOpacity", 250); // no range test
    CWatermarkOptions options(kProductKey);
    EXPECT_EQ(options.enabled, 1);
    EXPECT_EQ(options.position, 8);
    EXPECT_EQ(options.opacity, 250);
    // Neither path exists on disk, yet the setter takes both: the check for the file belongs to
    // loading, not to setting.
    options.SetWatermarkPath(L"/p/Mark.PNG");
    options.SetWatermarkPath(L"/p/mark.png"); // only the case differs: the new text is kept
    EXPECT_EQ(options.GetPath(), L"/p/mark.png");
    options.Save();
    EXPECT_EQ(ReadText(L"WatermarkPath"), L"/p/mark.png");
    options.ResetToDefaults();
    EXPECT_EQ(options.enabled, 0);
    EXPECT_EQ(options.position, 4);
    EXPECT_EQ(options.opacity, 100);
    EXPECT_EQ(options.GetPath(), CWatermarkOptions::GetDemoPicturePath());
}

TEST_F(ProduceOptionsTest, AnEmptyRegistryGivesTheDefaultsAndSaveWritesThemAsTexts) {
    CProduceOptions options(kProductKey);
    options.ResetToDefaults(); // keeps every value
    options.Save();
    const struct {
        const wchar_t* name;
        std::wstring text;
    } texts[] = {{L"OutputFormat", L"MP4"},
                 {L"OutputVideoCodec", L"H264"},
                 {L"OutputVideoFrameSize", L"1280x720"},
                 {L"OutputVideoBitrate", L"30000"},
                 {L"OutputVideoFrameRate", L"29.97"},
                 {L"OutputAudioCodec", L"AAC"},
                 {L"OutputAudioSampleRate", L"48000"},
                 {L"OutputAusioChannel", L"2"},
                 {L"OutputAudioBitrate", L"128"}};
    const auto values = Values();
    for (const auto& t : texts) {
        SCOPED_TRACE(std::wstring(t.name));
        // Numbers such as the bitrate are texts too. A name that Save did not write makes at()
        // throw, which fails the test.
        EXPECT_EQ(values.at(t.name).type, REG_SZ);
        EXPECT_EQ(ReadText(t.name), t.text);
    }
    // The channel choice lives under the name OutputAusioChannel, which loading reads as well.
    // Writing it under another name would lose the choices users have already stored.
    EXPECT_EQ(values.count(L"OutputAudioChannel"), 0u);
    // Both start at 9, so the zeros expected below can only come from the registry.
    DWORD type = 9, loops = 9;
    ASSERT_TRUE(ReadDword(L"OutputType", type));
    ASSERT_TRUE(ReadDword(L"OutputLoopCount", loops));
    EXPECT_EQ(type, 0u);
    EXPECT_EQ(loops, 0u);
}

TEST_F(ProduceOptionsTest, StoredChoicesAreTakenAsTheyStand) {
    StoreText(L"OutputAusioChannel", L"5.1");
    // Loading does not parse the size, so a text that is no size comes through unchanged, while
    // the bitrate, which is not stored here, still gets its default.
    StoreText(L"OutputVideoFrameSize", L"not a size");
    StoreDword(L"OutputLoopCount", 3);
    const CProduceOptions options(kProductKey);
    EXPECT_EQ(options.outputAudioChannel, L"5.1");
    EXPECT_EQ(options.outputVideoFrameSize, L"not a size");
    EXPECT_EQ(options.outputLoopCount, 3);
    EXPECT_EQ(options.outputVideoBitrate, L"30000");
}

TEST_F(SnapshotOptionsTest, TheFolderFallsBackToTheDefaultAndResetKeepsTheMessageSwitch) {
    // A plain file cannot be the parent of a folder, which is what makes "file/shots" impossible
    // to create in the second row.
    std::ofstream(folder.File("file")) << "x";
    const std::wstring defaultFolder =
        Path("home") + L"/Documents/Qor Systems/Kestra Reelforge/40/Snapshots";
    EXPECT_EQ(CSnapshotOptions::GetDefaultFolder().str(), defaultFolder);
    const struct {
        const char* what;
        std::wstring stored;
        std::wstring loaded;
    } cases[] = {
        {"missing folder is made", Path("shots/new"), Path("shots/new")},
        {"cannot be made", Path("file/shots"), defaultFolder},
        {"missing value", L"<none>", defaultFolder},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RegDeleteTreeW(HKEY_CURRENT_USER, kProductKey);
        if (c.stored != L"<none>")
            StoreText(L"SnapshotFolder", c.stored);
        const CSnapshotOptions options(kProductKey);
        EXPECT_EQ(options.snapshotFolder.str(), c.loaded);
        // Loading itself creates the folder. The row that cannot be made is exempt, so there the
        // default folder may or may not exist.
        EXPECT_TRUE(std::filesystem::is_directory(WideToUtf8(c.loaded)) ||
                    c.stored == Path("file/shots"));
    }
    // Both switches start at 0, so after the reset a 1 shows a restored value and a 0 a kept one.
    StoreDword(L"SnapshotAddFilesToMediaBin", 0);
    StoreDword(L"SnapshotShowMessage", 0);
    StoreText(L"SnapshotFolder", Path("shots/new"));
    CSnapshotOptions options(kProductKey);
    EXPECT_EQ(options.snapshotAddFilesToMediaBin, 0);
    options.ResetToDefaults();
    EXPECT_EQ(options.snapshotFolder.str(), defaultFolder);
    EXPECT_EQ(options.snapshotAddFilesToMediaBin, 1);
    EXPECT_EQ(options.snapshotShowMessage, 0);
}

} // namespace
