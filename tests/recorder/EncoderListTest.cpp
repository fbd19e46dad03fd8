/*
 * Gives the fake encoder engine scripted answers and checks what the general options group makes
 * of them: the order of the list, dropped entries, the selected kind and whether hardware encoding
 * stays on. The engine's answer is set before the group is asked for, because a worker fills the
 * group in the background. Waiting for that worker makes the result final, and Run wraps these
 * steps for the tests that only look at the outcome. The saving test and the locking test drive
 * their own settings object, since they need the moment before it is destroyed or the time while
 * the worker may still be running.
 */
#include "recorder/Options.h"
#include "tests/recorder/RecorderFixture.h"

#include <atomic>
#include <thread>

using namespace recorder;

namespace {

// The recorder's settings object, not the editor's.
using COptions = recorder::COptions;

using Entry = CFakeEncoderEngine::Entry;

class EncoderListTest : public RecorderTest {
protected:
    struct Listed {
        // The -1 values mark settings that were never read, so they cannot be mistaken for a real
        // 0.
        std::vector<CHardwareEncoder> list;
        int useGPU = -1;
        int gpuType = -1;
    };
    // The general group after its worker has ended.
    Listed Run() {
        COptions options(kRecorderRegistryKey);
        // The result is dropped on purpose: the call is there to bring the group up before the
        // wait.
        options.GetGeneralOptions();
        options.WaitForEncoderWorker();
        Listed listed;
        WithGroup<CGeneralOptions>(options, &COptions::GetGeneralOptions, [&](auto& g) {
            g.GetEncoderList(listed.list);
            listed.useGPU = g.GetUseGPU();
            listed.gpuType = g.GetGPUType();
        });
        return listed;
    }
    static std::vector<std::wstring> Names(const std::vector<CHardwareEncoder>& list) {
        std::vector<std::wstring> names;
        for (const CHardwareEncoder& e : list)
            names.push_back(e.name.str());
        return names;
    }
};

TEST_F(EncoderListTest, KindTwoComesFirstThenThreeThenOneAndOtherKindsAreLeftOut) {
    engine.Answer(true, {{1, L"one"}, {3, L"three"}, {4, L"four"}, {2, L"two"}, {1, L"uno"}});
    const Listed listed = Run();
    // Entries of one kind keep the engine's order, so one stays ahead of uno. The entry of kind 4
    // is dropped.
    EXPECT_EQ(Names(listed.list), (std::vector<std::wstring>{L"two", L"three", L"one", L"uno"}));
    EXPECT_EQ(listed.gpuType, 2) << "the load default 0 becomes the first entry's kind";
    EXPECT_EQ(listed.useGPU, 1);
}

TEST_F(EncoderListTest, NamesEqualButForLetterCaseAreListedOnce) {
    engine.Answer(true, {{2, L"Intel Arc"}, {2, L"INTEL ARC"}, {3, L"intel arc"}, {1, L"Other"}});
    const Listed listed = Run();
    // Names are compared across kinds too. The kind 3 spelling goes because kind 2 is taken first,
    // and the first spelling is the one kept.
    ASSERT_EQ(listed.list.size(), 2u);
    EXPECT_EQ(listed.list[0].name, L"Intel Arc");
    EXPECT_EQ(listed.list[0].kind, 2);
    EXPECT_EQ(listed.list[1].name, L"Other");
}

TEST_F(EncoderListTest, AStoredKindThatIsListedStays) {
    StoreDword(L"ScreenCaptureGPUType", 3);
    engine.Answer(true, {{2, L"a"}, {3, L"b"}});
    // Kind 2 heads the list, but it replaces only a stored kind that is not listed.
    EXPECT_EQ(Run().gpuType, 3);
}

TEST_F(EncoderListTest, AnEngineThatCannotListTurnsHardwareEncodingOffAndItStaysOff) {
    StoreDword(L"ScreenCaptureGPUType", 3);
    engine.Answer(false, {});
    {
        // The inner block saves and destroys the settings before the stored values are read. Only
        // the use flag falls to 0; the kind stays 3.
        COptions options(kRecorderRegistryKey);
        options.GetGeneralOptions();
        options.WaitForEncoderWorker();
        options.SaveAll();
    }
    EXPECT_EQ(StoredDword(L"ScreenCaptureUseGPU"), 0u);
    EXPECT_EQ(StoredDword(L"ScreenCaptureGPUType"), 3u);
}

TEST_F(EncoderListTest, SuccessWithoutUsableRecordsKeepsTheLoadedValues) {
    StoreDword(L"ScreenCaptureGPUType", 3);
    // The engine reports success here, so an empty list does not switch hardware encoding off as a
    // failed query does.
    engine.Answer(true, {{4, L"unknown kind"}});
    const Listed listed = Run();
    EXPECT_TRUE(listed.list.empty());
    EXPECT_EQ(listed.useGPU, 1);
    EXPECT_EQ(listed.gpuType, 3);
}

// Run under tools/sanitize thread: the worker writes the group while a page reads it.
TEST_F(EncoderListTest, TheWorkerAndAReaderOfTheGroupShareItUnderItsLock) {
    std::vector<Entry> many;
    // The kinds run 1, 2, 3 and repeat, and the names all differ, so nothing is filtered and the
    // final list must hold 200.
    for (int i = 0; i < 200; ++i)
        many.push_back({1 + i % 3, L"encoder " + std::to_wstring(i)});
    engine.Answer(true, many);
    COptions options(kRecorderRegistryKey);
    LockedHolderHandle general = options.GetGeneralOptions();
    size_t seen = 0;
    for (int read = 0; read < 200; ++read) {
        // The guard lives for one pass only, which gives the worker a chance to take the lock
        // between reads.
        LockedHolderGuard<CGeneralOptions> guard(general);
        std::vector<CHardwareEncoder> list;
        guard.LockOptionsGroup()->GetEncoderList(list);
        seen = std::max(seen, list.size());
        EXPECT_GE(guard.LockOptionsGroup()->GetUseGPU(), 0);
    }
    options.WaitForEncoderWorker();
    // Locked again only after the wait. The worker needs the same lock to write, so holding it
    // across the wait could leave both stuck. What the loop saw depends on timing, hence just an
    // upper bound for it.
    LockedHolderGuard<CGeneralOptions> guard(general);
    std::vector<CHardwareEncoder> list;
    guard.LockOptionsGroup()->GetEncoderList(list);
    EXPECT_EQ(list.size(), 200u);
    EXPECT_LE(seen, 200u);
}

} // namespace
