// The frame's menu texts, the toolkit's language, the Help menu's commands with the notices
// client and the web links.
#include "app/CaptionButtons.h"
#include "app/HelpLinks.h"
#include "app/MenuTexts.h"
#include "app/ReelforgeFrame.h"
#include "app/TitleBarManager.h"
#include "controls/DpiScale.h"
#include "notices/HeraldClient.h"
#include "platform/mfc/Menu.h"
#include "platform/mfc/ModalAnswers.h"
#include "platform/mfc/TestSupport.h"
#include "platform/mfc/WinApp.h"
#include "settings/GenericOptions.h"
#include "settings/Options.h"
#include "shell/MultiLanguage.h"
#include "tests/app/AppTestSupport.h"
#include "tests/app/FrameTest.h"
#include "tests/app/TitleBarImageSizes.h"
#include "tests/platform/mfc/Harness.h"
#include "tests/platform/win/TempFolder.h"

#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace test = rf::mfc::test;

namespace {

class MenusAppContext : public QorID::AppContext {
public:
    std::wstring GetAppName() const override { return L"Kestra Reelforge 4"; }
    std::wstring GetProductName() const override { return L"Kestra Reelforge 4"; }
    std::wstring GetProductRegistryKey() const override { return L"Software\\Test\\Product"; }
    // Both keys are ignored, so texts asked for through the context stay English whatever language
    // file a test installs.
    std::wstring GetLanguageText(const std::wstring&, const std::wstring&,
                                 const std::wstring& englishDefault) const override {
        return englishDefault;
    }
};

// The notices client, writing down what the frame asks of it.
class FakeHerald : public QorID::Herald2Stub {
public:
    // The owner is dereferenced while the base is being built, so it must not be null.
    explicit FakeHerald(QorID::AppContext* owner)
        : Herald2Stub(owner, owner->GetProductRegistryKey(), L"Test", owner->GetAppName(), L"", 1) {
    }
    struct Check {
        int mode;
        bool forced;
        HWND parent;
    };
    // Kept in order of arrival. MakeFrame empties it after start-up, so checks[0] is the first
    // check that the test's own command caused.
    std::vector<Check> checks;
    int messageCentres = 0;
    // MakeFrame does not reset this count, so tests note its value first and compare with that
    // value plus 1 or 2.
    int countReads = 0;
    // The answer to the next read. Tests change it between two timer runs to see the badge follow.
    unsigned unread = 0;

    bool CheckForUpdates(int mode, bool forced, HWND parent) override {
        checks.push_back({mode, forced, parent});
        // False comes back whatever was asked, so the tests judge a check by its recorded
        // arguments and not by a result.
        return false;
    }
    unsigned GetUnreadMessageCount() override {
        ++countReads;
        return unread;
    }
    bool ShowMessageCenter() override {
        ++messageCentres;
        return true;
    }
};

class FrameMenus : public FrameTest {
protected:
    // Everything here goes in before a frame exists, since the frame's start-up already makes an
    // update check through the client.
    void SetUp() override {
        FrameTest::SetUp();
        auto fake = std::make_unique<FakeHerald>(&context);
        // The raw pointer is taken before the move, because afterwards the unique_ptr is empty and
        // the client owns the stub.
        herald = fake.get();
        QorID::HeraldClient::InitializeWithStub(&context, std::move(fake));
        // The lambda holds this fixture's address, so TearDown has to take it out again. Returning
        // true tells the caller that the target opened, though it is only written down.
        SetUserOpener([this](std::wstring_view target) {
            opened.emplace_back(target);
            return true;
        });
        options =
            std::make_unique<COptions>(CString(L"Software\\Qor Systems\\Kestra Reelforge\\40"));
        // The slot gets a plain pointer while the fixture keeps ownership; TearDown clears the
        // slot before it frees the object.
        SetOptions(options.get());
    }
    // The frame goes first, while the options, the language and the notices client it may use are
    // still there. Only then are the slots emptied.
    void TearDown() override {
        app.m_pMainWnd = nullptr;
        // The saved handle is tested and not the object's own, because an MFC frame deletes itself
        // when its window is destroyed. For the same reason there is no delete here.
        if (frame && ::IsWindow(hwnd))
            frame->DestroyWindow();
        SetOptions(nullptr);
        options.reset();
        SetMultiLanguage(nullptr);
        SetUserOpener(nullptr);
        QorID::HeraldClient::Shutdown();
        FrameTest::TearDown();
    }

    // Returns void because a failing ASSERT_TRUE leaves the function with a plain return. The
    // language file and options that a test wants must be in place before this call.
    void MakeFrame() {
        frame = new CReelforgeFrame();
        ASSERT_TRUE(frame->LoadFrame(kMainFrameResource, kMainFrameStyle));
        hwnd = frame->GetSafeHwnd();
        app.m_pMainWnd = frame;
        frame->SetWindowPos(nullptr, 100, 80, 1100, 800, SWP_NOZORDER);
        frame->ShowWindow(SW_SHOWNORMAL);
        // Runs what the frame posted to itself while starting, so that the start-up check is
        // recorded now and can be cleared below.
        test::PumpMessages();
        // The start-up continuation made its silent update check and armed its own badge
        // refresh; the tests here count only what their commands start.
        frame->KillTimer(kMessagesRefreshStartupTimerId);
        if (herald)
            herald->checks.clear();
    }
    void UseLanguageFile(const std::string& text) {
        const std::string path = folders.File("texts.ini");
        // The stream is a temporary that closes at the end of this statement, so the text is on
        // disk before the language object reads it.
        std::ofstream(path) << text;
        auto language = std::make_shared<CMultiLanguage>();
        language->UseTextFile(CString(path.c_str()));
        SetMultiLanguage(language);
    }
    // A loaded menu is a bar whose first entry is the popup with the items, hence sub-menu 0. An
    // id that was not loaded gives null.
    HMENU Popup(int menuId) const {
        CMenu* menu = frame->GetLoadedMenu(menuId);
        return menu ? ::GetSubMenu(menu->GetSafeHmenu(), 0) : nullptr;
    }
    static std::wstring TextOf(HMENU menu, UINT item, UINT flags) {
        // The buffer starts zeroed, so a failed lookup yields an empty string that matches no
        // expected text. At most 159 characters fit before the terminator.
        wchar_t text[160] = {};
        ::GetMenuString(menu, item, text, 160, flags);
        return text;
    }
    void Command(UINT id) {
        ::SendMessage(hwnd, WM_COMMAND, id, 0);
        // SendMessage returns after the handler has run; the pump then delivers whatever the
        // handler posted.
        test::PumpMessages();
    }
    // Gives -1 when the button is missing or of another class, which keeps that case apart from a
    // badge of 0.
    int Badge() const {
        const auto* b = dynamic_cast<const CCaptionSimpleImageButton*>(
            GetTitleBarManager()->FindButton(CTitleBarManager::kMessages));
        return b ? b->GetBadge() : -1;
    }

    AppFolders folders;
    MenusAppContext context;
    CWinApp app{L"test_app"};
    std::unique_ptr<COptions> options;
    // Created with new in MakeFrame and ended by its window's destruction, so no smart pointer may
    // own it.
    CReelforgeFrame* frame = nullptr;
    HWND hwnd = nullptr;
    // Not owned; it is valid until the client is shut down in TearDown.
    FakeHerald* herald = nullptr;
    std::vector<std::wstring> opened;

private:
};

// --- the text pass

TEST_F(FrameMenus, WithoutALanguageFileEveryItemHasItsDefaultTextAndShortcut) {
    // The file has no menu section, so every lookup falls back to its default. A language object
    // is still needed, because the loop over the table dereferences GetMultiLanguage().
    UseLanguageFile("[Other]\nX=y\n");
    MakeFrame();
    // The tab belongs to the compared text: it parts the label from the shortcut, as in "New
    // Project", tab, "Ctrl+N". Items without a shortcut must have no tab at all.
    const struct {
        int menu;
        UINT id;
        const wchar_t* text;
    } cases[] = {
        {kFileMenuId, 135, L"New Project\tCtrl+N"},
        {kFileMenuId, 139, L"Save Project as..."},
        {kFileMenuId, 140, L"Produce and Share\tCtrl+P"},
        {kFileMenuId, 34129, L"New Recording\tCtrl+R"},
        {kFileMenuId, 143, L"Exit\tCtrl+W"},
        {kEditMenuId, 168, L"Delete\tDel"}, // the key once, not its name again
        {kEditMenuId, 34131, L"Preceding Media\tAlt+Left Arrow"},
        {kEditMenuId, 174, L"Deselect All\tCtrl+D"},
        // The one item whose text carries its shortcut: one tab, no second shortcut.
        {kEditMenuId, 176, L"Remove All from Timeline\tCtrl+Alt+T"},
        {kEditMenuId, 177, L"Remove All from Media Bin\tCtrl+Alt+R"},
        {kToolsMenuId, 34144, L"Snapshot\tS"},
        {kViewMenuId, 34146, L"Hide Library Pane\tCtrl+1"},
        {kViewMenuId, 34152, L"Decrease Track Heights\tAlt+Minus(-)"},
        {kHelpMenuId, 180, L"About Kestra Reelforge 4..."},
        {kHelpMenuId, 188, L"Product &Support and Resources\tF1"},
        {kHelpMenuId, 193, L"T&witter"},
        {kZoomMenuId, 10007, L"Fit"},
        {kZoomMenuId, 10014, L"Project Display Area Settings"},
        // The presets keep the resource's texts.
        {kZoomMenuId, 10012, L"200%"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(TextOf(Popup(c.menu), c.id, MF_BYCOMMAND), c.text);
    }
    // Every row of the table reached its item.
    for (const MenuTextRow& row : MenuTextTable()) {
        // Rows with a position are not looked up by command here. The hidden-library row is left
        // out because the library is shown in this test.
        if (row.position >= 0 || row.condition == MenuTextRow::kLibraryHidden)
            continue;
        SCOPED_TRACE(row.command);
        // Both sides come from the same table, so this finds rows that were not applied to their
        // item. Wrong wording is caught by the literal texts above.
        EXPECT_EQ(CString(TextOf(Popup(row.menuId), row.command, MF_BYCOMMAND).c_str()),
                  MenuItemText(*GetMultiLanguage(), row));
    }
}

TEST_F(FrameMenus, SubMenuItemsKeepTheirSubMenusAndTakeTheirTextsAndIds) {
    MakeFrame();
    const struct {
        int menu;
        int position;
        UINT id;
        const wchar_t* text;
        std::vector<UINT> items;
    } cases[] = {
        {kFileMenuId, 2, 137, L"Recent Projects", {}},
        {kEditMenuId, 10, 10, L"Select", {34130, 34131, 34132}},
        {kViewMenuId, 1, 1, L"Canvas", {34147, 34148}},
        {kViewMenuId, 2, 2, L"Timeline", {34149, 34150, 34151, 34152}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        const HMENU popup = Popup(c.menu);
        const HMENU sub = ::GetSubMenu(popup, c.position);
        ASSERT_NE(sub, nullptr);
        MENUITEMINFOW info;
        // GetMenuItemID answers -1 for an item that opens a sub-menu, so its id has to be asked
        // for through the item info.
        info.fMask = MIIM_ID | MIIM_SUBMENU;
        ASSERT_TRUE(::GetMenuItemInfoW(popup, static_cast<UINT>(c.position), TRUE, &info));
        EXPECT_EQ(info.wID, c.id);
        // Changing an item's text must leave its sub-menu attached; the handle has to be the one
        // found before.
        EXPECT_EQ(info.hSubMenu, sub);
        EXPECT_EQ(TextOf(popup, static_cast<UINT>(c.position), MF_BYPOSITION), c.text);
        std::vector<UINT> items;
        for (int i = 0; i < ::GetMenuItemCount(sub); ++i)
            items.push_back(::GetMenuItemID(sub, i));
        EXPECT_EQ(items, c.items);
    }
    // The File popup shows the frame's own recent-projects menu and not a copy, so a change to
    // that object shows in the popup.
    EXPECT_EQ(::GetSubMenu(Popup(kFileMenuId), 2), frame->GetRecentProjectsMenu().GetSafeHmenu());
    EXPECT_EQ(::GetMenuItemID(Popup(kViewMenuId), 0), 34146u);
}

TEST_F(FrameMenus, TheLanguageFileGivesTextsAndShortcutsAndTheHiddenLibraryItsOwnText) {
    UseLanguageFile("[Menu]\nIDS_FILE_NEWPROJECT=Nouveau projet\n"
                    "IDS_FILE_NEWPROJECT_SHORTCUT=Ctrl+Maj+N\n"
                    "IDS_EDITMENU_REMOVE_ALL_TIMELINE=Tout retirer\n"
                    "IDS_EDIT_MENU_SELECT=Selection\n"
                    "IDS_VIEW_MENU_SHOW_LIBRARY=Afficher la bibliotheque\n"
                    "[Application_Title]\nIDS_APPLICATION_TITLE_PRODUCE=Produire\n"
                    "[DimensionDlg]\nIDS_DIMENSION_DLG_TITLE=Zone d'affichage\n");
    // Set before the frame is made, because the text pass picks the show or hide wording of item
    // 34146 from this option.
    WithOptionsGroup<CGenericOptions>(&COptions::GetGenericOptions,
                                      [](CGenericOptions& o) { o.showTabpageContainer = 0; });
    MakeFrame();
    EXPECT_EQ(TextOf(Popup(kFileMenuId), 135, MF_BYCOMMAND), L"Nouveau projet\tCtrl+Maj+N");
    // Only the label is translated here, from another section than [Menu]; with no shortcut key in
    // the file, the default Ctrl+P stays.
    EXPECT_EQ(TextOf(Popup(kFileMenuId), 140, MF_BYCOMMAND), L"Produire\tCtrl+P");
    // The default text of item 176 holds its shortcut inside the text, so a translation without
    // one replaces both and no tab is left.
    EXPECT_EQ(TextOf(Popup(kEditMenuId), 176, MF_BYCOMMAND), L"Tout retirer");
    EXPECT_EQ(TextOf(Popup(kEditMenuId), 10, MF_BYPOSITION), L"Selection");
    EXPECT_NE(::GetSubMenu(Popup(kEditMenuId), 10), nullptr);
    EXPECT_EQ(TextOf(Popup(kViewMenuId), 34146, MF_BYCOMMAND), L"Afficher la bibliotheque\tCtrl+1");
    EXPECT_EQ(TextOf(Popup(kZoomMenuId), 10014, MF_BYCOMMAND), L"Zone d'affichage");
}

// --- the toolkit's language

TEST_F(FrameMenus, ToolkitLanguageIsTrueOnlyForALanguageOfTheTableThatTheManagerHas) {
    MakeFrame();
    TempFolder modules;
    const std::string french = modules.File("XTPResource.ini");
    std::ofstream(french) << "[Toolkit]\nLangID=0x040C\n[Texts]\nYes=&Oui\n";
    // The file announces LangID 0x040C, which makes that the one language the manager can load.
    frame->m_toolkitLanguage.ScanResourceModules(CString(french.c_str()));
    const struct {
        UINT command;
        bool loaded;
    } cases[] = {
        {35211, true},  // French: in the table and found by the scan
        {35212, false}, // German: in the table, no module of it
        {35208, false}, // English: the same
        {35204, false}, // not a language of the table
        {0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        EXPECT_EQ(frame->LoadToolkitLanguage(c.command), c.loaded);
    }
    // Four refused commands followed the French one, and none of them changed the language that
    // was already loaded.
    EXPECT_EQ(frame->m_toolkitLanguage.GetCurrentLanguage(), 0x040C);
    // The six rows, in their order.
    const std::vector<std::pair<int, LANGID>> table = {{35202, 0x0804}, {35203, 0x0404},
                                                       {35208, 0x0409}, {35211, 0x040C},
                                                       {35212, 0x0407}, {35217, 0x0411}};
    // Fatal on purpose: the loop below indexes the real table by the size of the expected one.
    ASSERT_EQ(ToolkitLanguageTable.size(), table.size());
    for (size_t i = 0; i < table.size(); ++i) {
        EXPECT_EQ(ToolkitLanguageTable[i].languageCode, table[i].first);
        EXPECT_EQ(ToolkitLanguageTable[i].languageId, table[i].second);
    }
}

// --- the notices client

TEST_F(FrameMenus, UpdateCheckIsManualAndForcedAndTheBadgeFollowsTwice) {
    MakeFrame();
    herald->unread = 3;
    // Start-up may have read the count already, so the test counts from here.
    const int readsBefore = herald->countReads;
    Command(kCmdCheckForUpdates);
    ASSERT_EQ(herald->checks.size(), 1u);
    EXPECT_EQ(herald->checks[0].mode, QorID::kManualUpdateCheck);
    EXPECT_TRUE(herald->checks[0].forced);
    EXPECT_EQ(herald->checks[0].parent, hwnd);
    // The command itself reads nothing; the first read waits for the timer.
    EXPECT_EQ(herald->countReads, readsBefore);
    test::AdvanceClock(1000);
    test::PumpMessages();
    EXPECT_EQ(herald->countReads, readsBefore + 1);
    // Three unread messages give 1 and not 3, since the badge only says whether there are some.
    EXPECT_EQ(frame->m_newMessages, 1);
    EXPECT_EQ(Badge(), 1);
    herald->unread = 0;
    // 1000 and 9000 make 10000 since the command, when the second timer is due. The count has
    // dropped to 0 in between, so the badge must clear.
    test::AdvanceClock(9000);
    test::PumpMessages();
    EXPECT_EQ(herald->countReads, readsBefore + 2);
    EXPECT_EQ(frame->m_newMessages, 0);
    EXPECT_EQ(Badge(), 0);
    // Both timers ran once.
    test::AdvanceClock(20000);
    test::PumpMessages();
    EXPECT_EQ(herald->countReads, readsBefore + 2);
}

TEST_F(FrameMenus, MessageCentreOpensAndArmsTheSameTimers) {
    MakeFrame();
    herald->unread = 1;
    const int readsBefore = herald->countReads;
    Command(kCmdCheckForMessages);
    EXPECT_EQ(herald->messageCentres, 1);
    EXPECT_TRUE(herald->checks.empty());
    // One step over both due times still has to give two reads, one for each timer.
    test::AdvanceClock(10000);
    test::PumpMessages();
    EXPECT_EQ(herald->countReads, readsBefore + 2);
    EXPECT_EQ(Badge(), 1);
}

TEST_F(FrameMenus, TheBadgeIsTheMessagesButtons) {
    MakeFrame();
    herald->unread = 7;
    frame->UpdateMessagesIndicator();
    EXPECT_EQ(Badge(), 1);
    herald->unread = 0;
    frame->UpdateMessagesIndicator();
    EXPECT_EQ(Badge(), 0);
}

// --- web links and About

TEST_F(FrameMenus, WebLinksOpenOnlyHttpAndHttpsAddresses) {
    // The first link has no entry in this file and so opens its default address. The others have
    // one each, and a value that is not accepted opens nothing: the default does not take its
    // place.
    UseLanguageFile("[Menu]\n"
                    "IDS_DOZIRUR_HELP_CUSTOMER_SUPPORT=https://support.example.com/fr\n"
                    "IDS_DOZIRUR_HELP_QOR_PRODUCTS=/usr/bin/xterm\n"
                    "IDS_DOZIRUR_QOR_COMMUNITY=file:///etc/passwd\n"
                    "IDS_DOZIRUR_FACEBOOK=javascript:alert(1)\n"
                    "IDS_DOZIRUR_TWITTER=HTTP://example.com/a b\n"
                    "IDS_DOZIRUR_HELP_CONTENTS=ftp://example.com/help\n");
    MakeFrame();
    for (UINT id = kFirstHelpLinkCommand; id <= kLastHelpLinkCommand; ++id)
        Command(id);
    EXPECT_EQ(opened, (std::vector<std::wstring>{L"https://www.qorsystems.com/support/reelforge",
                                                 L"https://support.example.com/fr"}));
    opened.clear();
    // The contents address is an ftp one here, so the call reports false and the opener is not
    // reached.
    EXPECT_FALSE(OpenHelpContents());
    EXPECT_TRUE(opened.empty());
}

TEST(HelpLinks, OnlyWebAddressesWithAHostAndNoBlanksAreWebAddresses) {
    const struct {
        const wchar_t* address;
        bool web;
    } cases[] = {
        {L"https://example.com/", true},
        {L"http://example.com", true},
        {L"HTTPS://Example.com/Path?q=1", true},
        {L"https://", false},
        {L"https:///etc/passwd", false},
        {L"http://exa mple.com", false},
        {L"http://example.com/\n", false},
        {L"file:///etc/passwd", false},
        {L"/usr/bin/xterm", false},
        {L"mailto:someone@example.com", false},
        {L"", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << CString(c.address).ToUtf8());
        EXPECT_EQ(IsWebAddress(CString(c.address)), c.web);
    }
}

TEST(HelpLinks, LocalFilesOpenOnlyWhenTheyExist) {
    TempFolder folder;
    const std::string file = folder.File("License.txt");
    std::ofstream(file) << "terms\n";
    std::vector<std::wstring> opened;
    // The opener refers to a local vector, so it is taken out before the function ends. The checks
    // between are EXPECTs, which do not return early and so let that line be reached.
    SetUserOpener([&](std::wstring_view target) {
        opened.emplace_back(target);
        return true;
    });
    EXPECT_TRUE(OpenLocalFileForUser(CString(file.c_str())));
    EXPECT_FALSE(OpenLocalFileForUser(CString(folder.File("missing.txt").c_str())));
    // The path with an empty file name is refused just like the missing file.
    EXPECT_FALSE(OpenLocalFileForUser(CString(folder.File("").c_str())));
    SetUserOpener(nullptr);
    EXPECT_EQ(opened, (std::vector<std::wstring>{CString(file.c_str()).GetString()}));
}

TEST_F(FrameMenus, AboutRunsTheAboutBoxModally) {
    MakeFrame();
    // Stays empty if no dialog comes up, and then the comparison at the end fails.
    std::wstring title;
    // The answer is registered before the command, because Command does not return until the modal
    // box is closed; the click sent at the end of the handler closes it.
    test::AnswerNextDialog([&](HWND dialog) {
        CString text;
        CWnd::FromHandle(dialog)->GetWindowText(text);
        title = text.GetString();
        ::SendMessage(dialog, WM_COMMAND, MAKEWPARAM(32868, BN_CLICKED), 0);
    });
    Command(kCmdAbout);
    EXPECT_EQ(title, L"About Kestra Reelforge 4");
}

} // namespace
