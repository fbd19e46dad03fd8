// The notices client's dialogs in the English interface: each text as the editor shows it with
// its language file and as the recorder shows it without one, and a language file's own text
// taking a text's place.
#include "notices/Herald2Stub.h"
#include "notices/MandatoryUpdateDlg.h"
#include "notices/UpdateDisplayDlg.h"
#include "platform/mfc/ModalAnswers.h"
#include "platform/mfc/TestSupport.h"
#include "platform/mfc/Wnd.h"
#include "platform/net/WinInet.h"
#include "tests/notices/UpdateFixture.h"

#include <fstream>
#include <map>

namespace {

using Texts = std::map<std::string, std::wstring>;

const Texts kEnglish = {
    {"mandatory caption", L"Kestra Reelforge 4"},
    {"mandatory text", L"An update to Kestra Reelforge 4 is available. To continue using Kestra "
                       L"Reelforge 4, you must apply the update."},
    {"mandatory update", L"Update"},
    {"mandatory close", L"Close"},
    {"update caption", L"Update Available"},
    {"update description", L"An update for Kestra Reelforge 4 is available. Press Download to "
                           L"install the latest version."},
    {"update change log", L"The change log could not be downloaded. You may be offline. Connect "
                          L"to the internet to see the change log."},
    {"update download", L"&Download"},
    {"update remind later", L"Remind Me Later"},
    {"update ignore", L"&Ignore"},
    {"no update", L"No update is available."},
};

std::wstring Text(CWnd* window) {
    CString text;
    if (window)
        window->GetWindowText(text);
    return text.GetString();
}

class NoticeTextsTest : public UpdateTest {
protected:
    void SetUp() override {
        UpdateTest::SetUp();
        rf::mfc::test::EnsureApplication();
        SetInternetOfflineForTesting(true);
        SeedThisProduct();
    }
    void TearDown() override {
        SetInternetOfflineForTesting(false);
        rf::mfc::test::ClearAnswers();
        UpdateTest::TearDown();
    }

    // Every text of the three dialogs as the host shows them.
    Texts ShownTexts(const TestContext& host) {
        Texts shown;
        QorID::MandatoryUpdateDlg mandatory(const_cast<TestContext*>(&host), nullptr);
        rf::mfc::test::AnswerNextDialog([&](HWND dialog) {
            CWnd* wnd = CWnd::FromHandle(dialog);
            shown["mandatory caption"] = Text(wnd);
            shown["mandatory text"] = Text(wnd->GetDlgItem(QorID::MandatoryUpdateDlg::kTextId));
            shown["mandatory update"] = Text(wnd->GetDlgItem(IDOK));
            shown["mandatory close"] = Text(wnd->GetDlgItem(IDCANCEL));
            ::SendMessage(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
        });
        EXPECT_EQ(mandatory.DoModal(), IDCANCEL);

        UpdateRecord notice = Notice(L"rf-950", L"950");
        WriteManifest({notice});
        QorID::Herald2Stub stub(const_cast<TestContext*>(&host), kTestProductKey, kTestProductId,
                                L"Kestra Reelforge 4", L"", kTestBuild);
        rf::mfc::test::AnswerNextDialog([&](HWND dialog) {
            CWnd* wnd = CWnd::FromHandle(dialog);
            rf::mfc::test::PumpMessages(); // the change-log request
            shown["update caption"] = Text(wnd);
            shown["update description"] = Text(wnd->GetDlgItem(UpdateDisplayDlg::kDescriptionId));
            shown["update change log"] = Text(wnd->GetDlgItem(UpdateDisplayDlg::kChangeLogId));
            shown["update download"] = Text(wnd->GetDlgItem(UpdateDisplayDlg::kDownloadId));
            shown["update remind later"] = Text(wnd->GetDlgItem(UpdateDisplayDlg::kRemindLaterId));
            shown["update ignore"] = Text(wnd->GetDlgItem(UpdateDisplayDlg::kIgnoreId));
            ::SendMessage(dialog, WM_COMMAND,
                          MAKEWPARAM(UpdateDisplayDlg::kRemindLaterId, BN_CLICKED), 0);
        });
        stub.CheckForUpdates(QorID::kSilentUpdateCheck, false, nullptr);

        WriteManifest({});
        rf::mfc::test::AnswerNextMessageBox(IDOK);
        stub.CheckForUpdates(QorID::kManualUpdateCheck, false, nullptr);
        const auto* box = rf::mfc::test::LastMessageBox();
        shown["no update"] = box ? box->text : L"<no box>";
        rf::mfc::test::ClearAnswers();
        return shown;
    }
};

TEST_F(NoticeTextsTest, EveryDialogSpeaksEnglishInBothPrograms) {
    TestContext editor;
    editor.languageFile = RF_PROGRAM_DIR "/Languages/reelforge.ini";
    ASSERT_TRUE(std::filesystem::is_regular_file(editor.languageFile));
    TestContext recorder; // no language file ships: the English defaults
    for (const TestContext* host : {&editor, &recorder}) {
        SCOPED_TRACE(host == &editor ? "the editor" : "the recorder");
        const Texts shown = ShownTexts(*host);
        for (const auto& [what, english] : kEnglish) {
            const auto found = shown.find(what);
            ASSERT_NE(found, shown.end()) << what;
            EXPECT_EQ(found->second, english) << what;
        }
    }
}

TEST_F(NoticeTextsTest, TheLanguageFileGivesEachText) {
    TestContext host;
    host.languageFile = folder.File("other.ini");
    std::ofstream(host.languageFile)
        << "[Notices]\n"
           "IDS_UPDATE_NOT_AVAILABLE=L1\nIDS_UPDATE_CAPTION=L2\nIDS_UPDATE_DESCRIPTION=L3 %s\n"
           "IDS_UPDATE_NO_CHANGE_LOG=L4\nIDS_UPDATE_DOWNLOAD=L5\nIDS_UPDATE_REMIND_LATER=L6\n"
           "IDS_UPDATE_IGNORE=L7\nIDS_MANDATORY_UPDATE_TEXT=L8 %s\nIDS_MANDATORY_UPDATE_UPDATE=L9\n"
           "IDS_MANDATORY_UPDATE_CLOSE=L10\n";
    const Texts expected = {
        {"mandatory caption", L"Kestra Reelforge 4"},
        {"mandatory text", L"L8 Kestra Reelforge 4"},
        {"mandatory update", L"L9"},
        {"mandatory close", L"L10"},
        {"update caption", L"L2"},
        {"update description", L"L3 Kestra Reelforge 4"},
        {"update change log", L"L4"},
        {"update download", L"L5"},
        {"update remind later", L"L6"},
        {"update ignore", L"L7"},
        {"no update", L"L1"},
    };
    EXPECT_EQ(ShownTexts(host), expected);
}

} // namespace
