/*
 * Creates real frame windows and checks their window class, accelerators, closing and menu. A
 * frame deletes itself when its window is destroyed, so tests allocate it with new and must not
 * touch it afterwards. TestFrame therefore reports its end through a flag that belongs to the
 * fixture. The fixture loads the test resources first, since the accelerator and menu tests look
 * up their tables by number.
 */
#include "platform/mfc/FrameWnd.h"

#include "platform/mfc/Edit.h"
#include "platform/mfc/WinApp.h"
#include "platform/mfc/WindowClass.h"
#include "tests/platform/mfc/Harness.h"
#include "tests/platform/mfc/TestResources.h"

#include <memory>
#include <vector>

using namespace rf::mfc;

namespace {

constexpr RECT kFrameRect{100, 100, 500, 400};

// Writes down what it was created with, the commands it gets and its own end.
class TestFrame : public CFrameWnd {
public:
    // The flag is written from the destructor, so it must outlive the frame.
    explicit TestFrame(bool* deleted) : m_deleted(deleted) {}
    ~TestFrame() override { *m_deleted = true; }

    HINSTANCE instance = nullptr;
    std::wstring className;
    DWORD exStyle = 0;
    std::vector<UINT> commands;

    // The base class goes first because it fills in the class and styles that were left open; the
    // values recorded are the ones it settled on. The class name is copied, not kept as a pointer.
    BOOL PreCreateWindow(CREATESTRUCT& cs) override {
        if (!CFrameWnd::PreCreateWindow(cs))
            return FALSE;
        instance = cs.hInstance;
        className = cs.lpszClass;
        exStyle = cs.dwExStyle;
        return TRUE;
    }

protected:
    // The low word of wParam is the command's number; the high word tells an accelerator from a
    // menu and is cut off. The base class still gets the command, so normal routing goes on.
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override {
        if (lParam == 0) // menus and accelerators, not the controls' notifications
            commands.push_back(LOWORD(wParam));
        return CFrameWnd::OnCommand(wParam, lParam);
    }

private:
    bool* m_deleted;
};

class FrameWndTest : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        LoadTestResources();
    }
    bool deleted = false;
};

} // namespace

TEST_F(FrameWndTest, AFrameIsMadeOfTheFrameClassAndDeletesItselfWhenDestroyed) {
    auto* frame = new TestFrame(&deleted);
    ASSERT_TRUE(frame->Create(nullptr, L"Reelforge", WS_OVERLAPPEDWINDOW, kFrameRect));
    EXPECT_NE(frame->instance, nullptr);
    EXPECT_EQ(frame->instance, AfxGetInstanceHandle());
    EXPECT_EQ(frame->className, kAfxFrameOrViewClass);
    EXPECT_NE(frame->exStyle & WS_EX_CLIENTEDGE, 0u);
    WNDCLASS wc{};
    ASSERT_TRUE(GetClassInfo(frame->instance, kAfxFrameOrViewClass, &wc));
    EXPECT_EQ(wc.style & (CS_HREDRAW | CS_VREDRAW), CS_HREDRAW | CS_VREDRAW);
    // The handle is copied now because the frame object no longer exists after DestroyWindow.
    const HWND hwnd = frame->m_hWnd;
    frame->DestroyWindow();
    EXPECT_TRUE(deleted);
    EXPECT_FALSE(IsWindow(hwnd));
}

TEST_F(FrameWndTest, TheFramesAcceleratorsWorkWhereverTheFocusIsInside) {
    auto* frame = new TestFrame(&deleted);
    ASSERT_TRUE(frame->Create(nullptr, L"Reelforge", WS_OVERLAPPEDWINDOW, kFrameRect));
    ASSERT_TRUE(frame->LoadAccelTable(MAKEINTRESOURCE(61300)));
    EXPECT_FALSE(frame->LoadAccelTable(MAKEINTRESOURCE(61300))); // one table a frame
    // Unlike the frame, the field is a local object that does not delete itself. Its window is
    // destroyed before the frame's, at the end of the test.
    CEdit field;
    ASSERT_TRUE(field.Create(WS_CHILD | WS_VISIBLE, RECT{10, 10, 110, 30}, frame, 1));
    field.SetFocus();
    // Control stays down while O is pressed, so the table turns the pair into command 62020. The
    // field has the focus, yet the command must arrive at the frame.
    test::PressKey(VK_CONTROL);
    test::PressKey('O');
    test::ReleaseKey('O');
    test::ReleaseKey(VK_CONTROL);
    EXPECT_EQ(frame->commands, (std::vector<UINT>{62020}));
    field.DestroyWindow();
    frame->DestroyWindow();
}

TEST_F(FrameWndTest, ClosingTheMainFrameDestroysItAndEndsTheMessageLoop) {
    auto* frame = new TestFrame(&deleted);
    ASSERT_TRUE(frame->Create(nullptr, L"Reelforge", WS_OVERLAPPEDWINDOW, kFrameRect));
    // Constructing an application object makes it the current one, which the check below confirms
    // before the loop relies on it.
    CWinApp ownApp(L"frame test");
    CWinApp* app = AfxGetApp();
    ASSERT_EQ(app, &ownApp);
    app->m_pMainWnd = frame;
    // Posted rather than sent, so the close is handled inside Run. Being the main window is what
    // makes the frame's end stop the loop.
    frame->PostMessage(WM_CLOSE);
    // The loop runs until the close posts its quit.
    const int code = app->Run();
    // The frame has deleted itself by now, so the application must not keep pointing at it.
    app->m_pMainWnd = nullptr;
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(deleted);
}

TEST_F(FrameWndTest, TheFrameKeepsTheMenuItIsGivenAndCanBeLeftWithout) {
    auto* frame = new TestFrame(&deleted);
    ASSERT_TRUE(frame->Create(nullptr, L"Reelforge", WS_OVERLAPPEDWINDOW, kFrameRect, nullptr,
                              MAKEINTRESOURCE(61200)));
    ASSERT_NE(frame->GetMenu(), nullptr);
    // Taking a menu off a window does not destroy it, so the handle is saved for the DestroyMenu
    // below.
    const HMENU menu = frame->GetMenu()->GetSafeHmenu();
    EXPECT_TRUE(frame->SetMenu(nullptr));
    EXPECT_EQ(frame->GetMenu(), nullptr);
    DestroyMenu(menu);
    frame->DestroyWindow();
    // An unknown menu fails before there is a window, so the object stays the caller's.
    auto failed = std::make_unique<TestFrame>(&deleted);
    EXPECT_FALSE(failed->Create(nullptr, L"x", WS_OVERLAPPEDWINDOW, kFrameRect, nullptr,
                                MAKEINTRESOURCE(60999)));
}
