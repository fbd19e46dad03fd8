#include "notices/HttpText.h"

#include "platform/net/ConnectionOverride.h"
#include "platform/net/WinInet.h"
#include "platform/win/TextConversion.h"
#include "tests/produce/HttpsTestServer.h"

#include <gtest/gtest.h>
#include <sstream>
#include <streambuf>
#include <vector>

using rf::test::CHttpsTestServer;
using rf::test::CTestCertificateAuthority;
using rf::test::Reply;
using rf::test::ScriptedAnswer;

namespace {

constexpr const char* kHost = "news.service.test";

// An output that records the size of every write.
class PieceRecorder : public std::streambuf {
public:
    std::vector<std::streamsize> pieces;
    std::string bytes;

protected:
    std::streamsize xsputn(const char* data, std::streamsize count) override {
        pieces.push_back(count);
        bytes.append(data, static_cast<size_t>(count));
        return count;
    }
    int_type overflow(int_type ch) override {
        if (ch != traits_type::eof())
            xsputn(reinterpret_cast<const char*>(&ch), 1);
        return ch;
    }
};

// Cancels once the output holds something.
class CancelOnceSomethingCame : public ICancelRequest {
public:
    explicit CancelOnceSomethingCame(const PieceRecorder& output) : m_output(output) {}
    bool IsCancelRequested() override { return !m_output.bytes.empty(); }

private:
    const PieceRecorder& m_output;
};

class CancelAtOnce : public ICancelRequest {
public:
    bool IsCancelRequested() override { return true; }
};

class HttpTextTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_session =
            InternetOpenW(L"QorID Client", INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0);
        ASSERT_NE(m_session, nullptr);
    }
    void TearDown() override {
        InternetCloseHandle(m_session);
        SetHttpTextLimits({});
    }
    bool Get(const std::wstring& url, std::string& body, ICancelRequest* cancel = nullptr) {
        NoCancellation never;
        std::ostringstream out;
        const bool result = HttpGetText(m_session, cancel ? *cancel : never, url.c_str(), out);
        body = out.str();
        return result;
    }

    CTestCertificateAuthority authority;
    CHttpsTestServer server{authority, {kHost}};
    CInternetConnectionOverride route{authority.CertificateFile(), server.Port()};
    HINTERNET m_session = nullptr;
};

TEST_F(HttpTextTest, TheBodyComesWhateverTheStatusWithTheAskedHeaders) {
    server.Script(Reply(404, "Not Found", "<p>no log here</p>"));
    std::string body;
    EXPECT_TRUE(Get(L"https://news.service.test/logs/rf.txt?lang=ja&v=950", body));
    EXPECT_EQ(body, "<p>no log here</p>");
    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(requests[0].target, "/logs/rf.txt?lang=ja&v=950");
    EXPECT_EQ(requests[0].version, "HTTP/1.1");
    EXPECT_EQ(requests[0].Header("Accept").value_or(""), "application/xml, */*");
    EXPECT_EQ(requests[0].Header("Content-Type").value_or(""), "application/json");
    EXPECT_EQ(requests[0].Header("User-Agent").value_or(""), "QorID Client");
    EXPECT_EQ(requests[0].body, "");

    server.Script(Reply(204, "No Content"));
    EXPECT_TRUE(Get(L"https://news.service.test/empty", body));
    EXPECT_EQ(body, "");
}

TEST_F(HttpTextTest, ALargeBodyArrivesWholeInPiecesOfAtMost16384Bytes) {
    std::string large(40000, '\0');
    for (size_t i = 0; i < large.size(); ++i)
        large[i] = static_cast<char>('a' + i % 26);
    server.Script(Reply(200, "OK", large));
    PieceRecorder recorder;
    std::ostream out(&recorder);
    NoCancellation never;
    EXPECT_TRUE(HttpGetText(m_session, never, L"https://news.service.test/big", out));
    EXPECT_EQ(recorder.bytes, large);
    ASSERT_GE(recorder.pieces.size(), 3u);
    for (const std::streamsize piece : recorder.pieces)
        EXPECT_LE(piece, 16384);
}

TEST_F(HttpTextTest, ACancelBetweenReadsKeepsWhatCameAndFails) {
    server.Script(Reply(200, "OK", std::string(40000, 'x')));
    PieceRecorder recorder;
    std::ostream out(&recorder);
    CancelOnceSomethingCame afterTheFirstRead(recorder);
    EXPECT_FALSE(HttpGetText(m_session, afterTheFirstRead, L"https://news.service.test/big", out));
    // One read's bytes: at most a piece, fewer when the read found less arrived (a loaded
    // machine).
    EXPECT_EQ(recorder.pieces.size(), 1u);
    EXPECT_GT(recorder.bytes.size(), 0u);
    EXPECT_LE(recorder.bytes.size(), 16384u);
    EXPECT_EQ(recorder.bytes, std::string(recorder.bytes.size(), 'x'));

    server.Script(Reply(200, "OK", "never read"));
    CancelAtOnce atOnce;
    std::string body;
    EXPECT_FALSE(Get(L"https://news.service.test/a", body, &atOnce));
    EXPECT_EQ(body, "");
}

TEST_F(HttpTextTest, AddressesThatCannotWorkFailWithNothingSent) {
    std::string body;
    const std::wstring longPath = L"https://news.service.test/" + std::wstring(4095, L'p');
    EXPECT_FALSE(Get(longPath, body)) << "the path does not fit its 4096-character part";
    EXPECT_FALSE(Get(L"ftp://news.service.test/log.txt", body)) << "no request on FTP";
    EXPECT_FALSE(Get(L"file:///etc/passwd", body));
    EXPECT_FALSE(Get(L"", body));
    EXPECT_TRUE(server.Requests().empty());
    EXPECT_EQ(body, "");

    // One character shorter fits, and goes out.
    EXPECT_TRUE(Get(L"https://news.service.test/" + std::wstring(4094, L'p'), body));
    EXPECT_EQ(server.Requests().size(), 1u);
}

TEST_F(HttpTextTest, ACertificateTheSystemDoesNotTrustIsRefused) {
    CTestCertificateAuthority stranger("Somebody Else");
    CHttpsTestServer impostor(stranger, {kHost});
    CInternetConnectionOverride toImpostor(authority.CertificateFile(), impostor.Port());
    impostor.Script(Reply(200, "OK", "forged"));
    std::string body;
    EXPECT_FALSE(Get(L"https://news.service.test/log", body));
    EXPECT_EQ(body, "");
    EXPECT_TRUE(impostor.Requests().empty());
}

TEST_F(HttpTextTest, AStalledServerTimesOut) {
    SetHttpTextLimits({std::chrono::milliseconds(300), std::chrono::milliseconds(300)});
    server.StallHandshakes(true);
    std::string body;
    EXPECT_FALSE(Get(L"https://news.service.test/log", body)) << "no handshake";

    server.StallHandshakes(false);
    // Held until the server stops, long after the fetch gave up.
    ScriptedAnswer late = Reply(200, "OK", "too late");
    late.gate = std::make_shared<rf::test::CAnswerGate>();
    server.Script(late);
    EXPECT_FALSE(Get(L"https://news.service.test/log", body)) << "no answer";
    EXPECT_EQ(body, "");
}

TEST_F(HttpTextTest, PlainHttpIsFetchedAndDecodedAsUtf8) {
    CHttpsTestServer plain{CHttpsTestServer::PlainHttp{}};
    CInternetConnectionOverride toPlain(authority.CertificateFile(), plain.Port());
    plain.Script(Reply(200, "OK", "変更履歴\xFF\0after", ScriptedAnswer::Action::Answer));
    std::wstring text = L"before";
    EXPECT_TRUE(
        DownloadTextFile(L"QorID Client", L"http://user:secret@news.service.test/log", text));
    EXPECT_EQ(text, L"変更履歴\uFFFD");
    const auto requests = plain.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].Header("Authorization").value_or(""), "Basic dXNlcjpzZWNyZXQ=")
        << "the address's login goes to the server";
}

TEST_F(HttpTextTest, TheStatusAndTypeAreReportedAndARedirectIsNotFollowed) {
    ScriptedAnswer moved = Reply(302, "Found", "<a href=\"http://elsewhere.test/\">moved</a>");
    moved.headers = {{"Location", "http://elsewhere.test/log"}, {"Content-Type", "text/html"}};
    server.Script(moved);
    NoCancellation never;
    std::ostringstream out;
    HttpTextReply reply;
    EXPECT_TRUE(HttpGetText(m_session, never, L"https://news.service.test/log", out, &reply));
    EXPECT_EQ(reply.status, 302u);
    EXPECT_EQ(reply.contentType, "text/html");
    EXPECT_FALSE(reply.tooLarge);
    EXPECT_EQ(server.Requests().size(), 1u) << "the redirect is not followed";

    server.Script(Reply(500, "Internal Server Error", "oops"));
    std::wstring text;
    EXPECT_TRUE(
        DownloadTextFile(L"QorID Client", L"https://news.service.test/log", text, nullptr, &reply));
    EXPECT_EQ(reply.status, 500u);
    EXPECT_EQ(reply.contentType, "") << "none named";
    EXPECT_EQ(text, L"oops");
}

TEST_F(HttpTextTest, ABodyLargerThanTheLimitIsRefusedUnread) {
    struct Case {
        const char* what;
        std::size_t limit; // 0: the default
        std::size_t body;
        bool taken;
    };
    constexpr std::size_t kDefault = HttpTextLimits{}.bodyBytes;
    const Case cases[] = {
        {"at the default limit", 0, kDefault, true},
        {"one byte over the default limit", 0, kDefault + 1, false},
        {"far over a small limit", 65536, 1 << 20, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HttpTextLimits limits;
        if (c.limit)
            limits.bodyBytes = c.limit;
        SetHttpTextLimits(limits);
        server.Script(Reply(200, "OK", std::string(c.body, 'l')));
        std::wstring text = L"before";
        HttpTextReply reply;
        EXPECT_EQ(DownloadTextFile(L"QorID Client", L"https://news.service.test/big", text, nullptr,
                                   &reply),
                  c.taken);
        EXPECT_EQ(reply.tooLarge, !c.taken);
        EXPECT_EQ(text.size(), c.taken ? c.body : 0u);
    }
}

TEST_F(HttpTextTest, OnlyHttpAndHttpsAddressesAreFetched) {
    CHttpsTestServer plain{CHttpsTestServer::PlainHttp{}};
    CInternetConnectionOverride toPlain(authority.CertificateFile(), plain.Port());
    for (const wchar_t* address :
         {L"file://news.service.test/etc/passwd", L"gopher://news.service.test/log",
          L"ftp://news.service.test/log.txt", L"mailto://news.service.test/x"}) {
        SCOPED_TRACE(WideToUtf8(address));
        plain.Script(Reply(200, "OK", "served"));
        std::string body;
        EXPECT_FALSE(Get(address, body));
        EXPECT_EQ(body, "");
    }
    EXPECT_TRUE(plain.Requests().empty()) << "nothing was fetched";

    std::string body;
    EXPECT_TRUE(Get(L"HTTP://news.service.test/log", body)) << "the scheme in any case";
    EXPECT_EQ(body, "served");
}

TEST_F(HttpTextTest, AnHttpsAddressNeverFallsBackToPlainHttp) {
    // The plain server waits for the end of headers that a TLS greeting never has: the fetch
    // ends by its limits, shortened from the defaults' 10 s.
    SetHttpTextLimits({std::chrono::milliseconds(2000), std::chrono::milliseconds(2000)});
    CHttpsTestServer plain{CHttpsTestServer::PlainHttp{}};
    CInternetConnectionOverride toPlain(authority.CertificateFile(), plain.Port());
    plain.Script(Reply(200, "OK", "over plain http"));
    std::string body;
    EXPECT_FALSE(Get(L"https://news.service.test/log", body));
    EXPECT_EQ(body, "");
    EXPECT_EQ(plain.ConnectionCount(), 1u) << "one try, over TLS";
    for (const rf::test::RecordedRequest& request : plain.Requests())
        EXPECT_NE(request.method, "GET") << "no plain request";
}

} // namespace
