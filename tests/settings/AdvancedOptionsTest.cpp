/*
 * Builds the advanced option group from stored values and a fake encoder engine, then checks what
 * it loads, resets and writes back. Constructing the group reads the store and asks the engine, so
 * a test sets up both beforehand. A changed GPU type stays in memory until Save, while the exit
 * marker and the auto-save file go to the store at once. The engine's probe counter shows when it
 * was asked again.
 */
#include "settings/AdvancedOptions.h"

#include "settings/Options.h"
#include "tests/settings/SettingsFixture.h"

#include <filesystem>
#include <fstream>

namespace {

using AdvancedOptionsTest = SettingsTest;
using Entries = std::vector<CFakeEncoderEngine::Entry>;

// Turns the encoders into pairs of kind and name, so that one comparison covers the content and
// the order of the list.
std::vector<std::pair<int, std::wstring>> Listed(const CAdvancedOptions& options) {
    std::vector<CHardwareEncoder> encoders;
    options.GetHardwareEncoders(encoders);
    std::vector<std::pair<int, std::wstring>> listed;
    for (const CHardwareEncoder& encoder : encoders)
        listed.emplace_back(encoder.kind, encoder.name.str());
    return listed;
}

TEST_F(AdvancedOptionsTest, ListsKindTwoThenThreeThenOneEachNameOnce) {
    const struct {
        const char* what;
        bool available;
        Entries entries;
        DWORD storedGpuType;
        std::vector<std::pair<int, std::wstring>> listed;
        int gpuType;
        int useGPU;
    } cases[] = {
        {"order and duplicates",
         true,
         {{2, L"Alpha"}, {1, L"Beta"}, {3, L"alpha"}, {3, L"Gamma"}},
         0,
         {{2, L"Alpha"}, {3, L"Gamma"}, {1, L"Beta"}},
         2,
         1},
        {"a listed kind stays", true, {{2, L"A"}, {1, L"B"}}, 1, {{2, L"A"}, {1, L"B"}}, 1, 1},
        {"an unlisted kind becomes the first", true, {{2, L"A"}}, 5, {{2, L"A"}}, 2, 1},
        {"other kinds are skipped",
         true,
         {{4, L"Odd"}, {1, L"One"}, {0, L"Zero"}},
         0,
         {{1, L"One"}},
         1,
         1},
        {"no hardware", false, {{2, L"A"}}, 3, {}, 3, 0},
        {"hardware but no usable entry keeps the kind", true, {{7, L"X"}}, 3, {}, 3, 1},
        {"hardware and an empty list", true, {}, 2, {}, 2, 1},
    };
    // In the first row "alpha" is dropped because kind 2 already listed that name in another case,
    // and the stored kind 0 gives way to the first listed kind, 2. Where the list ends up empty
    // there is nothing to choose from, so the stored kind stays; useGPU turns 0 only if the engine
    // reports no hardware.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        StoreDword(L"GPUType", c.storedGpuType);
        StoreDword(L"UseGPU", 1);
        engine.Answer(c.available, c.entries);
        const CAdvancedOptions options(kProductKey);
        // This follows the engine's flag and not the list: an engine with nothing but kind 7 gives
        // an empty list and still counts as hardware.
        EXPECT_EQ(options.HardwareAvailable, c.available ? 1 : 0);
        EXPECT_EQ(Listed(options), c.listed);
        EXPECT_EQ(options.gpuType, c.gpuType);
        EXPECT_EQ(options.useGPU, c.useGPU);
    }
}

TEST_F(AdvancedOptionsTest, NoHardwareWritesUseGpuZeroAtTheNextSave) {
    StoreDword(L"UseGPU", 1);
    engine.Answer(false, {});
    CAdvancedOptions options(kProductKey);
    options.Save();
    // Starts as 1, so the 0 expected below has to come from the store.
    DWORD useGpu = 1;
    ASSERT_TRUE(ReadDword(L"UseGPU", useGpu));
    EXPECT_EQ(useGpu, 0u);
}

TEST_F(AdvancedOptionsTest, SetGpuTypeTakesOnlyAKindTheEngineListsNow) {
    engine.Answer(true, {{2, L"A"}, {1, L"B"}});
    CAdvancedOptions options(kProductKey);
    ASSERT_EQ(options.gpuType, 2);
    const struct {
        const char* what;
        bool available;
        Entries entries;
        int asked;
        int gpuType;
    } cases[] = {
        {"listed", true, {{2, L"A"}, {1, L"B"}}, 1, 1},
        {"any kind the engine lists", true, {{9, L"N"}}, 9, 9},
        {"not listed", true, {{2, L"A"}}, 3, 9},
        {"no hardware now", false, {{4, L"A"}}, 4, 9},
    };
    // The rows share one group, so each starts from the kind the row before left: 2, then 1, then
    // 9. Kind 9 is taken although the group's own list would skip it, and the two refused kinds
    // leave it at 9.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        engine.Answer(c.available, c.entries);
        const int probes = engine.Probes();
        options.SetGPUType(c.asked);
        // One probe for each call: the answer from construction is not used again.
        EXPECT_EQ(engine.Probes(), probes + 1);
        EXPECT_EQ(options.gpuType, c.gpuType);
    }
    EXPECT_TRUE(Values().count(L"GPUType") == 0) << "written only by Save";
}

TEST_F(AdvancedOptionsTest, TheCrashRecoveryValuesAreWrittenAtOnce) {
    COptions settings(kProductKey);
    {
        // The block ends the guard's life before the store is closed and the group is locked again
        // below.
        LockedHolderGuard<CAdvancedOptions> guard(settings.GetAdvancedOptions());
        CAdvancedOptions* advanced = guard.LockOptionsGroup();
        ASSERT_NE(advanced, nullptr);
        EXPECT_EQ(advanced->GetExitUnexpected(), 0);
        advanced->SetExitUnexpected(1);
        advanced->SetAutoSaveFile(L"/p/film.autosave.rfpjx");
    }
    // Another connection, as the next run after a crash would open.
    RegistryCloseStore();
    DWORD marker = 0;
    ASSERT_TRUE(ReadDword(L"ExitUnexpected", marker));
    EXPECT_EQ(marker, 1u);
    EXPECT_EQ(ReadText(L"AutoSaveFile"), L"/p/film.autosave.rfpjx");
    EXPECT_EQ(Values().count(L"AutoSaveInterval"), 0u) << "the rest waits for SaveAll";

    const CAdvancedOptions next(kProductKey);
    EXPECT_EQ(next.GetExitUnexpected(), 1);
    EXPECT_EQ(next.GetAutoSaveFile(), L"/p/film.autosave.rfpjx");

    // Save writes neither of them.
    LockedHolderGuard<CAdvancedOptions> guard(settings.GetAdvancedOptions());
    guard.LockOptionsGroup()->SetAutoSaveFile(L"");
    // Changes the store behind the group, which still holds 1. If SaveAll wrote the marker, the 7
    // would be lost.
    StoreDword(L"ExitUnexpected", 7);
    settings.SaveAll();
    ASSERT_TRUE(ReadDword(L"ExitUnexpected", marker));
    EXPECT_EQ(marker, 7u);
    EXPECT_EQ(ReadText(L"AutoSaveFile"), L"");
}

TEST_F(AdvancedOptionsTest, ResetAsksTheEngineAgainWithoutRebuildingTheList) {
    const std::wstring autoSave = Path("mine/auto");
    StoreText(L"AutoSaveFolder", autoSave);
    StoreText(L"TempFolder", Path("mine/temp"));
    StoreDword(L"AutoSaveInterval", 5);
    engine.Answer(true, {{3, L"C"}});
    CAdvancedOptions options(kProductKey);
    options.SetAutoSaveFile(L"/p/x.rfpjx");
    EXPECT_EQ(options.gpuType, 3);
    EXPECT_EQ(options.tempFolder.str(), Path("mine/temp"));
    engine.Answer(false, {});
    const int probes = engine.Probes();
    // Removes the data folder, so that a folder made by the reset would show in the exists() check
    // below.
    std::filesystem::remove_all(folder.File("data"));
    options.ResetToDefaults();
    EXPECT_EQ(engine.Probes(), probes + 1);
    EXPECT_EQ(options.HardwareAvailable, 0);
    EXPECT_EQ(options.useGPU, 0);
    // Reset leaves kind 0 and does not pick a listed kind, as loading does for a kind that is not
    // listed.
    EXPECT_EQ(options.gpuType, 0);
    EXPECT_EQ(options.autoSaveInterval, 2);
    // The list still has the encoder from construction, although the engine now reports no
    // hardware.
    EXPECT_EQ(Listed(options), (std::vector<std::pair<int, std::wstring>>{{3, L"C"}}));
    const std::wstring temp = Path("data") + L"/Qor Systems/Kestra Reelforge/40/Temp";
    EXPECT_EQ(options.GetTempFolder().str(), temp);
    EXPECT_EQ(options.GetOpenFolder().str(), temp);
    EXPECT_EQ(options.GetSaveFolder().str(), temp);
    EXPECT_EQ(options.GetExportFolder().str(), temp);
    EXPECT_EQ(options.GetImportMediaFolder().str(), Path("home") + L"/Desktop");
    EXPECT_FALSE(std::filesystem::exists(WideToUtf8(temp))) << "reset makes no folder";
    // The auto-save folder and file survive the reset, unlike the temp folder, which went from
    // "mine/temp" back to its default.
    EXPECT_EQ(options.GetAutoSaveFolder().str(), autoSave);
    EXPECT_EQ(options.GetAutoSaveFile(), L"/p/x.rfpjx");
}

TEST_F(AdvancedOptionsTest, FolderValuesFallBackToTheirOwnDefaults) {
    // A plain file stands where the path needs a folder, so "file/below" cannot be made and each
    // folder value has to fall back.
    std::ofstream(folder.File("file")) << "x";
    const std::wstring bad = Path("file/below");
    for (const wchar_t* name : {L"AutoSaveFolder", L"TempFolder", L"OpenFolder", L"SaveFolder",
                                L"ExportFolder", L"ImportMediaFolder"})
        StoreText(name, bad);
    StoreText(L"AutoSaveFile", bad); // not a folder value: kept as stored
    const CAdvancedOptions options(kProductKey);
    const std::wstring product = Path("data") + L"/Qor Systems/Kestra Reelforge/40";
    EXPECT_EQ(options.autoSaveFolder.str(), product + L"/Auto-Save");
    EXPECT_EQ(options.tempFolder.str(), product + L"/Temp");
    EXPECT_EQ(options.openFolder.str(), product + L"/Temp");
    EXPECT_EQ(options.saveFolder.str(), product + L"/Temp");
    EXPECT_EQ(options.exportFolder.str(), product + L"/Temp");
    EXPECT_EQ(options.importMediaFolder.str(), Path("home") + L"/Desktop");
    EXPECT_EQ(options.GetAutoSaveFile().str(), bad);
    // Falling back yields a path only; the default folders are not made on the way.
    EXPECT_FALSE(std::filesystem::exists(WideToUtf8(product)));
}

} // namespace
