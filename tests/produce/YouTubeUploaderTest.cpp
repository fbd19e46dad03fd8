/*
 * Runs the YouTube client against the local scripted server. An upload takes three requests: the
 * sign-in yields a token, the session request describes the video and is answered with an address
 * in its Location header, and one POST to that address carries the whole file. The pieces seen in
 * the progress reports are therefore parts of a single request body, not requests of their own.
 * Tests queue the answers in this order, run a new client through the fixture, then check the
 * recorded requests, the result and the reported percentages.
 */
#include "produce/YouTubeUploader.h"

#include "tests/produce/UploaderFixture.h"

#include <json/json.h>
#include <memory>

using namespace rf::test;

namespace {

constexpr const char* kYouTubeTokenPath = "/o/oauth2/token";
constexpr const char* kSessionPath = "/upload/youtube/v3/videos";
constexpr const char* kSessionTarget =
    "/upload/youtube/v3/videos?uploadType=resumable&part=snippet,status,contentDetails";
constexpr const char* kFilePath = "/upload/youtube/v3/videos/session";
constexpr const char* kLocation =
    "https://api.tube.test/upload/youtube/v3/videos/session?upload_id=U-77&part=x";

// The blanks and line breaks around the names belong to the test: the token has to be found in an
// answer laid out this way as well.
ScriptedAnswer YouTubeTokenAnswer(std::string body = "{\n \"access_token\" : \"token-0815\",\n "
                                                     "\"token_type\" : \"Bearer\"\n}") {
    return ReplyTo(kYouTubeTokenPath, 200, "OK", std::move(body));
}

// The address for the file travels in a header, so the answer needs no body. An empty location
// stands for a session without an address.
ScriptedAnswer SessionAnswer(std::string location = kLocation) {
    ScriptedAnswer answer = ReplyTo(kSessionPath, 200, "OK");
    answer.headers = {{"Location", std::move(location)}};
    return answer;
}

// The id ends up in the watch link. It holds an underscore and a hyphen, which must pass as
// characters of a plain id.
ScriptedAnswer FileAnswer(std::string body = "{\n \"kind\": \"youtube#video\",\n \"id\": "
                                             "\"vid_-9Z\",\n \"snippet\": {}\n}") {
    return ReplyTo(kFilePath, 200, "OK", std::move(body));
}

class YouTubeUploaderTest : public UploaderTest {
protected:
    void SetUp() override {
        UploaderTest::SetUp();
        settings.categoryOrPrivacy = L"22";
        settings.keywords = L"sea,boat";
    }
    void ScriptWholeUpload() {
        local.server.Script(YouTubeTokenAnswer());
        local.server.Script(SessionAnswer());
        local.server.Script(FileAnswer());
    }
    CUploadResult Upload() {
        // A new client for each run, so a token or session address held in it cannot carry over.
        CYouTubeUploader client;
        return Run(client);
    }
};

// The percentages follow from pieces of 100,000 bytes. A file of 250,000 bytes has pieces starting
// at 0, 40 and 80 percent, then the closing 100. One of 200,000 bytes has them at 0 and 50, an
// empty one at 100, and the closing 100 after it.
TEST_F(YouTubeUploaderTest, TheWholeSequenceSendsItsExactRequestsAndEndsWithTheWatchLink) {
    struct Case {
        std::size_t size;
        std::vector<int> percents;
    };
    const Case cases[] = {
        {250000, {0, 40, 80, 100}},
        // A multiple of the piece size ends with an empty piece; 100 only after it.
        {200000, {0, 50, 100, 100}},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.size);
        callback = RecordingCallback();
        // Requests of the earlier case stay in the server's record, so this run's three are found
        // relative to this count.
        const std::size_t before = local.server.Requests().size();
        const std::string bytes = MakeFile(row.size);
        ScriptWholeUpload();
        const CUploadResult result = Upload();
        EXPECT_EQ(result.status, kUploadSucceeded);
        EXPECT_EQ(result.errorCode, kUploadErrorNone);
        EXPECT_EQ(result.message, L"");
        EXPECT_EQ(result.url, L"https://www.tube.test/watch?v=vid_-9Z");
        EXPECT_EQ(callback.percents, row.percents);
        ExpectNoSecretLogged();

        const auto all = local.server.Requests();
        // Three requests, however many pieces the file has. The check stops the test if one is
        // missing, as the lines below index into the list.
        ASSERT_EQ(all.size(), before + 3);
        const RecordedRequest& token = all[before];
        EXPECT_EQ(token.method, "POST");
        EXPECT_EQ(token.target, kYouTubeTokenPath);
        // Here the client's id and secret are sent as form fields, so no Authorization header is
        // expected further down.
        EXPECT_EQ(token.body, "code=code-4711&client_id=tube-client-4711&client_secret="
                              "tube_secret_0123456789ab&redirect_uri=urn%3Aietf%3Awg%3Aoauth%3A2.0%"
                              "3Aoob&grant_type=authorization_code");
        EXPECT_EQ(token.Header("Host"), "oauth.tube.test");
        EXPECT_EQ(token.Header("Content-Length"), std::to_string(token.body.size()));
        EXPECT_EQ(token.Header("Content-Type"), "application/x-www-form-urlencoded");
        EXPECT_FALSE(token.Header("User-Agent"));
        EXPECT_FALSE(token.Header("Authorization"));

        const RecordedRequest& session = all[before + 1];
        EXPECT_EQ(session.method, "POST");
        EXPECT_EQ(session.target, kSessionTarget);
        // Compared to the byte, including the blanks in the tag array and the closing CR LF, which
        // the Content-Length has to count as well.
        EXPECT_EQ(session.body, "{\"snippet\":{\"title\":\"Trip\",\"description\":\"Along the "
                                "coast\",\"tags\":[ \"sea\",  \"boat\"],\"categoryId\":\"22\"},"
                                "\"status\":{\"privacyStatus\":\"public\"}}\r\n");
        EXPECT_EQ(session.Header("Host"), "api.tube.test");
        EXPECT_EQ(session.Header("Authorization"), "Bearer token-0815");
        EXPECT_EQ(session.Header("Content-Length"), std::to_string(session.body.size()));
        EXPECT_EQ(session.Header("Content-Type"), "application/json; charset=utf-8");
        // The session request announces the size of the file to come, while its own Content-Length
        // covers only the JSON text.
        EXPECT_EQ(session.Header("x-upload-content-length"), std::to_string(row.size));
        EXPECT_EQ(session.Header("X-Upload-Content-Type"), "video/*");

        const RecordedRequest& file = all[before + 2];
        EXPECT_EQ(file.method, "POST");
        // Path and query are those of the Location header, so the session's upload_id reaches the
        // server unchanged.
        EXPECT_EQ(file.target, "/upload/youtube/v3/videos/session?upload_id=U-77&part=x");
        EXPECT_EQ(file.Header("User-Agent"), "Mozilla/4.0 (compatible; MSIE 5.0; Windows NT 5.0)");
        EXPECT_EQ(file.Header("Host"), "api.tube.test");
        EXPECT_EQ(file.Header("Authorization"), "Bearer token-0815");
        EXPECT_EQ(file.Header("Connection"), "keep-alive");
        EXPECT_EQ(file.Header("Content-Length"), std::to_string(row.size));
        EXPECT_EQ(file.Header("Content-Type"), "video/*");
        // A plain condition, so that a mismatch prints the size received and not the whole file
        // twice.
        EXPECT_TRUE(file.body == bytes) << file.body.size();
    }
}

// Empty keywords and keywords made only of commas differ: the first give an array with one empty
// tag, the second an array with none.
TEST_F(YouTubeUploaderTest, TheSessionBodyIsValidJsonWithTheTagArrayInTheServicesForm) {
    struct Case {
        const char* keywords;
        const char* tags;
    };
    const Case cases[] = {
        {"", "[\"\"]"},
        {"one", "[ \"one\"]"},
        {"a,,b", "[ \"a\",  \"b\"]"},                // no empty tag between two commas
        {" lead,x ", "[ \" lead\",  \"x \"]"},       // blanks stay inside the quotes
        {",,", "[ ]"},                               // only empty pieces
        {"q\"t,b\\s", "[ \"q\\\"t\",  \"b\\\\s\"]"}, // escaped like the other texts
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.keywords);
        // The last argument selects the privacy: false gives public here, true gives private in
        // the check further down.
        const std::string body = CYouTubeUploader::SessionBody("T", "D", row.keywords, "22", false);
        EXPECT_EQ(body,
                  std::string("{\"snippet\":{\"title\":\"T\",\"description\":\"D\",\"tags\":") +
                      row.tags +
                      ",\"categoryId\":\"22\"},\"status\":{\"privacyStatus\":"
                      "\"public\"}}\r\n");
    }

    // Quotes, backslashes, line breaks, control characters and other scripts read back whole.
    const std::string title = "Say \"hi\"\\\nnext\tline\x01 \xE6\x97\xA5";
    const std::string body = CYouTubeUploader::SessionBody(title, "two\r\nlines", "k", "10", true);
    Json::CharReaderBuilder builder;
    const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    Json::Value root;
    std::string errors;
    // Parsing must succeed before the members are read; the parser's own message is shown if it
    // does not.
    ASSERT_TRUE(reader->parse(body.data(), body.data() + body.size(), &root, &errors)) << errors;
    EXPECT_EQ(root["snippet"]["title"].asString(), title);
    EXPECT_EQ(root["snippet"]["description"].asString(), "two\r\nlines");
    EXPECT_EQ(root["snippet"]["categoryId"].asString(), "10");
    EXPECT_EQ(root["status"]["privacyStatus"].asString(), "private");
    // The first line feed found is the last character of the body, so the line breaks in title and
    // description were written as escapes.
    EXPECT_EQ(body.find('\n'), body.size() - 1) << "no raw line break before the final CR LF";
}

TEST_F(YouTubeUploaderTest, EachStepsFailureEndsTheUploadWithItsCodeAndText) {
    // The reason phrase matters here: for a refused session it is handed on as the message, with
    // code 6.
    ScriptedAnswer noSuchChannel = ReplyTo(kSessionPath, 401, "Unauthorized: No Channel");
    MakeFile(1000);
    // A row holds its name, the answers, the expected code and message, the number of requests and
    // the link. A token with a line break is treated like a missing one, as it would cut the
    // Authorization header in two. A session address that is empty or on another host ends the run
    // before the file is sent. An id with an ampersand would add a parameter to the watch link, so
    // the link stays empty although the upload succeeded.
    ExpectOutcomes(
        {
            {"token refused",
             {ReplyTo(kYouTubeTokenPath, 400, "Bad Request")},
             2,
             L"Invalid Request Param.",
             1,
             L""},
            // The sign-in's answer carries no token: the session step still runs, then it ends.
            {"token missing",
             {YouTubeTokenAnswer("{\"error\":\"invalid_grant\"}"), SessionAnswer()},
             10,
             L"Authentication failed.",
             2,
             L""},
            {"token with a line break",
             {YouTubeTokenAnswer("{\"access_token\":\"a\r\nX-Injected: 1\"}"), SessionAnswer()},
             10,
             L"Authentication failed.",
             2,
             L""},
            {"session refused with the service's text",
             {YouTubeTokenAnswer(), noSuchChannel},
             6,
             L"Unauthorized: No Channel",
             2,
             L""},
            {"session leading to another host",
             {YouTubeTokenAnswer(), SessionAnswer("https://elsewhere.test/upload?upload_id=U")},
             9,
             L"Internet Connection Error.",
             2,
             L""},
            {"session without an address",
             {YouTubeTokenAnswer(), SessionAnswer("")},
             9,
             L"Internet Connection Error.",
             2,
             L""},
            {"file refused",
             {YouTubeTokenAnswer(), SessionAnswer(), ReplyTo(kFilePath, 503, "Unavailable")},
             5,
             L"No response.",
             3,
             L""},
            // Taken as done, without a link: the window then hides its link.
            {"file answer without an id",
             {YouTubeTokenAnswer(), SessionAnswer(), FileAnswer("{\"kind\":\"youtube#video\"}")},
             0,
             L"",
             3,
             L""},
            {"file answer with an id that is no plain id",
             {YouTubeTokenAnswer(), SessionAnswer(), FileAnswer("{\"id\":\"x&list=../y\"}")},
             0,
             L"",
             3,
             L""},
        },
        [this] { return Upload(); });
}

TEST_F(YouTubeUploaderTest, ARefusedConnectionIsAnInternetError) {
    MakeFile(1000);
    // A named object, because it has to live until the upload returns; a temporary would be gone
    // at the end of this statement. Nothing is scripted, as no request gets through.
    CInternetConnectionOverride nowhere(local.authority.CertificateFile(), UnusedLocalPort());
    const CUploadResult result = Upload();
    // Three connection failures in this class share one message, so the code tells them apart: no
    // connection at all here, a drop during the file and a start that takes too long in the next
    // two tests.
    EXPECT_EQ(result.errorCode, kUploadErrorRequest);
    EXPECT_EQ(result.message, L"Internet Connection Error.");
}

TEST_F(YouTubeUploaderTest, AConnectionDroppedWhileTheFileIsSentIsAnAbortedTransfer) {
    // 12 MiB against a drop after 150,000 bytes, so that most of the file is still unsent when the
    // connection goes. A small file could already lie whole in the socket buffers.
    MakeFile(12u << 20);
    local.server.Script(YouTubeTokenAnswer());
    local.server.Script(SessionAnswer());
    ScriptedAnswer drop = ReplyTo(kFilePath, 200, "OK");
    drop.action = ScriptedAnswer::Action::DropAfterHeaders;
    drop.dropAfterBodyBytes = 150000;
    local.server.Script(drop);
    const CUploadResult result = Upload();
    EXPECT_EQ(result.errorCode, kUploadErrorAbortedOrSpace);
    EXPECT_EQ(result.message, L"Internet Connection Error.");
}

TEST_F(YouTubeUploaderTest, AFileRequestThatCannotStartInTimeEndsAfterTheStartLimit) {
    MakeFile(1000);
    local.server.Script(YouTubeTokenAnswer());
    local.server.Script(SessionAnswer());
    // Once the session request is in, no later handshake ends: the file request's start stalls.
    // (Waits ask the question too, so its number says nothing about the step.)
    callback.onContinue = [&](int) {
        if (local.server.Requests().size() >= 2)
            local.server.StallHandshakes(true);
    };
    // The limit is shared by all clients, so it is shortened for this run only and set back right
    // after it.
    CUploadClient::SetStartLimit(std::chrono::milliseconds(300));
    const CUploadResult result = Upload();
    CUploadClient::SetStartLimit(std::chrono::milliseconds(30000));
    EXPECT_EQ(result.errorCode, kUploadErrorTransfer);
    EXPECT_EQ(result.message, L"Internet Connection Error.");
    // No piece was sent, so there is not even the report of 0 percent that follows a first piece.
    EXPECT_TRUE(callback.percents.empty());
    // The file request never reached the server: its connection did not get past the handshake.
    EXPECT_EQ(local.server.Requests().size(), 2u);
    EXPECT_EQ(log.find(L"U-77"), std::wstring::npos) << "the session's id is not logged";
}

TEST_F(YouTubeUploaderTest, ACancelBetweenPiecesEndsAfterTheCurrentPiece) {
    // Five pieces would be needed. The second starts at 100,000 of 450,000 bytes, which is 22.2
    // percent and is reported as 22.
    MakeFile(450000);
    ScriptWholeUpload();
    callback.stopAfter = 2;
    const CUploadResult result = Upload();
    EXPECT_EQ(result.status, kUploadFailed);
    EXPECT_EQ(result.errorCode, kUploadErrorCancelled);
    EXPECT_EQ(result.message, L"User Canceled.");
    EXPECT_EQ(callback.percents, (std::vector<int>{0, 22}));
}

TEST_F(YouTubeUploaderTest, ACancelAfterTheSignInSendsNothingMore) {
    MakeFile(1000);
    ScriptWholeUpload();
    // Cancel once the token request is in.
    callback.onContinue = [&](int) {
        // Tied to what the server has recorded and not to how often the client asks, so further
        // questions during a wait cannot move the cancel to an earlier step.
        if (!local.server.Requests().empty())
            callback.stopAfter = 0;
    };
    const CUploadResult result = Upload();
    EXPECT_EQ(result.errorCode, kUploadErrorCancelled);
    EXPECT_EQ(local.server.Requests().size(), 1u) << "only the token request";
}

TEST_F(YouTubeUploaderTest, AFileAbove4GiBDeclaresItsFullSizeInBothRequests) {
    // 5 GiB is 5,368,709,120 bytes; cut to 32 bits it would be announced as 1,073,741,824. The
    // file is sparse, so it need not take up that much disk.
    MakeSparseFile(5ull << 30);
    local.server.Script(YouTubeTokenAnswer());
    local.server.Script(SessionAnswer());
    ScriptedAnswer tooLarge = ReplyTo(kFilePath, 413, "Too Large");
    // The refusal comes without waiting for the whole body, so the test need not transfer 5 GiB.
    tooLarge.action = ScriptedAnswer::Action::AnswerEarly;
    local.server.Script(tooLarge);
    const CUploadResult result = Upload();
    EXPECT_EQ(result.status, kUploadFailed);
    const auto requests = local.server.Requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[1].Header("x-upload-content-length"), "5368709120");
    EXPECT_EQ(requests[2].Header("Content-Length"), "5368709120");
    // The length must appear once only, as a second Content-Length with another value would make
    // the request ambiguous.
    EXPECT_EQ(requests[2].HeaderCount("Content-Length"), 1u);
}

TEST_F(YouTubeUploaderTest, AFileThatIsGoneFailsBeforeAnyRequest) {
    // Names a file in the test folder that this test does not create, and no answer is scripted
    // because no request is expected.
    settings.filePath = Utf8ToWide(settingsStore.folder.File("deleted.mp4")).c_str();
    const CUploadResult result = Upload();
    EXPECT_EQ(result.errorCode, kUploadErrorOpenFile);
    EXPECT_FALSE(result.message.IsEmpty());
    // The missing file is noticed before the sign-in, so the authorization code, which can be
    // redeemed only once, is not spent.
    EXPECT_TRUE(local.server.Requests().empty());
}

} // namespace
