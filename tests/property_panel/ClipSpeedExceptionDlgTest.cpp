// The clip-speed conflict question driven as the user drives it: its texts and size, the two
// options that exclude each other, and which way each of OK, Cancel, Escape, the close button
// and Enter on each control ends it.
#include "property_panel/ClipSpeedExceptionDlg.h"

#include "tests/settings/DialogFixture.h"

#include <gtest/gtest.h>

namespace {

// Drives the real modal dialog while it is open: Run hands a script to the fixture, DoModal shows
// the dialog, and the script checks the controls and then ends it. The result of DoModal and the
// choice left in the dialog object are checked after Run returns, which is where a caller would
// read them.
class ClipSpeedDlgTest : public DialogTest {
protected:
    INT_PTR Run(CClipSpeedExceptionDlg& dialog,
                const std::function<void(CClipSpeedExceptionDlg&)>& script) {
        // The script has to be handed over first, because DoModal returns only once the dialog has
        // ended. For the same reason a script must finish with something that ends the dialog.
        Answer(dialog, [&] { script(dialog); });
        return dialog.DoModal();
    }
};

TEST_F(ClipSpeedDlgTest, OpensWithItsTextsThePushBackOptionAndTheFocusOnOk) {
    CClipSpeedExceptionDlg dialog(nullptr);
    const INT_PTR result = Run(dialog, [&](CClipSpeedExceptionDlg& dlg) {
        EXPECT_EQ(TextOf(dlg), CString(L"Clip Speed Option"));
        EXPECT_EQ(
            TextOf(dlg.Description()),
            CString(L"There is not enough room on the Timeline. Which option do you prefer?"));
        EXPECT_EQ(TextOf(dlg.PushBackOption()), CString(L"Push back the right side elements."));
        EXPECT_EQ(TextOf(dlg.NewTrackOption()),
                  CString(L"Move the current element to a new track."));
        EXPECT_EQ(TextOf(dlg.OkButton()), CString(L"OK"));
        EXPECT_EQ(TextOf(dlg.CancelButton()), CString(L"Cancel"));
        EXPECT_TRUE(dlg.PushBackOption().IsChecked());
        EXPECT_FALSE(dlg.NewTrackOption().IsChecked());
        EXPECT_EQ(dlg.OkButton().GetTheme(), CThemedButton::kDarkTheme);
        // The Enter and Tab cases further down start from this focus without setting it
        // themselves.
        EXPECT_EQ(::GetFocus(), dlg.OkButton().GetSafeHwnd());
        CRect window;
        dlg.GetWindowRect(&window);
        EXPECT_EQ(window.Size(), CSize(500, 170));
        Click(dlg.OkButton());
    });
    EXPECT_EQ(result, IDOK);
    // Read after the dialog has closed, so the choice must be held by the object and not by the
    // option controls.
    EXPECT_EQ(dialog.GetChoice(), CClipSpeedExceptionDlg::kPushBack);
}

TEST_F(ClipSpeedDlgTest, TheOptionsExcludeEachOtherAndSetTheChoice) {
    CClipSpeedExceptionDlg dialog(nullptr);
    const INT_PTR result = Run(dialog, [&](CClipSpeedExceptionDlg& dlg) {
        Click(dlg.NewTrackOption());
        EXPECT_TRUE(dlg.NewTrackOption().IsChecked());
        EXPECT_FALSE(dlg.PushBackOption().IsChecked());
        EXPECT_EQ(dlg.GetChoice(), CClipSpeedExceptionDlg::kNewTrack);
        Click(dlg.PushBackOption());
        EXPECT_TRUE(dlg.PushBackOption().IsChecked());
        EXPECT_FALSE(dlg.NewTrackOption().IsChecked());
        EXPECT_EQ(dlg.GetChoice(), CClipSpeedExceptionDlg::kPushBack);
        // Finishing on the new track makes the final choice differ from the one the dialog opens
        // with.
        Click(dlg.NewTrackOption());
        Click(dlg.OkButton());
    });
    EXPECT_EQ(result, IDOK);
    EXPECT_EQ(dialog.GetChoice(), CClipSpeedExceptionDlg::kNewTrack);
}

TEST_F(ClipSpeedDlgTest, EachWayOutEndsWithItsAnswer) {
    enum Way { kCancelClick, kEscape, kCloseButton, kEnterOnOk, kEnterOnCancel, kEnterOnOption };
    const struct {
        Way way;
        INT_PTR result;
    } cases[] = {
        {kCancelClick, IDCANCEL}, {kEscape, IDCANCEL},        {kCloseButton, IDCANCEL},
        {kEnterOnOk, IDOK},       {kEnterOnCancel, IDCANCEL}, {kEnterOnOption, IDOK},
    };
    for (const auto& c : cases) {
        // A new dialog for each case, so that focus and options start from the opening state.
        CClipSpeedExceptionDlg dialog(nullptr);
        const INT_PTR result = Run(dialog, [&](CClipSpeedExceptionDlg& dlg) {
            switch (c.way) {
            case kCancelClick:
                Click(dlg.CancelButton());
                break;
            case kEscape:
                Key(VK_ESCAPE);
                break;
            case kCloseButton:
                Click(dlg.CloseButton());
                break;
            case kEnterOnOk:
                Key(VK_RETURN);
                break;
            case kEnterOnCancel:
                // One Tab from OK must reach Cancel; otherwise the Enter below would test another
                // control.
                Key(VK_TAB);
                ASSERT_EQ(::GetFocus(), dlg.CancelButton().GetSafeHwnd());
                Key(VK_RETURN);
                break;
            case kEnterOnOption:
                // SetFocus puts the keyboard on the option without a click, and Enter there must
                // still accept the dialog.
                dlg.NewTrackOption().SetFocus();
                Key(VK_RETURN);
                break;
            }
        });
        // The way prints as its number, for example 4 for kEnterOnCancel.
        EXPECT_EQ(result, c.result) << c.way;
    }
}

} // namespace
