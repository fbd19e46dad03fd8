/*
 * Checks menus loaded from resources and built in code, pop-ups shown for an owner window, and
 * accelerator tables. SetUp loads the test resources first, since the menus and keys come from
 * them. A pop-up is answered by a callback set before TrackPopupMenu or, in the colour test,
 * closed by a timer while it is really on screen. Picked commands are read from the owner's log,
 * after pumping where they are posted.
 */
#include "platform/mfc/Menu.h"

#include "platform/mfc/ModalAnswers.h"
#include "platform/mfc/WinApp.h"
#include "tests/platform/mfc/Harness.h"
#include "tests/platform/mfc/RecordingWnd.h"
#include "tests/platform/mfc/TestResources.h"

#include <QApplication>
#include <QImage>
#include <QTimer>
#include <QWidget>

using namespace rf::mfc;

namespace {

// These IDs have to agree with the menu in the test resources, because the tests find its items by
// them.
constexpr UINT kClipMenu = 61200;
constexpr UINT kCut = 62001;
constexpr UINT kCopy = 62002;
constexpr UINT kDelete = 62003;
constexpr UINT kDouble = 62011;

// Keeps the low word of wParam, which is the command ID; the high word tells where the command
// came from.
std::vector<UINT> Commands(const RecordingWnd& wnd) {
    std::vector<UINT> ids;
    for (const Received& r : wnd.log)
        if (r.message == WM_COMMAND)
            ids.push_back(LOWORD(r.wParam));
    return ids;
}

class MenuTest : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        LoadTestResources();
        test::ClearAnswers();
    }
};

// Grays Cut when its menu is about to show, as an update-UI handler would.
class OwnerWnd : public RecordingWnd {
public:
    bool grayCut = false;

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        // This message comes before the menu shows, with the pop-up's handle in wParam, so a pick
        // is judged by the state set here.
        if (message == WM_INITMENUPOPUP && grayCut)
            EnableMenuItem(reinterpret_cast<HMENU>(wParam), kCut, MF_BYCOMMAND | MF_GRAYED);
        return RecordingWnd::WindowProc(message, wParam, lParam);
    }
};

} // namespace

TEST_F(MenuTest, AMenuLoadsFromItsResourceWithItemsStatesAndPopUps) {
    CMenu menu;
    ASSERT_TRUE(menu.LoadMenu(kClipMenu));
    CMenu* clip = menu.GetSubMenu(0);
    ASSERT_NE(clip, nullptr);
    // Separators and sub-menus count as items too.
    EXPECT_EQ(clip->GetMenuItemCount(), 5);
    EXPECT_EQ(clip->GetMenuItemID(0), kCut);
    // A separator has the ID 0. The item at position 4 opens a sub-menu and has no ID of its own,
    // which reads as 0xFFFFFFFF.
    EXPECT_EQ(clip->GetMenuItemID(2), 0u);
    EXPECT_EQ(clip->GetMenuItemID(4), 0xFFFFFFFFu);
    EXPECT_EQ(clip->GetMenuState(kCopy, MF_BYCOMMAND), MF_CHECKED);
    EXPECT_EQ(clip->GetMenuState(kDelete, MF_BYCOMMAND), MF_GRAYED);
    CString text;
    clip->GetMenuString(kCut, text, MF_BYCOMMAND);
    EXPECT_EQ(text, L"&Cut\tCtrl+X");
    EXPECT_EQ(clip->GetSubMenu(4)->GetMenuItemID(1), kDouble);
    EXPECT_EQ(LoadMenu(nullptr, MAKEINTRESOURCE(60001)), nullptr);
}

TEST_F(MenuTest, ItemsChangeByCommandAndByPosition) {
    CMenu menu;
    ASSERT_TRUE(menu.CreatePopupMenu());
    menu.AppendMenu(MF_STRING, 1, L"one");
    menu.AppendMenu(MF_STRING, 3, L"three");
    // By command, 3 is the item "three" and not a position, so "two" goes in before it.
    EXPECT_TRUE(menu.InsertMenu(3, MF_BYCOMMAND | MF_STRING, 2, L"two"));
    // This position means the end, which gives 1, 2, 3 and the separator.
    EXPECT_TRUE(menu.InsertMenu(0xFFFFFFFF, MF_BYPOSITION | MF_SEPARATOR));
    EXPECT_EQ(menu.GetMenuItemCount(), 4);
    EXPECT_EQ(menu.GetMenuItemID(1), 2u);

    // The call returns the state before the change. Position 1 is the item with ID 2, so the next
    // line, which goes by command, finds it grayed.
    EXPECT_EQ(menu.EnableMenuItem(1, MF_BYPOSITION | MF_GRAYED), MF_ENABLED);
    EXPECT_EQ(menu.EnableMenuItem(2, MF_BYCOMMAND | MF_ENABLED), MF_GRAYED);
    EXPECT_EQ(menu.CheckMenuItem(3, MF_BYCOMMAND | MF_CHECKED), MF_UNCHECKED);
    // Position 2 is the item with ID 3, checked just above.
    EXPECT_EQ(menu.GetMenuState(2, MF_BYPOSITION), MF_CHECKED);
    EXPECT_EQ(menu.EnableMenuItem(99, MF_BYCOMMAND | MF_GRAYED), 0xFFFFFFFFu);

    // Replaces ID and text but not the place: the item stays at position 0 and now answers to 10.
    EXPECT_TRUE(menu.ModifyMenu(1, MF_BYCOMMAND | MF_STRING, 10, L"first"));
    CString text;
    menu.GetMenuString(0, text, MF_BYPOSITION);
    EXPECT_EQ(text, L"first");

    CMenu sub;
    sub.CreatePopupMenu();
    sub.AppendMenu(MF_STRING, 20, L"inner");
    const HMENU subHandle = sub.Detach();
    menu.AppendMenu(MF_POPUP, reinterpret_cast<UINT_PTR>(subHandle), L"more");
    // RemoveMenu leaves the pop-up alive; DeleteMenu destroys it.
    EXPECT_TRUE(menu.RemoveMenu(4, MF_BYPOSITION));
    EXPECT_TRUE(IsMenu(subHandle));
    menu.AppendMenu(MF_POPUP, reinterpret_cast<UINT_PTR>(subHandle), L"more");
    EXPECT_TRUE(menu.DeleteMenu(4, MF_BYPOSITION));
    EXPECT_FALSE(IsMenu(subHandle));

    // An item's sub-menu replaced through its item information: the old one is the caller's.
    CMenu first, second;
    first.CreatePopupMenu();
    second.CreatePopupMenu();
    const HMENU firstHandle = first.Detach(), secondHandle = second.Detach();
    menu.AppendMenu(MF_POPUP, reinterpret_cast<UINT_PTR>(firstHandle), L"swapped");
    MENUITEMINFOW info{};
    info.fMask = MIIM_SUBMENU;
    info.hSubMenu = secondHandle;
    // TRUE makes the 4 a position rather than a command ID.
    EXPECT_TRUE(SetMenuItemInfoW(menu.GetSafeHmenu(), 4, TRUE, &info));
    EXPECT_EQ(GetSubMenu(menu.GetSafeHmenu(), 4), secondHandle);
    EXPECT_TRUE(IsMenu(firstHandle));
    EXPECT_TRUE(DestroyMenu(firstHandle));
}

TEST_F(MenuTest, APopUpMenusCommandReachesItsOwnerNotTheMainWindow) {
    RecordingWnd frame;
    ASSERT_TRUE(frame.CreatePopup(RECT{0, 0, 400, 300}));
    // The main window is shared by the whole program, so it is remembered here and put back at the
    // end. Without an application object there is none to swap.
    CWnd* previousMain = AfxGetApp() ? AfxGetApp()->m_pMainWnd : nullptr;
    if (AfxGetApp())
        AfxGetApp()->m_pMainWnd = &frame;
    OwnerWnd owner;
    ASSERT_TRUE(owner.CreatePopup(RECT{50, 50, 200, 200}));
    CMenu menu;
    ASSERT_TRUE(menu.LoadMenu(kClipMenu));
    HMENU shown = nullptr;
    test::AnswerNextPopupMenu([&](HMENU m) {
        shown = m;
        return kDouble;
    });
    // Drops what creating the windows left in the log.
    frame.log.clear();
    EXPECT_TRUE(menu.GetSubMenu(0)->TrackPopupMenu(TPM_LEFTBUTTON, 60, 60, &owner));
    EXPECT_EQ(shown, menu.GetSubMenu(0)->m_hMenu);
    // The init message comes first; the command is posted and arrives afterwards.
    EXPECT_EQ(owner.Count(WM_INITMENUPOPUP), 1);
    EXPECT_TRUE(Commands(owner).empty());
    test::PumpMessages();
    EXPECT_EQ(Commands(owner), (std::vector<UINT>{kDouble}));
    EXPECT_TRUE(Commands(frame).empty());
    if (AfxGetApp())
        AfxGetApp()->m_pMainWnd = previousMain;
}

TEST_F(MenuTest, ReturnCmdGivesTheCommandBackWithoutSendingIt) {
    OwnerWnd owner;
    ASSERT_TRUE(owner.CreatePopup(RECT{50, 50, 200, 200}));
    CMenu menu;
    ASSERT_TRUE(menu.LoadMenu(kClipMenu));
    struct Case {
        const char* what;
        UINT picked;
        bool grayCut;
        UINT result;
    };
    // Only a pick that is an enabled item of the menu comes back. A grayed or unknown one gives 0,
    // the same as dismissing the menu.
    const Case cases[] = {
        {"an enabled item", kCopy, false, kCopy},
        {"dismissed", 0, false, 0},
        {"a grayed item", kDelete, false, 0},
        {"an item grayed by the owner before showing", kCut, true, 0},
        {"an item of no menu", 4242, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        owner.grayCut = c.grayCut;
        // The rows share one menu, so the graying done for one row has to be undone before the
        // next.
        menu.GetSubMenu(0)->EnableMenuItem(kCut, MF_BYCOMMAND | MF_ENABLED);
        test::AnswerNextPopupMenu([&](HMENU) { return c.picked; });
        const BOOL result =
            menu.GetSubMenu(0)->TrackPopupMenu(TPM_RETURNCMD | TPM_RIGHTBUTTON, 60, 60, &owner);
        EXPECT_EQ(static_cast<UINT>(result), c.result);
        test::PumpMessages();
        // With TPM_RETURNCMD the return value is the only answer, even after the queue has been
        // pumped.
        EXPECT_TRUE(Commands(owner).empty());
    }
}

TEST_F(MenuTest, APopUpMenuShowsInTheColoursSetForMenus) {
    OwnerWnd owner;
    ASSERT_TRUE(owner.CreatePopup(RECT{50, 50, 200, 200}));
    CMenu menu;
    ASSERT_TRUE(menu.LoadMenu(kClipMenu));
    const PopupMenuColors dark{RGB(0x1E, 0x25, 0x2B), RGB(0xBB, 0xC5, 0xCB), RGB(0x5A, 0x64, 0x6B),
                               RGB(0x36, 0x65, 0x94), RGB(0xFF, 0xFF, 0xFF), RGB(0x2D, 0x36, 0x3D)};
    // The second round, with no colours set, shows that the match comes from the setting, and it
    // leaves the standard colours for later tests.
    for (const bool themed : {true, false}) {
        SCOPED_TRACE(themed);
        SetPopupMenuColors(themed ? &dark : nullptr);
        QColor corner;
        // The menu as it shows: a pixel inside its frame, left of the item texts.
        QTimer::singleShot(0, [&] {
            // TrackPopupMenu does not return while the menu is open, so this runs from inside its
            // loop. EndMenu comes after the check and not in it, so the call ends even if no
            // pop-up was found.
            if (QWidget* shown = QApplication::activePopupWidget()) {
                const QImage image = shown->grab().toImage();
                corner = image.pixelColor(4, image.height() / 2);
            }
            EndMenu();
        });
        menu.GetSubMenu(0)->TrackPopupMenu(TPM_RETURNCMD, 60, 60, &owner);
        // A default QColor is invalid, so this fails if the picture was never taken.
        ASSERT_TRUE(corner.isValid()) << "the menu showed";
        EXPECT_EQ(corner == QColor(0x1E, 0x25, 0x2B), themed);
    }
    owner.DestroyWindow();
}

TEST_F(MenuTest, AnAcceleratorTurnsItsKeyIntoACommandForTheWindow) {
    class ViewerWnd : public RecordingWnd {
    public:
        // Loaded when the object is made, which works only because SetUp has already loaded the
        // resources.
        HACCEL table = LoadAccelerators(nullptr, MAKEINTRESOURCE(61300));
        BOOL PreTranslateMessage(MSG* msg) override {
            // A match returns nonzero, and the key goes no further; otherwise it carries on as an
            // ordinary key.
            return TranslateAccelerator(m_hWnd, table, msg);
        }
    };
    ViewerWnd viewer;
    ASSERT_NE(viewer.table, nullptr);
    ASSERT_TRUE(viewer.CreatePopup(RECT{50, 50, 200, 200}));
    viewer.SetFocus();
    struct Case {
        const char* what;
        std::vector<UINT> modifiers;
        UINT key;
        std::vector<UINT> commands;
    };
    // Modifiers must match exactly: "=" has an entry, but with Ctrl held the same key finds none
    // and stays a key.
    const Case cases[] = {
        {"Ctrl+O", {VK_CONTROL}, 'O', {62020}},
        {"O alone", {}, 'O', {}},
        {"=", {}, VK_OEM_PLUS, {62021}},
        {"Ctrl+= has no entry", {VK_CONTROL}, VK_OEM_PLUS, {}},
        {"Ctrl+Shift+-", {VK_CONTROL, VK_SHIFT}, VK_OEM_MINUS, {62022}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        viewer.log.clear();
        // The modifiers go down first, since the table is checked against the keys held when the
        // last one arrives.
        for (UINT m : c.modifiers)
            test::PressKey(m);
        test::PressKey(c.key);
        test::ReleaseKey(c.key);
        for (UINT m : c.modifiers)
            test::ReleaseKey(m);
        EXPECT_EQ(Commands(viewer), c.commands);
        // A translated key does not also arrive as a key.
        const auto keyDowns =
            std::count_if(viewer.log.begin(), viewer.log.end(), [&](const Received& r) {
                // The modifiers leave key-downs of their own, so the key code is compared as well.
                return r.message == WM_KEYDOWN && r.wParam == c.key;
            });
        EXPECT_EQ(keyDowns, c.commands.empty() ? 1 : 0);
        for (const Received& r : viewer.log) {
            if (r.message == WM_COMMAND) {
                // 1 in the high word marks a command from an accelerator; one from a menu has 0.
                EXPECT_EQ(HIWORD(r.wParam), 1);
            }
        }
    }
    EXPECT_TRUE(DestroyAcceleratorTable(viewer.table));
}
