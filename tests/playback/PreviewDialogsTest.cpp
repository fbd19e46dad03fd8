// The media preview dialogs offscreen: their first size, the keys, full screen and closing.
#include "playback/PreviewDialogs.h"

#include "engine_api/Engine.h"
#include "platform/mfc/TestSupport.h"
#include "platform/win/Registry.h"
#include "platform/win/TextConversion.h"
#include "settings/GenericOptions.h"
#include "settings/Options.h"
#include "tests/document/PaintTestSupport.h"
#include "tests/engine/TestMediaWriter.h"
#include "tests/platform/win/TempFolder.h"

#include <chrono>
#include <functional>
#include <gtest/gtest.h>
#include <thread>

namespace {

using namespace std::chrono_literals;

// Expected sizes follow from the picture area being 4 narrower and 88 shorter than the window. For
// 1920 by 1080, a 960 wide window leaves 956 for the picture, 956 * 1080 / 1920 gives 537, and 537
// + 88 is 625. The square case runs the other way: 700 - 88 is 612, and 612 + 4 is 616.
TEST(PreviewInitialSizeTest, FitsThePictureBetweenTheLimits) {
    EnsurePaintTheme();
    const CRect monitor(0, 0, 1920, 1080);
    const struct {
        int width, height;
        const PreviewDialogLimits& limits;
        CSize size;
    } cases[] = {
        {1920, 1080, kVideoPreviewLimits, {960, 625}}, // 956 x 537 picture
        {1080, 1920, kVideoPreviewLimits, {350, 703}}, // raised to the smallest width
        {100, 100, kImagePreviewLimits, {616, 700}},   // square counts as portrait
        {4000, 100, kVideoPreviewLimits, {1920, 200}}, // raised to the smallest height
    };
    for (const auto& c : cases) {
        const PreviewInitialPlacement placement =
            ComputeInitialSize(c.width, c.height, c.limits, nullptr, monitor);
        EXPECT_EQ(placement.size, c.size) << c.width << "x" << c.height;
        // With nullptr as the fourth argument the origin is expected to stay at 0,0, whatever the
        // size.
        EXPECT_EQ(placement.origin, CPoint(0, 0));
    }
    // A small area caps the height and narrows the width with it.
    const PreviewInitialPlacement small =
        ComputeInitialSize(1920, 1080, kVideoPreviewLimits, nullptr, CRect(0, 0, 1000, 400));
    EXPECT_EQ(small.size.cy, 400);
    // Height is capped first and width derived from it: 400 - 88 leaves 312, times 16/9 is 554
    // after truncation, plus 4 gives 558.
    EXPECT_EQ(small.size.cx, int((400 - 88) * (1920.0 / 1080.0)) + 4);
}

// Runs the message loop on the test's own thread until the condition holds, since the dialog needs
// its messages handled to make progress. The condition is tested before the deadline, so one that
// already holds returns at once; after 10 seconds the result is false, which callers turn into a
// test failure instead of a hang.
bool PumpUntil(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        rf::mfc::test::PumpMessages();
        std::this_thread::sleep_for(2ms);
    }
    return true;
}

// Gives each test its own options object and a registry file in its own temporary folder, so a
// position saved by one test can't affect where a dialog opens in another.
class PreviewDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        EnsurePaintTheme();
        RegistryCloseStore();
        // The store is closed before the path changes and the options are built only afterwards,
        // so they work against the temporary file.
        env = std::make_unique<ScopedEnv>("QOR_REGISTRY_PATH", folder.File("registry.sqlite3"));
        options = std::make_unique<COptions>(L"Software\\Qor Systems\\Kestra Reelforge\\40");
        SetOptions(options.get());
    }
    void TearDown() override {
        // Teardown reverses the setup: the global pointer is cleared before the object it refers
        // to is destroyed, and the store is closed while the path is still set.
        SetOptions(nullptr);
        options.reset();
        RegistryCloseStore();
        env.reset();
    }
    std::wstring WriteClip(const char* name, rf::testmedia::MediaSpec spec) {
        std::string why;
        const std::string path = folder.File(name);
        // A failed write is recorded without ending the test, and the path is returned either way.
        if (!rf::testmedia::WriteMedia(path, spec, &why))
            ADD_FAILURE() << why;
        return Utf8ToWide(path);
    }
    // Handles a key as a message loop would: PreTranslateMessage gets it first, and only an
    // unclaimed key goes to the window. Nothing is queued, so callers can check the result right
    // after the call.
    static void Key(CWnd& target, UINT message, UINT key) {
        MSG msg{target.GetSafeHwnd(), message, key, 0, 0, {}};
        if (!target.PreTranslateMessage(&msg))
            target.SendMessage(message, key, 0);
    }

    // Declared first and so destroyed last, after everything that may use files in it.
    TempFolder folder;
    std::unique_ptr<ScopedEnv> env;
    std::unique_ptr<COptions> options;
};

TEST_F(PreviewDialogTest, AVideoPlaysPausesWithSpaceAndClosesWhereTheNextOneOpens) {
    rf::testmedia::MediaSpec spec;
    spec.frameCount = 60;
    const std::wstring path = WriteClip("clip.mp4", spec);
    auto dialog = std::make_unique<CPreviewVideoDialog>(L"clip.mp4", path, 160, 120, 2.0);
    dialog->SetMonitorRect(CRect(0, 0, 1920, 1080));
    ASSERT_TRUE(dialog->Create(kPreviewDialogTemplate, nullptr));
    CString title;
    dialog->GetWindowText(title);
    EXPECT_STREQ(title.GetString(), L"Preview");
    ASSERT_TRUE(dialog->StartPlayback(QorVE::GetQorVedioEngine(QorVE::kEngineModelMain), 1, 0));
    CPreviewToolbar& toolbar = *dialog->GetToolbar();
    // Waiting for the position to pass 5 shows that playback really advances before the keys are
    // tried.
    ASSERT_TRUE(PumpUntil([&] { return toolbar.Progress().GetPos() > 5; }));
    EXPECT_TRUE(toolbar.PauseButton().IsWindowVisible());
    EXPECT_FALSE(dialog->IsPaused());

    Key(*dialog, WM_KEYDOWN, VK_SPACE); // playing: pauses at once
    EXPECT_TRUE(dialog->IsPaused());
    EXPECT_TRUE(toolbar.PlayButton().IsWindowVisible());
    Key(*dialog, WM_KEYDOWN, VK_SPACE); // auto-repeat: nothing
    // Releasing the key that caused the pause must not start playback again.
    Key(*dialog, WM_KEYUP, VK_SPACE);
    EXPECT_TRUE(dialog->IsPaused());
    Key(*dialog, WM_KEYDOWN, VK_SPACE); // paused: a quick press and release plays
    Key(*dialog, WM_KEYUP, VK_SPACE);
    EXPECT_FALSE(dialog->IsPaused());
    ASSERT_TRUE(PumpUntil([&] { return dialog->GetPlayerWnd()->IsEnded(); }));
    // The player reaching its end and the dialog showing itself as paused are awaited separately,
    // as the second may come later.
    ASSERT_TRUE(PumpUntil([&] { return dialog->IsPaused(); }));

    CRect first;
    dialog->SetWindowPos(nullptr, 40, 30, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    dialog->GetWindowRect(&first);
    dialog->SendMessage(WM_CLOSE, 0, 0);
    // The dialog is closed and destroyed before the options are read, so the position checked is
    // the one it left behind.
    dialog.reset();
    WithOptionsGroup<CGenericOptions>(&COptions::GetGenericOptions, [&](CGenericOptions& g) {
        EXPECT_EQ(g.previewPositionSet, 1);
        EXPECT_EQ(g.previewPosition, first.TopLeft());
    });
    CPreviewVideoDialog next(L"clip.mp4", path, 160, 120, 2.0);
    next.SetMonitorRect(CRect(0, 0, 1920, 1080));
    ASSERT_TRUE(next.Create(kPreviewDialogTemplate, nullptr));
    CRect opened;
    next.GetWindowRect(&opened);
    EXPECT_EQ(opened.TopLeft(), first.TopLeft());
    next.SendMessage(WM_CLOSE, 0, 0);
}

TEST_F(PreviewDialogTest, FullScreenHidesTheBarAndTheCursorAndLeavingBalancesIt) {
    // With the manual clock, time for the hiding bar moves only through AdvanceClock, so the test
    // needs no real waiting.
    rf::mfc::test::UseManualClock(true);
    const std::wstring path = WriteClip("still.mp4", rf::testmedia::MediaSpec{});
    CPreviewVideoDialog dialog(L"still.mp4", path, 160, 120, 2.0);
    dialog.SetMonitorRect(CRect(0, 0, 1920, 1080));
    ASSERT_TRUE(dialog.Create(kPreviewDialogTemplate, nullptr));
    CRect windowed;
    dialog.GetWindowRect(&windowed);
    Key(dialog, WM_KEYDOWN, 'F');
    rf::mfc::test::PumpMessages();
    EXPECT_TRUE(dialog.IsFullScreenMode());
    EXPECT_FALSE(dialog.GetStyle() & WS_CAPTION);
    // The cursor rests over the picture: the bar slides away and the cursor hides.
    CRect client;
    dialog.GetClientRect(&client);
    CPoint inside(client.CenterPoint().x, 10);
    dialog.ClientToScreen(&inside);
    rf::mfc::test::MoveMouse(inside);
    rf::mfc::test::AdvanceClock(2100);
    EXPECT_FALSE(dialog.IsToolbarShown());
    EXPECT_EQ(ShowCursor(TRUE), 0); // hidden: the count was -1
    // ShowCursor can only report the count by changing it, so each probe is paired with an
    // opposite call. Without this one the count would already be 0 and leaving full screen would
    // end at 1.
    ShowCursor(FALSE);
    Key(dialog, WM_KEYDOWN, VK_ESCAPE);
    rf::mfc::test::PumpMessages();
    EXPECT_FALSE(dialog.IsFullScreenMode());
    EXPECT_TRUE(dialog.IsToolbarShown());
    EXPECT_EQ(ShowCursor(TRUE), 1); // shown again: back to 0 before this call
    ShowCursor(FALSE);
    CRect back;
    dialog.GetWindowRect(&back);
    // Leaving full screen must restore both position and size exactly.
    EXPECT_EQ(back, windowed);
    Key(dialog, WM_KEYDOWN, VK_ESCAPE); // windowed: nothing happens
    EXPECT_TRUE(dialog.IsWindowVisible());
    dialog.SendMessage(WM_CLOSE, 0, 0);
    rf::mfc::test::UseManualClock(false);
}

TEST_F(PreviewDialogTest, TheSoundBarIgnoresEscapeAndFullScreen) {
    rf::testmedia::MediaSpec spec;
    spec.container = rf::testmedia::Container::Wav;
    spec.withVideo = false;
    const std::wstring path = WriteClip("tone.wav", spec);
    CPreviewAudioDialog dialog(L"tone.wav", path, 2.0);
    dialog.SetMonitorRect(CRect(0, 0, 1920, 1080));
    ASSERT_TRUE(dialog.Create(kPreviewDialogTemplate, nullptr));
    CRect rc;
    dialog.GetWindowRect(&rc);
    // The sound dialog has one fixed size, and the missing WS_THICKFRAME keeps the user from
    // resizing it.
    EXPECT_EQ(rc.Size(), CSize(600, 90));
    EXPECT_FALSE(dialog.GetStyle() & WS_THICKFRAME);
    Key(dialog, WM_KEYDOWN, VK_ESCAPE);
    EXPECT_TRUE(dialog.IsWindowVisible());
    EXPECT_FALSE(dialog.GetToolbar()->FullScreenButton().IsEnabledLook());
    dialog.SendMessage(WM_CLOSE, 0, 0);
}

TEST_F(PreviewDialogTest, AnImageIsFittedAndNeverEnlarged) {
    // The file is never written, so the layout checked here rests on the 100 by 100 passed in, not
    // on decoded pixels.
    CPreviewImageDialog dialog(L"missing.png", Utf8ToWide(folder.File("missing.png")), 100, 100);
    dialog.SetMonitorRect(CRect(0, 0, 1920, 1080));
    ASSERT_TRUE(dialog.Create(kPreviewDialogTemplate, nullptr));
    CRect client;
    dialog.GetClientRect(&client);
    const CRect picture = dialog.GetPictureRect();
    // The window has room to spare, yet the picture keeps its own size and is centred across the
    // client area.
    EXPECT_EQ(picture.Size(), CSize(100, 100));
    EXPECT_EQ(picture.left, (client.Width() - 100) / 2);
    EXPECT_FALSE(dialog.GetToolbar()->PlayButton().IsEnabledLook());
    dialog.SendMessage(WM_CLOSE, 0, 0);
}

} // namespace
