// The frame's side of the recorder hand-off: the listener its start-up continuation starts, the
// imports on the main thread, which handed-over paths are imported at all, and the stop.
#include "app/AppShellServices.h"
#include "shell/RecorderHandOff.h"
#include "app/ReelforgeFrame.h"
#include "platform/mfc/MainThreadCall.h"
#include "platform/mfc/TestSupport.h"
#include "platform/win/NamedEvent.h"
#include "platform/win/SharedMemory.h"
#include "platform/win/TextConversion.h"
#include "tests/app/AppTestSupport.h"
#include "tests/platform/mfc/Harness.h"

#include <array>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// Stands in for the application's shell services and records what the frame asks it to import. The
// three vectors grow together, one entry per path, so index i in each describes the same path.
class HandOffShell : public IAppShellServices {
public:
    void ImportMediaFiles(const std::vector<CString>& paths, int itemFlag, int rememberFolder,
                          int checkDrives) override {
        for (const CString& path : paths) {
            imports.push_back(path);
            flags.push_back({itemFlag, rememberFolder, checkDrives});
            onMainThread.push_back(IsMainThread());
        }
        // Runs once per call, after its paths are recorded, so whatever the hook does cannot lose
        // the import it interrupts. The check matters because calling an empty std::function
        // throws.
        if (during)
            during();
    }
    CString GetThemeSoundFolder() const override { return CString(); }
    void RefreshCanvasDisplayArea() override {}

    std::vector<CString> imports;
    std::vector<std::array<int, 3>> flags;
    std::vector<bool> onMainThread;
    std::function<void()> during;
};

class FrameHandOffTest : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        static int serial = 0;
        // The process id keeps concurrent test runs apart and the serial keeps tests within one
        // process apart: process 4242 gets "4242-frame-1", then "4242-frame-2". Both names must be
        // set before a frame or a writer uses them.
        const std::string tag = std::to_string(getpid()) + "-frame-" + std::to_string(++serial);
        SetRecorderHandOffNames(Utf8ToWide("QorRF3Map-test-" + tag),
                                Utf8ToWide("QorRF3Event-test-" + tag));
        SetAppShellServices(&shell);
    }
    void TearDown() override {
        // hwnd stays null in tests that never create a window, and then nothing is destroyed here.
        if (::IsWindow(hwnd))
            frame->DestroyWindow();
        // Pumps while the shell is still registered, so messages left by the frame are handled
        // before the services are withdrawn.
        rf::mfc::test::PumpMessages();
        SetAppShellServices(nullptr);
        SetRecorderHandOffNames({}, {});
        WindowTest::TearDown();
    }
    // The frame, with its start-up continuation run.
    void MakeFrame() {
        frame = new CReelforgeFrame();
        ASSERT_TRUE(frame->LoadFrame(kMainFrameResource, kMainFrameStyle));
        hwnd = frame->GetSafeHwnd();
        rf::mfc::test::PumpMessages();
    }
    // Pumps the main thread until count imports arrived (20 s at most).
    size_t WaitForImports(size_t count) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        // Imports run on this thread, so a wait that only slept would never see one. On timeout
        // the loop just ends, and the count returned lets the caller's assertion fail.
        while (shell.imports.size() < count && std::chrono::steady_clock::now() < deadline) {
            rf::mfc::test::PumpMessages();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return shell.imports.size();
    }
    CString Recording(const std::string& name) {
        const std::string path = folders.File(name);
        // The temporary stream closes at the end of this statement, so the one-byte file exists on
        // disk before its path is handed out.
        std::ofstream(path).put('x');
        return CString(Utf8ToWide(path).c_str());
    }
    // An existing media file whose absolute path is exactly length characters long.
    CString RecordingOfLength(size_t length) {
        std::string path = folders.File("deep");
        std::filesystem::create_directory(path);
        // Adds 151 characters per round, keeping each name short enough for the file system. From
        // a 40-character base to 1023, six rounds give 946, leaving 77: a slash, a 72-character
        // stem and ".mp4". The length must exceed the base path by more than five, since the
        // subtraction is unsigned.
        while (length - path.size() > 200) {
            path += "/" + std::string(150, 'd');
            // A second call in the same test meets directories that already exist, which
            // create_directory accepts without an error.
            std::filesystem::create_directory(path);
        }
        const size_t stem = length - path.size() - 1 - 4;
        path += "/" + std::string(stem, 'r') + ".mp4";
        std::ofstream(path).put('x');
        return CString(Utf8ToWide(path).c_str());
    }

    AppFolders folders;
    HandOffShell shell;
    CReelforgeFrame* frame = nullptr;
    HWND hwnd = nullptr;
};

TEST_F(FrameHandOffTest, RecordingsHandedOverAreImportedOnTheMainThreadOnceInOrder) {
    MakeFrame();
    const CString first = Recording("first.mp4");
    const CString second = Recording("second.mov");
    ASSERT_TRUE(WriteRecorderHandOff(first.GetString()));
    // Each import is awaited before the next write, which makes the expected order certain.
    ASSERT_EQ(WaitForImports(1), 1u);
    ASSERT_TRUE(WriteRecorderHandOff(second.GetString()));
    ASSERT_EQ(WaitForImports(2), 2u);
    // A late repeat of an earlier recording would land before or beside the marker and spoil the
    // exact comparison below.
    const CString marker = Recording("marker.mp4");
    ASSERT_TRUE(WriteRecorderHandOff(marker.GetString()));
    ASSERT_EQ(WaitForImports(3), 3u);
    EXPECT_EQ(shell.imports, (std::vector<CString>{first, second, marker}));
    for (size_t i = 0; i < shell.flags.size(); ++i) {
        EXPECT_EQ(shell.flags[i], (std::array<int, 3>{0, 0, 0}))
            << "item flag 0, no folder remembered, no drive question";
        EXPECT_TRUE(shell.onMainThread[i]);
    }
}

TEST_F(FrameHandOffTest, OnlyAnAbsolutePathToAnExistingMediaFileThatFitsTheBlockIsImported) {
    // No window is loaded, so the method is called directly and its result can be checked without
    // pumping.
    frame = new CReelforgeFrame();
    // A directory with a media extension shows that the name alone is not enough.
    const std::string folder = folders.File("folder.mp4");
    std::filesystem::create_directory(folder);
    const struct {
        CString path;
        bool imported;
    } cases[] = {
        {Recording("ok.mp4"), true},
        // Names in Latin, Greek, CJK and emoji are as good as any.
        {Recording("Vid\u00e9o.mp4"), true},
        {Recording("\u0392\u03af\u03bd\u03c4\u03b5\u03bf.mp4"), true},
        {Recording("\u6620\u50cf.mp4"), true},
        {Recording("\U0001F3AC clip.mp4"), true},
        {CString(L"relative/ok.mp4"), false},
        {CString(Utf8ToWide(folders.File("gone.mp4")).c_str()), false},
        {CString(Utf8ToWide(folder).c_str()), false},
        {Recording("notes.txt"), false},
        {RecordingOfLength(1023), true},
        {RecordingOfLength(1024), false},
    };
    for (const auto& c : cases) {
        // Cuts the trace to 120 bytes, because two of the paths run past a thousand characters.
        SCOPED_TRACE(WideToUtf8(c.path.GetString()).substr(0, 120));
        shell.imports.clear();
        frame->ImportRecorderHandOff(c.path);
        EXPECT_EQ(shell.imports.size(), c.imported ? 1u : 0u);
    }
    // This frame never had a window and TearDown only destroys windows, so the test deletes it
    // itself.
    delete frame;
    frame = nullptr;
}

TEST_F(FrameHandOffTest, TheLongestPathTheBlockHoldsIsImportedWhole) {
    MakeFrame();
    const CString longest = RecordingOfLength(1023);
    ASSERT_TRUE(WriteRecorderHandOff(longest.GetString()));
    ASSERT_EQ(WaitForImports(1), 1u);
    // Comparing the full string catches a truncated path, which the import count alone would miss.
    EXPECT_EQ(shell.imports.front(), longest);
}

TEST_F(FrameHandOffTest, ARecordingAnnouncedBeforeTheFrameStartsIsImportedAtOnce) {
    // The recorder's own handles keep the block and the event while no editor runs.
    const RecorderHandOffNames names = GetRecorderHandOffNames();
    DWORD error = 0;
    auto block = CSharedMemory::Open(names.map, kRecorderHandOffBytes, nullptr, &error);
    auto event = CNamedEvent::Open(names.event, true, false, &error);
    ASSERT_NE(block, nullptr);
    ASSERT_NE(event, nullptr);
    const CString early = Recording("early.mp4");
    // Written before any listener exists, so the path and its signal have to last until the frame
    // starts.
    ASSERT_TRUE(WriteRecorderHandOff(early.GetString()));
    MakeFrame();
    ASSERT_EQ(WaitForImports(1), 1u);
    EXPECT_EQ(shell.imports.front(), early);
    EXPECT_FALSE(event->IsSet()) << "the listener took it";
}

TEST_F(FrameHandOffTest, StoppingTheListenerDuringAnImportFinishesItAndTakesNothingMore) {
    MakeFrame();
    // The stop is called from inside the import, on the main thread. If it waited for that same
    // import to end, it would never return.
    shell.during = [this] { frame->StopRecorderListener(); };
    ASSERT_TRUE(WriteRecorderHandOff(Recording("one.mp4").GetString()));
    ASSERT_EQ(WaitForImports(1), 1u);
    shell.during = nullptr;
    // The write is expected to succeed even with the listener stopped; only the import must not
    // follow.
    ASSERT_TRUE(WriteRecorderHandOff(Recording("two.mp4").GetString()));
    rf::mfc::test::PumpMessages();
    EXPECT_EQ(shell.imports.size(), 1u) << "the stopped listener is gone";
}

TEST_F(FrameHandOffTest, TheThreadProcedureEndsAtOnceWithoutAFrame) {
    // Called directly on the test's own thread; the null argument must give -1, which is
    // 0xFFFFFFFF as a DWORD.
    EXPECT_EQ(CReelforgeFrame::RecorderListenerThread(nullptr), static_cast<DWORD>(-1));
}

} // namespace
