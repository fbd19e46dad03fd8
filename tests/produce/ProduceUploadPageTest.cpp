// The upload page driven as the user drives it: the category table from its language text, the
// refusals in their order, the typing limits by keys and by paste, Tab kept inside the page,
// Enter handed to the wizard, the password field following the privacy, both services.
#include "produce/ProduceUploadPage.h"

#include "platform/mfc/Clipboard.h"
#include "platform/mfc/MessageBox.h"
#include "platform/mfc/ModalAnswers.h"
#include "platform/win/TextConversion.h"
#include "shell/MultiLanguage.h"
#include "tests/platform/mfc/RecordingWnd.h"
#include "tests/platform/win/TempFolder.h"
#include "tests/settings/DialogFixture.h"

#include <fstream>
#include <gtest/gtest.h>

namespace {

using Pairs = std::vector<std::pair<std::wstring, std::wstring>>;

// Turns the table into plain wide strings, so that a whole table can be compared with a literal
// one. Order and repeated names are kept.
Pairs Plain(const std::vector<CProduceUploadPage::Category>& categories) {
    Pairs pairs;
    for (const auto& [id, name] : categories)
        pairs.emplace_back(id.str(), name.str());
    return pairs;
}

class UploadPageTest : public DialogTest {
protected:
    // A plain recording window takes the wizard's place as parent, so a test can look up the
    // messages the page hands on.
    void SetUp() override {
        DialogTest::SetUp();
        ASSERT_TRUE(wizard.CreatePopup(RECT{40, 40, 40 + 520, 40 + 400}));
    }
    void TearDown() override {
        // The window goes before its C++ object, and the language is reset so that the texts one
        // test installs do not reach the next. The base fixture is torn down last.
        if (page && page->GetSafeHwnd())
            page->DestroyWindow();
        page.reset();
        SetMultiLanguage(nullptr);
        DialogTest::TearDown();
    }
    // Makes the page as a child filling the wizard window; mode 1 is YouTube and 2 is Vimeo. It is
    // shown before the mode is set because IsWindowVisible on a control is true only when its
    // parents are visible too.
    CProduceUploadPage& Open(int mode) {
        page = std::make_unique<CProduceUploadPage>();
        EXPECT_TRUE(page->Create(CProduceUploadPage::IDD, &wizard));
        page->MoveWindow(0, 0, 520, 400);
        page->ShowWindow(SW_SHOW);
        page->SetServiceMode(mode);
        rf::mfc::test::PumpMessages();
        return *page;
    }
    // SetCurSel does not notify the parent, so the CBN_SELCHANGE a user's choice would cause is
    // sent by hand. Without it the page would not learn of the change and the password field could
    // not follow.
    void Select(int position) {
        page->List().SetCurSel(position);
        page->SendMessage(WM_COMMAND, MAKEWPARAM(CProduceUploadPage::kListId, CBN_SELCHANGE),
                          reinterpret_cast<LPARAM>(page->List().GetSafeHwnd()));
    }
    // The committed result and the message it showed (empty for none).
    std::wstring Commit(bool* ok) {
        // The answer is queued first, because a refusal opens its box inside the commit call.
        rf::mfc::test::AnswerNextMessageBox(IDOK);
        const auto* before = rf::mfc::test::LastMessageBox();
        const std::wstring previous = before ? before->text : L"";
        *ok = page->CommitUploadSettings();
        const auto* shown = rf::mfc::test::LastMessageBox();
        // After a success nothing is read from the last box, which may still be that of an earlier
        // refusal.
        if (*ok || !shown)
            return L"";
        EXPECT_EQ(shown->caption, L"Kestra Reelforge 4");
        EXPECT_EQ(shown->type & MB_ICONMASK, MB_ICONEXCLAMATION);
        return shown->text;
    }
    // Sets the text in one step without key presses, so a test can reach the edge of a typing
    // limit directly.
    static void Write(CRFNumberEdit& edit, const wchar_t* text) { edit.SetWindowText(text); }
    // Backspace as the keyboard sends it: the key with its character.
    static void Backspace() {
        rf::mfc::test::PressKey(VK_BACK, L"\b");
        rf::mfc::test::ReleaseKey(VK_BACK);
        rf::mfc::test::PumpMessages();
    }

    // Declared before the page, so that the parent window object outlives its child even if the
    // page was not reset.
    RecordingWnd wizard;
    std::unique_ptr<CProduceUploadPage> page;
};

} // namespace

TEST_F(UploadPageTest, TheCategoryTableFollowsTheTokenizerRules) {
    // An identifier is read up to a comma and a name up to a semicolon, and only leading
    // delimiters of that kind are skipped. So ";;2," leaves ";2" as an identifier, while in
    // "2,;;Autos" both semicolons are dropped. The first identifier gets a space in front:
    // "5,Five" gives " 5".
    const struct {
        const wchar_t* text;
        Pairs pairs;
    } cases[] = {
        {L"-1, ;2,Autos;23,Comedy;", {{L" -1", L" "}, {L"2", L"Autos"}, {L"23", L"Comedy"}}},
        // Leading delimiters of the token sought are skipped, others are kept.
        {L"-1, ;2,Autos;,,23,Comedy;", {{L" -1", L" "}, {L"2", L"Autos"}, {L"23", L"Comedy"}}},
        {L"-1, ;;2,Autos", {{L" -1", L" "}, {L";2", L"Autos"}}},
        // An empty short name keeps the one before.
        {L"-1, ;2,;;Autos;23", {{L" -1", L" "}, {L"2", L"Autos"}, {L"23", L"Autos"}}},
        {L"", {{L" ", L""}}},
        {L"5,Five", {{L" 5", L"Five"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Plain(CProduceUploadPage::ParseCategories(c.text)), c.pairs);
    }
    // The program's default: 16 pairs, the first (" -1", " "), the last travel.
    CProduceUploadPage defaults;
    const auto& all = defaults.GetCategories();
    // An assertion and not an expectation, because the lines below index into the table up to
    // position 11.
    ASSERT_EQ(all.size(), 16u);
    EXPECT_EQ(all.front(), (CProduceUploadPage::Category{L" -1", L" "}));
    EXPECT_EQ(all[11], (CProduceUploadPage::Category{L"22", L"People"}));
    EXPECT_EQ(all.back(), (CProduceUploadPage::Category{L"19", L"Travel"}));
}

TEST_F(UploadPageTest, YouTubeRefusalsComeInTheirOrderAndTheRecordIsFilled) {
    CProduceUploadPage& p = Open(1);
    ASSERT_EQ(p.List().GetCount(), 16);
    CString shown;
    p.List().GetLBText(13, shown);
    EXPECT_EQ(shown.str(), L"Science & Technology");
    EXPECT_TRUE(p.PrivateBox().IsWindowVisible());
    // Starts as true, so that the first refusal has to write false for the check to hold.
    bool ok = true;
    // "Choose Category" is refused before the empty title.
    EXPECT_EQ(Commit(&ok), L"Please select a category.");
    EXPECT_FALSE(ok);
    // Position 11 is the pair ("22", "People") of the default table, which is why the record below
    // holds "22".
    Select(11);
    EXPECT_EQ(Commit(&ok), L"A title is required.");
    EXPECT_FALSE(ok);
    Write(p.TitleEdit(), L"My holiday");
    Write(p.DescriptionEdit(), L"Sun & sea");
    Write(p.KeywordsEdit(), L"sea,sun");
    p.PrivateBox().SetCheck(BST_CHECKED);
    p.TwitterBox().SetCheck(BST_CHECKED);
    // The code comes from outside the page; the commit must carry it into the record beside the
    // typed fields.
    p.SetAuthorizationCode(L"4/code");
    EXPECT_EQ(Commit(&ok), L"");
    EXPECT_TRUE(ok);
    const CUploadSettings s = p.GetUploadSettings();
    EXPECT_EQ(s.authorizationCode.str(), L"4/code");
    EXPECT_EQ(s.title.str(), L"My holiday");
    EXPECT_EQ(s.description.str(), L"Sun & sea");
    EXPECT_EQ(s.categoryOrPrivacy.str(), L"22");
    EXPECT_EQ(s.keywords.str(), L"sea,sun");
    // The page leaves the file path empty. In the wizard's result it holds the output path of the
    // save page.
    EXPECT_TRUE(s.filePath.IsEmpty());
    EXPECT_TRUE(s.password.IsEmpty());
    EXPECT_EQ(s.isPrivate, 1);
    EXPECT_EQ(s.shareOnFacebook, 0);
    EXPECT_EQ(s.shareOnTwitter, 1);
}

TEST_F(UploadPageTest, AShorterCategoryTextStoresNoIdentifierForPositionsWithoutAPair) {
    TempFolder folder;
    const std::string path = folder.File("texts.ini");
    // The stream is a temporary, closed at the end of the statement, so the file is complete
    // before the language reads it.
    std::ofstream(path) << "[UploadYoutube]\nIDS_CATEGORY_COMMON=-1, ;2,Autos;\n";
    auto language = std::make_shared<CMultiLanguage>();
    language->UseTextFile(CString(Utf8ToWide(path).c_str()));
    SetMultiLanguage(language);
    CProduceUploadPage& p = Open(1);
    // Two pairs were read, yet the list keeps its 16 entries, so positions 2 to 15 have no pair
    // behind them.
    EXPECT_EQ(p.GetCategories().size(), 2u);
    EXPECT_EQ(p.List().GetCount(), 16);
    Write(p.TitleEdit(), L"t");
    bool ok = false;
    Select(1);
    Commit(&ok);
    EXPECT_EQ(p.GetUploadSettings().categoryOrPrivacy.str(), L"2");
    // Position 5 lies past the two pairs. The commit still succeeds and must store an empty
    // identifier, not the "2" left from the commit before.
    Select(5);
    Commit(&ok);
    EXPECT_TRUE(ok);
    EXPECT_TRUE(p.GetUploadSettings().categoryOrPrivacy.IsEmpty());
}

TEST_F(UploadPageTest, VimeoPrivacyPasswordAndItsRefusals) {
    CProduceUploadPage& p = Open(2);
    ASSERT_EQ(p.List().GetCount(), 4);
    // Vimeo starts on a real entry, unlike YouTube, whose first entry is refused as no choice.
    EXPECT_EQ(p.List().GetCurSel(), 0);
    EXPECT_FALSE(p.PrivateBox().IsWindowVisible());
    EXPECT_FALSE(p.PasswordEdit().IsWindowVisible());
    EXPECT_EQ(p.CategoryLabel().GetText().str(), L"Privacy");
    // The password field follows the privacy.
    for (int position : {3, 1, 3, 0}) {
        // Position 3 comes twice with another between, so the field has to hide and then show
        // again.
        Select(position);
        EXPECT_EQ(p.PasswordEdit().IsWindowVisible() != FALSE, position == 3) << position;
    }
    bool ok = true;
    Select(3);
    // The title is empty here as well, so this message also proves that the password is checked
    // before the title.
    EXPECT_EQ(Commit(&ok), L"A password is required.");
    EXPECT_FALSE(ok);
    Write(p.PasswordEdit(), L"secret");
    EXPECT_EQ(Commit(&ok), L"A title is required.");
    Write(p.TitleEdit(), L"Clip");
    EXPECT_EQ(Commit(&ok), L"");
    EXPECT_TRUE(ok);
    EXPECT_EQ(p.GetUploadSettings().categoryOrPrivacy.str(), L"password");
    EXPECT_EQ(p.GetUploadSettings().password.str(), L"secret");
    // Another privacy empties the password even though one was typed.
    Select(2);
    EXPECT_EQ(Commit(&ok), L"");
    EXPECT_EQ(p.GetUploadSettings().categoryOrPrivacy.str(), L"contacts");
    EXPECT_TRUE(p.GetUploadSettings().password.IsEmpty());
}

TEST_F(UploadPageTest, SwitchingServicesBothWaysSwitchesTextsListAndBoxes) {
    CProduceUploadPage& p = Open(1);
    // Reads the four texts afresh at each call, so the same lambda serves before and after a
    // switch.
    const auto texts = [&] {
        CString facebook, twitter;
        p.FacebookBox().GetWindowText(facebook);
        p.TwitterBox().GetWindowText(twitter);
        return std::vector<std::wstring>{p.CategoryLabel().GetText().str(), facebook.str(),
                                         twitter.str(), p.TermsLink().GetLinkText().str()};
    };
    const std::vector<std::wstring> youTube = {L"Category", L"Share YouTube link on Facebook",
                                               L"Share YouTube link on Twitter",
                                               L"YouTube Terms of Service"};
    EXPECT_EQ(texts(), youTube);
    p.SetServiceMode(2);
    EXPECT_EQ(texts(), (std::vector<std::wstring>{L"Privacy", L"Share Vimeo link on Facebook",
                                                  L"Share Vimeo link on Twitter",
                                                  L"Vimeo Terms of Service"}));
    EXPECT_NE(p.TermsText().GetText().Find(L"available on Vimeo"), -1);
    // In Vimeo mode Facebook starts the second row and Twitter ends it.
    CRect facebook, twitter, list;
    // Window rectangles are in screen coordinates, so controls can be compared directly. Equal
    // tops mean one row; in YouTube mode Facebook stands above Twitter.
    p.FacebookBox().GetWindowRect(&facebook);
    p.TwitterBox().GetWindowRect(&twitter);
    p.List().GetWindowRect(&list);
    EXPECT_EQ(facebook.top, twitter.top);
    EXPECT_EQ(twitter.right, list.right);
    p.SetServiceMode(1);
    EXPECT_EQ(texts(), youTube);
    EXPECT_EQ(p.List().GetCount(), 16);
    EXPECT_EQ(p.List().GetCurSel(), 0);
    EXPECT_TRUE(p.PrivateBox().IsWindowVisible());
    EXPECT_NE(p.TermsText().GetText().Find(L"available on YouTube"), -1);
    p.FacebookBox().GetWindowRect(&facebook);
    p.TwitterBox().GetWindowRect(&twitter);
    EXPECT_LT(facebook.top, twitter.top);
}

TEST_F(UploadPageTest, TypingStopsPastTheLimitsButBackspaceAndPasteDoNot) {
    CProduceUploadPage& p = Open(1);
    p.TitleEdit().SetFocus();
    // A character passes while the title holds at most 90, so typing can reach 91: at 90 the "b"
    // goes in, at 91 the "c" is stopped. Two Backspaces lead to 89, and "d" makes 90 again.
    Write(p.TitleEdit(), std::wstring(90, L'a').c_str());
    p.TitleEdit().SetSel(90, 90);
    Type(L"b"); // the 91st character can be typed
    Type(L"c"); // the 92nd cannot
    EXPECT_EQ(TextOf(p.TitleEdit()).str(), std::wstring(90, L'a') + L"b");
    Backspace();
    Backspace();
    EXPECT_EQ(TextOf(p.TitleEdit()).str(), std::wstring(89, L'a'));
    Type(L"d");
    EXPECT_EQ(TextOf(p.TitleEdit()).GetLength(), 90);

    // Pasted text is not cut; afterwards only Backspace gets through.
    ASSERT_TRUE(PutTextOnClipboard(p.GetSafeHwnd(), std::wstring(200, L'p')));
    // All the text is selected, so the paste replaces the 90 characters and the length is exactly
    // 200.
    p.TitleEdit().SetSel(0, -1);
    p.TitleEdit().SendMessage(WM_PASTE, 0, 0);
    rf::mfc::test::PumpMessages();
    EXPECT_EQ(TextOf(p.TitleEdit()).GetLength(), 200);
    Type(L"x");
    EXPECT_EQ(TextOf(p.TitleEdit()).GetLength(), 200);
    p.TitleEdit().SetSel(200, 200);
    Backspace();
    EXPECT_EQ(TextOf(p.TitleEdit()).GetLength(), 199);

    // The description: fewer than 5000 characters while typing goes on.
    p.DescriptionEdit().SetFocus();
    // This limit is strict: at 4999 the "e" passes and makes 5000, then the "f" is stopped. One
    // Backspace makes room for exactly one more character.
    Write(p.DescriptionEdit(), std::wstring(4999, L'd').c_str());
    p.DescriptionEdit().SetSel(4999, 4999);
    Type(L"ef");
    EXPECT_EQ(TextOf(p.DescriptionEdit()).GetLength(), 5000);
    Backspace();
    Type(L"g");
    EXPECT_EQ(TextOf(p.DescriptionEdit()).GetLength(), 5000);
}

TEST_F(UploadPageTest, TabStaysInsideThePageAndEnterGoesToTheWizard) {
    CProduceUploadPage& p = Open(1);
    // Focus on this box must stay put on Tab. Shift+Tab from the title is the same check at the
    // other end of the page.
    p.TwitterBox().SetFocus();
    Key(VK_TAB);
    EXPECT_EQ(CWnd::GetFocus(), &p.TwitterBox());
    p.TitleEdit().SetFocus();
    rf::mfc::test::PressKey(VK_SHIFT);
    Key(VK_TAB);
    // Shift is released at once, or the Tab that follows would go backwards as well.
    rf::mfc::test::ReleaseKey(VK_SHIFT);
    EXPECT_EQ(CWnd::GetFocus(), &p.TitleEdit());
    // Tab from the title moves on inside the page.
    Key(VK_TAB);
    EXPECT_NE(CWnd::GetFocus(), &p.TitleEdit());

    // Cleared so that the key found below is this Enter and not one recorded during the Tab steps.
    wizard.log.clear();
    p.KeywordsEdit().SetFocus();
    Key(VK_RETURN);
    const Received* enter = wizard.Last(WM_KEYDOWN);
    ASSERT_NE(enter, nullptr);
    EXPECT_EQ(enter->wParam, WPARAM(VK_RETURN));
}
