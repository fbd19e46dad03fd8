/*
 * Fetches a document through WinINet and appends its undecoded bytes to a stream. DownloadTextFile
 * opens the session, lets HttpGetText fill a string stream and decodes the result. HttpGetText
 * splits the address, connects, prepares and sends the request, then takes the status and type
 * before the body, which arrives in pieces. The time and size limits are process-wide atomics that
 * SetHttpTextLimits replaces. Handles close by scope in reverse order: request, connection,
 * session.
 */
#include "notices/HttpText.h"

#include "notices/UpdateText.h"
#include "platform/net/QueryInfoText.h"
#include "platform/net/WinInet.h"
#include "platform/win/CheckedNumber.h"
#include "platform/win/Log.h"
#include "platform/win/TextConversion.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <ostream>
#include <sstream>

namespace {

constexpr char kLogArea[] = "notices";
constexpr DWORD kPartChars = 4096;
constexpr DWORD kReadBytes = 16384;

// The starting values come from HttpTextLimits, which stays the one place for the defaults. Each
// limit is atomic by itself, so a fetch that runs during SetHttpTextLimits may see some old and
// some new ones.
std::atomic<long long> g_connectLimitMs{HttpTextLimits{}.connect.count()};
std::atomic<long long> g_receiveLimitMs{HttpTextLimits{}.receive.count()};
std::atomic<std::size_t> g_bodyLimitBytes{HttpTextLimits{}.bodyBytes};

// Closes the handle on every way out.
class InternetHandle {
public:
    explicit InternetHandle(HINTERNET handle) : m_handle(handle) {}
    ~InternetHandle() {
        if (m_handle)
            InternetCloseHandle(m_handle);
    }
    // A copy would close the same handle a second time.
    InternetHandle(const InternetHandle&) = delete;
    InternetHandle& operator=(const InternetHandle&) = delete;
    HINTERNET Get() const { return m_handle; }
    explicit operator bool() const { return m_handle != nullptr; }

private:
    HINTERNET m_handle;
};

struct UrlParts {
    wchar_t scheme[kPartChars];
    wchar_t host[kPartChars];
    wchar_t user[kPartChars];
    wchar_t password[kPartChars];
    wchar_t path[kPartChars];
    wchar_t extra[kPartChars];
    URL_COMPONENTSW components;

    UrlParts() {
        // Handing over a buffer with its capacity makes InternetCrackUrlW copy the part out as a
        // terminated string, which is why HttpGetText can pass `host` and the others on as they
        // are.
        const auto give = [](LPWSTR& part, DWORD& length, wchar_t* buffer) {
            part = buffer;
            length = kPartChars;
        };
        URL_COMPONENTSW& c = components;
        give(c.lpszScheme, c.dwSchemeLength, scheme);
        give(c.lpszHostName, c.dwHostNameLength, host);
        give(c.lpszUserName, c.dwUserNameLength, user);
        give(c.lpszPassword, c.dwPasswordLength, password);
        give(c.lpszUrlPath, c.dwUrlPathLength, path);
        give(c.lpszExtraInfo, c.dwExtraInfoLength, extra);
    }
};

// The option takes a 32-bit count, so a limit must stay below 2^32 milliseconds. The result is not
// looked at: if the option cannot be set, the request goes on with the limit it had.
void SetLimit(HINTERNET request, DWORD option, long long milliseconds) {
    DWORD value = static_cast<DWORD>(milliseconds);
    InternetSetOptionW(request, option, &value, sizeof value);
}

// A header of the reply as text, whatever its length; empty when it has none.
std::string ReplyHeader(HINTERNET request, DWORD level) {
    return WideToUtf8(rfnet::HttpQueryInfoText(request, level));
}

void ReadReply(HINTERNET request, HttpTextReply& reply) {
    DWORD status = 0;
    DWORD size = sizeof status;
    // The number flag makes WinINet deliver the status as a DWORD instead of text. When the query
    // fails, `reply.status` keeps its 0.
    if (HttpQueryInfoW(request, HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &status, &size,
                       nullptr))
        reply.status = status;
    reply.contentType = ReplyHeader(request, HTTP_QUERY_CONTENT_TYPE);
}

// The body's declared length, when the reply declares one that reads as a number.
std::optional<std::int64_t> DeclaredLength(HINTERNET request) {
    const std::string header = ReplyHeader(request, HTTP_QUERY_CONTENT_LENGTH);
    if (header.empty())
        return std::nullopt;
    // The range starts at 0 because HttpGetText casts the length to unsigned before comparing it
    // with the limit.
    return ReadLeadingDecimal(Utf8ToWide(header), 0, INT64_MAX);
}

void LogTooLarge(const wchar_t* host, std::size_t limit) {
    LogWarning(kLogArea, "the reply from %s is larger than %zu bytes: not taken",
               WideToUtf8(host).c_str(), limit);
}

} // namespace

void SetHttpTextLimits(HttpTextLimits limits) {
    g_connectLimitMs = limits.connect.count();
    g_receiveLimitMs = limits.receive.count();
    g_bodyLimitBytes = limits.bodyBytes;
}

bool HttpGetText(HINTERNET session, ICancelRequest& cancel, const wchar_t* url, std::ostream& out,
                 HttpTextReply* reply) {
    HttpTextReply unused;
    HttpTextReply& answer = reply ? *reply : unused;
    // Cleared before anything can fail, so a reply object used again does not carry the status of
    // an earlier fetch.
    answer = HttpTextReply{};
    // Kept on the heap because the six buffers take 6 * 4096 * 2 = 49152 bytes, a large bite out
    // of a thread's stack.
    auto parts = std::make_unique<UrlParts>();
    URL_COMPONENTSW& c = parts->components;
    if (!url || !InternetCrackUrlW(url, 0, 0, &c)) {
        LogWarning(kLogArea, "the address \"%s\" cannot be split (error %u)",
                   url ? WideToUtf8(url).substr(0, 200).c_str() : "", GetLastError());
        return false;
    }
    const DWORD service =
        c.nScheme == INTERNET_SCHEME_FTP ? INTERNET_SERVICE_FTP : INTERNET_SERVICE_HTTP;
    const InternetHandle connection(InternetConnectW(session, parts->host, c.nPort, parts->user,
                                                     parts->password, service, 0, 0));
    if (!connection) {
        LogWarning(kLogArea, "no connection to %s (error %u)", WideToUtf8(parts->host).c_str(),
                   GetLastError());
        return false;
    }
    // The query is split off from the path and has to be put back: "/log.xml" and "?v=2" become
    // "/log.xml?v=2".
    const std::wstring object = std::wstring(parts->path) + parts->extra;
    LPCWSTR accept[] = {L"application/xml", L"*/*", nullptr};
    // Reload asks the server instead of taking a cached copy, and no-UI keeps WinINet from showing
    // dialogs of its own.
    DWORD flags = INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_UI;
    if (c.nScheme == INTERNET_SCHEME_HTTPS) {
        flags |= INTERNET_FLAG_SECURE;
    } else if (c.nScheme != INTERNET_SCHEME_HTTP) {
        LogWarning(kLogArea, "only http and https addresses can be fetched, not \"%s\"",
                   WideToUtf8(parts->scheme).substr(0, 40).c_str());
        return false;
    }
    const InternetHandle request(HttpOpenRequestW(connection.Get(), L"GET", object.c_str(),
                                                  L"HTTP/1.1", nullptr, accept, flags, 0));
    if (!request)
        return false;
    // Limits and the cancel check go onto the request before it is sent, because the sending
    // itself can block.
    SetLimit(request.Get(), INTERNET_OPTION_CONNECT_TIMEOUT, g_connectLimitMs);
    SetLimit(request.Get(), INTERNET_OPTION_RECEIVE_TIMEOUT, g_receiveLimitMs);
    // The callback holds `cancel` by reference; this is sound because `request` is closed before
    // this function returns to the caller who owns it.
    InternetSetCancelCheck(request.Get(), [&cancel] { return cancel.IsCancelRequested(); });
    constexpr wchar_t kHeaders[] = L"Content-Type: application/json";
    // A length of -1 lets WinINet measure the terminated header text itself.
    if (!HttpSendRequestW(request.Get(), kHeaders, static_cast<DWORD>(-1), nullptr, 0)) {
        LogWarning(kLogArea, "the request to %s failed (error %u)", WideToUtf8(parts->host).c_str(),
                   GetLastError());
        return false;
    }
    if (cancel.IsCancelRequested())
        return false;
    // Taken before the size checks, so a refused body still comes with its status and type. The
    // status is not judged: the body of a 404 is delivered like that of a 200.
    ReadReply(request.Get(), answer);
    // Read once, so a change of the limit during the transfer cannot break the rule that `taken`
    // never exceeds `limit`.
    const std::size_t limit = g_bodyLimitBytes;
    const std::optional<std::int64_t> declared = DeclaredLength(request.Get());
    // With the limit at 4 MiB, a declared 5 MiB ends here before any of the body is read.
    if (declared && static_cast<std::uint64_t>(*declared) > limit) {
        answer.tooLarge = true;
        LogTooLarge(parts->host, limit);
        return false;
    }
    std::string buffer(kReadBytes, '\0');
    std::size_t taken = 0;
    DWORD available = 0;
    while (InternetQueryDataAvailable(request.Get(), &available, 0, 0)) {
        // Zero bytes available marks the end of the body. A cancelled transfer leaves by the same
        // break and is told apart by the return after the loop.
        if (cancel.IsCancelRequested() || available == 0)
            break;
        DWORD read = 0;
        if (!InternetReadFile(request.Get(), buffer.data(), std::min(available, kReadBytes), &read))
            break;
        // Comparing with the room left cannot wrap, since `taken` is at most `limit`. With a limit
        // of 100 and 90 taken, a piece of 16 exceeds the remaining 10 and is refused whole; the 90
        // bytes stay in `out`.
        if (read > limit - taken) {
            // A body that outgrows what it declared, or declared nothing.
            answer.tooLarge = true;
            LogTooLarge(parts->host, limit);
            return false;
        }
        out.write(buffer.data(), read);
        taken += read;
    }
    return !cancel.IsCancelRequested();
}

bool DownloadTextFile(const std::wstring& agent, const std::wstring& address, std::wstring& text,
                      ICancelRequest* cancel, HttpTextReply* reply) {
    try {
        const InternetHandle session(
            InternetOpenW(agent.c_str(), INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0));
        // HttpGetText has not run yet at this point, so `reply` also stays as the caller passed
        // it.
        if (!session) {
            LogError(kLogArea, "no internet session (error %u)", GetLastError());
            return false;
        }
        NoCancellation never;
        std::ostringstream bytes;
        const bool fetched =
            HttpGetText(session.Get(), cancel ? *cancel : never, address.c_str(), bytes, reply);
        // Decoding waits for the whole body, because a UTF-8 character may be split between two
        // pieces. It happens even when the fetch failed, so `text` then holds whatever had
        // arrived.
        text = FromUtf8String(bytes.str());
        return fetched;
    } catch (const std::exception& error) {
        LogError(kLogArea, "the download failed: %s", error.what());
        return false;
    }
}
