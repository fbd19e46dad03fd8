// A modal loop that a test leaves unanswered fails that test with what the loop shows and is
// closed as cancelled, instead of holding the test program until the run's time-out.
#include "platform/mfc/CommonDialogs.h"
#include "platform/mfc/Dialog.h"
#include "platform/mfc/Menu.h"
#include "platform/mfc/MessageBox.h"
#include "platform/mfc/ModalAnswers.h"
#include "tests/platform/mfc/Harness.h"
#include "tests/platform/mfc/RecordingWnd.h"
#include "tests/platform/mfc/TestResources.h"

#include <chrono>
#include <cstdlib>
#include <functional>
#include <gtest/gtest-spi.h>

using namespace rf::mfc;
using namespace std::chrono_literals;

namespace {

// Gives each test an owner window, the test resources and a limit of 200 ms for modal loops. The
// limit outlives a test, so TearDown puts the default back.
class UnansweredModalTest : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        LoadTestResources();
        // An answer left over from an earlier test would end a loop that is meant to stay
        // unanswered.
        test::ClearAnswers();
        ASSERT_TRUE(owner.CreatePopup(RECT{20, 20, 220, 160}));
        FailUnansweredModalsAfter(200ms);
    }
    void TearDown() override {
        FailUnansweredModalsAfter(DefaultUnansweredModalLimit());
        owner.DestroyWindow();
        WindowTest::TearDown();
    }
    RecordingWnd owner;
};

// One kind of modal loop: run opens it over the owner and returns its result, which must equal
// closedAs once the loop has been cancelled.
struct UnansweredCase {
    const char* name;
    std::function<INT_PTR(CWnd& owner)> run;
    const char* shown; // part of the failure's text
    INT_PTR closedAs;
};

const UnansweredCase kCases[] = {
    {"message box",
     [](CWnd& owner) {
         return static_cast<INT_PTR>(MessageBox(owner.GetSafeHwnd(), L"The disk is full.",
                                                L"Saving", MB_OKCANCEL | MB_ICONEXCLAMATION));
     },
     "Saving: The disk is full.", IDCANCEL},
    {"dialog",
     [](CWnd& owner) {
         // The template is found by its number, so the resources loaded in SetUp have to be there
         // first.
         CDialog dialog(61100, &owner);
         return dialog.DoModal();
     },
     "Settings | Colour: | Loop", IDCANCEL},
    {"pop-up menu",
     [](CWnd& owner) {
         // With TPM_RETURNCMD the call returns the chosen item's id, which would be 7 here; 0
         // means nothing was chosen.
         CMenu menu;
         menu.CreatePopupMenu();
         menu.AppendMenu(MF_STRING, 7, L"Trim here");
         return static_cast<INT_PTR>(
             menu.TrackPopupMenu(TPM_RETURNCMD | TPM_NONOTIFY, 30, 30, &owner));
     },
     "Pop-up menu: [Trim here]", 0},
    {"file dialog",
     [](CWnd& owner) {
         CFileDialog dialog(/*openFileDialog=*/TRUE, L"rfpjx", nullptr, OFN_HIDEREADONLY,
                            L"Projects (*.rfpjx)|*.rfpjx||", &owner);
         return dialog.DoModal();
     },
     "File dialog", IDCANCEL},
};

TEST_F(UnansweredModalTest, AnUnansweredModalLoopFailsTheTestWithItsTextAndIsCancelled) {
    for (const UnansweredCase& c : kCases) {
        SCOPED_TRACE(c.name);
        const auto started = std::chrono::steady_clock::now();
        // None of the cases expects -2, so it would show that the result was never assigned.
        INT_PTR result = -2;
        // The macro catches the failure raised inside the statement and passes only if there is
        // exactly one, non-fatal, containing the given text. That is how an expected failure
        // leaves this test green.
        EXPECT_NONFATAL_FAILURE(result = c.run(owner), c.shown);
        EXPECT_EQ(result, c.closedAs);
        EXPECT_GE(std::chrono::steady_clock::now() - started, 200ms) << "not before the limit";
        EXPECT_TRUE(owner.IsWindowEnabled()) << "the owner is given back";
    }
}

TEST_F(UnansweredModalTest, AnAnsweredModalLoopFailsNothing) {
    // Answers are queued before the loop starts, because the call does not return until it is
    // answered.
    test::AnswerNextMessageBox(IDYES);
    EXPECT_EQ(MessageBox(owner.GetSafeHwnd(), L"Replace it?", L"Saving", MB_YESNO), IDYES);
    CDialog dialog(61100, &owner);
    // The callback runs while DoModal is waiting, so the dialog it captures by reference is still
    // alive.
    test::AnswerNextDialog([&dialog](HWND) { dialog.EndDialog(IDOK); });
    EXPECT_EQ(dialog.DoModal(), IDOK);
}

TEST(UnansweredModalLimit, TheEnvironmentSetsTheLimitInSeconds) {
    const char* old = std::getenv("RF_TEST_MODAL_LIMIT_S");
    // The text is copied because setenv may invalidate the pointer from getenv. After that the
    // pointer serves only to tell a variable that was set from one that was not.
    const std::string saved = old ? old : "";
    // Fractions count, so "2.5" is 2500 ms, and "0" is taken as a limit of zero. An empty,
    // unreadable or negative value gives the default of 60 seconds.
    const struct {
        const char* value;
        std::chrono::milliseconds limit;
    } cases[] = {{"", 60s}, {"2.5", 2500ms}, {"0", 0ms}, {"soon", 60s}, {"-1", 60s}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        setenv("RF_TEST_MODAL_LIMIT_S", c.value, 1);
        EXPECT_EQ(DefaultUnansweredModalLimit(), c.limit);
    }
    if (old)
        setenv("RF_TEST_MODAL_LIMIT_S", saved.c_str(), 1);
    else
        unsetenv("RF_TEST_MODAL_LIMIT_S");
}

} // namespace
