// Producing from the main frame with the real progress window and the real engine: a scripted
// wizard answers, the job renders a two-clip project on the window's own thread while this
// thread pumps, and the window ends as the outcome asks: complete with a file that probes back,
// cancelled part-way with nothing left behind, failed for a folder that cannot be written,
// stopped when the frame closes; for a video-sharing target the file then goes to the service's
// client, which the local HTTPS server answers.
#include "app/ProduceWindows.h"
#include "app/ReelforgeApp.h"
#include "app/ReelforgeFrame.h"
#include "document/CurrentDocument.h"
#include "document/ElementFactories.h"
#include "document/TDocument.h"
#include "document/TTrack.h"
#include "document/TVideo.h"
#include "editing/CommandHistory.h"
#include "effects/Direct2DManager.h"
#include "engine_api/ComPtr.h"
#include "engine_api/Engine.h"
#include "imaging/DIBFactory.h"
#include "platform/mfc/MainThreadCall.h"
#include "platform/mfc/TestSupport.h"
#include "platform/mfc/WinApp.h"
#include "platform/win/DebugOutput.h"
#include "platform/win/TextConversion.h"
#include "produce/DlgProduceProcess.h"
#include "produce/ProduceWizard.h"
#include "produce/ProfileManager.h"
#include "settings/Options.h"
#include "tests/app/AppTestSupport.h"
#include "tests/app/FrameTest.h"
#include "tests/playback/CountingClip.h"
#include "tests/produce/UploadFixture.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace test = rf::mfc::test;

namespace {

// Answers the wizard without a dialog: DoModal returns IDOK at once, so the caller goes on as if
// the user had accepted, and GetResult hands back the result given at construction.
class ProduceScriptedWizard : public IProduceWizard {
public:
    explicit ProduceScriptedWizard(ProduceWizardResult result) : m_result(std::move(result)) {}
    INT_PTR DoModal() override { return IDOK; }
    ProduceWizardResult GetResult() const override { return m_result; }

private:
    ProduceWizardResult m_result;
};

// The program's produce windows with the wizard answered by the test.
class ScriptedWizardWindows : public CProduceWindows {
public:
    ProduceWizardResult result;
    // The result is copied into the wizard here, so a test must fill it before the frame starts
    // producing. A later change reaches only the next wizard.
    std::unique_ptr<IProduceWizard> MakeWizard(CWnd*) override {
        return std::make_unique<ProduceScriptedWizard>(result);
    }
};

// Fixture with a real frame, document and options around a two-second project. The render task
// sends its progress to this thread, so it advances only while a test pumps or serves messages;
// the helpers below differ in how far they let it run.
class FrameProduce : public FrameTest {
protected:
    // Written before any test's folders replace the temporary folder, so that it outlives them.
    static void SetUpTestSuite() { SharedCountingClip(); }

    void SetUp() override {
        FrameTest::SetUp();
        // A skip ends SetUp here, but GoogleTest still calls TearDown, which therefore has to cope
        // with a fixture that is only partly set up.
        if (!SharedCountingClip().available)
            GTEST_SKIP() << SharedCountingClip().why;
        CreateDIBFactory();
        CDirect2DManager::CreateInstance();
        InstallElementFactories();
        options =
            std::make_unique<COptions>(CString(L"Software\\Qor Systems\\Kestra Reelforge\\40"));
        // The program gets a plain pointer while the fixture keeps ownership, so TearDown
        // withdraws it before the options are freed.
        SetOptions(options.get());
        item = ProbeCountingClip();
        ASSERT_TRUE(item);
        // The tests compare the full listing of this folder, so a partial or temporary file left
        // there by a render shows up as well as the result.
        std::filesystem::create_directory(folders.File("out"));
        app.m_document = new CTDocument();
        app.m_document->NewDocument();
        // The canvas size has to agree with the "320x240" text in Produce and with the size that
        // the first test probes from the finished file.
        app.m_document->GetCanvasSettings().width = 320;
        app.m_document->GetCanvasSettings().height = 240;
        SetCurrentDocument(app.m_document);
        // Two clips one after the other: the clip's first second, then its second.
        AddVideo(CTimeStamp(), CTimeStamp(1, 0), CTimeStamp());
        AddVideo(CTimeStamp(1, 0), CTimeStamp(2, 0), CTimeStamp(1, 0));
        frame = new CReelforgeFrame();
        // Set before LoadFrame, so that the frame already has its preview when its window is
        // created.
        frame->SetPreviewControl(std::make_unique<NoPreview>());
        ASSERT_TRUE(frame->LoadFrame(kMainFrameResource, kMainFrameStyle));
        // The handle is kept apart from the frame pointer, so that TearDown and the closing test
        // can ask whether the window still exists without touching the frame object.
        hwnd = frame->GetSafeHwnd();
        app.m_pMainWnd = frame;
        frame->ShowWindow(SW_SHOWNORMAL);
        test::PumpMessages();
        SetProduceWindows(&windows);
    }
    void TearDown() override {
        // The order matters. The windows hook goes first because it points into this fixture; the
        // frame is destroyed while the document and options still exist; and the current document
        // is cleared before the document is deleted.
        SetProduceWindows(nullptr);
        app.m_pMainWnd = nullptr;
        // The closing test has already destroyed the window, and a SetUp that ended early never
        // made one. Both cases skip the call.
        if (::IsWindow(hwnd))
            frame->DestroyWindow();
        SetCurrentDocument(nullptr);
        delete app.m_document;
        app.m_document = nullptr;
        CCommandHistory::Destroy();
        SetOptions(nullptr);
        options.reset();
        FrameTest::TearDown();
    }

    void AddVideo(CTimeStamp begin, CTimeStamp end, CTimeStamp in) {
        CTDocument& document = *app.m_document;
        // The document's second child has to be a track, as NewDocument leaves it; both clips go
        // on that one.
        auto& track = *std::dynamic_pointer_cast<CTTrack>(document.GetChildAt(1));
        auto clip = std::make_shared<CTVideo>(&track, &document, item.get());
        clip->SetBegin(begin);
        clip->SetEnd(end);
        clip->SetInPoint(in);
        // Keeps the stretch taken from the source as long as the stretch on the timeline. For the
        // second clip, in 1 s, begin 1 s and end 2 s give 1 + (2 - 1) = 2 s.
        clip->SetInternalEnd(in.Plus(end.Minus(begin)));
        track.AddChild(clip);
        document.MoveTo(CTimeStamp());
    }

    // Produces to the path with what the wizard makes of the shipped MP4 format's defaults.
    void Produce(const std::string& path, ProduceTarget target = ProduceTarget::File) {
        CProfileManager profiles{CString(RF_TEST_PROGRAM_DIR)};
        CProfileParams mp4;
        mp4.ResetLists();
        // A failed assertion returns from Produce alone and the test carries on, so callers check
        // Progress() before using it.
        ASSERT_TRUE(profiles.LoadProfile(L"MP4", L"GeneralFormats.xml", mp4));
        mp4.frameSizes.current = -1; // the project's own size, as the welcome page stores it
        // Only the target and the settings are replaced. The upload fields stay as the test, or an
        // earlier production in it, left them, and all must be in place before StartProduce asks
        // for the wizard.
        windows.result.target = target;
        windows.result.settings = CProduceWizard::BuildProduceSettings(
            mp4, L"320x240", CString(Utf8ToWide(path).c_str()));
        frame->StartProduce(0);
    }
    CDlgProduceProcess* Progress() const {
        // Looked up through the frame on each call, so it is null before the first production and
        // must not be used once the frame is destroyed.
        return dynamic_cast<CDlgProduceProcess*>(frame->m_produceProcess.get());
    }
    // Pumps as the program's loop does until the condition holds.
    static void PumpUntil(const std::function<bool()>& done) {
        // There is no time limit, so the condition must be one that the task is bound to reach.
        // The short sleep keeps the loop from taking a whole processor.
        while (!done()) {
            test::PumpMessages();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        // One more round handles what was still queued when the condition came true, so that the
        // checks after it see the settled window.
        test::PumpMessages();
    }
    // Serves only the task's sends, one at a time, until its first part is rendered.
    void WaitUntilRendered() {
        WaitServingSentMessages([this] { return Progress()->Progress().GetPos() > 0; });
    }
    void PumpUntilEnded() {
        // Both halves are needed: an end state does not show that the task has gone, and a stopped
        // task does not show which end was reached. Idle is not among the states, so this must
        // follow a started production and come before the closing click.
        PumpUntil([this] {
            const ProduceProcessState s = Progress()->GetState();
            return !Progress()->IsTaskRunning() &&
                   (s == ProduceProcessState::Complete || s == ProduceProcessState::Cancelled ||
                    s == ProduceProcessState::RenderFailed ||
                    s == ProduceProcessState::UploadFailed);
        });
    }

    // Declared first, so the folders are in place before the app and the options are built and are
    // removed only after those are destroyed.
    AppFolders folders;
    CReelforgeApp app;
    std::unique_ptr<COptions> options;
    std::unique_ptr<CVideoInfo> item;
    ScriptedWizardWindows windows;
    CReelforgeFrame* frame = nullptr;
    HWND hwnd = nullptr;
};

TEST_F(FrameProduce, RendersToAFileThatProbesBackAndFinishGivesTheFrameBack) {
    const std::string path = folders.File("out/movie.mp4");
    std::vector<int> positions;
    Produce(path);
    ASSERT_NE(Progress(), nullptr);
    EXPECT_FALSE(frame->IsWindowVisible());
    EXPECT_TRUE(Progress()->IsWindowVisible());
    // Each change of the bar is recorded and repeats are dropped: 0, 0, 40, 40, 100 becomes 0, 40,
    // 100. The sorted check below then fails if the bar ever steps back.
    PumpUntil([&] {
        const int position = Progress()->Progress().GetPos();
        if (positions.empty() || positions.back() != position)
            positions.push_back(position);
        return !Progress()->IsTaskRunning();
    });
    ASSERT_EQ(Progress()->GetState(), ProduceProcessState::Complete);
    EXPECT_EQ(Progress()->StatusText().GetText(), L"Complete");
    EXPECT_EQ(Progress()->Progress().GetPos(), 100);
    EXPECT_TRUE(std::is_sorted(positions.begin(), positions.end()));
    EXPECT_TRUE(Progress()->ResultLink().IsWindowVisible());
    // For a plain file the link leads to the folder that holds the film, not to the film itself.
    EXPECT_EQ(Progress()->ResultLink().GetAddress(),
              CString(Utf8ToWide(folders.File("out")).c_str()));
    EXPECT_EQ(FilesIn(folders.File("out")), std::vector<std::string>{"movie.mp4"});

    QorVE::ComPtr<QorVE::QorVEMediaInfo> info(QorVE::GetQorVedioEngine(QorVE::kEngineModelMain)
                                                  ->OpenMediaInfo(Utf8ToWide(path).c_str(), 0),
                                              QorVE::kAdopt);
    ASSERT_TRUE(info);
    ASSERT_NE(info->GetVideoStreamInfo(), nullptr);
    EXPECT_EQ(info->GetVideoStreamInfo()->GetWidth(), 320);
    EXPECT_EQ(info->GetVideoStreamInfo()->GetHeight(), 240);

    // The same button finishes an ended production and cancels a running one; which of the two
    // happens depends on the window's state at the click.
    Progress()->SendMessage(WM_COMMAND, MAKEWPARAM(CDlgProduceProcess::kActionId, BN_CLICKED), 0);
    test::PumpMessages();
    EXPECT_TRUE(frame->IsWindowVisible());
    EXPECT_FALSE(Progress()->IsWindowVisible());
    EXPECT_EQ(frame->m_producing, 0);
    // The window is only hidden: Progress() still finds it, back in Idle, and the next production
    // uses it again.
    EXPECT_EQ(Progress()->GetState(), ProduceProcessState::Idle);
}

TEST_F(FrameProduce, ACancelPartWayLeavesNothingNewBehind) {
    const std::string path = folders.File("out/movie.mp4");
    // An earlier file at the target path lets the test see whether a cancelled render overwrites
    // or removes it.
    std::ofstream(path, std::ios::binary) << "the earlier film";
    Produce(path);
    ASSERT_NE(Progress(), nullptr);
    // Served one send at a time: the task then waits in its next send, still rendering.
    WaitUntilRendered();
    ASSERT_EQ(Progress()->GetState(), ProduceProcessState::Rendering);
    Progress()->SendMessage(WM_COMMAND, MAKEWPARAM(CDlgProduceProcess::kActionId, BN_CLICKED), 0);
    // The button stays disabled from the request until the task has ended, so a second click
    // cannot be taken for Finish while the task is still stopping.
    EXPECT_FALSE(Progress()->ActionButton().IsWindowEnabled());
    PumpUntilEnded();
    EXPECT_EQ(Progress()->GetState(), ProduceProcessState::Cancelled);
    EXPECT_EQ(Progress()->StatusText().GetText(), L"Your file rendering has been canceled.");
    EXPECT_TRUE(Progress()->ActionButton().IsWindowEnabled());
    EXPECT_EQ(Progress()->Progress().GetPos(), 0);
    EXPECT_EQ(FilesIn(folders.File("out")), std::vector<std::string>{"movie.mp4"});
    // The listing above proves only the name. The content shows that the earlier film was not
    // replaced by a partial one.
    EXPECT_EQ(ReadAll(path), "the earlier film");

    Progress()->SendMessage(WM_COMMAND, MAKEWPARAM(CDlgProduceProcess::kActionId, BN_CLICKED), 0);
    test::PumpMessages();
    EXPECT_TRUE(frame->IsWindowVisible());

    // The next production in the same window runs to its end.
    const std::string second = folders.File("out/second.mp4");
    Produce(second);
    // The cancelled run disabled this button, so the new run must start with it usable again.
    EXPECT_TRUE(Progress()->ActionButton().IsWindowEnabled());
    PumpUntilEnded();
    EXPECT_EQ(Progress()->GetState(), ProduceProcessState::Complete);
    EXPECT_TRUE(std::filesystem::is_regular_file(second));
}

TEST_F(FrameProduce, AFolderThatCannotBeWrittenFails) {
    // Under a plain file no one can make a folder, root included.
    std::ofstream(folders.File("out/plain"), std::ios::binary) << "x";
    Produce(folders.File("out/plain/movie.mp4"));
    ASSERT_NE(Progress(), nullptr);
    PumpUntilEnded();
    EXPECT_EQ(Progress()->GetState(), ProduceProcessState::RenderFailed);
    EXPECT_EQ(Progress()->StatusText().GetText(), L"Producing Failed!");
    CString button;
    Progress()->ActionButton().GetWindowText(button);
    EXPECT_EQ(button, L"Finish");
    EXPECT_EQ(FilesIn(folders.File("out")), std::vector<std::string>{"plain"});
}

TEST_F(FrameProduce, ClosingTheFrameDuringARenderStopsItWithoutAHang) {
    const std::string path = folders.File("out/movie.mp4");
    Produce(path);
    ASSERT_NE(Progress(), nullptr);
    // The task is now waiting in a send to this thread. If closing the frame waited for the task
    // without answering that send, each would wait for the other for ever.
    WaitUntilRendered();
    ASSERT_TRUE(Progress()->IsTaskRunning());
    frame->DestroyWindow();
    test::PumpMessages();
    // From here on only the saved handle and the folder are examined, because Progress() would go
    // through the destroyed frame.
    EXPECT_FALSE(::IsWindow(hwnd));
    EXPECT_TRUE(FilesIn(folders.File("out")).empty());
}

TEST_F(FrameProduce, AnUploadToAnUnconfiguredServiceFailsAndKeepsNoSecret) {
    windows.result.upload.title = L"Trip";
    windows.result.upload.authorizationCode = L"code-4711";
    windows.result.upload.password = L"secret";
    Produce(folders.File("out/movie.mp4"), ProduceTarget::Vimeo);
    ASSERT_NE(Progress(), nullptr);
    // Checked before any pumping: the window's copy of the upload settings has lost its secrets by
    // the time StartProduce returns, while ordinary fields such as the title remain.
    EXPECT_TRUE(Progress()->GetUploadSettings().authorizationCode.IsEmpty());
    EXPECT_TRUE(Progress()->GetUploadSettings().password.IsEmpty());
    EXPECT_EQ(Progress()->GetUploadSettings().title, L"Trip");
    PumpUntilEnded();
    EXPECT_EQ(Progress()->GetState(), ProduceProcessState::UploadFailed);
    EXPECT_EQ(Progress()->StatusText().GetText(), L"Uploading Failed! \nAuthentication failed.");
    EXPECT_FALSE(Progress()->ResultLink().IsWindowVisible());
    // Rendering comes before uploading, so a failed upload still leaves the finished film on disk.
    EXPECT_TRUE(std::filesystem::is_regular_file(folders.File("out/movie.mp4")));
}

// The same productions to a configured service, its hosts answered by the local server.
class FrameProduceUpload : public FrameProduce {
protected:
    void SetUp() override {
        FrameProduce::SetUp();
        rf::test::ConfigureServices();
        windows.result.upload.title = L"Trip";
        windows.result.upload.description = L"Along the coast";
        windows.result.upload.keywords = L"sea";
        windows.result.upload.authorizationCode = L"code-4711";
    }
    // Produces to "out/movie.mp4" and uploads it; what was logged meanwhile.
    std::wstring ProduceAndUpload(ProduceTarget target) {
        // The upload reads the path in its own record, not the render's path. Here both name the
        // same file; the cancel test points them at different ones.
        windows.result.upload.filePath = Utf8ToWide(folders.File("out/movie.mp4")).c_str();
        ProduceAndUploadFile(target);
        return log;
    }
    // Produces and uploads the upload record's file, doing `during` once the window runs.
    void ProduceAndUploadFile(ProduceTarget target, const std::function<void()>& during = {}) {
        // Capturing starts before the production and is read after its end, so a secret logged at
        // any stage between would be in the text.
        CDebugOutputCapture capture;
        // One field serves both services: a category number for YouTube, a privacy setting for
        // Vimeo.
        windows.result.upload.categoryOrPrivacy =
            target == ProduceTarget::YouTube ? L"22" : L"password";
        windows.result.upload.password = L"pass-2718";
        Produce(folders.File("out/movie.mp4"), target);
        // A check that does not return, so the log is still stored when no window appeared; the
        // two conditions below guard the uses of the window.
        EXPECT_NE(Progress(), nullptr);
        if (Progress() && during)
            during();
        if (Progress())
            PumpUntilEnded();
        log = capture.Text();
    }

    // No keyring: the secrets fall back to the settings store.
    ScopedEnv bus{"DBUS_SESSION_BUS_ADDRESS", "unix:path=" + folders.File("no-bus")};
    rf::test::UploadServer local;
    std::wstring log;
};

// For photographs under a real X server (tools/shot): RF_UPLOAD_HOLD_SECONDS=<n> has the server
// wait that long before it answers the file, and keeps each ended window on the screen as long.
std::chrono::seconds PhotoHold() {
    const char* seconds = std::getenv("RF_UPLOAD_HOLD_SECONDS");
    // An unset variable or one that is not a number gives 0, so ordinary runs neither delay the
    // server nor hold a window.
    return std::chrono::seconds(seconds ? std::atoi(seconds) : 0);
}

void HoldForPhoto() {
    // With a hold of 0 the loop ends at its first test. Otherwise it keeps pumping, so that the
    // window goes on painting while it is photographed.
    const auto until = std::chrono::steady_clock::now() + PhotoHold();
    while (std::chrono::steady_clock::now() < until) {
        test::PumpMessages();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

rf::test::ScriptedAnswer FileAnswer(std::string path, int status, std::string reason,
                                    std::string body = {}) {
    rf::test::ScriptedAnswer answer =
        rf::test::ReplyTo(std::move(path), status, std::move(reason), std::move(body));
    // Only the answers to the file itself are delayed, which keeps the window in its uploading
    // state; token and session requests are answered at once.
    answer.delay = PhotoHold();
    return answer;
}

void ScriptYouTube(rf::test::CHttpsTestServer& server, rf::test::ScriptedAnswer session) {
    server.Script(
        rf::test::ReplyTo("/o/oauth2/token", 200, "OK", "{\"access_token\":\"token-0815\"}"));
    // The session's answer tells the client where to send the file. Its path is the one that the
    // last answer is scripted for, without the query. The header is added to a refusal too, though
    // there the upload is expected to end at the status.
    session.headers.push_back(
        {"Location", "https://api.tube.test/upload/youtube/v3/videos/s?upload_id=U-1"});
    server.Script(session);
    server.Script(FileAnswer("/upload/youtube/v3/videos/s", 200, "OK", "{\"id\":\"vid-42\"}"));
}

void ScriptVimeo(rf::test::CHttpsTestServer& server, rf::test::ScriptedAnswer video) {
    server.Script(
        rf::test::ReplyTo("/oauth/access_token", 200, "OK", "{\"access_token\":\"token-0815\"}"));
    // The free space reported is 10,000,000,000 bytes, far more than the two-second film needs, so
    // the quota does not stop the upload.
    server.Script(rf::test::ReplyTo("/me", 200, "OK",
                                    "{\"upload_quota\":{\"space\":{\"free\":10000000000}}}"));
    server.Script(video);
    server.Script(rf::test::ReplyTo("/videos/77/tags", 200, "OK"));
    // The number of pieces depends on the size of the rendered file, so answers for up to 64 are
    // queued in advance.
    for (int piece = 0; piece < 64; ++piece)
        server.Script(FileAnswer("/f/77", 204, "No Content"));
}

TEST_F(FrameProduceUpload, EachServiceGetsTheFileAndTheWindowEndsAsItsAnswerSays) {
    using rf::test::ReplyTo;
    // One row is a service's scripted answers and the window's expected end. An empty link means
    // that no result link may be shown.
    struct Case {
        const char* name;
        ProduceTarget target;
        std::function<void(rf::test::CHttpsTestServer&)> script;
        ProduceProcessState state;
        std::wstring status;
        std::wstring link;
    };
    const Case cases[] = {
        {"YouTube", ProduceTarget::YouTube,
         [](auto& server) {
             // The expected link is built from the id in the file's answer: "vid-42" becomes the v
             // parameter of the watch address.
             ScriptYouTube(server, ReplyTo("/upload/youtube/v3/videos", 200, "OK"));
         },
         ProduceProcessState::Complete, L"Complete", L"https://www.tube.test/watch?v=vid-42"},
        {"Vimeo", ProduceTarget::Vimeo,
         [](auto& server) {
             // Two addresses with different uses: the pieces go to upload_link, whose path is
             // /f/77, while link is what the window shows. The 77 in link also appears in the path
             // scripted for the tags.
             ScriptVimeo(server, ReplyTo("/me/videos", 200, "OK",
                                         "{\"link\":\"https://vid.test/77\",\"upload\":{"
                                         "\"upload_link\":\"https://files.vid.test/f/77\"}}"));
         },
         ProduceProcessState::Complete, L"Complete", L"https://vid.test/77"},
        {"YouTube session refused", ProduceTarget::YouTube,
         [](auto& server) {
             // The reason phrase of the status line is expected as the second line of the window's
             // text.
             ScriptYouTube(server, ReplyTo("/upload/youtube/v3/videos", 403, "Channel Missing"));
         },
         ProduceProcessState::UploadFailed, L"Uploading Failed! \nChannel Missing", L""},
        {"Vimeo daily limit", ProduceTarget::Vimeo,
         [](auto& server) {
             // Here the error code in the body decides the text: 4102 gives the daily limit
             // message instead of the plain "Forbidden".
             ScriptVimeo(server, ReplyTo("/me/videos", 403, "Forbidden", "{\"error_code\":4102}"));
         },
         ProduceProcessState::UploadFailed,
         L"Uploading Failed! \nYou've hit your maximum number of uploads for today.", L""},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        // The server keeps the requests of all rows, so the count taken now marks where this row's
        // own begin.
        const std::size_t before = local.server.Requests().size();
        row.script(local.server);
        const std::wstring log = ProduceAndUpload(row.target);
        EXPECT_EQ(Progress()->GetState(), row.state);
        EXPECT_EQ(Progress()->StatusText().GetText(), row.status.c_str());
        EXPECT_EQ(Progress()->GetResultUrl(), row.link.c_str());
        EXPECT_EQ(Progress()->ResultLink().IsWindowVisible(), !row.link.empty());
        if (!row.link.empty()) {
            EXPECT_EQ(Progress()->ResultLink().GetAddress(), row.link.c_str());
            EXPECT_EQ(Progress()->Progress().GetPos(), 100);
            // The file on the service is the produced one, whole.
            const auto requests = local.server.Requests();
            std::string sent;
            // YouTube's file request is known by its content type and Vimeo's pieces by the PATCH
            // method. Joined in the order received, they must equal the rendered file byte for
            // byte.
            for (std::size_t i = before; i < requests.size(); ++i)
                if (requests[i].Header("Content-Type") == "video/*" ||
                    requests[i].method == "PATCH")
                    sent += requests[i].body;
            // Compared inside EXPECT_TRUE so that a mismatch prints the number of bytes sent, not
            // two whole films.
            EXPECT_TRUE(sent == ReadAll(folders.File("out/movie.mp4"))) << sent.size();
        }
        EXPECT_EQ(WideToUtf8(rf::test::SecretIn(log)), "");
        EXPECT_TRUE(Progress()->GetUploadSettings().authorizationCode.IsEmpty());
        EXPECT_TRUE(Progress()->GetUploadSettings().password.IsEmpty());

        HoldForPhoto();
        // Finishing gives the frame back and returns the window to Idle, which the next row needs
        // before it can produce.
        Progress()->SendMessage(WM_COMMAND, MAKEWPARAM(CDlgProduceProcess::kActionId, BN_CLICKED),
                                0);
        test::PumpMessages();
        EXPECT_TRUE(frame->IsWindowVisible());
    }
}

TEST_F(FrameProduceUpload, ACancelBetweenTheFilesPiecesEndsCancelled) {
    ScriptYouTube(local.server, rf::test::ReplyTo("/upload/youtube/v3/videos", 200, "OK"));
    // The short production fits one piece; the upload takes a file of several instead.
    const std::string large = folders.File("large.mp4");
    // The render still writes its own film to the out folder, but the upload takes these 450,000
    // bytes, which need not be a playable video.
    std::ofstream(large, std::ios::binary) << std::string(450000, 'v');
    windows.result.upload.filePath = Utf8ToWide(large).c_str();
    ProduceAndUploadFile(ProduceTarget::YouTube, [this] {
        // Served one send at a time until a piece after the first has reported: the task then
        // waits in the next piece's report while the button asks it to stop.
        bool started = false;
        WaitServingSentMessages([&] {
            const bool uploading = Progress()->GetState() == ProduceProcessState::Uploading;
            // The bar may still show the render's last position when uploading begins, so a value
            // above 0 counts only after a 0 has been seen in the Uploading state. For example,
            // Rendering 100, Uploading 100, Uploading 0, Uploading 40 stops at the 40.
            started = started || (uploading && Progress()->Progress().GetPos() == 0);
            return started && Progress()->Progress().GetPos() > 0;
        });
        Progress()->SendMessage(WM_COMMAND, MAKEWPARAM(CDlgProduceProcess::kActionId, BN_CLICKED),
                                0);
    });
    // A cancel during the upload ends in the same state and with the same text as one during the
    // render.
    EXPECT_EQ(Progress()->GetState(), ProduceProcessState::Cancelled);
    EXPECT_EQ(Progress()->StatusText().GetText(), L"Your file rendering has been canceled.");
    EXPECT_FALSE(Progress()->ResultLink().IsWindowVisible());
    // The token, the session and the file's request each had their connection; the file's
    // answer never came.
    EXPECT_EQ(local.server.ConnectionCount(), 3u);
    EXPECT_TRUE(Progress()->GetResultUrl().IsEmpty());
    EXPECT_EQ(WideToUtf8(rf::test::SecretIn(log)), "");
}

} // namespace
