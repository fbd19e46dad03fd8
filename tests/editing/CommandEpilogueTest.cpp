/*
 * Checks what RunCommandEpilogue does to the current document and to the main window. The fixture
 * makes both reachable through shared state, SetCurrentDocument and the app's m_pMainWnd, and
 * clears those pointers before the window is destroyed, so neither is left pointing at a fixture
 * member that is gone.
 */
#include "document/CurrentDocument.h"
#include "document/TDocument.h"
#include "editing/Command.h"
#include "platform/mfc/WinApp.h"
#include "tests/platform/mfc/Harness.h"
#include "tests/platform/mfc/RecordingWnd.h"

namespace {

class CommandEpilogueTest : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        ASSERT_TRUE(main.CreatePopup({0, 0, 200, 100}));
        app.m_pMainWnd = &main;
        SetCurrentDocument(&document);
    }
    void TearDown() override {
        SetCurrentDocument(nullptr);
        app.m_pMainWnd = nullptr;
        main.DestroyWindow();
        WindowTest::TearDown();
    }
    CWinApp app{L"test_editing"};
    RecordingWnd main;
    CTDocument document;
};

TEST_F(CommandEpilogueTest, MarksTheCurrentDocumentModifiedAndTellsTheMainWindow) {
    ASSERT_EQ(document.IsModified(), 0);
    RunCommandEpilogue();
    EXPECT_EQ(document.IsModified(), 1);
    // Posted, not sent: nothing arrives before the queue is handled.
    EXPECT_EQ(main.Count(kMsgDocumentChanged), 0);
    rf::mfc::test::PumpMessages();
    ASSERT_EQ(main.Count(kMsgDocumentChanged), 1);
    EXPECT_EQ(main.Last(kMsgDocumentChanged)->wParam, 0u);
    EXPECT_EQ(main.Last(kMsgDocumentChanged)->lParam, 0);
}

TEST_F(CommandEpilogueTest, WithoutADocumentOrMainWindowItStillPostsHarmlessly) {
    SetCurrentDocument(nullptr);
    app.m_pMainWnd = nullptr;
    RunCommandEpilogue();
    rf::mfc::test::PumpMessages();
    // The window still exists and would record the message. A count of 0 shows that the epilogue
    // finds its target through m_pMainWnd, which is null here.
    EXPECT_EQ(main.Count(kMsgDocumentChanged), 0);
    EXPECT_EQ(document.IsModified(), 0);
}

} // namespace
