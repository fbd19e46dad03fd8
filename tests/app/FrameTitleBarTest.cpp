/*
 * Sends raw non-client mouse messages to a real main frame and checks what its self-drawn title
 * bar makes of them: hit codes, button presses, and maximising by button or by double click. The
 * fixture gives the caption pictures a fixed size before the frame is made. Points on the screen
 * are derived from the button rectangles the title-bar manager holds, and each message is followed
 * by a pump so that posted work is done before the check. After the window's state changes, the
 * bar is painted again before its buttons are read.
 */
#include "app/CaptionButtons.h"
#include "app/ReelforgeFrame.h"
#include "app/TitleBarManager.h"
#include "controls/DpiScale.h"
#include "controls/ThemeImage.h"
#include "controls/UITheme.h"
#include "tests/app/AppTestSupport.h"
#include "tests/platform/mfc/Harness.h"

#include <gtest/gtest.h>
#include <vector>

namespace {

class FrameTitleBar : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        CDpiScale::SetScreenDpi(96, 96);
        // The pictures belong to the theme, not to this fixture, so their old sizes are noted here
        // and put back in TearDown for the tests that follow.
        for (CThemeImage* image :
             {CUITheme::GetCaptionCloseImage(), CUITheme::GetCaptionMaxImage(),
              CUITheme::GetCaptionRestoreImage(), CUITheme::GetCaptionMinImage()}) {
            m_saved.push_back({image, image->GetSize()});
            image->SetSize(30, 16);
        }
        frame = new CReelforgeFrame();
        ASSERT_TRUE(frame->LoadFrame(kMainFrameResource, kMainFrameStyle));
        frame->SetWindowPos(nullptr, 100, 80, 900, 600, SWP_NOZORDER);
        frame->ShowWindow(SW_SHOWNORMAL);
        Paint();
    }
    void TearDown() override {
        if (::IsWindow(hwnd()))
            frame->DestroyWindow();
        for (const auto& s : m_saved)
            s.first->SetSize(s.second.cx, s.second.cy);
        WindowTest::TearDown();
    }
    // Fetched from the frame once and then remembered. The first call must come while the frame is
    // alive, which the paint in SetUp ensures; TearDown can then ask about the window by its
    // handle alone.
    HWND hwnd() const { return m_hwnd ? m_hwnd : (m_hwnd = frame->GetSafeHwnd()); }
    void Paint() {
        ::SendMessage(hwnd(), WM_NCPAINT, 1, 0);
        rf::mfc::test::PumpMessages();
    }
    // The middle of a button, on the screen.
    CPoint Centre(int id) const {
        // Button rectangles count from the window's top left corner, not the client area's. With
        // the window at (100, 80), a button centred at (850, 8) is found at (950, 88) on the
        // screen.
        CRect w;
        frame->GetWindowRect(&w);
        const CRect r = GetTitleBarManager()->FindButton(id)->GetRect();
        return CPoint(w.left + r.CenterPoint().x, w.top + r.CenterPoint().y);
    }
    // Mouse messages carry x in the low 16 bits and y in the high 16: (550, 88) becomes
    // 0x00580226.
    static LPARAM Pack(CPoint p) { return MAKELPARAM(p.x, p.y); }
    LRESULT Send(UINT message, WPARAM wParam, CPoint screen) {
        const LRESULT r = ::SendMessage(hwnd(), message, wParam, Pack(screen));
        rf::mfc::test::PumpMessages();
        return r;
    }

    AppFolders folders;
    CReelforgeFrame* frame = nullptr;

private:
    mutable HWND m_hwnd = nullptr;
    std::vector<std::pair<CThemeImage*, CSize>> m_saved;
};

TEST_F(FrameTitleBar, WindowButtonsAnswerTheirHitCodes) {
    struct {
        int id;
        LRESULT hit;
    } cases[] = {{CTitleBarManager::kClose, HTCLOSE},
                 {CTitleBarManager::kMaximize, HTMAXBUTTON},
                 {CTitleBarManager::kMinimize, HTMINBUTTON}};
    for (const auto& c : cases)
        EXPECT_EQ(Send(WM_NCHITTEST, 0, Centre(c.id)), c.hit) << c.id;
    CRect w;
    frame->GetWindowRect(&w);
    // Free title bar gets the system's answer, not a button's.
    const LRESULT free = Send(WM_NCHITTEST, 0, CPoint(w.left + 450, w.top + 8));
    EXPECT_NE(free, HTCLOSE);
    EXPECT_NE(free, HTMAXBUTTON);
    // The client area starts below both title rows and the frame line.
    CPoint origin(0, 0);
    frame->ClientToScreen(&origin);
    // With the window at (100, 80) the client area begins at (102, 138).
    EXPECT_EQ(origin, CPoint(w.left + 2, w.top + 56 + 2));
}

TEST_F(FrameTitleBar, MaximiseAndRestoreShareAPlace) {
    CTitleBarManager* m = GetTitleBarManager();
    CCaptionButton* max = m->FindButton(CTitleBarManager::kMaximize);
    CCaptionButton* restore = m->FindButton(CTitleBarManager::kRestore);
    EXPECT_TRUE(max->IsVisible());
    EXPECT_FALSE(restore->IsVisible());
    const CPoint place = Centre(CTitleBarManager::kMaximize);
    Send(WM_NCLBUTTONDOWN, HTMAXBUTTON, place);
    Send(WM_NCLBUTTONUP, HTMAXBUTTON, place);
    ASSERT_TRUE(frame->IsZoomed());
    // The visible button changes with the window's state, so the bar is painted before the two are
    // compared.
    Paint();
    EXPECT_FALSE(max->IsVisible());
    EXPECT_TRUE(restore->IsVisible());
    EXPECT_EQ(max->GetRect(), restore->GetRect());
    // The restore button sits where maximise was and brings the window back.
    const CPoint restorePlace = Centre(CTitleBarManager::kRestore);
    // Both buttons answer with the maximise code, so the frame has to tell from its own state
    // which one was clicked.
    EXPECT_EQ(Send(WM_NCHITTEST, 0, restorePlace), HTMAXBUTTON);
    Send(WM_NCLBUTTONDOWN, HTMAXBUTTON, restorePlace);
    Send(WM_NCLBUTTONUP, HTMAXBUTTON, restorePlace);
    EXPECT_FALSE(frame->IsZoomed());
}

TEST_F(FrameTitleBar, ReleaseOffTheButtonDoesNotClickIt) {
    Send(WM_NCLBUTTONDOWN, HTMINBUTTON, Centre(CTitleBarManager::kMinimize));
    EXPECT_TRUE(GetTitleBarManager()->FindButton(CTitleBarManager::kMinimize)->IsPressed());
    CRect w;
    frame->GetWindowRect(&w);
    // The release lands on free title bar, 450 pixels in, so the press on minimise must be
    // dropped.
    Send(WM_NCLBUTTONUP, HTCAPTION, CPoint(w.left + 450, w.top + 8));
    EXPECT_FALSE(frame->IsIconic());
    EXPECT_TRUE(frame->IsWindowVisible());
}

TEST_F(FrameTitleBar, DoubleClickOnFreeTitleTogglesMaximise) {
    CRect w;
    frame->GetWindowRect(&w);
    Send(WM_NCLBUTTONDBLCLK, HTCAPTION, CPoint(w.left + 450, w.top + 8));
    EXPECT_TRUE(frame->IsZoomed());
    // Maximising has moved the window, so the point is worked out again from its new corner.
    frame->GetWindowRect(&w);
    Send(WM_NCLBUTTONDBLCLK, HTCAPTION, CPoint(w.left + 450, w.top + 8));
    EXPECT_FALSE(frame->IsZoomed());
    // On a button nothing happens.
    Paint();
    Send(WM_NCLBUTTONDBLCLK, HTMINBUTTON, Centre(CTitleBarManager::kMinimize));
    EXPECT_FALSE(frame->IsZoomed());
    EXPECT_FALSE(frame->IsIconic());
}

} // namespace
