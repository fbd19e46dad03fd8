#include "notices/HeraldClient.h"

#include "notices/HeraldLog.h"
#include "notices/MandatoryUpdateDlg.h"
#include "notices/UpdateFolder.h"
#include "platform/mfc/ModalAnswers.h"
#include "platform/mfc/TestSupport.h"
#include "platform/mfc/WinUser.h"
#include "platform/win/LockFile.h"
#include "platform/win/Process.h"
#include "shell/ProductName.h"
#include "tests/notices/NoticesFixture.h"

#include <fstream>
#include <sstream>

namespace {

// The stub with its launches of Herald recorded instead of made.
class RecordingStub : public QorID::Herald2Stub {
public:
    // The last argument, 933, is the running build that the seeded update versions are measured
    // against: 934 counts as newer, 933 does not.
    RecordingStub(QorID::AppContext* owner, std::wstring program)
        : Herald2Stub(owner, kTestProductKey, L"KestraReelforge4", L"Kestra Reelforge 4",
                      std::move(program), 933) {}
    // Reports success without launching anything, so the calling code goes on as it would after a
    // real start.
    bool StartHerald() override {
        ++starts;
        return true;
    }
    int starts = 0;
};

class HeraldClientTest : public NoticesTest {
protected:
    void SetUp() override {
        NoticesTest::SetUp();
        rf::mfc::test::EnsureApplication();
        // The opener captures this fixture and is held statically, so TearDown has to clear it
        // before the fixture is destroyed. Returning true reports every address as opened.
        QorID::Herald2Stub::SetOpener([this](std::wstring_view address) {
            opened.emplace_back(address);
            return true;
        });
    }
    // Shutdown comes first because it still writes the last run time, which needs the base
    // fixture's set-up. It also runs when a test never initialised the client or has already shut
    // it down, so it must put up with both.
    void TearDown() override {
        QorID::HeraldClient::Shutdown();
        QorID::Herald2Stub::SetOpener(nullptr);
        rf::mfc::test::ClearAnswers();
        NoticesTest::TearDown();
    }
    // The stub moves into the client, so the returned pointer is for looking at its counters
    // before Shutdown and must not be used afterwards.
    RecordingStub* StartRecording() {
        auto stub = std::make_unique<RecordingStub>(&context, L"/nowhere/herald");
        RecordingStub* kept = stub.get();
        EXPECT_TRUE(QorID::HeraldClient::InitializeWithStub(&context, std::move(stub)));
        return kept;
    }
    static void AnswerMandatoryDialog(int button) {
        rf::mfc::test::AnswerNextDialog([button](HWND dialog) {
            ::SendMessage(dialog, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED), 0);
        });
    }

    TestContext context;
    std::vector<std::wstring> opened;
};

// Before initialisation the start-up checks answer "continue", so an absent client does not hold
// up the program. A null context is refused and leaves the client uninitialised.
TEST_F(HeraldClientTest, AnswersNothingOutsideItsInitialisedState) {
    EXPECT_EQ(QorID::HeraldClient::GetHerald(), nullptr);
    EXPECT_EQ(
        QorID::HeraldClient::RunStartupChecks(nullptr, QorID::MandatoryUpdatePolicy::Mandatory),
        QorID::kStartupContinue);
    EXPECT_FALSE(QorID::HeraldClient::CheckForUpdates(nullptr, QorID::kManualUpdateCheck, true));
    EXPECT_FALSE(QorID::HeraldClient::Initialize(nullptr, L"id", L"/x", 1));
    EXPECT_EQ(QorID::HeraldClient::GetHerald(), nullptr);
}

TEST_F(HeraldClientTest, RecordsTheLastRunTimeAtStartAndAtEnd) {
    ASSERT_TRUE(QorID::HeraldClient::Initialize(&context, L"KestraReelforge4", L"", 933));
    const std::uint64_t started = LastRunTime();
    // A floor, not an exact time: it rules out a missing or zero value without tying the test to
    // the clock.
    EXPECT_GT(started, 1700000000u);
    ASSERT_NE(QorID::HeraldClient::GetHerald(), nullptr);
    ASSERT_NE(QorID::HeraldClient::GetBannerAds(), nullptr);
    EXPECT_EQ(QorID::HeraldClient::GetBannerAds()->GetCount(), 0u) << "made empty";
    EXPECT_EQ(QorID::HeraldClient::GetStub()->GetProductName(), L"Kestra Reelforge 4");

    // Replaces the start time with 1, because the value written at the start would pass the
    // comparison below even if Shutdown wrote nothing.
    QorID::RegStorage().SetQword(HKEY_CURRENT_USER, HeraldKey(), kHeraldValueLastRunTime, 1,
                                 KEY_ALL_ACCESS);
    QorID::HeraldClient::Shutdown();
    EXPECT_GE(LastRunTime(), started) << "written again at the end";
    EXPECT_EQ(QorID::HeraldClient::GetHerald(), nullptr);
    EXPECT_EQ(QorID::HeraldClient::GetBannerAds(), nullptr);
}

TEST_F(HeraldClientTest, AnUpdateIsMandatoryOnlyForANewerBuild) {
    const RecordingStub* stub = StartRecording();
    (void)stub;
    struct Case {
        const wchar_t* uv; // null: missing
        bool pending;
    };
    // A build that does not fit 32 bits is refused rather than read as the largest build.
    const Case cases[] = {{nullptr, false},       {L"", false},          {L"0", false},
                          {L"abc", false},        {L"933", false},       {L"934", true},
                          {L" 940x", true},       {L"-5", false},        {L"2147483647", true},
                          {L"2147483648", false}, {L"4294968229", false}};
    // The version is read as a leading number: " 940x" gives 940, which is above 933, while "abc"
    // and an empty text give no newer build. 2147483647 is the largest signed 32-bit value and is
    // accepted; 2147483648 is one past it and is refused.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.uv ? WideToUtf8(c.uv) : "missing");
        // Nothing deletes the value between turns, so the missing case works only as the first
        // row.
        if (c.uv)
            SeedText(kHeraldValueUpdateVersion, c.uv);
        EXPECT_EQ(QorID::HeraldClient::GetStub()->IsMandatoryUpdatePending(), c.pending);
        SeedText(kHeraldValueUpdateAddress, L"https://example.test/update");
        opened.clear();
        // The address is valid in every turn, so whether anything opens depends on the version
        // alone.
        EXPECT_EQ(QorID::HeraldClient::GetStub()->OpenMandatoryUpdateDownload(), c.pending);
        EXPECT_EQ(opened.size(), c.pending ? 1u : 0u);
    }
}

TEST_F(HeraldClientTest, OnlyAWebAddressIsOpenedForTheDownload) {
    StartRecording();
    // 950 is above 933, so an update is pending throughout and the address alone decides the
    // outcome.
    SeedText(kHeraldValueUpdateVersion, L"950");
    // Covers other schemes, a bare path, a web scheme with no host after it, and an empty text.
    for (const wchar_t* address :
         {L"file:///etc/passwd", L"/usr/bin/xterm", L"ftp://x/y", L"https://", L""}) {
        SCOPED_TRACE(WideToUtf8(address));
        SeedText(kHeraldValueUpdateAddress, address);
        EXPECT_FALSE(QorID::HeraldClient::GetStub()->OpenMandatoryUpdateDownload());
    }
    EXPECT_TRUE(opened.empty());
    // The scheme is matched without regard to case, and the address reaches the opener exactly as
    // it was stored.
    SeedText(kHeraldValueUpdateAddress, L"HTTPS://example.test/u");
    EXPECT_TRUE(QorID::HeraldClient::GetStub()->OpenMandatoryUpdateDownload());
    EXPECT_EQ(opened, std::vector<std::wstring>{L"HTTPS://example.test/u"});
}

TEST_F(HeraldClientTest, StartupChecksAskOnlyForAPendingMandatoryUpdate) {
    struct Case {
        const char* what;
        QorID::MandatoryUpdatePolicy policy;
        const wchar_t* uv;
        const wchar_t* udu; // null: missing
        int button;         // the dialog's answer, 0 when no dialog is expected
        int result;
        int starts;
        size_t opens;
    };
    const auto mandatory = QorID::MandatoryUpdatePolicy::Mandatory;
    // Herald is started in exactly the rows where start-up continues. Choosing the update opens
    // the address and closes the program; if there is no address to open, start-up continues
    // instead. Dismissing the dialog closes the program without opening anything.
    const Case cases[] = {
        {"policy off", QorID::MandatoryUpdatePolicy::Optional, L"950", L"https://u", 0,
         QorID::kStartupContinue, 1, 0},
        {"not pending", mandatory, L"933", L"https://u", 0, QorID::kStartupContinue, 1, 0},
        {"update chosen", mandatory, L"950", L"https://u", IDOK, QorID::kStartupClose, 0, 1},
        {"update chosen without udu", mandatory, L"950", nullptr, IDOK, QorID::kStartupContinue, 1,
         0},
        {"closed", mandatory, L"950", L"https://u", IDCANCEL, QorID::kStartupClose, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Removes the address left by the previous turn; without this, the row with no udu would
        // find the earlier one and open it.
        QorID::RegStorage().DeleteValue(HKEY_CURRENT_USER, HeraldKey(), kHeraldValueUpdateAddress,
                                        KEY_ALL_ACCESS);
        SeedText(kHeraldValueUpdateVersion, c.uv);
        if (c.udu)
            SeedText(kHeraldValueUpdateAddress, c.udu);
        RecordingStub* stub = StartRecording();
        opened.clear();
        bool asked = false;
        // The answer has to be queued before the checks run, because the modal dialog would
        // otherwise hold the call with nobody to close it. Rows with button 0 queue none, and
        // asked must then stay false.
        if (c.button)
            rf::mfc::test::AnswerNextDialog([&](HWND dialog) {
                asked = true;
                ::SendMessage(dialog, WM_COMMAND, MAKEWPARAM(c.button, BN_CLICKED), 0);
            });
        EXPECT_EQ(QorID::HeraldClient::RunStartupChecks(nullptr, c.policy), c.result);
        EXPECT_EQ(asked, c.button != 0);
        EXPECT_EQ(stub->starts, c.starts);
        EXPECT_EQ(opened.size(), c.opens);
        // Drops an answer that was never used, since it refers to locals of this turn, and then
        // ends this client so that the next turn can initialise a new one.
        rf::mfc::test::ClearAnswers();
        QorID::HeraldClient::Shutdown();
    }
}

TEST_F(HeraldClientTest, TheMandatoryDialogNamesTheProduct) {
    QorID::MandatoryUpdateDlg dialog(&context, nullptr);
    std::wstring caption, text;
    HICON icon = nullptr;
    // Runs while the dialog is open, which is the only time its controls can be read. The cancel
    // command at the end is what lets DoModal return; the values are compared after that.
    rf::mfc::test::AnswerNextDialog([&](HWND window) {
        CWnd* wnd = CWnd::FromHandle(window);
        CString value;
        wnd->GetWindowText(value);
        caption = value.GetString();
        wnd->GetDlgItem(QorID::MandatoryUpdateDlg::kTextId)->GetWindowText(value);
        text = value.GetString();
        icon = reinterpret_cast<HICON>(
            wnd->GetDlgItem(QorID::MandatoryUpdateDlg::kIconId)->SendMessage(STM_GETICON));
        ::SendMessage(window, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
    });
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    EXPECT_EQ(caption, L"Kestra Reelforge 4");
    EXPECT_EQ(text, L"An update to Kestra Reelforge 4 is available. To continue using Kestra "
                    L"Reelforge 4, you must apply the update.");
    EXPECT_NE(icon, nullptr) << "the system's warning icon";
    // Both %s marks are replaced, while %d and the lone % stay as they are. The %s inside the name
    // "50%s" is not expanded again.
    EXPECT_EQ(QorID::FillDisplayName(L"%s and %d %s%", L"50%s"), L"50%s and %d 50%s%")
        << "the name is text, never a format";
}

TEST_F(HeraldClientTest, TheUnreadCountAndMessageTimeFollowTheValues) {
    StartRecording();
    QorID::IQorIDHerald* herald = QorID::HeraldClient::GetHerald();
    ASSERT_NE(herald, nullptr);
    // With no value stored yet, the count reads as zero.
    EXPECT_EQ(herald->GetUnreadMessageCount(), 0u);
    SeedDword(kHeraldValueUnreadCount, 3);
    SeedText(kHeraldValueLastMessageTime, L"2026-12-19-20-05-09");
    EXPECT_EQ(herald->GetUnreadMessageCount(), 3u);
    const QorID::HeraldLastMessageTime time = herald->GetLastMessageTime();
    EXPECT_EQ(
        std::vector<int>({time.year, time.month, time.day, time.hour, time.minute, time.second}),
        std::vector<int>({2026, 12, 19, 20, 5, 9}));

    // The first text has hour 24, outside 0 to 23, and the second lacks its seconds. Either one
    // makes the whole time fall back to 1970 with hour 0, while the unread count stays at 3.
    for (const wchar_t* text : {L"2026-12-19-24-05-09", L"2026-12-19-20-05"}) {
        SCOPED_TRACE(WideToUtf8(text));
        SeedText(kHeraldValueLastMessageTime, text);
        const QorID::HeraldLastMessageTime fallback = herald->GetLastMessageTime();
        EXPECT_EQ(fallback.year, 1970);
        EXPECT_EQ(fallback.hour, 0);
        EXPECT_EQ(herald->GetUnreadMessageCount(), 3u);
    }
    // Two bytes of binary data are not a DWORD, so the count falls back to 0 and is not pieced
    // together from them.
    SeedBytes(kHeraldValueUnreadCount, REG_BINARY, std::string(2, '\x05'));
    EXPECT_EQ(herald->GetUnreadMessageCount(), 0u);
    EXPECT_TRUE(herald->SetCanDisplayNotification(true));
}

TEST_F(HeraldClientTest, AnEmptyHeraldPathOrProductIdStartsNothing) {
    TestContext owner;
    // Each pair leaves one part empty and the other filled, so the refusal can be traced to the
    // empty part.
    for (const auto& [id, program] : {std::pair<const wchar_t*, const wchar_t*>{L"", L"/bin/true"},
                                      {L"KestraReelforge4", L""}}) {
        QorID::Herald2Stub stub(&owner, kTestProductKey, id, L"Kestra Reelforge 4", program, 933);
        EXPECT_FALSE(stub.StartHerald());
        EXPECT_FALSE(stub.ShowMessageCenter());
    }
}

TEST_F(HeraldClientTest, AnUpdateCheckMakesTheUpdateFolderAndLogsTheSilentCheckMarker) {
    // Seeded before the first check, since the log lines read at the end depend on this switch.
    SeedDword(kLogSwitchValue, 1, HKEY_CURRENT_USER, kHeraldKey);
    const std::string update = DataHome() + "/Qor Systems/QorIDHerald2/20/update";
    // Without a product id the check ends before it makes the update folder.
    QorID::Herald2Stub noProduct(&context, kTestProductKey, L"", L"K", L"", 933);
    EXPECT_FALSE(noProduct.CheckForUpdates(QorID::kSilentUpdateCheck, false, nullptr));
    EXPECT_FALSE(std::filesystem::exists(update));

    QorID::Herald2Stub stub(&context, kTestProductKey, L"KestraReelforge4", L"K", L"", 933);
    EXPECT_FALSE(stub.CheckForUpdates(QorID::kSilentUpdateCheck, false, nullptr));
    EXPECT_TRUE(std::filesystem::is_directory(update));
    {
        // Another program's check holds the marker.
        CLockFile other(kSilentCheckEventName);
        // While this shared lock is held, the stub's check finds the marker already there and logs
        // state 1. The silent check before it found no holder and logged state 0.
        ASSERT_EQ(other.TryLockShared(), CLockFile::Result::Acquired);
        // Queued first because the manual check reports its result in a modal box; the silent
        // check above shows none and needs no answer.
        rf::mfc::test::AnswerNextMessageBox(IDOK);
        EXPECT_FALSE(stub.CheckForUpdates(QorID::kManualUpdateCheck, true, nullptr));
        const auto* box = rf::mfc::test::LastMessageBox();
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->text, L"No update is available.") << "nothing is due";
    }
    ASSERT_NE(Log::Existing(), nullptr);
    // Pushes out buffered lines, so that the file read next holds both checks.
    Log::Existing()->Impl().Flush();
    std::ifstream file(DataHome() + "/HR2.log", std::ios::binary);
    std::ostringstream bytes;
    bytes << file.rdbuf();
    const std::string line = "Silent check for updates: Event opened by client with state: ";
    const size_t first = bytes.str().find(line + "0 (0=Created, 1=Existed, 2=Failed).");
    const size_t second = bytes.str().find(line + "1 (0=Created, 1=Existed, 2=Failed).");
    // Both positions must be found before they are compared: npos is the largest size_t, so a
    // missing second line would pass the order check on its own.
    EXPECT_NE(first, std::string::npos);
    EXPECT_NE(second, std::string::npos);
    EXPECT_LT(first, second);
}

// --- the stand-in ------------------------------------------------------------------------------

class HeraldStandIn : public NoticesTest {
protected:
    int Run(const char* switchText) {
        ScopedEnv switchLog("RF_HERALD_SWITCH_LOG", folder.File("switches"));
        ScopedEnv noWindow("RF_HERALD_NO_WINDOW", "1");
        auto child = CChildProcess::Start(RF_HERALD_PROGRAM, {switchText});
        EXPECT_NE(child, nullptr);
        if (!child || !child->Wait(INFINITE))
            return -1;
        return child->ExitCode();
    }
    // A log that was never written reads as an empty string, because a stream that fails to open
    // yields no bytes.
    std::string Switches() const {
        std::ifstream file(folder.File("switches"));
        std::ostringstream text;
        text << file.rdbuf();
        return text.str();
    }
    std::string Manifest() const {
        std::ifstream file(DataHome() + "/Qor Systems/QorIDHerald2/20/update/manifest.xml",
                           std::ios::binary);
        std::ostringstream bytes;
        bytes << file.rdbuf();
        return bytes.str();
    }
};

TEST_F(HeraldStandIn, StartGivesEveryProductItsMissingValuesAndNeverOverwrites) {
    // Registers a second product whose entry holds just the registry path of its values, so /start
    // has to follow reg_path to reach them.
    const std::wstring other = L"Software\\Qor Systems\\Other\\1";
    const std::wstring product = L"Software\\Qor Systems\\QorIDHerald2\\20\\Products\\Other1";
    // The value is seeded as raw bytes: registry text is UTF-16LE, and the two zero bytes added
    // here are its terminator.
    SeedBytes(L"reg_path", REG_SZ, WideToUtf16LEBytes(other) + std::string(2, '\0'),
              HKEY_LOCAL_MACHINE, product);
    SeedText(kHeraldValueUpdateVersion, L"950");
    RegistryCloseStore(); // the stand-in writes the same store

    ASSERT_EQ(Run("/start"), 0);
    EXPECT_EQ(Switches(), "/start\n");
    std::wstring uv, udu;
    ASSERT_TRUE(ReadUpdateValues(kTestProductKey, &uv, &udu));
    EXPECT_EQ(uv, L"950") << "a seeded value stays";
    EXPECT_EQ(udu, L"");
    std::int64_t count = -1;
    EXPECT_FALSE(ReadUnreadMessageState(kTestProductKey, &count, nullptr))
        << "no message time, so no count";
    // The count value exists although the read above failed, so the failure comes from the message
    // time and not from a missing count.
    EXPECT_TRUE(HasValue(kHeraldValueUnreadCount));
    EXPECT_TRUE(HasValue(kHeraldValueUpdateVersion, HeraldKeyOf(other)));
    EXPECT_EQ(Manifest(), "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<updates>\r\n"
                          "</updates>\r\n");

    // The unnamed stream closes at the end of the statement, so the text is on disk before the
    // second run. That run must leave it alone, which shows that the manifest is written only when
    // there is none.
    std::ofstream(DataHome() + "/Qor Systems/QorIDHerald2/20/update/manifest.xml") << "seeded";
    ASSERT_EQ(Run("/start"), 0);
    EXPECT_EQ(Manifest(), "seeded");
}

TEST_F(HeraldStandIn, ShowUiIsRecorded) {
    ASSERT_EQ(Run("/showui"), 0);
    EXPECT_EQ(Switches(), "/showui\n");
    EXPECT_EQ(Run("/other"), 2);
    EXPECT_EQ(Switches(), "/showui\n");
}

} // namespace
