// The production progress window driven as its task drives it: every report comes from a thread
// of its own through blocking sends while this thread serves them. The state table, the
// progress clamps, the engine's and the upload's outcomes, the action button's rules by state
// and key, the result link, the taskbar follower and the drawing of each state.
#include "controls/RFRoundProgress.h"
#include "document/CurrentDocument.h"
#include "document/TDocument.h"
#include "effects/Direct2DManager.h"
#include "imaging/DIBFactory.h"
#include "platform/mfc/MainThreadCall.h"
#include "platform/mfc/RangeControls.h"
#include "platform/mfc/TestSupport.h"
#include "platform/mfc/WinApp.h"
#include "platform/win/NativePath.h"
#include "produce/DlgProduceProcess.h"
#include "produce/UploadServiceConfig.h"
#include "tests/platform/mfc/RecordingWnd.h"
#include "tests/platform/win/TempFolder.h"
#include "tests/settings/DialogFixture.h"

#include <atomic>
#include <cmath>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <limits>
#include <string>
#include <thread>
#include <vector>

namespace test = rf::mfc::test;

namespace {

using State = ProduceProcessState;

// Runs the work on a thread of its own while this thread serves what it sends.
void OnWorker(const std::function<void()>& work) {
    // Written by the worker and polled by this thread, so it has to be atomic.
    std::atomic<bool> done{false};
    std::thread worker([&] {
        work();
        done = true;
    });
    // A plain join here would deadlock: the worker's SendMessage returns only after this thread
    // has handled the message, so this thread keeps serving sends until the work is done.
    WaitServingSentMessages([&] { return done.load(); });
    // By now the worker has nothing left to send, so the join cannot block on a message.
    worker.join();
    // Sent messages are already handled at this point; this delivers the posted ones they left
    // behind, so a test can check its results as soon as the call returns.
    test::PumpMessages();
}

// Delivers a state change the way the task does, from another thread. The text is passed as a bare
// pointer, which stays valid because the send blocks until the window has handled it.
void SendStateFromWorker(CDlgProduceProcess& dialog, State state, const wchar_t* text = L"") {
    // The handle is read on this thread, so the worker touches no window object, just the handle.
    const HWND hwnd = dialog.GetSafeHwnd();
    OnWorker([&] {
        ::SendMessage(hwnd, WM_PRODUCE_STATE, static_cast<WPARAM>(state),
                      reinterpret_cast<LPARAM>(text));
    });
}

std::wstring WindowText(const CWnd& wnd) {
    CString text;
    wnd.GetWindowText(text);
    return text.str();
}

// The window with the engine's run replaced by a script on the task's thread.
class ScriptedRunDialog : public CDlgProduceProcess {
public:
    // Called on the task's thread, so it must be set before the job starts. Its return value
    // stands as the run's result.
    std::function<bool(CDlgProduceProcess&)> run;
    // Set on the task's thread and read by the test, hence atomic. It stays false when a job ends
    // before its run is reached.
    std::atomic<bool> ran{false};

protected:
    bool RunJob() override {
        ran = true;
        return run(*this);
    }
};

// Holds one progress window at a time, an owner window that records the messages it gets, and the
// document a job is prepared from. Addresses opened through links are collected in `opened`.
class ProduceProcessTest : public DialogTest {
protected:
    void SetUp() override {
        DialogTest::SetUp();
        ASSERT_TRUE(owner.CreateEx(0, AfxRegisterWndClass(0), L"frame", WS_POPUP,
                                   CRect(0, 0, 200, 100), nullptr, 0));
        // What the job's frame composition draws with.
        CreateDIBFactory();
        CDirect2DManager::CreateInstance();
        document.NewDocument();
        SetCurrentDocument(&document);
        // Links report their address here in place of opening it, so a test can compare exactly
        // what a click would have opened. The callback captures the fixture and must be removed
        // before the fixture goes.
        CHyperLink::SetOpener([this](std::wstring_view address) {
            opened.emplace_back(address);
            return true;
        });
    }
    void TearDown() override {
        // The dialog goes first, while its owner window, the current document and the link opener
        // are still in place.
        dialog.reset();
        SetCurrentDocument(nullptr);
        // The opener holds a pointer to this fixture; left installed, it would be called after the
        // fixture is gone.
        CHyperLink::SetOpener(nullptr);
        // TearDown also runs when the assertion in SetUp fails, and then the owner may have no
        // window.
        if (owner.GetSafeHwnd())
            owner.DestroyWindow();
        DialogTest::TearDown();
    }
    // Replaces the fixture's dialog with a fresh one that is shown but runs no job. The previous
    // dialog is deleted, so a reference from an earlier call must not be used afterwards.
    CDlgProduceProcess& Make(ProduceTarget target = ProduceTarget::File) {
        dialog = std::make_unique<CDlgProduceProcess>();
        // EXPECT and not ASSERT, because ASSERT returns from the function without a value and does
        // not compile where one is returned.
        EXPECT_TRUE(dialog->CreateProgressWindow(&owner));
        dialog->SetTarget(target);
        dialog->ShowWindow(SW_SHOW);
        test::PumpMessages();
        return *dialog;
    }
    // Counts from the last time `owner.log` was cleared. The message is posted, so pump before
    // reading the count.
    int FinishedPosts() const { return owner.Count(WM_PRODUCE_FINISHED); }
    // A job started as the frame starts it, its run scripted; the dialog is `dialog`.
    ScriptedRunDialog& StartScripted(ProduceTarget target,
                                     std::function<bool(CDlgProduceProcess&)> run,
                                     const CUploadSettings& upload = {}) {
        auto scripted = std::make_unique<ScriptedRunDialog>();
        // This reference outlives the move into `dialog` below: the move hands over ownership and
        // leaves the object where it is.
        ScriptedRunDialog& d = *scripted;
        // Has to come before the start calls, since the task may call the script as soon as its
        // thread exists.
        d.run = std::move(run);
        EXPECT_TRUE(d.CreateProgressWindow(&owner));
        d.SetTarget(target);
        d.SetUploadSettings(upload);
        d.ShowWindow(SW_SHOW);
        // The reset comes before the Preparing state and the start, so the job begins without a
        // cancel request left from an earlier run.
        d.ResetForNewRun();
        // Sent from the window's own thread, so the handler runs at once and the state is set
        // before the job starts.
        d.SendMessage(WM_PRODUCE_STATE, static_cast<WPARAM>(State::Preparing),
                      reinterpret_cast<LPARAM>(L""));
        if (target == ProduceTarget::File)
            d.StartRender();
        else
            d.StartRenderAndUpload();
        // Stored only after the job has started. A script should therefore use the dialog it is
        // given as its argument and not the fixture's `dialog`, which may still be null or the
        // previous one.
        dialog = std::move(scripted);
        return d;
    }
    // Serves the task's blocking reports until it ends, then delivers what was posted. Without the
    // serving, the task would hang in its next send and never finish.
    void WaitForTheTask() {
        WaitServingSentMessages([this] { return !dialog->IsTaskRunning(); });
        test::PumpMessages();
    }

    // Members are destroyed in reverse order, so the dialog would still go before its owner and
    // the document if TearDown had not released it.
    CTDocument document;
    RecordingWnd owner;
    std::unique_ptr<CDlgProduceProcess> dialog;
    std::vector<std::wstring> opened;
};

// Each row starts from known marks: the text "before" in the status and the button, and 40 on the
// bar. Whatever still shows its mark afterwards was left alone by the state.
TEST_F(ProduceProcessTest, EachStateSetsItsTextButtonAndBar) {
    const wchar_t* const kBefore = L"before";
    const struct {
        State state;
        ProduceTarget target;
        const wchar_t* text;   // the failure text the message carries
        const wchar_t* status; // null: unchanged
        const wchar_t* button; // null: unchanged
        // 40 means the state keeps the position sent beforehand. Idle, Preparing and Cancelled put
        // it back to 0, and Complete moves it to 100.
        int position;
        // A finished file job shows the link, while a finished upload without an address does not,
        // as the two Complete rows show.
        bool link;
    } rows[] = {
        {State::Idle, ProduceTarget::File, L"", nullptr, L"Cancel", 0, false},
        {State::Preparing, ProduceTarget::File, L"", nullptr, L"Cancel", 0, false},
        {State::Rendering, ProduceTarget::File, L"", L"Rendering...", nullptr, 40, false},
        {State::Rendering, ProduceTarget::Vimeo, L"", L"Step 1 of 2: Rendering", nullptr, 40,
         false},
        {State::RenderFailed, ProduceTarget::File, L"", L"Producing Failed!", L"Finish", 40, false},
        {State::Uploading, ProduceTarget::YouTube, L"", L"Step 2 of 2: Uploading", nullptr, 40,
         false},
        {State::UploadFailed, ProduceTarget::YouTube, L"No response.",
         L"Uploading Failed! \nNo response.", L"Finish", 40, false},
        {State::Cancelled, ProduceTarget::File, L"", L"Your file rendering has been canceled.",
         L"OK", 0, false},
        {State::Complete, ProduceTarget::File, L"", L"Complete", L"Finish", 100, true},
        {State::Complete, ProduceTarget::Vimeo, L"", L"Complete", L"Finish", 100, false},
        {static_cast<State>(9), ProduceTarget::File, L"", nullptr, nullptr, 40, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(static_cast<int>(row.state));
        SCOPED_TRACE(static_cast<int>(row.target));
        CDlgProduceProcess& d = Make(row.target);
        d.ResetForNewRun();
        d.StatusText().SetText(kBefore);
        d.ActionButton().SetWindowText(kBefore);
        const HWND hwnd = d.GetSafeHwnd();
        // Puts the bar at 40 before the state arrives, so a kept position differs from both a
        // cleared and a full one.
        OnWorker([&] { ::SendMessage(hwnd, WM_PRODUCE_UPLOAD_PROGRESS, 40, 0); });
        SendStateFromWorker(d, row.state, row.text);
        // Also holds for the value 9, which no row describes: the number is stored, while the
        // text, button and bar keep their marks.
        EXPECT_EQ(d.GetState(), row.state);
        EXPECT_EQ(d.StatusText().GetText().str(), row.status ? row.status : kBefore);
        EXPECT_EQ(WindowText(d.ActionButton()), row.button ? row.button : kBefore);
        EXPECT_EQ(d.Progress().GetPos(), row.position);
        // The taskbar entry has to follow the bar in every row, including those where the state
        // moves it.
        EXPECT_EQ(d.Taskbar().GetProgressCompleted(), static_cast<ULONGLONG>(row.position));
        EXPECT_EQ(d.ResultLink().IsWindowVisible() != FALSE, row.link);
    }
}

TEST_F(ProduceProcessTest, StartsWithItsOwnTaskbarEntryCentredAndPreparing) {
    CDlgProduceProcess& d = Make();
    EXPECT_NE(d.GetExStyle() & WS_EX_APPWINDOW, 0u);
    EXPECT_EQ(d.GetOwner(), &owner);
    EXPECT_EQ(d.Taskbar().GetProgressState(), TBPF_NORMAL);
    EXPECT_EQ(d.Taskbar().GetWindow(), d.GetSafeHwnd());
    EXPECT_EQ(WindowText(d), L"Kestra Reelforge 4");
    EXPECT_EQ(d.StatusText().GetText(), L"Preparing...");
    EXPECT_EQ(WindowText(d.ActionButton()), L"Cancel");
    RECT work{};
    ASSERT_TRUE(::SystemParametersInfo(SPI_GETWORKAREA, 0, &work, 0));
    CRect window;
    d.GetWindowRect(&window);
    // The tolerance of one pixel covers integer halving when the window or the work area has an
    // odd size.
    EXPECT_NEAR(window.CenterPoint().x, (work.left + work.right) / 2, 1);
    EXPECT_NEAR(window.CenterPoint().y, (work.top + work.bottom) / 2, 1);
}

// The share is cut to a whole percent and held to 0 to 100: 33.9 of 100 shows 33, 1 of 3 shows 33,
// 150 of 100 shows 100 and -5 of 100 shows 0. A total that is zero, negative or not a number, or a
// done value that is not a number, leaves the bar as it was.
TEST_F(ProduceProcessTest, TheRenderProgressIsClampedAndGoesStraightToTheBar) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct {
        double done, total;
        // The row 1e300 of 1e-300 divides to infinity, which must be clamped to 100 before any
        // conversion to an integer, as that conversion would be undefined.
        int shown; // -1: unchanged
    } rows[] = {
        {50, 100, 50},  {33.9, 100, 33},      {1, 3, 33},      {150, 100, 100},
        {-5, 100, 0},   {5, 0, -1},           {5, -10, -1},    {5, nan, -1},
        {nan, 100, -1}, {1e300, 1e-300, 100}, {100, 100, 100},
    };
    CDlgProduceProcess& d = Make();
    for (const auto& row : rows) {
        SCOPED_TRACE(std::to_string(row.done) + " of " + std::to_string(row.total));
        // Seven is a value no row produces, so a report that is ignored can be told from one that
        // is shown as 0.
        OnWorker([&] { ::SendMessage(d.GetSafeHwnd(), WM_PRODUCE_UPLOAD_PROGRESS, 7, 0); });
        OnWorker([&] { d.OnTranscodeProgress(row.done, row.total); });
        // For 5 of 0 the marker -1 selects 7, the position sent just before; for 33.9 of 100 it is
        // the row's own 33.
        const int expected = row.shown < 0 ? 7 : row.shown;
        EXPECT_EQ(d.Progress().GetPos(), expected);
        EXPECT_EQ(d.Taskbar().GetProgressCompleted(), static_cast<ULONGLONG>(expected));
        EXPECT_EQ(d.Taskbar().GetProgressTotal(), 100u);
    }
}

TEST_F(ProduceProcessTest, TheUploadProgressIsClamped) {
    CDlgProduceProcess& d = Make(ProduceTarget::YouTube);
    // The order matters for the last pair: 5000 leaves the bar at 100, so -1 has to move it to
    // reach 0. One window serves all the pairs.
    for (const auto& [given, shown] : std::vector<std::pair<int, int>>{
             {0, 0}, {42, 42}, {100, 100}, {101, 100}, {5000, 100}, {-1, 0}}) {
        SCOPED_TRACE(given);
        OnWorker([&] { d.OnUploadProgress(given); });
        EXPECT_EQ(d.Progress().GetPos(), shown);
        EXPECT_EQ(d.Taskbar().GetProgressCompleted(), static_cast<ULONGLONG>(shown));
    }
}

TEST_F(ProduceProcessTest, TheEnginesOutcomeSetsTheStateByTarget) {
    const struct {
        // A plain int, so that numbers outside the engine's three outcomes can be reported too; 3
        // and -1 leave the state at Rendering.
        int status;
        ProduceTarget target;
        State state;
    } rows[] = {
        {QorVE::kJobDone, ProduceTarget::File, State::Complete},
        {QorVE::kJobDone, ProduceTarget::YouTube, State::Uploading},
        {QorVE::kJobDone, ProduceTarget::Vimeo, State::Uploading},
        {QorVE::kJobCancelled, ProduceTarget::File, State::Cancelled},
        {QorVE::kJobFailed, ProduceTarget::Vimeo, State::RenderFailed},
        {3, ProduceTarget::File, State::Rendering},
        {-1, ProduceTarget::File, State::Rendering},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.status);
        CDlgProduceProcess& d = Make(row.target);
        // The task's own target is taken when a job starts; without a job, from the window.
        d.SetTarget(row.target);
        // Starting from Rendering makes an ignored status visible, since each known outcome leads
        // to another state.
        SendStateFromWorker(d, State::Rendering);
        OnWorker([&] { d.OnTranscodeFinished(row.status); });
        EXPECT_EQ(d.GetState(), row.state);
    }
}

TEST_F(ProduceProcessTest, TheUploadsOutcomeSetsTheStateAndTheLink) {
    CUploadServiceConfig config;
    // The link is held against this host. An https address on it opens, while an http address on
    // the same host and a file address do not. The configuration is saved before the windows are
    // made.
    config.Service(CUploadServiceConfig::kYouTube).webHost = L"www.tube.test";
    ASSERT_TRUE(config.Save());
    const struct {
        const char* name;
        int status, error;
        // Shown after "Uploading Failed!" when the upload fails; a cancelled upload ignores it and
        // shows the fixed cancel text.
        const wchar_t* message;
        const wchar_t* url;
        State state;
        const wchar_t* statusText;
        // Depends on whether a successful result carries an address at all. An address that will
        // not open still shows the link.
        bool link;
        const wchar_t* opens; // null: nothing
    } rows[] = {
        {"success with a link", kUploadSucceeded, 0, L"", L"https://www.tube.test/watch?v=a1",
         State::Complete, L"Complete", true, L"https://www.tube.test/watch?v=a1"},
        {"success without a link", kUploadSucceeded, 0, L"", L"", State::Complete, L"Complete",
         false, nullptr},
        {"a link off the service's site", kUploadSucceeded, 0, L"", L"file:///etc/passwd",
         State::Complete, L"Complete", true, nullptr},
        {"a plain http link", kUploadSucceeded, 0, L"", L"http://www.tube.test/watch?v=a1",
         State::Complete, L"Complete", true, nullptr},
        {"cancelled by the user", kUploadFailed, kUploadErrorCancelled, L"User Canceled.", L"",
         State::Cancelled, L"Your file rendering has been canceled.", false, nullptr},
        {"failed", kUploadFailed, kUploadErrorRequest, L"Internet Connection Error.", L"",
         State::UploadFailed, L"Uploading Failed! \nInternet Connection Error.", false, nullptr},
        {"another status", 5, 0, L"", L"https://www.tube.test/x", State::Uploading,
         L"Step 2 of 2: Uploading", false, nullptr},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        opened.clear();
        CDlgProduceProcess& d = Make(ProduceTarget::YouTube);
        d.ResetForNewRun();
        // The unknown status 5 must leave this state and its text alone, even though that result
        // carries an address.
        SendStateFromWorker(d, State::Uploading);
        // Lives on this thread's stack and is passed by pointer, which holds because OnWorker
        // joins the worker before it returns.
        CUploadResult result;
        result.status = row.status;
        result.errorCode = row.error;
        result.message = row.message;
        result.url = row.url;
        OnWorker([&] { d.OnUploadResult(&result); });
        EXPECT_EQ(d.GetState(), row.state);
        EXPECT_EQ(d.StatusText().GetText().str(), row.statusText);
        ASSERT_EQ(d.ResultLink().IsWindowVisible() != FALSE, row.link);
        if (row.link) {
            EXPECT_EQ(d.ResultLink().GetLinkText(), L"Open your YouTube file in a browser.");
            EXPECT_EQ(d.ResultLink().GetTooltip(), d.ResultLink().GetLinkText());
            // A click is a press followed by a release inside the link, so both messages are
            // needed.
            d.ResultLink().SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(2, 2));
            d.ResultLink().SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(2, 2));
            test::PumpMessages();
            // Comparing the whole list also catches an address that is opened twice, or one that
            // is opened when it should be refused.
            EXPECT_EQ(opened, row.opens ? std::vector<std::wstring>{row.opens}
                                        : std::vector<std::wstring>{});
        }
    }
    CDlgProduceProcess& d = Make(ProduceTarget::YouTube);
    SendStateFromWorker(d, State::Uploading);
    // A null result is ignored, and the window stays in Uploading.
    OnWorker([&] { d.OnUploadResult(nullptr); });
    EXPECT_EQ(d.GetState(), State::Uploading);
}

// The movie itself is never created, so it is the folder's existence that decides whether the
// click opens anything. The link is shown in either case.
TEST_F(ProduceProcessTest, TheFileTargetsLinkOpensTheOutputsFolderWhenItExists) {
    TempFolder out;
    const struct {
        std::string folder; // below `out`
        bool exists;
    } cases[] = {
        {"", true},
        {"missing/", false},
        // Names the locale's conversion cannot encode.
        {"Urlaub \xC3\xA4\xC3\xB6 \xE6\x98\xA0\xE7\x94\xBB/", true},
        {"\xD0\xBA\xD0\xB8\xD0\xBD\xD0\xBE-missing/", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.folder);
        opened.clear();
        const std::string folder = out.File(c.folder);
        if (c.exists)
            std::filesystem::create_directories(folder);
        CDlgProduceProcess& d = Make(ProduceTarget::File);
        CProduceSettings settings;
        // The path is built in UTF-8 and converted as a whole, so folder names outside the
        // locale's encoding reach the window unchanged.
        settings.outputPath = CString(Utf8ToWide(folder + "movie \xC3\xA9.mp4").c_str());
        d.SetProduceSettings(settings);
        SendStateFromWorker(d, State::Complete);
        ASSERT_TRUE(d.ResultLink().IsWindowVisible());
        EXPECT_EQ(d.ResultLink().GetLinkText(), L"Show file in the file manager.");
        d.ResultLink().SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(2, 2));
        d.ResultLink().SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(2, 2));
        test::PumpMessages();
        // The address opened has no slash at its end, so "missing/" style names are cut back
        // before comparing. The empty check keeps `back()` from being called on an empty string.
        std::string expected = folder;
        while (!expected.empty() && expected.back() == '/')
            expected.pop_back();
        EXPECT_EQ(opened, c.exists ? std::vector<std::wstring>{Utf8ToWide(expected)}
                                   : std::vector<std::wstring>{});
    }
}

// Four behaviours by state: Idle hides the window, Preparing ignores the action, a running job is
// asked to cancel and its button is disabled, and an ended job goes back to Idle with one finished
// message to the owner. In that last case the window stays visible.
TEST_F(ProduceProcessTest, TheActionDoesWhatTheStateAsks) {
    const struct {
        State state;
        State after;
        bool cancel;
        bool enabled;
        int finishedPosts;
        bool visible;
    } rows[] = {
        {State::Idle, State::Idle, false, true, 0, false},
        {State::Preparing, State::Preparing, false, true, 0, true},
        {State::Rendering, State::Rendering, true, false, 0, true},
        {State::Uploading, State::Uploading, true, false, 0, true},
        {State::RenderFailed, State::Idle, false, true, 1, true},
        {State::UploadFailed, State::Idle, false, true, 1, true},
        {State::Cancelled, State::Idle, false, true, 1, true},
        {State::Complete, State::Idle, false, true, 1, true},
    };
    // The button, the title strip's close box, the close request and Enter are one action.
    const std::vector<std::pair<const char*, std::function<void(CDlgProduceProcess&)>>> ways = {
        {"button",
         [](CDlgProduceProcess& d) {
             // Built as a real button notification, with the id and code packed in wParam and the
             // button's handle in lParam.
             d.SendMessage(WM_COMMAND, MAKEWPARAM(CDlgProduceProcess::kActionId, BN_CLICKED),
                           reinterpret_cast<LPARAM>(d.ActionButton().GetSafeHwnd()));
         }},
        {"close box",
         [](CDlgProduceProcess& d) {
             d.SendMessage(WM_COMMAND, MAKEWPARAM(CCustomBaseDlg::kCloseButtonId, BN_CLICKED), 0);
         }},
        {"close request", [](CDlgProduceProcess& d) { d.SendMessage(WM_CLOSE); }},
        {"Enter",
         [](CDlgProduceProcess& d) {
             // Keys go to the window that has the focus, so the button must hold it before Enter
             // is pressed.
             d.ActionButton().SetFocus();
             test::PressKey(VK_RETURN, L"\r");
             test::ReleaseKey(VK_RETURN);
         }},
    };
    for (const auto& [way, press] : ways) {
        SCOPED_TRACE(way);
        for (const auto& row : rows) {
            SCOPED_TRACE(static_cast<int>(row.state));
            CDlgProduceProcess& d = Make();
            // Cleared after the window is made, so the count below covers just this row's action.
            owner.log.clear();
            SendStateFromWorker(d, row.state);
            press(d);
            test::PumpMessages();
            EXPECT_EQ(d.GetState(), row.after);
            // The state alone does not show a cancel: Rendering stays Rendering until the job
            // itself reports its end.
            EXPECT_EQ(d.IsCancelRequested(), row.cancel);
            EXPECT_EQ(d.ActionButton().IsWindowEnabled() != FALSE, row.enabled);
            EXPECT_EQ(FinishedPosts(), row.finishedPosts);
            EXPECT_EQ(d.IsWindowVisible() != FALSE, row.visible);
        }
    }
}

// Unlike Enter or the close box, Escape must not cancel a running job: Rendering and Uploading
// stay as they are with no cancel request. In the other states it acts as the button does.
TEST_F(ProduceProcessTest, EscapeActsOnlyWhenNoJobRuns) {
    const struct {
        State state;
        State after;
        bool visible;
    } rows[] = {
        {State::Idle, State::Idle, false},          {State::Preparing, State::Preparing, true},
        {State::Rendering, State::Rendering, true}, {State::Uploading, State::Uploading, true},
        {State::RenderFailed, State::Idle, true},   {State::UploadFailed, State::Idle, true},
        {State::Cancelled, State::Idle, true},      {State::Complete, State::Idle, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(static_cast<int>(row.state));
        CDlgProduceProcess& d = Make();
        SendStateFromWorker(d, row.state);
        d.ActionButton().SetFocus();
        test::PressKey(VK_ESCAPE, L"\x1b");
        test::ReleaseKey(VK_ESCAPE);
        test::PumpMessages();
        EXPECT_EQ(d.GetState(), row.after);
        EXPECT_FALSE(d.IsCancelRequested());
        EXPECT_EQ(d.IsWindowVisible() != FALSE, row.visible);
    }
}

TEST_F(ProduceProcessTest, AfterACancelRequestOnlyTheCancelledStateEnablesTheButton) {
    CDlgProduceProcess& d = Make();
    SendStateFromWorker(d, State::Rendering);
    // The request is made while Rendering, which disables the button until the job reports
    // Cancelled or a new run is reset.
    d.OnAction();
    ASSERT_FALSE(d.ActionButton().IsWindowEnabled());
    // A job may still pass through these states after the request, for instance when it fails
    // before it notices. None of them may enable the button again.
    for (const State state : {State::Uploading, State::RenderFailed, State::UploadFailed}) {
        SendStateFromWorker(d, state, L"Response error.");
        EXPECT_FALSE(d.ActionButton().IsWindowEnabled()) << static_cast<int>(state);
    }
    // A failed job is still dismissed by the close box or Enter.
    owner.log.clear();
    // The window is in UploadFailed here, the last state of the loop. The close box sends its own
    // command, so the disabled button does not block it.
    d.SendMessage(WM_COMMAND, MAKEWPARAM(CCustomBaseDlg::kCloseButtonId, BN_CLICKED), 0);
    test::PumpMessages();
    EXPECT_EQ(FinishedPosts(), 1);
    EXPECT_EQ(d.GetState(), State::Idle);

    SendStateFromWorker(d, State::Rendering);
    d.OnAction();
    SendStateFromWorker(d, State::Cancelled);
    EXPECT_TRUE(d.ActionButton().IsWindowEnabled());
    EXPECT_EQ(WindowText(d.ActionButton()), L"OK");

    // The next run may be cancelled again.
    SendStateFromWorker(d, State::Rendering);
    d.OnAction();
    // The reset clears the request itself and not just the button. Otherwise ContinueTranscode and
    // ContinueUpload would tell the next job to stop at once.
    d.ResetForNewRun();
    EXPECT_TRUE(d.ActionButton().IsWindowEnabled());
    EXPECT_FALSE(d.IsCancelRequested());
    EXPECT_TRUE(d.ContinueTranscode());
    EXPECT_TRUE(d.ContinueUpload());
}

TEST_F(ProduceProcessTest, ASecondJobKeepsThePreviousTextUntilRendering) {
    CDlgProduceProcess& d = Make();
    SendStateFromWorker(d, State::Complete);
    ASSERT_TRUE(d.ResultLink().IsWindowVisible());
    d.OnAction();
    d.ResetForNewRun();
    EXPECT_FALSE(d.ResultLink().IsWindowVisible());
    // Preparing clears the bar to 0 but does not write the status text, so "Complete" from the
    // first job remains until Rendering replaces it.
    SendStateFromWorker(d, State::Preparing);
    EXPECT_EQ(d.StatusText().GetText(), L"Complete");
    EXPECT_EQ(d.Progress().GetPos(), 0);
    SendStateFromWorker(d, State::Rendering);
    EXPECT_EQ(d.StatusText().GetText(), L"Rendering...");
}

TEST_F(ProduceProcessTest, EachStateIsDrawn) {
    constexpr DWORD kFill = 0x2F73BD; // the bar's fill, as the window shows it (RGB)
    CDlgProduceProcess& d = Make();
    const HWND bar = d.Progress().GetSafeHwnd();
    CRect barRect;
    d.Progress().GetClientRect(&barRect);
    // Masks off the top byte, leaving the three colour bytes to compare.
    const auto shown = [](HWND hwnd, int x, int y) {
        return test::WindowPixel(hwnd, x, y) & 0xFFFFFF;
    };
    for (const State state :
         {State::Idle, State::Preparing, State::Rendering, State::RenderFailed, State::Uploading,
          State::UploadFailed, State::Cancelled, State::Complete}) {
        SCOPED_TRACE(static_cast<int>(state));
        // States that leave the bar alone keep it half full, so the drawing is checked at 0, 50
        // and 100.
        OnWorker([&] { ::SendMessage(d.GetSafeHwnd(), WM_PRODUCE_UPLOAD_PROGRESS, 50, 0); });
        SendStateFromWorker(d, state, L"Response error.");
        // The bar is filled up to its position and not beyond.
        const int position = d.Progress().GetPos();
        const int y = barRect.Height() / 2;
        // The sample at a quarter of the width is filled from 50 up, and the one at seven eighths
        // only at 100. Both keep clear of the fill's edge at the middle.
        EXPECT_EQ(shown(bar, barRect.Width() / 4, y) == kFill, position >= 50);
        EXPECT_EQ(shown(bar, barRect.Width() * 7 / 8, y) == kFill, position == 100);
        // The status text is written in white on the body's colour.
        const HWND status = d.StatusText().GetSafeHwnd();
        CRect statusRect;
        d.StatusText().GetClientRect(&statusRect);
        int light = 0;
        for (int y = 0; y < statusRect.Height(); ++y)
            for (int x = 0; x < statusRect.Width(); ++x) {
                const DWORD pixel = shown(status, x, y);
                // Adds 1 when all three colour bytes are above 0xC0. The threshold lets through
                // the slightly darker pixels at the edges of smoothed letters.
                light += (pixel & 0xFF) > 0xC0 && ((pixel >> 8) & 0xFF) > 0xC0 &&
                         ((pixel >> 16) & 0xFF) > 0xC0;
            }
        // A low floor and not an exact count, since the number of light pixels depends on the text
        // and on how the font is drawn.
        EXPECT_GT(light, 20);
        EXPECT_EQ(shown(status, 1, 1), 0x1E252Bu);
    }
}

TEST_F(ProduceProcessTest, ATaskEndsInTheStateItsRunLeaves) {
    // Builds a script that reports half progress, then the given status if there is one, then
    // returns the result. The values are captured by copy because the script runs on the task's
    // thread after this call has returned.
    const auto finishing = [](int status, bool result) {
        return [status, result](CDlgProduceProcess& d) {
            d.OnTranscodeProgress(50, 100);
            // A status of -1 skips the report, leaving the task to settle the state from the run's
            // result. With a false result that gives RenderFailed for both kinds of target.
            if (status >= 0)
                d.OnTranscodeFinished(status);
            return result;
        };
    };
    const struct {
        const char* name;
        ProduceTarget target;
        int status; // reported by the engine; -1: nothing
        bool result;
        State state;
    } rows[] = {
        {"rendered", ProduceTarget::File, QorVE::kJobDone, true, State::Complete},
        {"failed", ProduceTarget::File, QorVE::kJobFailed, false, State::RenderFailed},
        {"cancelled", ProduceTarget::File, QorVE::kJobCancelled, false, State::Cancelled},
        {"ended without a report", ProduceTarget::File, -1, false, State::RenderFailed},
        {"upload: cancelled while rendering", ProduceTarget::YouTube, QorVE::kJobCancelled, false,
         State::Cancelled},
        {"upload: failed", ProduceTarget::YouTube, QorVE::kJobFailed, false, State::RenderFailed},
        {"upload: ended without a report", ProduceTarget::Vimeo, -1, false, State::RenderFailed},
        // This build has no uploader: the upload fails as an unconfigured service does.
        {"upload: rendered", ProduceTarget::Vimeo, QorVE::kJobDone, true, State::UploadFailed},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        ScriptedRunDialog& d = StartScripted(row.target, finishing(row.status, row.result));
        WaitForTheTask();
        EXPECT_TRUE(d.ran);
        EXPECT_EQ(d.GetState(), row.state);
        // The run succeeded here, so the failure comes from the upload step that follows it, and
        // the text shows which one.
        if (row.state == State::UploadFailed) {
            EXPECT_EQ(d.StatusText().GetText(), L"Uploading Failed! \nAuthentication failed.");
        }
    }
}

TEST_F(ProduceProcessTest, TheUploadsSecretsLeaveTheWindowsCopy) {
    CUploadSettings upload;
    upload.title = L"Trip";
    upload.authorizationCode = L"4/0Abc-code";
    upload.password = L"hunter2";
    // The script reports no outcome and just returns true, yet the job goes on to the upload: the
    // step is taken on the run's result.
    ScriptedRunDialog& d = StartScripted(
        ProduceTarget::Vimeo, [](CDlgProduceProcess&) { return true; }, upload);
    // Checked before waiting for the task, so the window's copy must already be cleared when the
    // start call returns. The title is not a secret and stays.
    EXPECT_TRUE(d.GetUploadSettings().authorizationCode.IsEmpty());
    EXPECT_TRUE(d.GetUploadSettings().password.IsEmpty());
    EXPECT_EQ(d.GetUploadSettings().title, L"Trip");
    WaitForTheTask();
    EXPECT_EQ(d.GetState(), State::UploadFailed);
}

TEST_F(ProduceProcessTest, DestroyingTheWindowStopsARunningTaskFirst) {
    // Both are shared with the script, which captures them by reference, so the task has to end
    // before this test returns.
    std::atomic<int> reports{0};
    std::atomic<bool> stopped{false};
    StartScripted(ProduceTarget::File, [&](CDlgProduceProcess& d) {
        // Reports until asked to stop, as the engine does, each report a blocking send.
        while (d.ContinueTranscode())
            d.OnTranscodeProgress(++reports % 100, 100);
        d.OnTranscodeFinished(QorVE::kJobCancelled);
        stopped = true;
        return false;
    });
    ASSERT_TRUE(dialog->IsTaskRunning());
    // Waits for at least four reports, so the window is destroyed while the task is in the middle
    // of its loop.
    WaitServingSentMessages([&] { return reports.load() > 3; });
    // Has to keep serving the task's sends while it waits for the end; otherwise each thread would
    // wait for the other.
    dialog->DestroyWindow();
    // Set as the script's last step, so finding it true right after DestroyWindow shows that the
    // call waited for the run to finish.
    EXPECT_TRUE(stopped);
    EXPECT_FALSE(dialog->IsTaskRunning());
    // The dialog object is deleted after its window is already gone and the task has ended.
    dialog.reset();
}

TEST_F(ProduceProcessTest, AJobThatCannotBePreparedFails) {
    // Takes away the document SetUp installed, so the job has nothing to be prepared from.
    SetCurrentDocument(nullptr);
    ScriptedRunDialog& d =
        StartScripted(ProduceTarget::File, [](CDlgProduceProcess&) { return true; });
    // No wait is needed: preparation fails inside the start call, before a task exists, so the
    // script is not reached and the failed state is already set.
    EXPECT_FALSE(d.IsTaskRunning());
    EXPECT_FALSE(d.ran);
    EXPECT_EQ(d.GetState(), State::RenderFailed);
    EXPECT_EQ(d.StatusText().GetText(), L"Producing Failed!");
}

} // namespace
