/*
 * Runs the Vimeo client against a local scripted server and checks both what goes over the wire
 * and what the caller gets back. Tests that upload queue their answers in the order the client
 * asks for them: token, account quota, video creation, tags, then one PATCH per piece of the file.
 * Settings, callback and server belong to the fixture and outlive a single run, so tests that loop
 * over cases start each one with a fresh callback and, where they count requests, measure from a
 * count taken before the run.
 */
#include "produce/VimeoUploader.h"

#include "tests/produce/UploaderFixture.h"

#include <algorithm>
#include <chrono>
#include <functional>
#include <thread>

using namespace rf::test;

namespace {

constexpr const char* kVimeoTokenPath = "/oauth/access_token";
constexpr const char* kTusPath = "/files/abc";
// This is 1,024,000 bytes: the header test below expects ten times as much to read 10240000.
constexpr unsigned long long kPiece = CVimeoUploader::kPieceSize;

// The token given here has to reappear as the Bearer value of the three API requests that follow.
// A caller passes another body to leave the token out.
ScriptedAnswer
VimeoTokenAnswer(std::string body = "{\"access_token\":\"token-0815\",\"token_type\":"
                                    "\"bearer\",\"scope\":\"public upload\"}") {
    return ReplyTo(kVimeoTokenPath, 200, "OK", std::move(body));
}

// Only space.free decides. With free at 1000 and max at 999, a file of 1000 bytes still goes
// through.
ScriptedAnswer AccountAnswer(unsigned long long free) {
    return ReplyTo("/me", 200, "OK",
                   "{\"name\":\"A\",\"upload_quota\":{\"space\":{\"free\":" + std::to_string(free) +
                       ",\"max\":999,\"used\":0}}}");
}

// The number in the tags path is taken from link, not from uri: when link points to another site,
// the tags go to /videos/tags although uri still says /videos/123. The upload link carries a query
// that must survive into each PATCH.
ScriptedAnswer VideoAnswer(std::string link = "https://vid.test/123",
                           std::string uploadLink = "https://files.vid.test/files/abc?t=9") {
    return ReplyTo("/me/videos", 200, "OK",
                   "{\"uri\":\"/videos/123\",\"link\":\"" + link +
                       "\",\"upload\":{\"approach\":\"tus\",\"upload_link\":\"" + uploadLink +
                       "\"}}");
}

ScriptedAnswer TagsAnswer() {
    return ReplyTo("/videos/123/tags", 200, "OK", "{}");
}

// The scripted path has no query, while the client's target ends in ?t=9. Status 204 lets the
// client go on; 412 ends the run with code 5.
ScriptedAnswer PieceAnswer(int status = 204, std::string reason = "No Content") {
    return ReplyTo(kTusPath, status, std::move(reason));
}

class VimeoUploaderTest : public UploaderTest {
protected:
    void SetUp() override {
        // The base runs first, so that nothing it sets up can undo the two values below.
        UploaderTest::SetUp();
        settings.categoryOrPrivacy = L"anybody";
        settings.keywords = L"sea,boat";
    }
    // Everything up to the file, for a file of `size` bytes.
    void ScriptPreparation(unsigned long long size) {
        // Queued in the order the client asks. The free space equals the file size, the smallest
        // quota that still lets the upload through.
        local.server.Script(VimeoTokenAnswer());
        local.server.Script(AccountAnswer(size));
        local.server.Script(VideoAnswer());
        local.server.Script(TagsAnswer());
    }
    // A new client for each run, so that no state kept in it can reach the next upload.
    CUploadResult Upload() {
        CVimeoUploader client;
        return Run(client);
    }
    // Tells pieces from the other steps by the method, since the four preparing requests use GET,
    // POST and PUT. The order is kept, so index i can be matched to an offset.
    static std::vector<RecordedRequest> Patches(const std::vector<RecordedRequest>& requests) {
        std::vector<RecordedRequest> patches;
        for (const RecordedRequest& request : requests)
            if (request.method == "PATCH")
                patches.push_back(request);
        return patches;
    }
};

// The sizes lie on both sides of the limit where pieces grow tenfold. 10,240,000 bytes make ten
// pieces of 1,024,000 and an empty one; 10,240,001 bytes make one piece of 10,240,000 and one of a
// single byte.
TEST_F(VimeoUploaderTest, TheWholeSequenceSendsItsExactRequestsAndTheFileInTusPieces) {
    struct Case {
        unsigned long long size;
        unsigned long long piece;
        std::size_t pieces; // PATCH requests, the empty last one included
    };
    const Case cases[] = {
        {250000, kPiece, 1},
        // Ten times the piece exactly: ten full pieces and an empty last one.
        {10 * kPiece, kPiece, 11},
        // One byte more: pieces of ten times the size.
        {10 * kPiece + 1, 10 * kPiece, 2},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.size);
        callback = RecordingCallback();
        // The server keeps its record through all cases, so this run is read from here on: the
        // token is at before, then the quota, the video and the tags at + 1 to + 3.
        const std::size_t before = local.server.Requests().size();
        const std::size_t connectionsBefore = local.server.ConnectionCount();
        const std::string bytes = MakeFile(row.size);
        ScriptPreparation(row.size);
        for (std::size_t i = 0; i < row.pieces; ++i)
            local.server.Script(PieceAnswer());
        const CUploadResult result = Upload();
        EXPECT_EQ(result.status, kUploadSucceeded);
        EXPECT_EQ(result.errorCode, kUploadErrorNone);
        EXPECT_EQ(result.url, L"https://vid.test/123");
        ExpectNoSecretLogged();

        const auto all = local.server.Requests();
        // An assertion that stops the test, because the lines below index into the list and would
        // read past its end if a request were missing.
        ASSERT_EQ(all.size(), before + 4 + row.pieces);
        const RecordedRequest& token = all[before];
        EXPECT_EQ(token.method, "POST");
        EXPECT_EQ(token.target, kVimeoTokenPath);
        // Compared as text, so the order of the fields and the encoded redirect address both
        // count.
        EXPECT_EQ(token.body, "grant_type=authorization_code&code=code-4711&redirect_uri="
                              "https%3A%2F%2Fvid.test%2Fsigned-in");
        EXPECT_EQ(token.Header("Host"), "api.vid.test");
        EXPECT_EQ(token.Header("Content-Type"), "application/x-www-form-urlencoded");
        EXPECT_EQ(token.Header("Authorization"),
                  "Basic dmsdXEMahFShkI6kDLH5NqJkVR8iKUJjLOVhVSCUVRWB");

        // After the sign-in the Basic pair is no longer used: these three requests carry the token
        // from its answer.
        for (const std::size_t at : {before + 1, before + 2, before + 3}) {
            EXPECT_EQ(all[at].Header("Host"), "api.vid.test");
            EXPECT_EQ(all[at].Header("Authorization"), "Bearer token-0815");
            EXPECT_EQ(all[at].Header("Content-Type"), "application/json");
            EXPECT_EQ(all[at].Header("Accept"), "application/vnd.vimeo.*+json;version=3.4");
        }
        EXPECT_EQ(all[before + 1].method, "GET");
        EXPECT_EQ(all[before + 1].target, "/me");
        EXPECT_EQ(all[before + 1].body, "");
        EXPECT_EQ(all[before + 2].method, "POST");
        EXPECT_EQ(all[before + 2].target, "/me/videos");
        // The body is compared as text too: the keys stand in alphabetical order and the size is a
        // bare number, not a string.
        EXPECT_EQ(all[before + 2].body,
                  "{\"description\":\"Along the coast\",\"name\":\"Trip\",\"privacy\":{\"view\":"
                  "\"anybody\"},\"upload\":{\"approach\":\"tus\",\"size\":" +
                      std::to_string(row.size) + "}}");
        EXPECT_EQ(all[before + 3].method, "PUT");
        EXPECT_EQ(all[before + 3].target, "/videos/123/tags");
        EXPECT_EQ(all[before + 3].body, "{\"name\":\"sea,boat\"}");

        // Only this run's part of the record is passed on, as the pieces of earlier cases are
        // still in it.
        const std::vector<RecordedRequest> patches =
            Patches({all.begin() + static_cast<std::ptrdiff_t>(before), all.end()});
        ASSERT_EQ(patches.size(), row.pieces);
        std::string sent;
        std::vector<int> percents;
        for (std::size_t i = 0; i < patches.size(); ++i) {
            SCOPED_TRACE(i);
            // Each piece starts where the one before ended. For 10,240,001 bytes the second starts
            // at 10,240,000 with length 1. An empty last piece starts at the file size itself, so
            // the subtraction gives 0; row.pieces never leads beyond that, where the unsigned
            // difference would wrap.
            const unsigned long long offset = i * row.piece;
            const unsigned long long length = std::min(row.piece, row.size - offset);
            EXPECT_EQ(patches[i].target, "/files/abc?t=9");
            EXPECT_EQ(patches[i].Header("Host"), "files.vid.test");
            EXPECT_EQ(patches[i].Header("Tus-Resumable"), "1.0.0");
            EXPECT_EQ(patches[i].Header("Content-Type"), "application/offset+octet-stream");
            EXPECT_EQ(patches[i].Header("Upload-Offset"), std::to_string(offset));
            EXPECT_EQ(patches[i].Header("Content-Length"), std::to_string(length));
            EXPECT_EQ(patches[i].HeaderCount("Upload-Offset"), 1u) << "replaced, not added";
            // The token stays with the API host. The tus host gets the upload link and no sign-in
            // header.
            EXPECT_FALSE(patches[i].Header("Authorization"));
            sent += patches[i].body;
            // Progress names the place where a piece starts, rounded to a whole percent. Ten full
            // pieces and the empty one give 0, 10 and so on up to 100. The closing 100 is a report
            // of its own, so that case ends with 100 twice.
            percents.push_back(static_cast<int>(offset * 100.0 / row.size + 0.5));
        }
        percents.push_back(100);
        // Compared as a condition, because EXPECT_EQ would print both strings, megabytes long, on
        // a mismatch.
        EXPECT_TRUE(sent == bytes) << sent.size();
        EXPECT_EQ(callback.percents, percents) << "100 only after the last piece";
        // Four API requests, then every piece over one connection.
        EXPECT_EQ(local.server.ConnectionCount() - connectionsBefore, 5u);
    }
}

TEST_F(VimeoUploaderTest, PieceSizesAndTusHeadersKeepTheirFull64Bits) {
    EXPECT_EQ(CVimeoUploader::PieceSizeFor(0), kPiece);
    EXPECT_EQ(CVimeoUploader::PieceSizeFor(10 * kPiece), kPiece);
    EXPECT_EQ(CVimeoUploader::PieceSizeFor(10 * kPiece + 1), 10 * kPiece);
    // The piece does not grow again with the size: 5 GiB still goes out in pieces of 10,240,000
    // bytes, which makes 525 requests.
    EXPECT_EQ(CVimeoUploader::PieceSizeFor(5ull << 30), 10 * kPiece);
    // 3,000,000,000 is above 2,147,483,647, so an offset held in a signed 32-bit number would come
    // out negative here.
    EXPECT_EQ(CVimeoUploader::TusPieceHeaders(3000000000ull, 10 * kPiece),
              L"Tus-Resumable: 1.0.0\r\nContent-Type: application/offset+octet-stream\r\n"
              L"Upload-Offset: 3000000000\r\nContent-Length: 10240000\r\n");
    // Cut to 32 bits, 2^32 + 5 would read 5.
    EXPECT_NE(
        CVimeoUploader::TusPieceHeaders((1ull << 32) + 5, 1).find(L"Upload-Offset: 4294967301\r\n"),
        std::wstring::npos);
}

TEST_F(VimeoUploaderTest, TheBasicCredentialIsTheConfiguredPairInBase64) {
    CVimeoUploader client;
    EXPECT_EQ(client.BuildBasicCredential(), "dmsdXEMahFShkI6kDLH5NqJkVR8iKUJjLOVhVSCUVRWB");
    // The service's pair shape: 169 bytes give 228 characters.
    std::string pair(40, 'f');
    // 40 + 1 + 128 bytes are 169. Base64 turns each started group of three into four characters,
    // so 57 groups give 228. A line break put in by the encoder would raise the count and could
    // not go into a header.
    pair += ':' + std::string(128, 'Q');
    ASSERT_TRUE(CSharingCredentialSetting::Store(pair));
    EXPECT_EQ(client.BuildBasicCredential().size(), 228u);
    // Without a stored pair the credential is empty, not the encoding of a lone colon.
    CSharingCredentialSetting::Clear();
    EXPECT_EQ(client.BuildBasicCredential(), "");
}

// An account answer whose free space cannot be read as a number of zero or more counts as a bad
// request, code 2. It is not taken as zero space, which would give code 14 and a misleading
// message.
TEST_F(VimeoUploaderTest, TheFreeSpaceIsComparedIn64BitsAndAnAnswerWithoutItIsRefused) {
    struct Case {
        const char* name;
        unsigned long long size;
        std::string account;
        int code; // 0: the space suffices and the video is asked for
        std::wstring message;
    };
    const auto quota = [](const std::string& free) {
        return "{\"upload_quota\":{\"space\":{\"free\":" + free + "}}}";
    };
    const Case cases[] = {
        {"exactly the size", 1000, quota("1000"), 0, L""},
        {"one byte less", 1000, quota("999"), 14, L"Insufficient upload space!"},
        // 2^32 + 100: a 32-bit comparison would see 100.
        {"above 4 GiB", 1000, quota("4294967396"), 0, L""},
        {"not JSON", 1000, "<html>quota</html>", 2, L"Invalid Request Param."},
        {"no space member", 1000, "{\"upload_quota\":{\"quota\":{}}}", 2,
         L"Invalid Request Param."},
        {"free is text", 1000, quota("\"lots\""), 2, L"Invalid Request Param."},
        {"free is negative", 1000, quota("-5"), 2, L"Invalid Request Param."},
    };
    MakeFile(1000);
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        callback = RecordingCallback();
        // Taken before the answers are queued and the run begins, so the counts below cover this
        // row alone.
        const std::size_t before = local.server.Requests().size();
        local.server.Script(VimeoTokenAnswer());
        local.server.Script(ReplyTo("/me", 200, "OK", row.account));
        // Where the space suffices, the video's creation is refused to end the run.
        if (row.code == 0)
            local.server.Script(ReplyTo("/me/videos", 500, "Video Stop"));
        const CUploadResult result = Upload();
        const auto all = local.server.Requests();
        if (row.code == 0) {
            EXPECT_EQ(result.errorCode, kUploadErrorRequest);
            // The reason phrase of the refused creation becomes the message, which shows that the
            // run got past the quota check and ended at this step.
            EXPECT_EQ(result.message, L"Video Stop");
            ASSERT_EQ(all.size(), before + 3);
            EXPECT_EQ(all.back().target, "/me/videos");
        } else {
            EXPECT_EQ(result.errorCode, row.code);
            EXPECT_EQ(result.message, row.message.c_str());
            // Token and quota only: no video is created that would then stay without its file.
            EXPECT_EQ(all.size(), before + 2);
        }
    }
}

TEST_F(VimeoUploaderTest, EachStepsFailureEndsTheUploadWithItsCodeAndText) {
    MakeFile(1000);
    // A row holds its name, the scripted answers, the expected code and message, the number of
    // requests, here equal to the number of answers, and the expected link. Error code 4102 in a
    // 403 body selects code 7; other refusals keep the reason phrase, with or without a body. Once
    // the video exists, a later failure still returns its link, as the rows for tags, token,
    // upload address and last piece show. An upload address on another host is refused before any
    // PATCH.
    ExpectOutcomes(
        {
            {"token refused",
             {ReplyTo(kVimeoTokenPath, 401, "Unauthorized")},
             2,
             L"Invalid Request Param.",
             1,
             L""},
            {"daily limit",
             {VimeoTokenAnswer(), AccountAnswer(1000),
              ReplyTo("/me/videos", 403, "Forbidden", "{\"error\":\"x\",\"error_code\":4102}")},
             7,
             L"You've hit your maximum number of uploads for today.",
             3,
             L""},
            {"another refusal",
             {VimeoTokenAnswer(), AccountAnswer(1000),
              ReplyTo("/me/videos", 403, "Forbidden For You", "{\"error_code\":8003}")},
             2,
             L"Forbidden For You",
             3,
             L""},
            {"a refusal without a body",
             {VimeoTokenAnswer(), AccountAnswer(1000), ReplyTo("/me/videos", 403, "Forbidden")},
             2,
             L"Forbidden",
             3,
             L""},
            {"tags refused",
             {VimeoTokenAnswer(), AccountAnswer(1000), VideoAnswer(),
              ReplyTo("/videos/123/tags", 400, "Bad Tag")},
             2,
             L"Invalid Request Param.",
             4,
             L"https://vid.test/123"},
            // The creation's answer names no token: everything up to the file runs, then it ends.
            {"token missing",
             {VimeoTokenAnswer("{\"error\":\"invalid_grant\"}"), AccountAnswer(1000), VideoAnswer(),
              TagsAnswer()},
             10,
             L"Authentication failed.",
             4,
             L"https://vid.test/123"},
            {"upload address on another host",
             {VimeoTokenAnswer(), AccountAnswer(1000),
              VideoAnswer("https://vid.test/123", "https://elsewhere.test/files/abc"),
              TagsAnswer()},
             2,
             L"Invalid Request Param.",
             4,
             L"https://vid.test/123"},
            // A link off the public site is neither shown nor made into the tags path.
            {"link on another site",
             {VimeoTokenAnswer(), AccountAnswer(1000), VideoAnswer("file:///etc/passwd"),
              ReplyTo("/videos/tags", 200, "OK"), PieceAnswer()},
             0,
             L"",
             5,
             L""},
            {"last piece refused",
             {VimeoTokenAnswer(), AccountAnswer(1000), VideoAnswer(), TagsAnswer(),
              PieceAnswer(412, "Precondition Failed")},
             5,
             L"Response error.",
             5,
             L"https://vid.test/123"},
        },
        [this] { return Upload(); });
}

TEST_F(VimeoUploaderTest, ThePasswordIsSentOnlyForThePasswordView) {
    struct Case {
        const wchar_t* view;
        std::string expected;
    };
    const Case cases[] = {
        {L"password", "{\"description\":\"Along the coast\",\"name\":\"Trip\",\"password\":"
                      "\"pass-2718\",\"privacy\":{\"view\":\"password\"},\"upload\":{"
                      "\"approach\":\"tus\",\"size\":1000}}"},
        // A password typed before the view was changed stays at home.
        {L"contacts", "{\"description\":\"Along the coast\",\"name\":\"Trip\",\"privacy\":{"
                      "\"view\":\"contacts\"},\"upload\":{\"approach\":\"tus\",\"size\":1000}}"},
    };
    MakeFile(1000);
    for (const Case& row : cases) {
        SCOPED_TRACE(WideToUtf8(row.view));
        callback = RecordingCallback();
        settings.categoryOrPrivacy = row.view;
        settings.password = L"pass-2718";
        local.server.Script(VimeoTokenAnswer());
        local.server.Script(AccountAnswer(1000));
        // Refusing the creation ends the run there, so the last recorded request is the one whose
        // body is checked.
        local.server.Script(ReplyTo("/me/videos", 500, "Stop"));
        Upload();
        EXPECT_EQ(local.server.Requests().back().body, row.expected);
    }
}

TEST_F(VimeoUploaderTest, TextsOutsideAsciiGoOutAsUtf8AndQuotesStayInsideTheirStrings) {
    settings.title = L"Caf\u00E9 \"Nord\"";
    settings.keywords = L"\u65E5,x";
    MakeFile(1000);
    ScriptPreparation(1000);
    local.server.Script(PieceAnswer());
    EXPECT_EQ(Upload().status, kUploadSucceeded);
    const auto all = local.server.Requests();
    ASSERT_GE(all.size(), 4u);
    // Nothing was recorded before this run, so index 2 is the video's creation and 3 the tags.
    // U+00E9 goes out as C3 A9, and the quotes around Nord get a backslash so that they don't end
    // the JSON string.
    EXPECT_NE(all[2].body.find("\"name\":\"Caf\xC3\xA9 \\\"Nord\\\"\""), std::string::npos)
        << all[2].body;
    EXPECT_EQ(all[3].body, "{\"name\":\"\xE6\x97\xA5,x\"}");
}

TEST_F(VimeoUploaderTest, ATransferThatBreaksOffEndsAsAnInternetError) {
    struct Case {
        const char* name;
        std::function<void()> arrange;
    };
    const Case cases[] = {
        {"connection dropped while a piece is sent",
         [&] {
             ScriptedAnswer drop = PieceAnswer();
             drop.action = ScriptedAnswer::Action::DropAfterHeaders;
             drop.dropAfterBodyBytes = 150000;
             local.server.Script(drop);
         }},
        // Once the four preparing requests are in, the tus host's handshake never ends.
        {"a start that does not end in time",
         [&] {
             // The count is taken when arrange runs, not when the table is built, so requests of
             // the earlier case are left out. The stall waits for four more, because the API steps
             // need their handshakes; the file then goes over a new connection.
             callback.onContinue = [&, before = local.server.Requests().size()](int) {
                 if (local.server.Requests().size() >= before + 4)
                     local.server.StallHandshakes(true);
             };
         }},
    };
    // 12 MiB is 12,582,912 bytes, above ten small pieces, so the first piece has 10,240,000 bytes
    // and the drop after 150,000 falls well inside it.
    MakeFile(12u << 20);
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        // The order matters: arrange installs onContinue in the callback, so a fresh callback
        // assigned after it would lose the hook. The stall of an earlier case has to be lifted
        // before this run connects.
        callback = RecordingCallback();
        local.server.StallHandshakes(false);
        ScriptPreparation(12u << 20);
        row.arrange();
        // Keeps the stalled case short. The limit belongs to the class, not to one client, so it
        // is set back after the run; otherwise later tests would give up after 300 ms.
        CUploadClient::SetStartLimit(std::chrono::milliseconds(300));
        const CUploadResult result = Upload();
        CUploadClient::SetStartLimit(std::chrono::milliseconds(30000));
        EXPECT_EQ(result.errorCode, kUploadErrorTransfer);
        EXPECT_EQ(result.message, L"Internet Connection Error.");
        EXPECT_TRUE(callback.percents.empty()) << "the first piece never went out whole";
    }
}

TEST_F(VimeoUploaderTest, ACancelBetweenPiecesEndsTheUploadAsCancelled) {
    // Half of the limit for larger pieces, so the piece size stays at kPiece and each piece is 20
    // percent of the file.
    const std::size_t size = 5 * kPiece;
    MakeFile(size);
    ScriptPreparation(size);
    for (int i = 0; i < 5; ++i)
        local.server.Script(PieceAnswer());
    callback.stopAfter = 2;
    const CUploadResult result = Upload();
    EXPECT_EQ(result.errorCode, kUploadErrorCancelled);
    EXPECT_EQ(result.message, L"User Canceled.");
    // The two pieces start at 0 and 20 percent; the closing 100 is missing because the upload did
    // not finish.
    EXPECT_EQ(callback.percents, (std::vector<int>{0, 20}));
    // The Cancel may end the wait for the second piece's answer: the server may still be
    // reading that piece when the upload returns.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (Patches(local.server.Requests()).size() < 2 && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // The exact count also shows that no third piece was recorded after the cancel.
    EXPECT_EQ(Patches(local.server.Requests()).size(), 2u);
}

} // namespace
