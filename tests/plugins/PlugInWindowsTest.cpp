/*
 * These tests check what the manager shows or sends to windows: the loading window during a scan
 * that is not quiet, its absence during a quiet one, and the message posted when a guarded call
 * catches a fault. Each test installs a module, starts the manager over its folder and scans
 * before looking at any window. Posted messages reach a window only when the test pumps the queue.
 */
#include "platform/mfc/DialogItems.h"
#include "platform/mfc/TestSupport.h"
#include "platform/mfc/Wnd.h"
#include "plugins/PlugInCrashReport.h"
#include "tests/plugins/PlugInTestSupport.h"

namespace {

constexpr UINT kFaultNotice = WM_USER + 77;

class NoticeWindow : public CWnd {
public:
    int notices = 0;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message == kFaultNotice)
            ++notices;
        return CWnd::WindowProc(message, wParam, lParam);
    }
};

class PlugInWindowsTest : public PlugInTest {
protected:
    void SetUp() override {
        rf::mfc::test::EnsureApplication();
        PlugInTest::SetUp();
    }
};

TEST_F(PlugInWindowsTest, TheLoadingWindowShowsWhileModulesAreLoaded) {
    Install("std");
    // The second argument turns quiet off, which is what lets the scan create its window.
    Start({"a"}, false, true);
    ASSERT_EQ(m_manager->Scan(kDecoderKind), 1);
    const HWND window = m_manager->GetLoadingWindow();
    ASSERT_NE(window, nullptr);
    wchar_t text[256] = {};
    GetDlgItemText(window, IDC_LOADING_TEXT, text, 256);
    EXPECT_EQ(std::wstring(text), L"Kestra Reelforge 4 is looking at its image plug-ins...");
    GetDlgItemText(window, IDC_LOADING_FILE, text, 256);
    EXPECT_EQ(std::wstring(text), L"IDE_QorStd.apl");
    GetDlgItemText(window, IDC_LOADING_FOLDER, text, 256);
    EXPECT_EQ(std::wstring(text), Folder());
    // The window outlives the scan, so its last texts could be read above; closing it must also
    // clear the handle the manager returns.
    m_manager->CloseLoadingDialog();
    EXPECT_EQ(m_manager->GetLoadingWindow(), nullptr);
    rf::mfc::test::PumpMessages();
}

TEST_F(PlugInWindowsTest, QuietScansShowNoWindow) {
    Install("std");
    Start({"a"});
    ASSERT_EQ(m_manager->Scan(kDecoderKind), 1);
    EXPECT_EQ(m_manager->GetLoadingWindow(), nullptr);
}

TEST_F(PlugInWindowsTest, ACaughtFaultPostsTheNoticeToTheWindow) {
    Install("fault_open");
    Start({"a"});
    ASSERT_EQ(m_manager->Scan(kDecoderKind), 1);
    NoticeWindow window;
    ASSERT_TRUE(window.CreateEx(0, nullptr, L"", WS_POPUP, 0, 0, 10, 10, nullptr, 0));
    m_manager->SetFaultNotice(window.GetSafeHwnd(), kFaultNotice);
    const std::wstring file = MakeImage("crash.fop");
    ImageOpenParams params{};
    params.path = file.c_str();
    std::uint64_t handle = 0;
    // The fault comes back as a return code, so the test process goes on and can look at the
    // queue.
    EXPECT_EQ(Decoder(L"ID_FAULTOPEN.apl")->OpenImageGuarded(&params, &handle),
              ID_PlugIn::kCrashInOpen);
    EXPECT_EQ(window.notices, 0); // queued, not sent
    rf::mfc::test::PumpMessages();
    EXPECT_EQ(window.notices, 1);
    window.DestroyWindow();
}

} // namespace
