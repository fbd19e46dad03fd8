/*
 * Checks the WinInet calls by sending real requests to local test servers that play scripted
 * answers and record what arrives. The fixture's connection override leads requests for kHost to
 * its server, and some tests put another override on top. A typical test scripts an answer, opens
 * the handles, starts the request, writes any body, ends the request, reads the answer and then
 * compares what the server recorded. The answer has to be scripted before the request is sent.
 * Address splitting and the connected state are checked without a server.
 */
#include "platform/net/WinInet.h"

#include "platform/net/ConnectionOverride.h"
#include "tests/produce/HttpsTestServer.h"

#include <cstring>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

using rf::test::CHttpsTestServer;
using rf::test::CTestCertificateAuthority;
using rf::test::RecordedRequest;
using rf::test::ScriptedAnswer;

namespace {

constexpr const wchar_t* kHost = L"api.service.test";

// The handles of one request, closed in the order the upload clients close them.
struct Handles {
    HINTERNET internet = nullptr;
    HINTERNET connection = nullptr;
    HINTERNET request = nullptr;
    ~Handles() {
        // A failed open leaves a null handle here. Closing null would itself fail and overwrite
        // the last error, so null is skipped.
        for (HINTERNET h : {request, connection, internet})
            if (h)
                InternetCloseHandle(h);
    }
};

// Opens the chain of session, connection and HTTPS request without checking any step, so a failure
// shows in the caller's next call. A null agent leads to a request without a User-Agent header.
std::unique_ptr<Handles> Open(const wchar_t* method, const wchar_t* path,
                              const wchar_t* agent = nullptr) {
    // Held by pointer so that ownership passes to the caller without a copy of the struct, whose
    // destructor would close the same handles a second time.
    auto h = std::make_unique<Handles>();
    h->internet = InternetOpenW(agent, INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0);
    h->connection = InternetConnectW(h->internet, kHost, INTERNET_DEFAULT_HTTPS_PORT, nullptr,
                                     nullptr, INTERNET_SERVICE_HTTP, 0, 0);
    h->request = HttpOpenRequestW(h->connection, method, path, nullptr, nullptr, nullptr,
                                  INTERNET_FLAG_SECURE | INTERNET_FLAG_KEEP_CONNECTION, 0);
    return h;
}

// The two flags together replace a header of the same name or add it when there is none, so
// calling this again for a second send does not double the header. The length -1 means the text
// ends at its terminator.
bool AddHeaders(HINTERNET request, const wchar_t* headers) {
    return HttpAddRequestHeadersW(request, headers, static_cast<DWORD>(-1),
                                  HTTP_ADDREQ_FLAG_ADD | HTTP_ADDREQ_FLAG_REPLACE);
}

// Only starts the request: the body follows through InternetWriteFile, and HttpEndRequestW must
// come before the answer is read. A nonzero length becomes the Content-Length. With 0 the caller
// either has no body or has added a Content-Length header itself.
bool Send(HINTERNET request, DWORD length) {
    INTERNET_BUFFERSW buffers;
    buffers.dwBufferTotal = length;
    return HttpSendRequestExW(request, &buffers, nullptr, 0, 0);
}

// On failure the result is the error code in angle brackets, so a failed comparison prints the
// reason instead of an empty string.
std::wstring QueryText(HINTERNET request, DWORD info) {
    wchar_t buffer[256] = {};
    DWORD bytes = sizeof buffer;
    if (!HttpQueryInfoW(request, info, buffer, &bytes, nullptr))
        return L"<" + std::to_wstring(GetLastError()) + L">";
    // On success the size comes back in bytes without the terminator: \"201\" gives 3 *
    // sizeof(wchar_t), hence 3 characters.
    return std::wstring(buffer, bytes / sizeof(wchar_t));
}

// Reads until a call succeeds with 0 bytes, which marks the end. A failed read also ends the loop,
// so it shows up as a body that is too short.
std::string ReadAll(HINTERNET request) {
    std::string body;
    // Small on purpose of the loop: the 12 bytes of {\"id\":\"abc\"} do not fit in one read and
    // need at least two, such as 7 and 5.
    char piece[7];
    DWORD read = 0;
    while (InternetReadFile(request, piece, sizeof piece, &read) && read > 0)
        body.append(piece, read);
    return body;
}

class WinInetTest : public ::testing::Test {
protected:
    // The order of these members matters: the server takes its certificate from the authority, and
    // the route needs the server's port. They are destroyed in reverse, so the route goes before
    // the server it points to.
    CTestCertificateAuthority authority;
    CHttpsTestServer server{authority, {"api.service.test"}};
    CInternetConnectionOverride route{authority.CertificateFile(), server.Port()};
};

TEST_F(WinInetTest, APostGoesOutAsDeclaredPieceByPieceAndItsAnswerIsRead) {
    ScriptedAnswer created = rf::test::Reply(201, "Created", "{\"id\":\"abc\"}");
    created.headers = {{"Location", "https://api.service.test/next?id=7"},
                       {"Content-Type", "application/json; charset=utf-8"}};
    server.Script(created);
    auto h = Open(L"POST", L"/upload/videos?part=a,b");
    // The block ends in an empty line, which must not reach the wire, where it would end the
    // headers early. The Host given here must take the place of the automatic one, which the count
    // of 1 below checks.
    ASSERT_TRUE(AddHeaders(h->request, L"Host: api.service.test\r\nX-Upload: 12\r\n\r\n"));
    // The declared 10 bytes are the sum of the two 5-byte writes that follow.
    ASSERT_TRUE(Send(h->request, 10));
    DWORD written = 0;
    ASSERT_TRUE(InternetWriteFile(h->request, "hello", 5, &written));
    EXPECT_EQ(written, 5u);
    ASSERT_TRUE(InternetWriteFile(h->request, "world", 5, &written));
    // Completes the body and takes in the answer, so the status and header queries have to come
    // after it.
    ASSERT_TRUE(HttpEndRequestW(h->request, nullptr, 0, 0));

    EXPECT_EQ(QueryText(h->request, HTTP_QUERY_STATUS_CODE), L"201");
    EXPECT_EQ(QueryText(h->request, HTTP_QUERY_STATUS_TEXT), L"Created");
    EXPECT_EQ(QueryText(h->request, HTTP_QUERY_LOCATION), L"https://api.service.test/next?id=7");
    EXPECT_EQ(QueryText(h->request, HTTP_QUERY_CONTENT_TYPE), L"application/json; charset=utf-8");
    // With the number flag the status is stored as a DWORD rather than text, so the size passed in
    // is that of a DWORD.
    DWORD status = 0, size = sizeof status;
    ASSERT_TRUE(HttpQueryInfoW(h->request, HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &status,
                               &size, nullptr));
    EXPECT_EQ(status, 201u);
    EXPECT_EQ(ReadAll(h->request), "{\"id\":\"abc\"}");

    const std::vector<RecordedRequest> requests = server.Requests();
    ASSERT_EQ(requests.size(), 1u);
    const RecordedRequest& r = requests[0];
    EXPECT_EQ(r.method, "POST");
    EXPECT_EQ(r.target, "/upload/videos?part=a,b");
    EXPECT_EQ(r.version, "HTTP/1.1");
    EXPECT_EQ(r.body, "helloworld");
    EXPECT_EQ(r.Header("Host"), "api.service.test");
    EXPECT_EQ(r.HeaderCount("Host"), 1u);
    EXPECT_EQ(r.Header("Content-Length"), "10");
    EXPECT_EQ(r.Header("X-Upload"), "12");
    // Nothing the caller did not ask for.
    for (const char* absent :
         {"Expect", "Transfer-Encoding", "Accept", "Content-Type", "User-Agent", "Authorization"})
        EXPECT_FALSE(r.Header(absent).has_value()) << absent;
}

TEST_F(WinInetTest, TheAgentIsSentOnlyWhenGivenAndAGetHasNoBody) {
    server.Script(rf::test::Reply(200, "OK", "", ScriptedAnswer::Action::Answer));
    auto h = Open(L"GET", L"/me", L"Agent/1.0");
    ASSERT_TRUE(Send(h->request, 0));
    ASSERT_TRUE(HttpEndRequestW(h->request, nullptr, 0, 0));
    EXPECT_EQ(ReadAll(h->request), "");
    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(requests[0].Header("User-Agent"), "Agent/1.0");
    // A length of 0 on a GET must leave the header out altogether, not send \"Content-Length: 0\".
    EXPECT_FALSE(requests[0].Header("Content-Length").has_value());
}

TEST_F(WinInetTest, ADeclaredLengthAbove4GiBIsSentInFull) {
    server.Script(rf::test::Reply(413, "Too Large", "", ScriptedAnswer::Action::AnswerEarly));
    auto h = Open(L"PUT", L"/big");
    // 5368709120 is 5 GiB, more than the 32-bit dwBufferTotal can hold, so the length goes in as
    // header text. Cut to 32 bits it would arrive as 1073741824.
    ASSERT_TRUE(AddHeaders(h->request, L"Content-Length: 5368709120\r\n"));
    // The server answers without taking the body: the start or the writes fail.
    BOOL ok = Send(h->request, 0);
    const std::string piece(1 << 20, 'x');
    DWORD written = 0;
    // Writes at most 64 MiB, far below the declared length, so the loop ends even if no failure is
    // reported. It stops at the first failure, which keeps that call's error code for the check
    // below.
    for (int i = 0; i < 64 && ok; ++i)
        ok =
            InternetWriteFile(h->request, piece.data(), static_cast<DWORD>(piece.size()), &written);
    EXPECT_FALSE(ok);
    EXPECT_EQ(GetLastError(), ERROR_INTERNET_CONNECTION_ABORTED);
    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].Header("Content-Length"), "5368709120");
    EXPECT_EQ(requests[0].HeaderCount("Content-Length"), 1u);
}

TEST_F(WinInetTest, ARequestSentAgainKeepsItsConnectionAndReplacesItsHeaders) {
    server.Script(rf::test::Reply(204, "No Content", "", ScriptedAnswer::Action::Answer));
    server.Script(rf::test::Reply(204, "No Content", "", ScriptedAnswer::Action::Answer));
    auto h = Open(L"PATCH", L"/files/abc");
    // Both rounds use the same request handle. The lengths differ, 5 and then 7, so a header left
    // over from the first round would be noticed in the second.
    for (const char* piece : {"first", "second!"}) {
        const std::wstring headers = L"Upload-Offset: " + std::to_wstring(std::strlen(piece)) +
                                     L"\r\nContent-Length: " + std::to_wstring(std::strlen(piece));
        ASSERT_TRUE(AddHeaders(h->request, headers.c_str()));
        ASSERT_TRUE(Send(h->request, 0));
        DWORD written = 0;
        ASSERT_TRUE(
            InternetWriteFile(h->request, piece, static_cast<DWORD>(std::strlen(piece)), &written));
        ASSERT_TRUE(HttpEndRequestW(h->request, nullptr, 0, 0));
        EXPECT_EQ(QueryText(h->request, HTTP_QUERY_STATUS_CODE), L"204");
    }
    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].body, "first");
    EXPECT_EQ(requests[1].body, "second!");
    EXPECT_EQ(requests[1].Header("Upload-Offset"), "7");
    EXPECT_EQ(requests[1].HeaderCount("Upload-Offset"), 1u);
    // Two requests over one connection: the handle was opened with the keep-connection flag, and
    // ending the first request must not drop the connection.
    EXPECT_EQ(server.ConnectionCount(), 1u);
}

TEST_F(WinInetTest, ACertificateFromAnotherAuthorityOrForAnotherHostIsRefused) {
    // The impostor has the right host name from an unknown authority, while the other server has
    // the known authority but the wrong name. Each breaks just one of the two conditions, so both
    // have to be checked for the test to pass.
    CTestCertificateAuthority stranger("Somebody Else");
    CHttpsTestServer impostor(stranger, {"api.service.test"});
    CHttpsTestServer otherHost(authority, {"elsewhere.test"});
    for (CHttpsTestServer* wrong : {&impostor, &otherHost}) {
        // Takes the place of the fixture's route while it is in scope, so the request reaches the
        // wrong server.
        CInternetConnectionOverride toWrong(authority.CertificateFile(), wrong->Port());
        auto h = Open(L"POST", L"/o/oauth2/token");
        EXPECT_FALSE(Send(h->request, 4));
        EXPECT_EQ(GetLastError(), ERROR_INTERNET_INVALID_CA);
        // The refusal must come before anything of the request is sent, so the server has no
        // request on record.
        EXPECT_TRUE(wrong->Requests().empty());
    }
}

TEST_F(WinInetTest, ARefusedConnectionFails) {
    // Points the host at a port where nobody listens. The fixture's server is running but is not
    // the one addressed.
    CInternetConnectionOverride nowhere(authority.CertificateFile(), rf::test::UnusedLocalPort());
    auto h = Open(L"GET", L"/");
    EXPECT_FALSE(Send(h->request, 0));
    EXPECT_EQ(GetLastError(), ERROR_INTERNET_CANNOT_CONNECT);
}

TEST_F(WinInetTest, AStartThatTakesTooLongTimesOut) {
    // The handshake does not finish, so the start can end only through a time limit.
    server.StallHandshakes(true);
    auto h = Open(L"POST", L"/upload");
    // In milliseconds. Both limits are set, and before the send, because the waiting happens
    // inside the call that starts the request.
    DWORD limit = 300;
    ASSERT_TRUE(InternetSetOptionW(h->request, INTERNET_OPTION_SEND_TIMEOUT, &limit, sizeof limit));
    ASSERT_TRUE(
        InternetSetOptionW(h->request, INTERNET_OPTION_CONNECT_TIMEOUT, &limit, sizeof limit));
    EXPECT_FALSE(Send(h->request, 100));
    EXPECT_EQ(GetLastError(), ERROR_INTERNET_TIMEOUT);
}

TEST_F(WinInetTest, AConnectionDroppedDuringTheBodyAbortsTheWrite) {
    ScriptedAnswer drop = rf::test::Reply(200, "OK", "", ScriptedAnswer::Action::DropAfterHeaders);
    drop.dropAfterBodyBytes = 1000;
    server.Script(drop);
    auto h = Open(L"POST", L"/upload");
    // 16 MiB, sent as up to 16 pieces of 1 MiB. The server drops the connection after 1000 body
    // bytes, but a write may still succeed while its data fits into the system's buffers, so the
    // total has to be much larger than that.
    const DWORD total = 16u << 20;
    ASSERT_TRUE(Send(h->request, total));
    const std::string piece(1 << 20, 'y');
    DWORD written = 0;
    BOOL ok = TRUE;
    for (DWORD sent = 0; sent < total && ok; sent += written)
        ok =
            InternetWriteFile(h->request, piece.data(), static_cast<DWORD>(piece.size()), &written);
    EXPECT_FALSE(ok);
    EXPECT_EQ(GetLastError(), ERROR_INTERNET_CONNECTION_ABORTED);
    // Once the connection is lost the request cannot be completed either, so ending it must fail
    // too rather than report an answer.
    EXPECT_FALSE(HttpEndRequestW(h->request, nullptr, 0, 0));
}

TEST_F(WinInetTest, MissingHeadersAndSmallBuffersAreReportedTheWindowsWay) {
    server.Script(rf::test::Reply(200, "OK", "", ScriptedAnswer::Action::Answer));
    auto h = Open(L"GET", L"/");
    ASSERT_TRUE(Send(h->request, 0));
    ASSERT_TRUE(HttpEndRequestW(h->request, nullptr, 0, 0));
    wchar_t buffer[8];
    DWORD bytes = sizeof buffer;
    EXPECT_FALSE(HttpQueryInfoW(h->request, HTTP_QUERY_LOCATION, buffer, &bytes, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_HTTP_HEADER_NOT_FOUND);
    // The size is both input and output, so it is set afresh before this call. \"OK\" needs 3
    // characters with its terminator, and on this failure the needed size is returned in bytes,
    // terminator included.
    bytes = sizeof(wchar_t); // room for the terminator only
    EXPECT_FALSE(HttpQueryInfoW(h->request, HTTP_QUERY_STATUS_TEXT, buffer, &bytes, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    EXPECT_EQ(bytes, 3 * sizeof(wchar_t)) << "\"OK\" and its terminator";
}

TEST_F(WinInetTest, HandlesAreCheckedAndAnFtpConnectionTakesNoRequest) {
    EXPECT_FALSE(InternetCloseHandle(nullptr));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    // Plain handles instead of the Handles struct, because this test closes them itself and in a
    // different order, parent before child.
    HINTERNET internet = InternetOpenW(nullptr, INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0);
    HINTERNET ftp =
        InternetConnectW(internet, kHost, 0, nullptr, nullptr, INTERNET_SERVICE_FTP, 0, 0);
    ASSERT_NE(ftp, nullptr);
    EXPECT_EQ(HttpOpenRequestW(ftp, L"GET", L"/", nullptr, nullptr, nullptr, 0, 0), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INTERNET_INCORRECT_HANDLE_TYPE);
    EXPECT_TRUE(InternetCloseHandle(ftp));
    HINTERNET connection =
        InternetConnectW(internet, kHost, 443, nullptr, nullptr, INTERNET_SERVICE_HTTP, 0, 0);
    EXPECT_FALSE(InternetWriteFile(connection, "x", 1, nullptr));
    DWORD written = 0;
    // A connection handle is valid but is not a request, so the error names the wrong type rather
    // than an invalid handle.
    EXPECT_FALSE(InternetWriteFile(connection, "x", 1, &written));
    EXPECT_EQ(GetLastError(), ERROR_INTERNET_INCORRECT_HANDLE_TYPE);
    EXPECT_TRUE(InternetCloseHandle(internet)); // the parent first: the child stays usable
    EXPECT_TRUE(InternetCloseHandle(connection));
    // A second close must be recognised as such and fail.
    EXPECT_FALSE(InternetCloseHandle(connection));
}

TEST_F(WinInetTest, APlainRequestIsSentWithItsHeadersAndNoBody) {
    CHttpsTestServer plain{CHttpsTestServer::PlainHttp{}};
    CInternetConnectionOverride toPlain(authority.CertificateFile(), plain.Port());
    plain.Script(rf::test::Reply(200, "OK", "plain body"));
    // Built by hand because Open asks for the HTTPS port and the secure flag.
    auto h = std::make_unique<Handles>();
    h->internet = InternetOpenW(L"agent", INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0);
    // This port value stands for the default of the service. Without the secure flag that is 80,
    // which is why the Host header carries no port.
    h->connection = InternetConnectW(h->internet, kHost, INTERNET_INVALID_PORT_NUMBER, nullptr,
                                     nullptr, INTERNET_SERVICE_HTTP, 0, 0);
    // The list has to end with a null pointer. Its entries arrive joined in one Accept header.
    LPCWSTR accept[] = {L"text/plain", L"*/*", nullptr};
    h->request =
        HttpOpenRequestW(h->connection, L"GET", L"/log?x=1", nullptr, nullptr, accept, 0, 0);
    ASSERT_NE(h->request, nullptr);
    // This call is expected to refuse a body. The refused request must not reach the server
    // either, since just one request is counted below.
    EXPECT_FALSE(HttpSendRequestW(h->request, nullptr, 0, const_cast<char*>("body"), 4));
    // Starts and ends the request in one call, so no HttpEndRequestW is needed before reading the
    // answer.
    ASSERT_TRUE(
        HttpSendRequestW(h->request, L"X-One: 1\r\nX-Two: 2", static_cast<DWORD>(-1), nullptr, 0));
    EXPECT_EQ(QueryText(h->request, HTTP_QUERY_STATUS_CODE), L"200");
    EXPECT_EQ(ReadAll(h->request), "plain body");
    const auto requests = plain.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].target, "/log?x=1");
    EXPECT_EQ(requests[0].Header("Accept").value_or(""), "text/plain, */*");
    EXPECT_EQ(requests[0].Header("X-Two").value_or(""), "2");
    EXPECT_EQ(requests[0].Header("Host").value_or(""), "api.service.test")
        << "port 80 is not named";
}

TEST(InternetCrackUrlTest, AnAddressSplitsIntoItsSixParts) {
    wchar_t scheme[16], host[32], user[16], password[16], path[16], extra[16];
    URL_COMPONENTSW parts;
    parts.lpszScheme = scheme;
    parts.dwSchemeLength = 16;
    parts.lpszHostName = host;
    parts.dwHostNameLength = 32;
    parts.lpszUserName = user;
    parts.dwUserNameLength = 16;
    parts.lpszPassword = password;
    parts.dwPasswordLength = 16;
    parts.lpszUrlPath = path;
    parts.dwUrlPathLength = 16;
    parts.lpszExtraInfo = extra;
    parts.dwExtraInfoLength = 16;
    // The call overwrites the lengths with those it found, so it works on a copy and parts keeps
    // the full capacities for later calls. The copies still point to the same buffers, which is
    // why the arrays are compared directly.
    URL_COMPONENTSW full = parts;
    ASSERT_TRUE(InternetCrackUrlW(L"HTTPS://me:pw@news.test:8443/a/b.txt?q=1#top", 0, 0, &full));
    EXPECT_EQ(full.nScheme, INTERNET_SCHEME_HTTPS);
    EXPECT_EQ(full.nPort, 8443);
    EXPECT_STREQ(scheme, L"HTTPS");
    EXPECT_STREQ(host, L"news.test");
    EXPECT_STREQ(user, L"me");
    EXPECT_STREQ(password, L"pw");
    EXPECT_STREQ(path, L"/a/b.txt");
    EXPECT_STREQ(extra, L"?q=1#top");
    // The length is in characters without the terminator: /a/b.txt has 8.
    EXPECT_EQ(full.dwUrlPathLength, 8u);

    struct Case {
        const wchar_t* url;
        INTERNET_SCHEME scheme;
        INTERNET_PORT port;
        const wchar_t* path;
    };
    // With no port in the address it follows from the scheme: 80, 21, or 0 for a scheme that is
    // not known. A missing path gives an empty string, not a slash.
    const Case cases[] = {{L"http://h", INTERNET_SCHEME_HTTP, 80, L""},
                          {L"ftp://h/f", INTERNET_SCHEME_FTP, 21, L"/f"},
                          {L"gopher://h/x", INTERNET_SCHEME_UNKNOWN, 0, L"/x"}};
    for (const Case& c : cases) {
        URL_COMPONENTSW each = parts;
        ASSERT_TRUE(InternetCrackUrlW(c.url, 0, 0, &each)) << c.url;
        EXPECT_EQ(each.nScheme, c.scheme) << c.url;
        EXPECT_EQ(each.nPort, c.port) << c.url;
        EXPECT_STREQ(path, c.path) << c.url;
    }
    // In turn: empty, no scheme, no host, a port above 65535, and a path of 23 characters for a
    // buffer of 16.
    for (const wchar_t* bad : {L"", L"news.test/a", L"http:///a", L"http://h:99999/",
                               L"http://h/a-path-too-long-for-16"}) {
        URL_COMPONENTSW each = parts;
        EXPECT_FALSE(InternetCrackUrlW(bad, 0, 0, &each)) << bad;
    }
    // Holds the error of the last address alone, so the one with the long path has to stay at the
    // end of the list.
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
}

TEST(InternetConnectedStateTest, ConnectedUnlessATestSaysOffline) {
    DWORD flags = 0;
    EXPECT_TRUE(InternetGetConnectedState(&flags, 0));
    EXPECT_FALSE(flags & INTERNET_CONNECTION_OFFLINE);
    SetInternetOfflineForTesting(true);
    EXPECT_FALSE(InternetGetConnectedState(&flags, 0));
    EXPECT_TRUE(flags & INTERNET_CONNECTION_OFFLINE);
    // The setting outlives this test and would make later ones in the process see no connection.
    // The checks above are non-fatal, so this line is reached even when one of them fails.
    SetInternetOfflineForTesting(false);
}

TEST_F(WinInetTest, TheTraceLeavesAuthorizationOut) {
    std::vector<std::string> lines;
    route.SetTrace([&](const std::string& line) { lines.push_back(line); });
    server.Script(rf::test::Reply(200, "OK", "", ScriptedAnswer::Action::Answer));
    auto h = Open(L"GET", L"/me");
    ASSERT_TRUE(AddHeaders(h->request, L"Authorization: Bearer secret-token\r\nX-Seen: yes\r\n"));
    ASSERT_TRUE(Send(h->request, 0));
    ASSERT_TRUE(HttpEndRequestW(h->request, nullptr, 0, 0));
    // Joined into one text so that a failed check prints the whole trace. Sent lines start with
    // \">\" and received ones with \"<\".
    std::string all;
    for (const std::string& line : lines)
        all += line + "\n";
    EXPECT_NE(all.find("> GET /me HTTP/1.1"), std::string::npos) << all;
    EXPECT_NE(all.find("> X-Seen: yes"), std::string::npos) << all;
    EXPECT_NE(all.find("< HTTP/1.1 200 OK"), std::string::npos) << all;
    EXPECT_EQ(all.find("secret-token"), std::string::npos) << all;
    ASSERT_EQ(server.Requests().size(), 1u);
    // The header is left out of the trace only: the server must still receive it in full.
    EXPECT_EQ(server.Requests()[0].Header("Authorization"), "Bearer secret-token");
}

TEST_F(WinInetTest, TheServerAnswersByPathAndOthersGetNotFound) {
    ScriptedAnswer page;
    page.body = "<title>Success code=XYZ</title>";
    page.path = "/signin";
    server.Script(page);
    // The first path matches no script and gets 404, which must not use up the scripted page. The
    // second matches although it carries a query, so the query does not count in the comparison.
    for (const wchar_t* path : {L"/favicon.ico", L"/signin?state=S"}) {
        auto h = Open(L"GET", path);
        ASSERT_TRUE(Send(h->request, 0));
        ASSERT_TRUE(HttpEndRequestW(h->request, nullptr, 0, 0));
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test.
        const bool signin = std::wstring(path).rfind(L"/signin", 0) == 0;
        EXPECT_EQ(QueryText(h->request, HTTP_QUERY_STATUS_CODE), signin ? L"200" : L"404");
        EXPECT_EQ(ReadAll(h->request), signin ? page.body : "");
    }
    EXPECT_EQ(server.PublicKeyHash().size(), 44u) << "base64 of 32 bytes";
}

} // namespace
