/*
 * Drives CUploadClient against a local server and checks what arrives there, which result the
 * callback gets, and how refusals, stalls, broken connections and cancels end. In place of a real
 * service's transfer, Upload runs a lambda of the test, which fills in a CUploadRequest and passes
 * it to SendRequest. The server answers with what was given to Script, so that has to happen
 * before Upload is called. Results and requests are collected over a whole test, so a test that
 * loops clears the results or looks at the latest request.
 */
#include "produce/UploadClient.h"

#include "platform/mfc/ModalAnswers.h"
#include "platform/mfc/TestSupport.h"
#include "platform/mfc/WinControls.h"
#include "platform/win/DebugOutput.h"
#include "platform/win/FileSystem.h"
#include "platform/win/SystemMessage.h"
#include "platform/win/TextConversion.h"
#include "produce/UrlEncoding.h"
#include "tests/platform/mfc/Harness.h"
#include "tests/produce/UploadCallback.h"
#include "tests/produce/UploadFixture.h"

#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <thread>

using namespace rf::test;

namespace {

// A client whose transfer is the test's script, with the shared state in reach.
class CScriptedClient final : public CUploadClient {
public:
    using CUploadClient::CUploadClient;
    // Takes the place of the real transfer, and its return value becomes that of UploadFile. Left
    // empty, UploadFile reports success without sending anything.
    std::function<bool(CScriptedClient&)> transfer;

    using CUploadClient::CheckCancelled;
    using CUploadClient::m_accessToken;
    using CUploadClient::m_code;
    using CUploadClient::m_config;
    using CUploadClient::m_lastStatusText;
    using CUploadClient::m_link;
    using CUploadClient::m_password;
    using CUploadClient::m_settings;
    using CUploadClient::m_title;
    using CUploadClient::OpenSourceFile;
    using CUploadClient::ReadChunk;
    using CUploadClient::SendRequest;
    using CUploadClient::SetResult;

private:
    bool UploadFile() override { return transfer ? transfer(*this) : true; }
};

// Fetches the text from the system, so that the test does not depend on its language or wording.
// An error without a text gives an empty string, because the length returned is then 0.
std::wstring SystemText(DWORD error) {
    wchar_t text[256] = {};
    const DWORD n =
        FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, error, 0, text, 256, nullptr);
    std::wstring message(text, n);
    // System messages end in a line break, which the text shown to the user is expected not to
    // have.
    while (!message.empty() && (message.back() == L'\n' || message.back() == L'\r'))
        message.pop_back();
    return message;
}

class UploadClientTest : public ::testing::Test {
protected:
    void SetUp() override { ConfigureServices(); }

    // Fills the file with the letters a to w in turn. The period of 23 does not divide the piece
    // size of 100000, so a piece that is lost, doubled or out of place changes the content. The
    // bytes are returned for comparison with what the server received.
    std::string MakeFile(std::size_t size) {
        const std::string path = settingsStore.folder.File("video.mp4");
        std::string bytes(size, '\0');
        for (std::size_t i = 0; i < size; ++i)
            bytes[i] = static_cast<char>('a' + i % 23);
        std::ofstream(path, std::ios::binary) << bytes;
        settings.filePath = Utf8ToWide(path).c_str();
        return bytes;
    }

    // A request on the file to the API host, as the file transfers send it.
    static CUploadRequest FileRequest() {
        CUploadRequest request;
        request.host = L"api.tube.test";
        request.path = L"/upload/session?upload_id=U1";
        request.fileBody = true;
        // Small enough for a file of a few hundred thousand bytes to go out in several pieces with
        // a progress report each.
        request.pieceSize = 100000;
        // Puts the request under the limit of SetStartLimit, which the test of a stalled start
        // shortens.
        request.startLimited = true;
        // Each step carries a failure of its own, so the code in the result tells where the
        // request ended. With an empty text and false, the message comes out as "Internet
        // Connection Error.", as the tests on stalled and dropped connections expect.
        request.openFailure = {kUploadErrorTransfer, {}, false};
        request.writeFailure = {kUploadErrorTransfer, {}, false};
        // Differs from the codes around it, so that a connection broken while the file is under
        // way can be told from other transfer failures.
        request.abortedFailure = CUploadFailure{kUploadErrorAbortedOrSpace, {}, false};
        request.endFailure = {kUploadErrorTransfer, {}, false};
        request.statusFailure = {kUploadErrorNoResponse, upload_text::kNoResponse, false};
        return request;
    }

    // Runs one upload whose transfer sends `request` (after opening the file when it is the
    // body); the result record.
    CUploadResult RunRequest(const CUploadRequest& request) {
        // The request is captured by value because the lambda stays in client.transfer after this
        // function has returned. If the file does not open, the transfer ends before anything is
        // sent.
        client.transfer = [request](CScriptedClient& c) {
            if (request.fileBody && !c.OpenSourceFile())
                return false;
            return c.SendRequest(request);
        };
        client.Upload(settings, &callback);
        // One upload gives exactly one result. The count covers everything gathered so far, so a
        // caller that loops has to clear the results first. EXPECT does not stop here, hence the
        // default record below for an empty list.
        EXPECT_EQ(callback.results.size(), 1u);
        return callback.results.empty() ? CUploadResult() : callback.results.back();
    }

    PrivateSettings settingsStore;
    UploadServer local;
    CUploadSettings settings;
    RecordingCallback callback;
    // Built before SetUp calls ConfigureServices, so its constructor cannot depend on that
    // configuration.
    CScriptedClient client{CUploadServiceConfig::kYouTube};
};

TEST_F(UploadClientTest, AnUnconfiguredServiceFailsBeforeAnyRequest) {
    // SetUp has configured the services; taking this one secret away is enough to make the upload
    // fail.
    CYouTubeClientSecretSetting::Clear();
    bool ran = false;
    // Sets the flag and reports success in one go, so a transfer that ran by mistake would also
    // show as a successful upload.
    client.transfer = [&](CScriptedClient&) { return ran = true; };
    EXPECT_FALSE(client.Upload(settings, &callback));
    EXPECT_FALSE(ran);
    ASSERT_EQ(callback.results.size(), 1u);
    EXPECT_EQ(callback.results[0].status, kUploadFailed);
    EXPECT_EQ(callback.results[0].errorCode, kUploadErrorAuthentication);
    EXPECT_EQ(callback.results[0].message, L"Authentication failed.");
    EXPECT_TRUE(local.server.Requests().empty());
}

TEST_F(UploadClientTest, ARequestGoesOutExactlyAndItsAnswerReachesTheParser) {
    // Holds the characters that form encoding has to change: the slash becomes %2F, the blank a
    // plus sign, the ampersand %26, the equals sign %3D, and the u umlaut its two UTF-8 bytes,
    // %C3%BC.
    settings.authorizationCode = L"4/a b&c=\u00FC";
    local.server.Script(Reply(200, "OK", "{\"access_token\" : \"T-1\", \"expires_in\": 3599}"));
    std::string parsed;
    client.transfer = [&](CScriptedClient& c) {
        CUploadRequest request;
        request.host = L"oauth.tube.test";
        request.path = L"/o/oauth2/token";
        request.body = "code=" + FormEncode(c.m_code) + "&grant_type=authorization_code";
        request.headers = {"Host: oauth.tube.test",
                           "Content-Length: " + std::to_string(request.body.size()),
                           "Content-Type: application/x-www-form-urlencoded"};
        // The encoded body has 55 bytes, which makes seven full pieces and one of six; the cuts
        // fall without regard to the escapes, and the server must still see one whole body.
        request.pieceSize = 7; // several pieces
        request.parser = [&](const CUploadResponse& response) {
            parsed = response.body;
            return true;
        };
        return c.SendRequest(request);
    };
    EXPECT_TRUE(client.Upload(settings, &callback));
    ASSERT_EQ(callback.results.size(), 1u);
    EXPECT_EQ(callback.results[0].status, kUploadSucceeded);
    EXPECT_EQ(callback.results[0].errorCode, kUploadErrorNone);
    EXPECT_EQ(callback.results[0].message, L"");
    EXPECT_EQ(parsed, "{\"access_token\" : \"T-1\", \"expires_in\": 3599}");

    const auto requests = local.server.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].target, "/o/oauth2/token");
    EXPECT_EQ(requests[0].body, "code=4%2Fa+b%26c%3D%C3%BC&grant_type=authorization_code");
    EXPECT_EQ(requests[0].Header("Host"), "oauth.tube.test");
    EXPECT_EQ(requests[0].Header("Content-Length"), std::to_string(requests[0].body.size()));
    EXPECT_EQ(requests[0].Header("Content-Type"), "application/x-www-form-urlencoded");
    // The request listed no such header, and the client must not add one of its own.
    EXPECT_FALSE(requests[0].Header("User-Agent").has_value());
}

TEST_F(UploadClientTest, AnUnexpectedStatusGivesTheRequestsCodeAndText) {
    struct Case {
        const char* name;
        CUploadFailure failure;
        std::string reason;
        int code;
        std::wstring message;
    };
    // The last member of the failure chooses the message: false takes the fixed text beside it,
    // true the status text sent by the server.
    const Case cases[] = {
        {"fixed text",
         {kUploadErrorRequest, upload_text::kInvalidRequestParam, false},
         "Bad Request",
         kUploadErrorRequest,
         L"Invalid Request Param."},
        // The status text arrives as UTF-8 and is shown as such.
        {"status text",
         {kUploadErrorCreateVideo, {}, true},
         "Kein Kanal \xE2\x80\x93 \xC3\xBC",
         kUploadErrorCreateVideo,
         L"Kein Kanal \u2013 \u00FC"},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        callback.results.clear();
        local.server.Script(Reply(403, row.reason));
        CUploadRequest request;
        request.host = L"api.tube.test";
        request.body = "{}";
        request.statusFailure = row.failure;
        const CUploadResult result = RunRequest(request);
        EXPECT_EQ(result.status, kUploadFailed);
        EXPECT_EQ(result.errorCode, row.code);
        EXPECT_EQ(result.message, row.message.c_str());
        // The server's text is kept even in the row where the message shown is the fixed one.
        EXPECT_EQ(client.m_lastStatusText, Utf8ToWide(row.reason).c_str());
    }
}

TEST_F(UploadClientTest, AStatusHandlerSeesTheWholeRefusalAndSetsItsOwnResult) {
    local.server.Script(Reply(403, "Forbidden", "{\"error_code\":4102}"));
    CUploadRequest request;
    request.host = L"api.vid.test";
    request.body = "{}";
    // By the time this runs, both the status and the body have been read. Returning true keeps the
    // result set here, so SetResult has to come first. Should either value differ, it returns
    // false without a result of its own and the checks on the daily limit fail.
    request.statusHandler = [&](const CUploadResponse& response) {
        if (response.statusCode != L"403" || response.body != "{\"error_code\":4102}")
            return false;
        client.SetResult(kUploadFailed, kUploadErrorDailyLimit, L"The limit.");
        return true;
    };
    const CUploadResult result = RunRequest(request);
    EXPECT_EQ(result.errorCode, kUploadErrorDailyLimit);
    EXPECT_EQ(result.message, L"The limit.");
}

TEST_F(UploadClientTest, ABodyThatDoesNotGoOutWholeFailsWithTheWriteText) {
    ScriptedAnswer early = Reply(400, "Bad Request");
    // The server replies without waiting for the whole body, so the client is still writing when
    // the exchange ends.
    early.action = ScriptedAnswer::Action::AnswerEarly;
    local.server.Script(early);
    CUploadRequest request;
    request.host = L"api.tube.test";
    // 8 MiB in eight pieces of 1 MiB, so that a good part is still unsent when the early answer
    // comes.
    request.body.assign(8u << 20, 'j');
    request.pieceSize = 1u << 20;
    request.writeFailure = {kUploadErrorCreateVideo, L"You need to create a channel.", false};
    // Timing decides whether the break shows while a piece is written or when the request is
    // completed, so both steps get the same failure.
    request.endFailure = request.writeFailure;
    const CUploadResult result = RunRequest(request);
    EXPECT_EQ(result.errorCode, kUploadErrorCreateVideo);
    EXPECT_EQ(result.message, L"You need to create a channel.");
}

TEST_F(UploadClientTest, ARefusedConnectionIsAnInternetError) {
    // Sends connections to a local port on which nobody listens. The certificate is still the test
    // server's own, so the refused connection is the one thing that can go wrong.
    CInternetConnectionOverride nowhere(local.authority.CertificateFile(), UnusedLocalPort());
    CUploadRequest request;
    request.host = L"api.tube.test";
    const CUploadResult result = RunRequest(request);
    // No failure was set on this request, so this is the code that applies without one.
    EXPECT_EQ(result.errorCode, kUploadErrorRequest);
    EXPECT_EQ(result.message, L"Internet Connection Error.");
}

TEST_F(UploadClientTest, TheFileTransfersStartLimitEndsAStalledStart) {
    CUploadClient::SetStartLimit(std::chrono::milliseconds(300));
    local.server.StallHandshakes(true);
    MakeFile(1000);
    const CUploadResult result = RunRequest(FileRequest());
    // The limit is static and would carry over into later tests. It is put back before the checks,
    // so their outcome cannot prevent it.
    CUploadClient::SetStartLimit(std::chrono::milliseconds(30000));
    EXPECT_EQ(result.errorCode, kUploadErrorTransfer);
    EXPECT_EQ(result.message, L"Internet Connection Error.");
    // The stall comes before the file's first report, so not even 0 percent has been announced.
    EXPECT_TRUE(callback.percents.empty());
}

// A progress window whose Cancel another thread presses.
struct CancellableCallback final : IUploadFileCallback {
    // Written by the pressing thread while the upload's thread reads it, which is why it is
    // atomic.
    std::atomic<bool> cancelled{false};
    std::vector<CUploadResult> results;
    void OnUploadProgress(int) override {}
    bool ContinueUpload() override { return !cancelled.load(); }
    void OnUploadResult(CUploadResult* result) override { results.push_back(*result); }
};

// Each step at which a server can stall a request, for the small requests and the file's.
struct StallCase {
    const char* name;
    ScriptedAnswer::Action action; // with stallHandshake: unused
    bool stallHandshake;
};
const StallCase kStalls[] = {
    {"silent during the handshake", ScriptedAnswer::Action::Answer, true},
    {"silent after the request", ScriptedAnswer::Action::StallAfterRequest, false},
    {"only 1xx answers", ScriptedAnswer::Action::InterimOnly, false},
    {"a malformed header, then silent", ScriptedAnswer::Action::MalformedHeader, false},
    {"silent inside the body", ScriptedAnswer::Action::StallInBody, false},
};

class UploadStallTest : public UploadClientTest {
protected:
    void TearDown() override {
        // The receive limit is static as well; resetting it here covers tests that end early on a
        // failed assertion.
        CUploadClient::SetReceiveLimit(std::chrono::milliseconds(60000));
        UploadClientTest::TearDown();
    }
    void Arrange(const StallCase& stall) {
        // Set on every call, so that the case after the handshake stall finds handshakes working
        // again.
        local.server.StallHandshakes(stall.stallHandshake);
        if (stall.stallHandshake)
            return; // no request arrives to take an answer
        ScriptedAnswer answer = Reply(200, "OK", "{\"id\":");
        answer.action = stall.action;
        local.server.Script(answer);
    }
    static CUploadRequest SmallRequest() {
        CUploadRequest request;
        request.host = L"oauth.tube.test";
        request.path = L"/o/oauth2/token";
        request.body = "grant_type=authorization_code";
        return request;
    }
    // Runs the request to its end on this thread, with Cancel pressed after `cancelAfter`
    // (never when 0); how long the upload took after Cancel (or in all, without one).
    std::chrono::milliseconds Run(const CUploadRequest& request,
                                  std::chrono::milliseconds cancelAfter) {
        client.transfer = [request](CScriptedClient& c) {
            if (request.fileBody && !c.OpenSourceFile())
                return false;
            return c.SendRequest(request);
        };
        using Clock = std::chrono::steady_clock;
        const Clock::time_point start = Clock::now();
        // Begins as the start time, so without a Cancel the difference at the end is the whole
        // run. The presser replaces it with the moment of the press: pressed at 400 ms and ended
        // at 450 ms gives 50 ms. An upload that was over before the press gives a negative time,
        // so the callers also check for kUploadErrorCancelled.
        std::atomic<Clock::rep> pressedAt{start.time_since_epoch().count()};
        std::thread presser;
        if (cancelAfter.count() > 0)
            presser = std::thread([&] {
                std::this_thread::sleep_for(cancelAfter);
                // The time is noted before the flag is set, so the result includes all of the
                // delay until the client notices.
                pressedAt = Clock::now().time_since_epoch().count();
                cancelling.cancelled = true;
            });
        client.Upload(settings, &cancelling);
        const Clock::time_point end = Clock::now();
        // The join comes before pressedAt is read for the result, and a thread that is still
        // joinable must not be destroyed, as that ends the program.
        if (presser.joinable())
            presser.join();
        return std::chrono::duration_cast<std::chrono::milliseconds>(
            end - Clock::time_point(Clock::duration(pressedAt.load())));
    }
    CancellableCallback cancelling;
};

TEST_F(UploadStallTest, AServerThatStallsAtAnyStepFailsTheRequestOnceTheReceiveLimitIsOver) {
    CUploadClient::SetReceiveLimit(std::chrono::milliseconds(500));
    MakeFile(1000);
    for (const bool file : {false, true}) {
        for (const StallCase& stall : kStalls) {
            SCOPED_TRACE(std::string(file ? "file, " : "small, ") + stall.name);
            cancelling.results.clear();
            Arrange(stall);
            // Captured anew for each case, so the log of one stall cannot satisfy the check of the
            // next.
            testing::internal::CaptureStderr();
            // The empty duration is zero, so no thread presses Cancel and the limit has to end the
            // wait.
            const auto took = Run(file ? FileRequest() : SmallRequest(), {});
            const std::string log = testing::internal::GetCapturedStderr();
            ASSERT_EQ(cancelling.results.size(), 1u);
            EXPECT_EQ(cancelling.results[0].status, kUploadFailed);
            // Running into the limit must not be reported as the user's own cancel.
            EXPECT_NE(cancelling.results[0].errorCode, kUploadErrorCancelled);
            EXPECT_FALSE(cancelling.results[0].message.IsEmpty()); // the step's own text
            // Ten times the limit, which leaves room for a slow machine but stays far below the 60
            // seconds that TearDown puts back.
            EXPECT_LT(took, std::chrono::milliseconds(5000));
            // Refused at once, or after the limit with the reason named.
            if (took >= std::chrono::milliseconds(500)) {
                // A run shorter than the limit was refused for another reason, such as the
                // malformed header, and need not mention the time.
                EXPECT_NE(log.find("kept silent past the time limit"), std::string::npos) << log;
            }
        }
    }
}

TEST_F(UploadStallTest, CancelEndsAWaitOnAStalledServerWithinASecond) {
    MakeFile(1000);
    for (const bool file : {false, true}) {
        for (const StallCase& stall : kStalls) {
            // Refused by the client at once: nothing to cancel.
            if (stall.action == ScriptedAnswer::Action::MalformedHeader)
                continue;
            SCOPED_TRACE(std::string(file ? "file, " : "small, ") + stall.name);
            cancelling.results.clear();
            // The flag is still set from the case before and would end the next upload at once.
            cancelling.cancelled = false;
            Arrange(stall);
            // 400 ms give the request time to reach the point where the server falls silent. The
            // receive limit is not shortened in this test, so it cannot be what ends the wait
            // within the second allowed.
            const auto afterCancel =
                Run(file ? FileRequest() : SmallRequest(), std::chrono::milliseconds(400));
            ASSERT_EQ(cancelling.results.size(), 1u);
            EXPECT_EQ(cancelling.results[0].status, kUploadFailed);
            EXPECT_EQ(cancelling.results[0].errorCode, kUploadErrorCancelled);
            EXPECT_EQ(cancelling.results[0].message, L"User Canceled.");
            EXPECT_LT(afterCancel, std::chrono::milliseconds(1000));
        }
    }
}

TEST_F(UploadStallTest, AServerThatStopsTakingTheFileFailsItOrIsCancelledInTime) {
    MakeFile(64u << 20); // far more than the sockets hold
    for (const bool cancel : {false, true}) {
        SCOPED_TRACE(cancel ? "Cancel" : "receive limit");
        cancelling.results.clear();
        cancelling.cancelled = false;
        // One cause at a time can end the run: with a Cancel at 800 ms the limit is a minute away,
        // and without one the limit of 500 ms applies.
        CUploadClient::SetReceiveLimit(std::chrono::milliseconds(cancel ? 60000 : 500));
        ScriptedAnswer answer = Reply(200, "OK");
        answer.action = ScriptedAnswer::Action::StallReadingBody;
        local.server.Script(answer);
        const auto took = Run(FileRequest(), std::chrono::milliseconds(cancel ? 800 : 0));
        ASSERT_EQ(cancelling.results.size(), 1u);
        EXPECT_EQ(cancelling.results[0].status, kUploadFailed);
        // Checks both directions: the Cancel run must report a cancel, and the run ended by the
        // limit must not.
        EXPECT_EQ(cancelling.results[0].errorCode == kUploadErrorCancelled, cancel);
        // Run measures from the press in the Cancel case, so there 1000 ms is the delay after
        // Cancel; in the other case 5000 ms covers the whole upload.
        EXPECT_LT(took, std::chrono::milliseconds(cancel ? 1000 : 5000));
    }
}

TEST_F(UploadClientTest, AConnectionDroppedDuringTheFileIsAnAbortedTransfer) {
    ScriptedAnswer drop;
    drop.action = ScriptedAnswer::Action::DropAfterHeaders;
    // With pieces of 100000 bytes this falls inside the second one, when the transfer is well
    // under way.
    drop.dropAfterBodyBytes = 150000;
    local.server.Script(drop);
    // 12 MiB against the 150000 bytes taken leaves the client with plenty to send when the
    // connection breaks.
    MakeFile(12u << 20);
    const CUploadResult result = RunRequest(FileRequest());
    EXPECT_EQ(result.errorCode, kUploadErrorAbortedOrSpace);
    EXPECT_EQ(result.message, L"Internet Connection Error.");
}

TEST_F(UploadClientTest, TheFileGoesOutInPiecesWithProgressAfterEach) {
    struct Case {
        std::size_t size;
        std::vector<int> percents;
    };
    // A first 0 comes before any piece, then one report after each piece, including the short or
    // empty one that ends the file. For 250000 bytes, 100000 sent are 40 percent and 200000 are
    // 80. For 200000 bytes the second piece already reaches 100, and the empty piece after it
    // repeats that.
    const Case cases[] = {
        {0, {0, 0}},                 // an empty file reports 0 while it is sent
        {250000, {0, 40, 80, 100}},  // two full pieces and a short one
        {200000, {0, 50, 100, 100}}, // two full pieces and an empty one; 100 after it
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.size);
        // A new object drops both the percentages and the result of the row before.
        callback = RecordingCallback();
        const std::string bytes = MakeFile(row.size);
        local.server.Script(Reply(200, "OK", "{\"id\":\"v1\"}"));
        const CUploadResult result = RunRequest(FileRequest());
        EXPECT_EQ(result.status, kUploadSucceeded);
        EXPECT_EQ(callback.percents, row.percents);
        const auto requests = local.server.Requests();
        ASSERT_FALSE(requests.empty());
        // The server keeps the requests of earlier rows too, so this row's own is the last one.
        EXPECT_EQ(requests.back().Header("Content-Length"), std::to_string(row.size));
        // Compared inside EXPECT_TRUE so that a mismatch prints the size received and not the
        // whole content.
        EXPECT_TRUE(requests.back().body == bytes) << requests.back().body.size();
    }
}

TEST_F(UploadClientTest, AFileAbove4GiBDeclaresItsFullSize) {
    const std::string path = settingsStore.folder.File("large.mp4");
    { std::ofstream create(path); }
    // 5368709120 bytes, which no longer fit in 32 bits: cut to that width, the size would read
    // 1073741824. The shift needs the ull suffix for the same reason.
    std::filesystem::resize_file(path, 5ull << 30); // sparse: nothing is written
    settings.filePath = Utf8ToWide(path).c_str();
    // An early refusal spares the test from sending 5 GiB; the headers are all it looks at.
    local.server.Script(Reply(413, "Too Large", "", ScriptedAnswer::Action::AnswerEarly));
    const CUploadResult result = RunRequest(FileRequest());
    EXPECT_EQ(result.status, kUploadFailed);
    const auto requests = local.server.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].Header("Content-Length"), "5368709120");
    // FileRequest lists no headers, so the one length declared here was added by the client.
    EXPECT_EQ(requests[0].HeaderCount("Content-Length"), 1u);
}

TEST_F(UploadClientTest, ACancelBetweenPiecesEndsTheUploadAsCancelled) {
    MakeFile(450000);
    local.server.Script(Reply(200, "OK"));
    // The first report is 0 and the second follows the first piece: 100000 of 450000 bytes, 22.2
    // percent, cut to 22. With two reports in, ContinueUpload answers false and no further piece
    // is reported.
    callback.stopAfter = 2;
    const CUploadResult result = RunRequest(FileRequest());
    EXPECT_EQ(result.status, kUploadFailed);
    EXPECT_EQ(result.errorCode, kUploadErrorCancelled);
    EXPECT_EQ(result.message, L"User Canceled.");
    EXPECT_EQ(callback.percents, (std::vector<int>{0, 22}));
}

TEST_F(UploadClientTest, AFileThatCannotBeOpenedGivesTheSystemsText) {
    // The folder exists and the file does not, which gives the error for a missing file and not
    // the one for a missing path.
    settings.filePath = Utf8ToWide(settingsStore.folder.File("deleted.mp4")).c_str();
    const CUploadResult result = RunRequest(FileRequest());
    EXPECT_EQ(result.errorCode, kUploadErrorOpenFile);
    EXPECT_EQ(result.message, SystemText(ERROR_FILE_NOT_FOUND).c_str());
    // Rules out that the comparison above passed with two empty texts.
    EXPECT_FALSE(result.message.IsEmpty());
    EXPECT_TRUE(local.server.Requests().empty());
}

TEST_F(UploadClientTest, TheLocationIsTakenUpTo4095Characters) {
    // 41 characters before the run of 5000 make 5041, so the last 946 are cut off. The upload
    // still succeeds, as a long address is shortened and not refused.
    const std::string longAddress =
        "https://api.tube.test/upload/x?upload_id=" + std::string(5000, 'u');
    ScriptedAnswer answer = Reply(200, "OK");
    answer.headers = {{"Location", longAddress}};
    local.server.Script(answer);
    // Lives outside the lambda because it is examined after the upload has ended.
    CUploadResponse response;
    client.transfer = [&](CScriptedClient& c) {
        CUploadRequest request;
        request.host = L"api.tube.test";
        request.wantLocation = true;
        return c.SendRequest(request, &response);
    };
    EXPECT_TRUE(client.Upload(settings, &callback));
    EXPECT_EQ(response.statusCode, L"200");
    EXPECT_EQ(response.location, Utf8ToWide(longAddress.substr(0, 4095)).c_str());
}

TEST_F(UploadClientTest, SecretsAreWipedWhenTheUploadEndsAndNeverLogged) {
    settings.authorizationCode = L"code-31415";
    settings.password = L"pass-27182";
    local.server.Script(Reply(500, "Server Error"));
    CDebugOutputCapture capture;
    client.transfer = [&](CScriptedClient& c) {
        EXPECT_EQ(c.m_code, "code-31415");
        EXPECT_EQ(c.m_password, "pass-27182");
        // Set during the transfer and not taken from the settings, to show that a value obtained
        // on the way is wiped as well.
        c.m_accessToken = "token-16180";
        CUploadRequest request;
        request.host = L"api.tube.test";
        request.headers = {"Authorization: Bearer " + c.m_accessToken};
        return c.SendRequest(request);
    };
    // The status 500 makes the upload fail, so the wiping is checked on the path of a failure.
    EXPECT_FALSE(client.Upload(settings, &callback));
    EXPECT_TRUE(client.m_code.empty());
    EXPECT_TRUE(client.m_password.empty());
    EXPECT_TRUE(client.m_accessToken.empty());
    // The client holds the code and the password a second time in its own settings, and those have
    // to be emptied too.
    EXPECT_TRUE(client.m_settings.authorizationCode.IsEmpty());
    EXPECT_TRUE(client.m_settings.password.IsEmpty());
    ASSERT_EQ(local.server.Requests().size(), 1u);
    EXPECT_EQ(local.server.Requests()[0].Header("Authorization"), "Bearer token-16180");
    const std::wstring log = capture.Text();
    // Also proves that the capture works: without it, an empty log would pass the searches below.
    EXPECT_NE(log.find(L"status 500"), std::wstring::npos) << "the failure is logged";
    for (const wchar_t* secret : {L"code-31415", L"pass-27182", L"token-16180",
                                  L"tube_secret_0123456789ab", L"tube-client-4711"})
        EXPECT_EQ(log.find(secret), std::wstring::npos) << secret;
}

TEST_F(UploadClientTest, NonAsciiTextsAreSentAsUtf8) {
    // The accented e becomes two bytes in UTF-8 and each of the two Japanese characters three, so
    // the eleven bytes and a blank... are compared below byte by byte.
    settings.title = L"Caf\u00E9 \u65E5\u672C";
    local.server.Script(Reply(200, "OK"));
    client.transfer = [](CScriptedClient& c) {
        CUploadRequest request;
        request.host = L"api.tube.test";
        request.body = c.m_title;
        return c.SendRequest(request);
    };
    EXPECT_TRUE(client.Upload(settings, &callback));
    ASSERT_EQ(local.server.Requests().size(), 1u);
    EXPECT_EQ(local.server.Requests()[0].body, "Caf\xC3\xA9 \xE6\x97\xA5\xE6\x9C\xAC");
}

// The read failure's box, shown on the main thread while the upload's thread waits.
class UploadReadFailureTest : public WindowTest {
protected:
    PrivateSettings settingsStore;
    UploadServer local;
};

TEST_F(UploadReadFailureTest, AReadFailureShowsItsBoxAndFailsTheTransfer) {
    ConfigureServices();
    // Queued before the worker starts, so the answer is ready whenever the box comes up.
    rf::mfc::test::AnswerNextMessageBox(IDOK);
    CScriptedClient client(CUploadServiceConfig::kYouTube);
    RecordingCallback callback;
    // The file was never opened, so the first piece cannot be read.
    client.transfer = [](CScriptedClient& c) {
        CUploadRequest request;
        request.host = L"api.tube.test";
        request.fileBody = true;
        request.writeFailure = request.openFailure = {kUploadErrorTransfer, {}, false};
        return c.SendRequest(request);
    };
    local.server.Script(Reply(200, "OK"));
    std::atomic<bool> done{false};
    // Upload gets a thread of its own because the box is shown on this one.
    std::thread worker([&] {
        client.Upload(CUploadSettings(), &callback);
        done = true;
    });
    // Joining straight away would block both threads: the worker waits for the box, and the box
    // needs this thread to handle its messages.
    while (!done)
        rf::mfc::test::PumpMessages();
    // After the join the worker can no longer touch the callback, so its results can be read
    // without a lock.
    worker.join();
    ASSERT_NE(rf::mfc::test::LastMessageBox(), nullptr);
    EXPECT_EQ(rf::mfc::test::LastMessageBox()->text, L"Read file failed!");
    ASSERT_EQ(callback.results.size(), 1u);
    // The code and the message are the general ones of the transfer, so the box is what names the
    // read failure.
    EXPECT_EQ(callback.results[0].errorCode, kUploadErrorTransfer);
    EXPECT_EQ(callback.results[0].message, L"Internet Connection Error.");
}

} // namespace
