// Until the produce wizard comes, Produce and Share's save dialog leads to the sign-in and the
// upload page for its "YouTube" and "Vimeo" types: the result carries the target, the page's
// record, the sign-in's code and the file.
#include "app/ProduceWindows.h"
#include "platform/mfc/ModalAnswers.h"
#include "produce/OAuth2LoginDlg.h"
#include "produce/OAuth2WebCtrl.h"
#include "produce/ProduceUploadPage.h"
#include "tests/settings/DialogFixture.h"

#include <gtest/gtest.h>

namespace test = rf::mfc::test;

namespace {

constexpr int kPageId = 1000; // the interim window's page

class InterimWizardTest : public DialogTest {
protected:
    void SetUp() override {
        DialogTest::SetUp();
        // A real visible window serves as the wizard's parent. If it can't be created, the ASSERT
        // ends the set-up and the test body is not run.
        ASSERT_TRUE(frame.CreateEx(0, AfxRegisterWndClass(0), L"frame", WS_POPUP | WS_VISIBLE,
                                   CRect(0, 0, 200, 200), nullptr, 0));
    }
    // The sign-in ends with the code, or is closed.
    static void SignIn(const wchar_t* code) {
        // Registers the answer before the dialog exists; the lambda runs once it is open. It keeps
        // the pointer, not a copy of the text, so code must outlive the dialog, as the literals
        // here do. Null means the user closes the window.
        test::AnswerNextDialog([code](HWND hwnd) {
            auto* window = dynamic_cast<COAuth2LoginDlg*>(CWnd::FromHandle(hwnd));
            ASSERT_NE(window, nullptr);
            COAuth2WebCtrl* web = window->GetWebCtrl();
            if (!code) {
                window->PostMessage(WM_CLOSE, 0, 0);
            } else {
                // The redirect repeats the state the control made for this sign-in, as OAuth 2
                // asks, so that the answer can be matched to its request.
                const std::wstring redirect =
                    L"https://vid.test/signed-in?state=" + web->GetState() + L"&code=" + code;
                web->CheckForResult(CString(redirect.c_str()));
                EXPECT_TRUE(web->IsCodeFound());
            }
            test::PumpMessages();
            // Both ways out must have ended the modal loop by now.
            EXPECT_FALSE(window->ContinueModal());
        });
    }
    CWnd frame;
};

} // namespace

TEST_F(InterimWizardTest, TheVimeoTypeLeadsThroughTheSignInAndTheUploadPage) {
    // The answers are registered in the order the dialogs appear: file dialog, sign-in, upload
    // page. File type 3 is the one that gives the Vimeo target.
    test::AnswerNextFileDialog({L"/tmp/clip.mp4"}, 3);
    SignIn(L"C0DE");
    // An ASSERT inside the lambda leaves just the lambda, so this flag shows that the page was
    // really found.
    bool pageSeen = false;
    test::AnswerNextDialog([&](HWND hwnd) {
        auto* page = dynamic_cast<CProduceUploadPage*>(CWnd::FromHandle(hwnd)->GetDlgItem(kPageId));
        ASSERT_NE(page, nullptr);
        pageSeen = true;
        EXPECT_EQ(page->GetServiceMode(), 2);
        page->TitleEdit().SetWindowText(L"Harbour");
        ::SendMessage(hwnd, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
        test::PumpMessages();
    });
    CSaveAsProduceWizard wizard(&frame);
    ASSERT_EQ(wizard.DoModal(), IDOK);
    EXPECT_TRUE(pageSeen);
    const ProduceWizardResult result = wizard.GetResult();
    EXPECT_EQ(result.target, ProduceTarget::Vimeo);
    EXPECT_EQ(result.settings.outputPath.str(), L"/tmp/clip.mp4");
    EXPECT_EQ(result.upload.filePath.str(), L"/tmp/clip.mp4");
    EXPECT_EQ(result.upload.authorizationCode.str(), L"C0DE");
    EXPECT_EQ(result.upload.title.str(), L"Harbour");
    // The test never touches this field, so it is the page's initial choice.
    EXPECT_EQ(result.upload.categoryOrPrivacy.str(), L"anybody");
}

TEST_F(InterimWizardTest, AClosedSignInCancelsAndTheMp4TypeAsksNothingMore) {
    test::AnswerNextFileDialog({L"/tmp/clip.mp4"}, 2);
    SignIn(nullptr);
    CSaveAsProduceWizard cancelled(&frame);
    EXPECT_EQ(cancelled.DoModal(), IDCANCEL);

    // Only the file dialog gets an answer here: type 1 must finish without a sign-in or an upload
    // page.
    test::AnswerNextFileDialog({L"/tmp/plain.mp4"}, 1);
    CSaveAsProduceWizard plain(&frame);
    ASSERT_EQ(plain.DoModal(), IDOK);
    EXPECT_EQ(plain.GetResult().target, ProduceTarget::File);
    EXPECT_TRUE(plain.GetResult().upload.title.IsEmpty());
}
