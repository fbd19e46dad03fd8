/*
 * Runs the update notice from its stored record to the user's answer, with clock, time zone, web
 * opener and network replaced by test doubles. A test seeds a record in the manifest, then calls
 * Check, which queues the button to press, runs the stub's check and collects what was shown; the
 * manifest and the opened addresses tell what the answer did. The change-log tests add a local
 * HTTPS server whose answers wait behind gates, which fixes the order of the texts in the dialog.
 * The remaining tests cover the start-up checks, the rules for a usable reply and the dialog on
 * its own.
 */
#include "notices/UpdateCheck.h"

#include "notices/Herald2Stub.h"
#include "notices/HeraldClient.h"
#include "notices/HttpText.h"
#include "notices/UpdateRepository.h"
#include "notices/UpdateText.h"
#include "platform/mfc/ModalAnswers.h"
#include "platform/mfc/Monitor.h"
#include "platform/mfc/Static.h"
#include "platform/mfc/TestSupport.h"
#include "platform/mfc/Wnd.h"
#include "platform/net/ConnectionOverride.h"
#include "platform/net/WinInet.h"
#include "platform/win/DebugOutput.h"
#include "tests/notices/UpdateFixture.h"
#include "tests/produce/HttpsTestServer.h"

#include <chrono>
#include <ctime>
#include <string>
#include <thread>

using rf::test::CHttpsTestServer;
using rf::test::CTestCertificateAuthority;
using rf::test::Reply;
using rf::test::ScriptedAnswer;

namespace {

// Central European time with its daylight-saving rules, whatever the machine's zone.
constexpr const char* kZone = "CET-1CEST,M3.5.0,M10.5.0/3";
// The host has to be one of the names the test server is created with below.
constexpr const char* kLogUrl = "https://news.service.test/log/rf-950.txt";

// Depends on the zone that SetUp puts in place, so it may be called only after that. This is why
// the tables of times are built inside the tests and not as constants at file level.
std::time_t Local(int year, int month, int day, int hour, int minute) {
    std::tm t{};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_isdst = -1;
    return std::mktime(&t);
}

std::wstring ControlText(HWND dialog, int id) {
    CString text;
    CWnd::FromHandle(dialog)->GetDlgItemText(id, text);
    return text.GetString();
}

// Pumps until the predicate holds (the change log's worker is on its way); false after a while.
bool PumpUntil(const std::function<bool()>& done) {
    // At least five seconds in all: 1000 rounds with a pause of 5 ms each. Messages are pumped
    // before the predicate is asked, since what the worker posts reaches the dialog only through
    // this thread's queue.
    for (int tries = 0; tries < 1000; ++tries) {
        rf::mfc::test::PumpMessages();
        if (done())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

class UpdateCheckTest : public UpdateTest {
protected:
    void SetUp() override {
        UpdateTest::SetUp();
        // Comes before the first call of Local. Setting the variable is not enough: tzset makes
        // the C library read it again.
        m_zone = std::make_unique<ScopedEnv>("TZ", kZone);
        tzset();
        rf::mfc::test::EnsureApplication();
        // Records addresses instead of opening them, and reports success. The lambda holds this
        // fixture's pointer, so TearDown has to remove it.
        SetWebAddressOpener([this](std::wstring_view address) {
            opened.emplace_back(address);
            return true;
        });
        // One minute before midnight, so that "the next local midnight" and "24 hours later" give
        // clearly different reminders.
        Now(Local(2026, 12, 20, 23, 59));
        SeedThisProduct(933);
    }
    void TearDown() override {
        SetWebAddressOpener(nullptr);
        SetUpdateClock(nullptr);
        SetInternetOfflineForTesting(false);
        SetHttpTextLimits({});
        rf::mfc::test::ClearAnswers();
        // The environment has to be restored before tzset, or the C library would keep the test's
        // zone for later tests.
        m_zone.reset();
        tzset();
        UpdateTest::TearDown();
    }
    void Now(std::time_t now) {
        // The time is captured by value: the clock stands still until Now is called again.
        SetUpdateClock([now] { return now; });
    }
    // Leaves a manifest with this one record, so the tests can look at ManifestRecords()[0]. The
    // record is returned for comparing its fields later.
    UpdateRecord Seed(std::int32_t status, std::int64_t reminder = 0) {
        UpdateRecord record = Notice(L"rf-950", L"950", status);
        record.reminder = reminder;
        record.changeLogUrl = Utf8ToWide(kLogUrl);
        WriteManifest({record});
        return record;
    }
    // Runs a check whose dialog, if one shows, is answered with that button; whether it showed.
    bool Check(int mode, bool forced, int button, bool* downloaded = nullptr,
               std::function<void(HWND)> look = {}) {
        // The dialog runs inside CheckForUpdates, so its answer has to be queued before the call.
        // The look callback runs while the dialog is still open, just before the button is
        // pressed.
        bool shown = false;
        rf::mfc::test::AnswerNextDialog([&](HWND dialog) {
            shown = true;
            if (look)
                look(dialog);
            ::SendMessage(dialog, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED), 0);
        });
        // Queued as well, because a manual check that shows no dialog brings up a message box,
        // which would otherwise have no one to answer it.
        rf::mfc::test::AnswerNextMessageBox(IDOK);
        QorID::Herald2Stub stub(&context, kTestProductKey, kTestProductId, L"Kestra Reelforge 4",
                                L"", kTestBuild);
        const bool result = stub.CheckForUpdates(mode, forced, nullptr);
        if (downloaded)
            *downloaded = result;
        const auto* box = rf::mfc::test::LastMessageBox();
        // Without a box, an empty one is stored, so BoxShown can't report the box of an earlier
        // check.
        lastBox = box ? *box : rf::mfc::test::ShownMessageBox{};
        // Drops answers that were not used: one left over from a check without a dialog would
        // otherwise press a button in the next check.
        rf::mfc::test::ClearAnswers();
        return shown;
    }
    bool BoxShown() const { return lastBox.text == L"No update is available."; }

    TestContext context;
    std::vector<std::wstring> opened;
    rf::mfc::test::ShownMessageBox lastBox;

private:
    // Held by pointer so that TearDown can end it at a chosen point, before the base class cleans
    // up.
    std::unique_ptr<ScopedEnv> m_zone;
};

TEST_F(UpdateCheckTest, EachCheckShowsWhatIsDueForEachStatus) {
    // With the clock at 23:59 on the 20th, this reminder has passed and the notice is due. The one
    // for the 21st lies a single minute ahead and isn't.
    const std::time_t midnight = Local(2026, 12, 20, 0, 0);
    const std::time_t tomorrow = Local(2026, 12, 21, 0, 0);
    struct Case {
        const char* what;
        std::int32_t status; // -1: no record
        std::int64_t reminder;
        bool silent, manual, forced; // whether the dialog shows
    };
    const Case cases[] = {
        {"no record", -1, 0, false, false, false},
        {"new", New, 0, true, true, true},
        {"postponed to today", RemindLater, midnight, true, true, true},
        {"postponed to tomorrow", RemindLater, tomorrow, false, false, true},
        {"ignored", Ignored, 0, false, false, true},
    };
    for (const Case& c : cases) {
        struct Mode {
            int mode;
            bool forced;
            bool shows;
        };
        // A forced manual check shows the notice whatever its state, even an ignored one, as long
        // as there is a record.
        for (const Mode m : {Mode{QorID::kSilentUpdateCheck, false, c.silent},
                             Mode{QorID::kManualUpdateCheck, false, c.manual},
                             Mode{QorID::kManualUpdateCheck, true, c.forced}}) {
            // Written anew for each mode, since the Ignore answer of the round before has changed
            // the stored status.
            if (c.status < 0)
                WriteManifest({});
            else
                Seed(c.status, c.reminder);
            // Keeps the dialog from fetching a change log, which this test has no server for.
            SetInternetOfflineForTesting(true);
            EXPECT_EQ(Check(m.mode, m.forced, UpdateDisplayDlg::kIgnoreId), m.shows)
                << c.what << " mode " << m.mode << " forced " << m.forced;
            // Only a manual check says that nothing is available. For the ignored notice, a silent
            // check shows nothing at all, a plain manual one shows the box and a forced one shows
            // the dialog.
            const bool boxExpected = !m.shows && m.mode == QorID::kManualUpdateCheck;
            EXPECT_EQ(BoxShown(), boxExpected) << c.what << " mode " << m.mode;
            if (boxExpected) {
                EXPECT_EQ(lastBox.caption, L"Kestra Reelforge 4");
            }
        }
    }
}

TEST_F(UpdateCheckTest, EachAnswerIsStoredFromTheNextLocalMidnight) {
    SetInternetOfflineForTesting(true);
    const std::int64_t nextMidnight = Local(2026, 12, 21, 0, 0);
    bool downloaded = false;

    Seed(New);
    ASSERT_TRUE(
        Check(QorID::kSilentUpdateCheck, false, UpdateDisplayDlg::kRemindLaterId, &downloaded));
    EXPECT_FALSE(downloaded);
    EXPECT_EQ(ManifestRecords()[0].status, RemindLater);
    EXPECT_EQ(ManifestRecords()[0].reminder, nextMidnight) << "one minute later, not a day";
    // Two minutes later the reminder has passed. Closing the dialog counts as "remind me later"
    // and stores the following midnight, that of the 22nd.
    Now(Local(2026, 12, 21, 0, 1));
    EXPECT_TRUE(Check(QorID::kSilentUpdateCheck, false, IDCANCEL)) << "due after midnight";
    EXPECT_EQ(ManifestRecords()[0].reminder, Local(2026, 12, 22, 0, 0)) << "closing postpones";

    Seed(New);
    ASSERT_TRUE(Check(QorID::kSilentUpdateCheck, false, UpdateDisplayDlg::kIgnoreId));
    EXPECT_EQ(ManifestRecords()[0].status, Ignored);

    const UpdateRecord fresh = Seed(New);
    // The manifest is compared byte for byte: downloading from a new notice must not rewrite it,
    // so the notice shows again at the next check.
    const std::string before = ManifestBytes();
    ASSERT_TRUE(
        Check(QorID::kSilentUpdateCheck, false, UpdateDisplayDlg::kDownloadId, &downloaded));
    EXPECT_TRUE(downloaded);
    EXPECT_EQ(opened, std::vector<std::wstring>{fresh.downloadUrl});
    EXPECT_EQ(ManifestBytes(), before) << "a new notice stays new";

    // A reminder of 0 has long passed, so the notice is due. Unlike a new notice, a postponed one
    // is postponed again by a download; the clock still stands on the 21st, which gives midnight
    // of the 22nd.
    Seed(RemindLater, 0);
    ASSERT_TRUE(Check(QorID::kSilentUpdateCheck, false, UpdateDisplayDlg::kDownloadId));
    EXPECT_EQ(ManifestRecords()[0].status, RemindLater);
    EXPECT_EQ(ManifestRecords()[0].reminder, Local(2026, 12, 22, 0, 0));

    // The dialog still shows for such a record and takes the click, but the address never reaches
    // the opener.
    UpdateRecord local = Notice(L"rf-950", L"950");
    local.downloadUrl = L"file:///usr/bin/xterm";
    WriteManifest({local});
    opened.clear();
    ASSERT_TRUE(Check(QorID::kSilentUpdateCheck, false, UpdateDisplayDlg::kDownloadId));
    EXPECT_TRUE(opened.empty()) << "only web addresses are opened";
}

TEST_F(UpdateCheckTest, RemindersFollowTheDaysWhenTheClocksChange) {
    SetInternetOfflineForTesting(true);
    struct Case {
        const char* what;
        std::time_t answered;
        std::time_t nextDay;
        bool dueNextDay;
        std::time_t dayAfter;
    };
    // In this zone March 29 has 23 hours and October 25 has 25. Postponed at noon, the March
    // notice is still not due at 10:00 the next morning, but it is at midnight on the 31st. The
    // October one is due from the first moment of the 26th.
    const Case cases[] = {
        {"put forward", Local(2026, 3, 29, 12, 0), Local(2026, 3, 30, 10, 0), false,
         Local(2026, 3, 31, 0, 0)},
        {"put back", Local(2026, 10, 25, 12, 0), Local(2026, 10, 26, 0, 0), true,
         Local(2026, 10, 27, 0, 0)},
    };
    for (const Case& c : cases) {
        Now(c.answered);
        Seed(New);
        ASSERT_TRUE(Check(QorID::kSilentUpdateCheck, false, UpdateDisplayDlg::kRemindLaterId));
        // Kept because the check on the next day may show the dialog, and its answer would then
        // move the reminder.
        const std::string postponed = ManifestBytes();
        Now(c.nextDay);
        EXPECT_EQ(Check(QorID::kSilentUpdateCheck, false, UpdateDisplayDlg::kRemindLaterId),
                  c.dueNextDay)
            << c.what;
        // Puts the first answer back, so the day after is judged from the same reminder in both
        // cases. The unnamed stream closes at the end of this statement, before the check reads
        // the file.
        std::ofstream(ManifestPath(), std::ios::binary) << postponed;
        Now(c.dayAfter);
        EXPECT_TRUE(Check(QorID::kSilentUpdateCheck, false, UpdateDisplayDlg::kRemindLaterId))
            << c.what;
    }
}

class UpdateChangeLogTest : public UpdateCheckTest {
protected:
    // What the change-log box shows once the fetch is over. The scripted answer, if any, comes
    // only once the dialog's first text was seen.
    std::wstring ShownChangeLog(ScriptedAnswer* answer = nullptr) {
        const auto gate = std::make_shared<rf::test::CAnswerGate>();
        if (answer) {
            answer->gate = gate;
            server.Script(*answer);
        }
        std::wstring shown;
        Check(QorID::kSilentUpdateCheck, false, UpdateDisplayDlg::kRemindLaterId, nullptr,
              [&](HWND dialog) {
                  // The request first shows the "unavailable" text, the fetch then replaces it.
                  EXPECT_TRUE(PumpUntil([&] { return !ControlText(dialog, 20015).empty(); }));
                  // The marker makes the end of the fetch visible even when it brings the
                  // "unavailable" text again: without it, the text would not change and there
                  // would be nothing to wait for.
                  CWnd::FromHandle(dialog)->SetDlgItemText(20015, L"-");
                  // Opened only after the marker is set; an earlier answer could be overwritten by
                  // the marker and lost.
                  gate->Open();
                  // If nothing arrives in time, the marker itself is returned, and the caller's
                  // comparison fails.
                  PumpUntil([&] { return ControlText(dialog, 20015) != L"-"; });
                  shown = ControlText(dialog, 20015);
              });
        // An answer the fetch never asked for stays open for none after it.
        gate->Open();
        return shown;
    }

    // The order of these three matters: the server gets its certificate from the authority, and
    // the route needs the authority's file and the server's port. They are destroyed in reverse,
    // so the route goes first.
    CTestCertificateAuthority authority;
    CHttpsTestServer server{authority, {"news.service.test"}};
    CInternetConnectionOverride route{authority.CertificateFile(), server.Port()};
};

constexpr const wchar_t* kUnavailable = L"The change log could not be downloaded. You may be "
                                        L"offline. Connect to the internet to see the change log.";

TEST_F(UpdateChangeLogTest, TheChangeLogOrTheUnavailableTextIsShown) {
    const std::wstring unavailable = kUnavailable;
    Seed(New);
    // The Japanese line shows that the body is decoded and not widened byte by byte; the CR LF
    // pairs have to arrive unchanged.
    ScriptedAnswer log =
        Reply(200, "OK", "4.1.0.950\r\n- 新しいトランジション\r\n- Faster preview");
    EXPECT_EQ(ShownChangeLog(&log), L"4.1.0.950\r\n- 新しいトランジション\r\n- Faster preview");
    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].target, "/log/rf-950.txt");
    EXPECT_EQ(requests[0].Header("User-Agent").value_or(""), "QorID Client");

    Seed(New);
    // The server's error document must not reach the user as if it were a change log.
    ScriptedAnswer error = Reply(403, "Forbidden", "<Error><Code>AccessDenied</Code></Error>");
    EXPECT_EQ(ShownChangeLog(&error), unavailable);

    Seed(New);
    // With handshakes stalled, only the time limits can end the fetch. 200 ms is far below the
    // five seconds PumpUntil waits.
    SetHttpTextLimits({std::chrono::milliseconds(200), std::chrono::milliseconds(200)});
    server.StallHandshakes(true);
    EXPECT_EQ(ShownChangeLog(), unavailable) << "unreachable";
    server.StallHandshakes(false);

    Seed(New);
    SetInternetOfflineForTesting(true);
    // The server still remembers the requests from the steps above, so only the difference counts.
    const std::size_t before = server.Requests().size();
    std::wstring offline;
    // ShownChangeLog doesn't fit here: it waits for a second text to replace its marker, and
    // offline no fetch is there to bring one.
    Check(QorID::kSilentUpdateCheck, false, UpdateDisplayDlg::kRemindLaterId, nullptr,
          [&](HWND dialog) {
              EXPECT_TRUE(PumpUntil([&] { return !ControlText(dialog, 20015).empty(); }));
              offline = ControlText(dialog, 20015);
          });
    EXPECT_EQ(offline, unavailable);
    EXPECT_EQ(server.Requests().size(), before) << "nothing is fetched offline";
}

TEST_F(UpdateChangeLogTest, ClosingTheDialogFirstCancelsTheFetch) {
    Seed(New);
    // Held until the server stops, long after the dialog closed.
    ScriptedAnswer late = Reply(200, "OK", "too late");
    // This gate is never opened by the test, so the fetch can't finish by itself and only
    // cancelling can end it.
    late.gate = std::make_shared<rf::test::CAnswerGate>();
    server.Script(late);
    CDebugOutputCapture log;
    bool answeredAtOnce = false;
    Check(QorID::kSilentUpdateCheck, false, UpdateDisplayDlg::kIgnoreId, nullptr, [&](HWND dialog) {
        // Waits until the request has reached the server, so the button is pressed while the fetch
        // is running and not before it started.
        EXPECT_TRUE(PumpUntil([&] { return server.Requests().size() == 1; }));
        answeredAtOnce = ControlText(dialog, 20015) == kUnavailable;
    });
    EXPECT_TRUE(answeredAtOnce) << "the dialog answers while the fetch runs";
    EXPECT_EQ(ManifestRecords()[0].status, Ignored);
    // 12017 is WinInet's code for a cancelled operation. It has to be in the log as soon as Check
    // returns, so closing the dialog can't leave the fetch running behind it.
    EXPECT_NE(log.Text().find(L"error 12017"), std::wstring::npos) << "the fetch was cancelled";
}

TEST_F(UpdateChangeLogTest, OnlyA200AnswerWithATextBodyIsAChangeLog) {
    struct Case {
        const char* what;
        int status;
        std::string type;  // empty: none named
        std::size_t limit; // 0: the default body limit
        bool shown;
    };
    // A missing type counts as text, so a 600-character type must not be lost as if none had been
    // sent: the picture would then pass. The body is 9 + 2 + 16 = 27 bytes, which goes over the
    // limit of 16 in the last row.
    const Case cases[] = {
        {"plain text", 200, "text/plain; charset=utf-8", 0, true},
        {"a redirect", 302, "text/html", 0, false},
        {"not found", 404, "text/plain", 0, false},
        {"a server error", 500, "", 0, false},
        {"a binary body", 200, "application/octet-stream", 0, false},
        {"a binary body of a long type", 200, "image/png; x=" + std::string(600, 'a'), 0, false},
        {"larger than the limit", 200, "text/plain", 16, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Seed(New);
        // Fresh defaults for each case, so the small limit of one can't carry over to another.
        HttpTextLimits limits;
        if (c.limit)
            limits.bodyBytes = c.limit;
        SetHttpTextLimits(limits);
        ScriptedAnswer answer = Reply(c.status, "Status", "4.1.0.950\r\n- Faster preview");
        if (!c.type.empty())
            answer.headers = {{"Content-Type", c.type}};
        // The target is a host that the test server isn't set up for; the redirect itself already
        // means that there is no change log.
        if (c.status == 302)
            answer.headers.emplace_back("Location", "https://elsewhere.test/log");
        EXPECT_EQ(ShownChangeLog(&answer),
                  c.shown ? L"4.1.0.950\r\n- Faster preview" : kUnavailable);
    }
}

TEST(ChangeLogReply, TheTypeOfATextBody) {
    struct Case {
        unsigned status;
        const char* type;
        bool log;
    };
    // Only status 200 will do, not even 201. The type is compared without regard to case, and what
    // follows the semicolon doesn't count. Besides text types, XML and JSON pass, also with a
    // prefix such as rss+xml.
    const Case cases[] = {
        {200, "", true},
        {200, "TEXT/Plain ; charset=UTF-8", true},
        {200, "text/markdown", true},
        {200, "application/xml", true},
        {200, "application/rss+xml", true},
        {200, "application/json", true},
        {200, "image/png", false},
        {200, "application/octet-stream", false},
        {201, "text/plain", false},
        {301, "text/plain", false},
        {0, "", false},
    };
    for (const Case& c : cases) {
        HttpTextReply reply;
        reply.status = c.status;
        reply.contentType = c.type;
        EXPECT_EQ(IsChangeLogReply(reply), c.log) << c.status << " " << c.type;
        EXPECT_EQ(ChangeLogText(true, reply, L"log", L"none"), c.log ? L"log" : L"none");
        // The first argument tells whether the fetch worked; if not, even a good reply gives the
        // fallback text.
        EXPECT_EQ(ChangeLogText(false, reply, L"log", L"none"), L"none") << "a failed fetch";
    }
    HttpTextReply ok;
    ok.status = 200;
    // Status and type are fine here, so it is the text that is turned down: an XML error document
    // can arrive with status 200.
    EXPECT_EQ(ChangeLogText(true, ok, L"<Error><Code>NoSuchKey</Code></Error>", L"none"), L"none");
}

// Both programs run their start-up checks through HeraldClient with the policy of
// HostUpdatePolicy; an update that was announced, whatever the user answered, stops neither.
TEST_F(UpdateCheckTest, AfterAnAnsweredNoticeBothProgramsStart) {
    SetInternetOfflineForTesting(true);
    for (const int answer : {UpdateDisplayDlg::kIgnoreId, UpdateDisplayDlg::kRemindLaterId}) {
        SCOPED_TRACE(answer);
        Seed(New);
        ASSERT_TRUE(QorID::HeraldClient::Initialize(&context, kTestProductId, L"", kTestBuild));
        bool shown = false;
        rf::mfc::test::AnswerNextDialog([&](HWND dialog) {
            shown = true;
            ::SendMessage(dialog, WM_COMMAND, MAKEWPARAM(answer, BN_CLICKED), 0);
        });
        // False because neither answer is a download; that the dialog was shown is checked
        // separately.
        EXPECT_FALSE(
            QorID::HeraldClient::CheckForUpdates(nullptr, QorID::kSilentUpdateCheck, false));
        ASSERT_TRUE(shown);
        EXPECT_EQ(UpdateValues(), L"950|https://download.test/rf-950") << "the build is published";
        // The update stays pending after either answer. Without this, the second half would prove
        // nothing, as there would be no update that could hold up the start.
        ASSERT_TRUE(QorID::HeraldClient::GetStub()->IsMandatoryUpdatePending());
        // Ends the client, so that the next Initialize starts from the stored values alone, as a
        // new process would.
        QorID::HeraldClient::Shutdown();
        rf::mfc::test::ClearAnswers();

        // The next start of either program.
        ASSERT_TRUE(QorID::HeraldClient::Initialize(&context, kTestProductId, L"", kTestBuild));
        bool asked = false;
        // No dialog is expected, but an answer is queued all the same: if one does appear, it is
        // closed and reported instead of leaving the test waiting.
        rf::mfc::test::AnswerNextDialog([&](HWND dialog) {
            asked = true;
            ::SendMessage(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
        });
        EXPECT_EQ(QorID::HeraldClient::RunStartupChecks(nullptr, QorID::HostUpdatePolicy()),
                  QorID::kStartupContinue);
        EXPECT_FALSE(asked) << "no dialog stands in the way";
        QorID::HeraldClient::Shutdown();
        rf::mfc::test::ClearAnswers();
    }
}

class UpdateDialogTest : public UpdateTest {
protected:
    void TearDown() override {
        // 0 takes the override away. The reset has to follow, or the scale worked out for the last
        // test would stay in use.
        SetScreenDpiOverride(0);
        ResetScreenScaleForTesting();
        UpdateTest::TearDown();
    }
};

TEST_F(UpdateDialogTest, TheImagesFolderFollowsTheScreenScale) {
    struct Case {
        int dpi;
        const wchar_t* folder;
    };
    // The scale is the DPI over 96, taken down to a folder step: 110 is about 114 % and gets 100,
    // although 125 is nearer. Above the largest step it stays there, so 300, about 312 %, gets
    // 250.
    for (const Case c : {Case{96, L"100"}, Case{110, L"100"}, Case{120, L"125"}, Case{144, L"150"},
                         Case{192, L"200"}, Case{240, L"250"}, Case{300, L"250"}}) {
        SetScreenDpiOverride(c.dpi);
        ResetScreenScaleForTesting();
        SetClientUiFolder(L"/opt/rf/UIConfig");
        EXPECT_EQ(ClientUiFolder(), L"/opt/rf/UIConfig");
        EXPECT_EQ(ClientImagesFolder(), std::wstring(L"/opt/rf/UIConfig/images/") + c.folder)
            << c.dpi;
    }
}

// The controller a dialog on its own needs: a fixed change log at once.
class FixedController : public UpdateDisplayController {
public:
    std::wstring GetProductName() override { return L"Kestra Reelforge 4"; }
    void FetchChangeLog(UpdateDisplayDlg& dialog) override {
        // Five letters and the terminator.
        auto text = std::make_unique<wchar_t[]>(6);
        std::wcscpy(text.get(), L"fixed");
        // The message carries a bare pointer: release gives up the array, which from then on
        // belongs to the dialog that handles the message. Being posted, it arrives only when
        // messages are pumped.
        dialog.PostMessage(UpdateDisplayDlg::kChangeLogArrived, 0,
                           reinterpret_cast<LPARAM>(text.release()));
    }
    // One letter for each answer, so the string shows both their order and their number.
    void OnDownload() override { answers += L"D"; }
    void OnRemindLater() override { answers += L"R"; }
    void OnIgnore() override { answers += L"I"; }
    std::wstring answers;
};

TEST_F(UpdateDialogTest, TheDialogShowsItsTextsBannerAndChangeLog) {
    rf::mfc::test::EnsureApplication();
    SetScreenDpiOverride(144);
    ResetScreenScaleForTesting();
    SetClientUiFolder(Utf8ToWide(RF_PROGRAM_DIR "/UIConfig"));
    FixedController controller;
    TestContext context;
    UpdateDisplayDlg dialog(&controller, &context, nullptr);
    ASSERT_TRUE(dialog.Create(UpdateDisplayDlg::kTemplateId, nullptr));
    // Delivers the posted change log; before this the dialog can't show it yet.
    rf::mfc::test::PumpMessages();
    CString caption;
    dialog.GetWindowText(caption);
    EXPECT_EQ(std::wstring(caption.GetString()), L"Update Available");
    const std::wstring description = ControlText(dialog, UpdateDisplayDlg::kDescriptionId);
    EXPECT_EQ(description.find(L"An update for Kestra Reelforge 4 is available."), 0u)
        << "the %s filled in";
    EXPECT_EQ(ControlText(dialog, UpdateDisplayDlg::kChangeLogId), L"fixed");
    auto* banner = dynamic_cast<CStatic*>(dialog.GetDlgItem(UpdateDisplayDlg::kBannerId));
    ASSERT_NE(banner, nullptr);
    BITMAP info{};
    ASSERT_TRUE(banner->GetBitmap() && ::GetObject(banner->GetBitmap(), sizeof info, &info));
    EXPECT_EQ(info.bmWidth, 690) << "the 150 % banner";
    ::SendMessage(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
    // SendMessage returns only after the dialog has handled the click, so the answer is already
    // recorded.
    EXPECT_EQ(controller.answers, L"R") << "closing postpones";
    dialog.DestroyWindow();

    // A folder that doesn't exist, and no context either: the dialog has to be created all the
    // same, only without its picture.
    SetClientUiFolder(Utf8ToWide(folder.File("nowhere")));
    UpdateDisplayDlg bare(&controller, nullptr, nullptr);
    ASSERT_TRUE(bare.Create(UpdateDisplayDlg::kTemplateId, nullptr));
    auto* empty = dynamic_cast<CStatic*>(bare.GetDlgItem(UpdateDisplayDlg::kBannerId));
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->GetBitmap(), nullptr) << "a missing banner leaves it empty";
    bare.DestroyWindow();
}

} // namespace
