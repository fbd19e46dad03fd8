/*
 * Checks COptions as the owner of ten option groups: groups are made when asked for, lent out
 * through locked handles, reset together and written by SaveAll. The kGroups table pairs each
 * getter with the registry names its group writes, and several tests loop over it. Changes stay in
 * memory until SaveAll, so tests compare the raw registry values before and after that call. The
 * last tests cover how long handles live, what they give once the settings are gone, and several
 * threads asking at once.
 */
#include "settings/Options.h"

#include "tests/settings/SettingsFixture.h"

#include <atomic>
#include <functional>
#include <set>
#include <thread>

namespace {

using OptionsTest = SettingsTest;
using Getter = LockedHolderHandle (COptions::*)();

// Each group's getter and the values its Save writes, in order.
const struct GroupCase {
    const char* group;
    // A member function pointer, so that one loop can reach each group with
    // (settings.*c.getter)().
    Getter getter;
    // Spelled exactly as stored, CaptionOpacoity and OutputAusioChannel included, because the
    // tests match these names literally.
    std::vector<std::wstring> values;
} kGroups[] = {
    {"generic",
     &COptions::GetGenericOptions,
     {L"ThemeID", L"MediaBinCapacity", L"TimeLineZoomFactor", L"MediaSortType",
      L"MediaSortDirection", L"ExportIncludeMediaBin", L"OpenProjectAfterImport",
      L"ShowTabpageContainer", L"ShowPropertyWnd", L"ApplicationVolume", L"OutputFolder",
      L"HistoryOpenedFiles"}},
    {"track", &COptions::GetTrackOptions, {L"TrackHeightFactor"}},
    {"audio recorder",
     &COptions::GetAudioRecorderOptions,
     {L"AudioRecorderChannel", L"AudioRecorderBitsPerSam", L"AudioRecorderSamplePerSec"}},
    {"canvas",
     &COptions::GetCanvasOptions,
     {L"Width", L"Height", L"LockRatio", L"ShowMatchDimMsgBox", L"MatchMediaDim"}},
    {"caption",
     &COptions::GetCaptionOptions,
     {L"CaptionAlignmentPreset", L"CaptionFontType", L"CaptionBkgColor", L"CaptionFontSize",
      L"CaptionTextColor", L"CaptionOpacoity", L"CaptionPosition"}},
    {"timing",
     &COptions::GetTimingOptions,
     {L"TransitionDuration", L"ImageDuration", L"CaptionDuration", L"AnimationDuration",
      L"FreezeFrameDuration", L"AnnotationDuration"}},
    {"advanced",
     &COptions::GetAdvancedOptions,
     {L"TempFolder", L"OpenFolder", L"SaveFolder", L"ExportFolder", L"ImportMediaFolder",
      L"AutoSaveFolder", L"ShowAllElements", L"UseGPU", L"GPUType", L"AutoSaveEnable",
      L"AutoSaveInterval"}},
    {"watermark",
     &COptions::GetWatermarkOptions,
     {L"EnableWatermark", L"WatermarkPath", L"WatermarkPosition", L"WatermarkOpacity"}},
    {"produce",
     &COptions::GetProduceOptions,
     {L"OutputType", L"OutputLoopCount", L"OutputFormat", L"OutputVideoCodec",
      L"OutputVideoFrameSize", L"OutputVideoBitrate", L"OutputVideoFrameRate", L"OutputAudioCodec",
      L"OutputAudioSampleRate", L"OutputAusioChannel", L"OutputAudioBitrate"}},
    {"snapshot",
     &COptions::GetSnapshotOptions,
     {L"SnapshotFolder", L"SnapshotAddFilesToMediaBin", L"SnapshotShowMessage"}},
};

// Runs the callback on one group while the guard holds it locked. The caller has to name the type
// that belongs to the getter. If no group is found, the assertion returns from here without
// running the callback, and the calling test goes on.
template <typename Group>
void With(COptions& settings, Getter getter, const std::function<void(Group&)>& use) {
    LockedHolderGuard<Group> guard((settings.*getter)());
    Group* group = guard.LockOptionsGroup();
    ASSERT_NE(group, nullptr);
    use(*group);
}

TEST_F(OptionsTest, SaveAllWritesExactlyTheGroupsThatWereMade) {
    for (const GroupCase& c : kGroups) {
        SCOPED_TRACE(c.group);
        // Removes what the previous round wrote, so that the values found below belong to this
        // group alone.
        RegDeleteTreeW(HKEY_CURRENT_USER, kProductKey);
        COptions settings(kProductKey);
        // Asking for the handle is what makes the group; SaveAll passes over groups nobody asked
        // for.
        const LockedHolderHandle handle = (settings.*c.getter)();
        ASSERT_NE(handle, nullptr);
        EXPECT_TRUE(Values().empty()) << "nothing is written before SaveAll";
        settings.SaveAll();
        std::set<std::wstring> written;
        for (const auto& [name, stored] : Values())
            written.insert(name);
        // Compared as sets, so a missing name and an extra one both fail, while the order of
        // writing is not checked.
        EXPECT_EQ(written, std::set<std::wstring>(c.values.begin(), c.values.end()));
    }
}

TEST_F(OptionsTest, AFirstRunWritesTheDefaultsAtSaveAll) {
    COptions settings(kProductKey);
    // Each getter is called once for its effect, because SaveAll writes only the groups that have
    // been made.
    for (const GroupCase& c : kGroups)
        (settings.*c.getter)();
    settings.SaveAll();
    const std::wstring home = Path("home");
    const std::wstring data = Path("data") + L"/Qor Systems/Kestra Reelforge/40";
    const struct {
        const wchar_t* name;
        DWORD dword;
    } dwords[] = {
        {L"ThemeID", 0},
        {L"MediaBinCapacity", 1000},
        {L"TimeLineZoomFactor", 25},
        {L"MediaSortType", 2},
        {L"MediaSortDirection", 1},
        {L"ExportIncludeMediaBin", 1},
        {L"OpenProjectAfterImport", 1},
        {L"ShowTabpageContainer", 1},
        {L"ShowPropertyWnd", 0},
        {L"ApplicationVolume", 100},
        {L"TrackHeightFactor", 30},
        {L"AudioRecorderChannel", 2},
        {L"AudioRecorderBitsPerSam", 16},
        {L"AudioRecorderSamplePerSec", 44100},
        {L"Width", 1920},
        {L"Height", 1080},
        {L"LockRatio", 0},
        {L"ShowMatchDimMsgBox", 1},
        {L"MatchMediaDim", 1},
        {L"CaptionAlignmentPreset", 2},
        {L"CaptionBkgColor", 0},
        {L"CaptionFontSize", 36},
        {L"CaptionTextColor", 0xFFFFFF},
        {L"CaptionOpacoity", 100},
        {L"CaptionPosition", 0},
        {L"TransitionDuration", 2000},
        {L"ImageDuration", 5000},
        {L"CaptionDuration", 4000},
        {L"AnimationDuration", 1000},
        {L"FreezeFrameDuration", 1000},
        {L"AnnotationDuration", 5000},
        {L"ShowAllElements", 0},
        {L"UseGPU", 0} /* no hardware */,
        {L"GPUType", 0},
        {L"AutoSaveEnable", 1},
        {L"AutoSaveInterval", 2},
        {L"EnableWatermark", 0},
        {L"WatermarkPosition", 4},
        {L"WatermarkOpacity", 100},
        {L"OutputType", 0},
        {L"OutputLoopCount", 0},
        {L"SnapshotAddFilesToMediaBin", 1},
        {L"SnapshotShowMessage", 1},
    };
    // A copy taken after SaveAll, used for the type and raw bytes that the read helpers do not
    // give.
    const auto values = Values();
    for (const auto& d : dwords) {
        SCOPED_TRACE(std::wstring(d.name));
        DWORD value = 0;
        // Comes before the lookup with at(), which would throw for a missing name instead of
        // reporting a plain failure.
        ASSERT_TRUE(ReadDword(d.name, value));
        EXPECT_EQ(values.at(d.name).type, REG_DWORD);
        EXPECT_EQ(value, d.dword);
    }
    const struct {
        const wchar_t* name;
        std::wstring text;
    } texts[] = {
        {L"OutputFolder", home + L"/Documents/Qor Systems/Kestra Reelforge/40"},
        {L"HistoryOpenedFiles", L""},
        {L"CaptionFontType", L"Tahoma"},
        {L"TempFolder", data + L"/Temp"},
        {L"OpenFolder", data + L"/Temp"},
        {L"SaveFolder", data + L"/Temp"},
        {L"ExportFolder", data + L"/Temp"},
        {L"ImportMediaFolder", home + L"/Desktop"},
        {L"AutoSaveFolder", data + L"/Auto-Save"},
        {L"OutputFormat", L"MP4"},
        {L"OutputVideoCodec", L"H264"},
        {L"OutputVideoFrameSize", L"1280x720"},
        {L"OutputVideoBitrate", L"30000"},
        {L"OutputVideoFrameRate", L"29.97"},
        {L"OutputAudioCodec", L"AAC"},
        {L"OutputAudioSampleRate", L"48000"},
        {L"OutputAusioChannel", L"2"},
        {L"OutputAudioBitrate", L"128"},
        {L"SnapshotFolder", home + L"/Documents/Qor Systems/Kestra Reelforge/40/Snapshots"},
    };
    for (const auto& t : texts) {
        SCOPED_TRACE(std::wstring(t.name));
        const Stored& stored = values.at(t.name);
        EXPECT_EQ(stored.type, REG_SZ);
        // UTF-16 with its terminator.
        EXPECT_EQ(stored.bytes, WideToUtf16LEBytes(t.text) + std::string(2, '\0'));
    }
    // The missing folders were made on the way, with their parents.
    EXPECT_TRUE(
        std::filesystem::is_directory(folder.File("data/Qor Systems/Kestra Reelforge/40/Temp")));
    EXPECT_TRUE(std::filesystem::is_directory(folder.File("home/Desktop")));
}

// Nearly all rows store something other than the reset value, so a kept value and a reset one
// cannot be confused. The reset values are not always those of a first run: CaptionFontSize goes
// to 64 here, while a first run writes 36.
TEST_F(OptionsTest, ResetToDefaultsResetsSixGroupsAndKeepsFour) {
    const struct {
        const wchar_t* name;
        DWORD stored;
        DWORD afterReset;
    } cases[] = {
        {L"MediaBinCapacity", 7, 7},     // generic keeps
        {L"TrackHeightFactor", 12, 12},  // track keeps
        {L"AudioRecorderChannel", 1, 1}, // audio recorder keeps
        {L"OutputType", 3, 3},           // produce keeps
        {L"Width", 640, 1920},           // canvas resets
        {L"LockRatio", 1, 0},
        {L"CaptionFontSize", 20, 64}, // caption resets to its reset column
        {L"CaptionOpacoity", 30, 100},
        {L"ImageDuration", 9000, 5000}, // timing resets
        {L"AutoSaveInterval", 9, 2},    // advanced resets
        {L"ShowAllElements", 1, 0},
        {L"ExitUnexpected", 1, 1},      // ... but keeps the crash marker
        {L"WatermarkOpacity", 20, 100}, // watermark resets
        {L"EnableWatermark", 1, 0},
        {L"SnapshotAddFilesToMediaBin", 0, 1}, // snapshot resets
        {L"SnapshotShowMessage", 0, 0},        // ... but not the message switch
    };
    for (const auto& c : cases)
        StoreDword(c.name, c.stored);
    // Texts that must survive: the codec belongs to a group that is not reset, and the two
    // auto-save values are exceptions within the advanced group, which is.
    StoreText(L"OutputVideoCodec", L"VP8");
    StoreText(L"AutoSaveFile", L"/somewhere/p.autosave.rfpjx");
    const std::wstring autoSave = Path("mine/autosave");
    StoreText(L"AutoSaveFolder", autoSave);
    {
        COptions settings(kProductKey);
        // No getter has been called yet, so the reset has to make the groups itself; otherwise the
        // stored values would simply remain after SaveAll.
        settings.ResetAllToDefaults();
        // The width is still the stored 640, which is 0x280 and so lies in memory as 80 02 00 00.
        // The length 4 is given because the text contains zero bytes.
        EXPECT_EQ(Values().at(L"Width").bytes, std::string("\x80\x02\0\0", 4))
            << "nothing is written before SaveAll";
        settings.SaveAll();
    }
    for (const auto& c : cases) {
        SCOPED_TRACE(std::wstring(c.name));
        DWORD value = 0;
        ASSERT_TRUE(ReadDword(c.name, value));
        EXPECT_EQ(value, c.afterReset);
    }
    EXPECT_EQ(ReadText(L"OutputVideoCodec"), L"VP8");
    EXPECT_EQ(ReadText(L"AutoSaveFile"), L"/somewhere/p.autosave.rfpjx");
    EXPECT_EQ(ReadText(L"AutoSaveFolder"), autoSave);
}

TEST_F(OptionsTest, AReadOnlyRegistryLoadsStoredValuesAndWritesNothing) {
    StoreDword(L"Width", 800);
    StoreText(L"OutputFormat", L"WEBM");
    // The state to compare with, copied after the two values are stored and before the registry is
    // made read-only.
    const auto before = Values();
    RegistrySetCurrentUserReadOnly(true);
    {
        COptions settings(kProductKey);
        With<CCanvasOptions>(settings, &COptions::GetCanvasOptions, [](CCanvasOptions& canvas) {
            EXPECT_EQ(canvas.width, 800);
            // A change that SaveAll would normally write. The stored width has to stay 800.
            canvas.width = 1024;
        });
        With<CProduceOptions>(settings, &COptions::GetProduceOptions, [](CProduceOptions& produce) {
            EXPECT_EQ(produce.outputFormat, L"WEBM");
            // The codec was never stored, so it takes its default although the format next to it
            // was loaded: each value falls back on its own.
            EXPECT_EQ(produce.outputVideoCodec, L"H264");
        });
        // The marker is set through a method instead of a field, and it too must leave no trace in
        // the registry.
        With<CAdvancedOptions>(settings, &COptions::GetAdvancedOptions,
                               [](CAdvancedOptions& advanced) { advanced.SetExitUnexpected(1); });
        settings.SaveAll();
    }
    // Lifted only after the inner scope has ended, so the settings object lives and dies while the
    // registry is read-only.
    RegistrySetCurrentUserReadOnly(false);
    const auto after = Values();
    // An equal count, together with the same bytes under each earlier name, means that nothing was
    // added, removed or changed.
    ASSERT_EQ(after.size(), before.size());
    for (const auto& [name, stored] : before)
        EXPECT_EQ(after.at(name).bytes, stored.bytes);
}

// Here there is no stored key to open and none can be created, unlike the test above, where the
// key exists. The groups must still be made and filled with defaults, and SaveAll must pass
// without writing.
TEST_F(OptionsTest, AKeyThatCannotBeMadeGivesEveryDefault) {
    RegistrySetCurrentUserReadOnly(true);
    COptions settings(kProductKey);
    With<CGenericOptions>(settings, &COptions::GetGenericOptions, [](CGenericOptions& generic) {
        EXPECT_EQ(generic.mediaBinCapacity, 1000);
        EXPECT_TRUE(generic.historyOpenedFiles.empty());
    });
    With<CTimingOptions>(settings, &COptions::GetTimingOptions,
                         [](CTimingOptions& timing) { EXPECT_EQ(timing.captionDuration, 4.0); });
    settings.SaveAll();
    RegistrySetCurrentUserReadOnly(false);
    EXPECT_TRUE(Values().empty());
}

TEST_F(OptionsTest, EveryGetterLendsOneHolderThatOutlivesItsHandles) {
    COptions settings(kProductKey);
    for (const GroupCase& c : kGroups) {
        SCOPED_TRACE(c.group);
        LockedHolderHandle first = (settings.*c.getter)();
        // Kept only to compare addresses. After the handle is dropped the next call returns the
        // same holder, so the settings object itself keeps it alive.
        const LockedHolder* holder = first.get();
        first.reset();
        EXPECT_EQ((settings.*c.getter)().get(), holder);
    }
}

TEST_F(OptionsTest, AHandleKeptPastTheSettingsObjectFindsNoGroup) {
    LockedHolderHandle kept;
    {
        COptions settings(kProductKey);
        kept = settings.GetTimingOptions();
    }
    // The kept handle keeps the holder alive but not the group, which went with the settings
    // object. Code that holds on to a handle therefore has to check for null after locking.
    LockedHolderGuard<CTimingOptions> guard(kept);
    EXPECT_EQ(guard.LockOptionsGroup(), nullptr);
}

TEST_F(OptionsTest, TwoThreadsAskingForGroupsAtOnceGetTheSameGroups) {
    COptions settings(kProductKey);
    constexpr int kThreads = 4;
    // One inner list per thread, made before the threads start. Each thread appends only to its
    // own, so no lock is needed around the lists.
    std::vector<std::vector<const LockedHolder*>> seen(kThreads);
    std::atomic<int> ready{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // The number is captured by value because the loop goes on changing it while the thread
        // runs.
        threads.emplace_back([&, t] {
            ready.fetch_add(1);
            // Holds each thread until all four have arrived, so that their first calls to the
            // getters overlap and compete to make the same groups.
            while (ready.load() < kThreads) {
            }
            for (const GroupCase& c : kGroups) {
                // The common base type fits each of the groups, so one loop can lock them all.
                LockedHolderGuard<COptionsTemplate> guard((settings.*c.getter)());
                COptionsTemplate* group = guard.LockOptionsGroup();
                // Calls the getter again while this group is locked, which must not block. A group
                // that could not be locked is noted as null.
                seen[static_cast<size_t>(t)].push_back(group ? (settings.*c.getter)().get()
                                                             : nullptr);
                if (group)
                    group->GetRegistryKey();
            }
        });
    }
    // All threads have to finish before their lists are read.
    for (std::thread& thread : threads)
        thread.join();
    // The threads walk kGroups in the same order, so equal lists mean that each group got one
    // holder, whichever thread came first.
    for (int t = 1; t < kThreads; ++t)
        EXPECT_EQ(seen[static_cast<size_t>(t)], seen[0]);
    // Rules out lists that agree only because the locking failed everywhere.
    for (const LockedHolder* holder : seen[0])
        EXPECT_NE(holder, nullptr);
    settings.SaveAll();
    EXPECT_FALSE(Values().empty());
}

} // namespace
