#include "platform/mfc/TestSupport.h"
#include "platform/win/Process.h"
#include "platform/win/Registry.h"
#include "platform/win/Semaphore.h"
#include "recorder/InstanceActivation.h"
#include "recorder/KestraCaptureApp.h"
#include "tests/platform/mfc/RecordingWnd.h"
#include "tests/platform/win/TempFolder.h"

#include <chrono>
#include <filesystem>
#include <gtest/gtest.h>
#include <thread>

namespace {

// The test process plays the first recorder: it holds the instance lock, answers on the
// panel's socket and owns a minimised panel; the second is the real program.
TEST(SecondStart, ASecondRecorderRaisesTheFirstAndEndsWithoutAWindow) {
    TempFolder folder;
    std::filesystem::create_directories(folder.File("run"));
    std::filesystem::permissions(folder.File("run"), std::filesystem::perms::owner_all);
    ScopedEnv runtime("XDG_RUNTIME_DIR", folder.File("run"));
    ScopedEnv registry("QOR_REGISTRY_PATH", folder.File("registry.sqlite3"));
    ScopedEnv home("HOME", folder.File("home"));
    RegistryCloseStore();

    CKestraCaptureApp first;
    HANDLE lock = CreateSemaphoreW(nullptr, 0, 1, recorder::kRecorderInstanceName);
    ASSERT_NE(lock, nullptr);
    recorder::CRecorderInstanceReceiver receiver;
    ASSERT_TRUE(receiver.Start());
    RecordingWnd panel;
    ASSERT_TRUE(panel.CreatePopup(RECT{40, 40, 300, 140}));
    panel.ShowWindow(SW_MINIMIZE);
    first.m_pMainWnd = &panel;
    ASSERT_TRUE(panel.IsIconic());

    auto second = CChildProcess::Start(RF_TEST_PROGRAM_DIR "/reelcapture", {});
    ASSERT_NE(second, nullptr);
    bool ended = false;
    for (int round = 0; round < 3000 && !ended; ++round) {
        rf::mfc::test::PumpMessages();
        ended = second->Wait(0);
        if (!ended)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_TRUE(ended);
    EXPECT_EQ(second->ExitCode(), 0);
    EXPECT_FALSE(panel.IsIconic()) << "the first recorder's panel was restored";
    EXPECT_EQ(GetForegroundWindow(), panel.GetSafeHwnd());
    // The second start went no further than the hand-over: it made and saved no settings.
    HKEY key = nullptr;
    EXPECT_NE(RegOpenKeyExW(HKEY_CURRENT_USER, kRecorderRegistryKey, 0, KEY_READ, &key),
              ERROR_SUCCESS);

    first.m_pMainWnd = nullptr;
    panel.DestroyWindow();
    CloseHandle(lock);
    RegistryCloseStore();
}

} // namespace
