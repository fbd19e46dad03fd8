// The frame's clip-speed conflict question with scripted answers: the open flag while it runs,
// the option written back only on OK, and the dialog's owner.
#include "app/ReelforgeFrame.h"
#include "platform/mfc/ModalAnswers.h"
#include "platform/mfc/TestSupport.h"
#include "platform/mfc/WinUser.h"
#include "platform/mfc/Wnd.h"
#include "tests/app/AppTestSupport.h"
#include "tests/platform/mfc/Harness.h"

#include <gtest/gtest.h>

namespace {

constexpr int kNewTrackOptionId = 10099;

class FrameDialogsTest : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        rf::mfc::test::ClearAnswers();
        frame = new CReelforgeFrame();
        ASSERT_TRUE(frame->LoadFrame(kMainFrameResource, kMainFrameStyle));
        hwnd = frame->GetSafeHwnd();
        rf::mfc::test::PumpMessages();
    }
    void TearDown() override {
        rf::mfc::test::ClearAnswers();
        if (::IsWindow(hwnd))
            frame->DestroyWindow();
        rf::mfc::test::PumpMessages();
        WindowTest::TearDown();
    }
    // The next dialog: the flag and the owner seen, then an optional click on the new-track
    // option and the button pressed.
    void AnswerWith(UINT button, bool newTrack) {
        rf::mfc::test::AnswerNextDialog([this, button, newTrack](HWND dialog) {
            flagWhileOpen = frame->IsClipSpeedDialogOpen();
            owner = ::GetParent(dialog);
            CWnd* window = CWnd::FromHandle(dialog);
            if (newTrack)
                window->GetDlgItem(kNewTrackOptionId)->SendMessage(BM_CLICK);
            window->GetDlgItem(static_cast<int>(button))->SendMessage(BM_CLICK);
        });
    }

    AppFolders folders;
    CReelforgeFrame* frame = nullptr;
    HWND hwnd = nullptr;
    int flagWhileOpen = -1;
    HWND owner = nullptr;
};

TEST_F(FrameDialogsTest, TheConflictQuestionWritesTheOptionOnlyOnOk) {
    const struct {
        UINT button;
        bool newTrack;
        INT_PTR result;
        int choice;
    } cases[] = {
        {IDOK, false, IDOK, 1},
        {IDOK, true, IDOK, 0},
        {IDCANCEL, true, IDCANCEL, 7}, // the caller's value stays
    };
    for (const auto& c : cases) {
        int choice = 7;
        flagWhileOpen = -1;
        AnswerWith(c.button, c.newTrack);
        EXPECT_EQ(frame->ShowClipSpeedConflictDlg(&choice), c.result) << c.button;
        EXPECT_EQ(choice, c.choice) << c.button << " " << c.newTrack;
        EXPECT_EQ(flagWhileOpen, 1);
        EXPECT_EQ(owner, hwnd);
        EXPECT_EQ(frame->IsClipSpeedDialogOpen(), 0);
    }
    // Without a place for the option the answer alone comes back.
    AnswerWith(IDOK, true);
    EXPECT_EQ(frame->ShowClipSpeedConflictDlg(nullptr), IDOK);
}

} // namespace
