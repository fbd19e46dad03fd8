/*
 * Carries one HTTP exchange at a time over a libcurl easy handle attached to a private multi
 * handle, and reports failures as WinINet error codes. Start configures the handle and runs it
 * until the body is wanted or, without a body, until the request is out; Write then lends pieces
 * to the read callback, End waits for the headers, and Available and Read drain the buffered
 * response. The waiting is done in Drive, which steps the transfer, notes its end and checks the
 * time limits and the cancel hook. The callbacks run on the calling thread inside libcurl calls,
 * so the fields they share with the methods have no lock and an object must not be used by two
 * threads at once.
 */
#include "platform/net/detail/CurlTransfer.h"

#include "platform/net/ConnectionOverride.h"
#include "platform/net/WinInet.h"
#include "platform/win/Clock.h"
#include "platform/win/Log.h"

#include <algorithm>
#include <csignal>
#include <cstring>
#include <curl/curl.h>
#include <mutex>

namespace rf::net::detail {

namespace {

// The class holds its handles as void*, which keeps curl.h out of the header; these casts give
// them their type back.
CURLM* Multi(void* handle) {
    return static_cast<CURLM*>(handle);
}
CURL* Easy(void* handle) {
    return static_cast<CURL*>(handle);
}

bool SameNameNoCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               // std::tolower is undefined for negative values, which a plain char above 127 can
               // be, hence the casts.
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

// Line ends are cut only at the back, so a header block's closing "\r\n" becomes empty, which is
// how TakeHeader recognises it. The result is a view into the argument and must not outlive it.
std::string_view Trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' ||
                             text.back() == '\n'))
        text.remove_suffix(1);
    return text;
}

bool HasHeader(const TransferSetup& setup, std::string_view name) {
    return std::any_of(setup.headers.begin(), setup.headers.end(),
                       [&](const auto& header) { return SameNameNoCase(header.first, name); });
}

// The network's silence is real time, as libcurl's own connect limit is: a test clock that skips
// its sleeps must not end a transfer that is only waiting for the server.
std::chrono::nanoseconds SteadyNow() {
    return std::chrono::steady_clock::now().time_since_epoch();
}

void EnsureGlobalInit() {
    static std::once_flag once;
    std::call_once(once, [] {
        curl_global_init(CURL_GLOBAL_DEFAULT);
        // A peer that closes while TLS writes to it must fail the write, not end the program
        // (libcurl leaves SIGPIPE alone when told not to use signals).
        struct sigaction current {};
        // Only the default action is replaced; a handler the program has already installed stays
        // in place.
        if (sigaction(SIGPIPE, nullptr, &current) == 0 && current.sa_handler == SIG_DFL)
            signal(SIGPIPE, SIG_IGN);
    });
}

// The test hook's trace: header lines only, never an "Authorization" line.
int Trace(CURL*, curl_infotype type, char* data, std::size_t size, void* user) {
    // The other kinds carry body data, TLS records and libcurl's own messages, none of which
    // belong in a header trace.
    if (type != CURLINFO_HEADER_OUT && type != CURLINFO_HEADER_IN)
        return 0;
    const auto& trace = *static_cast<std::function<void(const std::string&)>*>(user);
    std::string_view block(data, size);
    while (!block.empty()) {
        // Outgoing headers can arrive as one block of several lines, so the block is split here.
        // Without a newline, end is npos and the rest counts as the last line.
        const std::size_t end = block.find('\n');
        std::string_view line = Trimmed(block.substr(0, end));
        block.remove_prefix(end == std::string_view::npos ? block.size() : end + 1);
        constexpr std::string_view kAuthorization = "authorization:";
        if (line.size() >= kAuthorization.size() &&
            SameNameNoCase(line.substr(0, kAuthorization.size()), kAuthorization))
            continue;
        if (!line.empty())
            trace(std::string(type == CURLINFO_HEADER_OUT ? "> " : "< ") + std::string(line));
    }
    return 0;
}

} // namespace

CCurlTransfer::CCurlTransfer() = default;

// The easy handle has to leave the multi handle before either is cleaned up. The lists go last
// because libcurl keeps pointers to them instead of copies; freeing a null list does nothing.
CCurlTransfer::~CCurlTransfer() {
    Detach();
    if (m_easy)
        curl_easy_cleanup(Easy(m_easy));
    if (m_multi)
        curl_multi_cleanup(Multi(m_multi));
    curl_slist_free_all(static_cast<curl_slist*>(m_headerList));
    curl_slist_free_all(static_cast<curl_slist*>(m_connectTo));
}

void CCurlTransfer::Detach() {
    if (m_attached) {
        curl_multi_remove_handle(Multi(m_multi), Easy(m_easy));
        m_attached = false;
    }
}

// Marking the exchange done makes later Drive calls return without touching the network. m_result
// is left as it is, so Drive sets its own code for a timeout or a cancel. Response bytes already
// buffered stay readable.
void CCurlTransfer::Abandon() {
    Detach();
    m_done = true;
    m_piece = nullptr;
    m_pieceSize = m_pieceTaken = 0;
}

bool CCurlTransfer::Start(const TransferSetup& setup, DWORD* error) {
    EnsureGlobalInit();
    // Must come before the reset below: a handle still attached to the multi handle must not be
    // reconfigured.
    FinishRunning();
    if (!m_multi)
        m_multi = curl_multi_init();
    if (!m_easy)
        m_easy = curl_easy_init();
    if (!m_multi || !m_easy) {
        LogError("net", "request to %s: libcurl could not be set up", setup.host.c_str());
        *error = ERROR_INTERNET_INTERNAL_ERROR;
        return false;
    }
    CURL* easy = Easy(m_easy);
    // The reset clears the options of the last exchange, among them the pointers to both lists, so
    // the lists can be freed right after it. Open connections survive a reset.
    curl_easy_reset(easy);
    curl_slist_free_all(static_cast<curl_slist*>(m_headerList));
    curl_slist_free_all(static_cast<curl_slist*>(m_connectTo));
    m_headerList = m_connectTo = nullptr;

    m_done = false;
    m_result = CURLE_OK;
    m_timedOut = false;
    m_piece = nullptr;
    m_pieceSize = m_pieceTaken = 0;
    m_readPaused = false;
    m_bodyAsked = false;
    m_bodyLength = setup.bodyLength;
    m_bodySent = 0;
    m_headersDone = false;
    m_statusCode = 0;
    m_statusText.clear();
    m_responseHeaders.clear();
    m_response.clear();
    m_responseRead = 0;

    // An empty path becomes "/" and "a/b" becomes "/a/b"; without the slash the path would run
    // into the port number in the URL.
    const std::string path =
        setup.path.empty() || setup.path.front() != '/' ? "/" + setup.path : setup.path;
    const char* scheme = setup.secure ? "https" : "http";
    const std::string url =
        std::string(scheme) + "://" + setup.host + ":" + std::to_string(setup.port) + path;
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, scheme);
    if (!setup.userName.empty() || !setup.password.empty()) {
        // Passed as options and not inside the URL, so characters such as '@' or ':' in a login
        // need no escaping.
        curl_easy_setopt(easy, CURLOPT_USERNAME, setup.userName.c_str());
        curl_easy_setopt(easy, CURLOPT_PASSWORD, setup.password.c_str());
    }
    // A redirect is handed to the caller as an ordinary response, with its status and Location
    // header.
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    if (!setup.agent.empty())
        curl_easy_setopt(easy, CURLOPT_USERAGENT, setup.agent.c_str());
    if (setup.direct)
        curl_easy_setopt(easy, CURLOPT_PROXY, "");
    if (setup.connectLimit.count() > 0)
        curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS,
                         static_cast<long>(setup.connectLimit.count()));

    if (const std::optional<ConnectionOverride> hook = CurrentConnectionOverride()) {
        const std::string target = "::127.0.0.1:" + std::to_string(hook->localPort);
        m_connectTo = curl_slist_append(nullptr, target.c_str());
        curl_easy_setopt(easy, CURLOPT_CONNECT_TO, static_cast<curl_slist*>(m_connectTo));
        curl_easy_setopt(easy, CURLOPT_CAINFO, hook->caFile.c_str());
        // Clearing the directory leaves the hook's CA file as the source of roots, without a
        // default directory adding others.
        curl_easy_setopt(easy, CURLOPT_CAPATH, nullptr);
        curl_easy_setopt(easy, CURLOPT_PROXY, "");
        if (hook->trace) {
            // libcurl keeps the address it is given as DEBUGDATA, and the hook is a local that
            // ends with this block, so the function is copied into a member.
            m_trace = hook->trace;
            curl_easy_setopt(easy, CURLOPT_DEBUGFUNCTION, &Trace);
            curl_easy_setopt(easy, CURLOPT_DEBUGDATA, &m_trace);
            curl_easy_setopt(easy, CURLOPT_VERBOSE, 1L);
        }
    }

    curl_slist* list = nullptr;
    for (const auto& [name, value] : setup.headers) {
        // libcurl writes the length it was given, which is the declared one.
        if (SameNameNoCase(name, "Content-Length"))
            continue;
        // curl_slist_append copies the text, so the temporary string may end here.
        list = curl_slist_append(list, (name + ": " + value).c_str());
    }
    // Nothing the caller did not ask for: no 100-continue round, no default accept or form type.
    list = curl_slist_append(list, "Expect:");
    // A name followed by a bare colon makes libcurl leave out the header it would add itself. It
    // is appended only when the caller gave none of that name.
    if (!HasHeader(setup, "Accept"))
        list = curl_slist_append(list, "Accept:");
    if (setup.method == "POST" && !HasHeader(setup, "Content-Type"))
        list = curl_slist_append(list, "Content-Type:");
    // The list must stay alive while the transfer can use it, so the member owns it until the next
    // Start or the destructor.
    m_headerList = list;
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, list);

    const auto length = static_cast<curl_off_t>(setup.bodyLength);
    // POST has no POSTFIELDS set, so its body comes from ReadBody just as an upload's does.
    // Everything else but a GET without a body goes as an upload, where CUSTOMREQUEST only swaps
    // the verb: a DELETE with no body is an upload of length 0 sent as "DELETE". The comparison is
    // case-sensitive.
    if (setup.method == "POST") {
        curl_easy_setopt(easy, CURLOPT_POST, 1L);
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, length);
    } else if (setup.method == "GET" && setup.bodyLength == 0) {
        curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
    } else {
        curl_easy_setopt(easy, CURLOPT_UPLOAD, 1L);
        curl_easy_setopt(easy, CURLOPT_INFILESIZE_LARGE, length);
        curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, setup.method.c_str());
    }
    curl_easy_setopt(easy, CURLOPT_READFUNCTION, &CCurlTransfer::ReadBody);
    curl_easy_setopt(easy, CURLOPT_READDATA, this);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &CCurlTransfer::WriteBody);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, this);
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &CCurlTransfer::TakeHeader);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, this);

    // The start limit is measured on CurrentClock and the receive limit on SteadyNow, so their
    // time points must not be mixed.
    m_startLimited = setup.startLimit.count() > 0;
    if (m_startLimited)
        m_startDeadline = CurrentClock().Now() + setup.startLimit;
    m_receiveLimit = setup.receiveLimit;
    m_cancelled = false;
    m_cancelCheck = setup.cancelled;
    // Restarted here so that idle time since the previous exchange does not count against the
    // receive limit.
    m_lastArrival = SteadyNow();

    if (curl_multi_add_handle(Multi(m_multi), easy) != CURLM_OK) {
        LogError("net", "request to %s: libcurl refused the transfer", setup.host.c_str());
        // Undoes the m_done = false above; otherwise later calls would drive a transfer that was
        // never attached.
        m_done = true;
        *error = ERROR_INTERNET_INTERNAL_ERROR;
        return false;
    }
    m_attached = true;
    // A server may answer before it takes the body: the request is out, and the writes fail.
    const bool wanted = setup.bodyLength == 0
                            ? Drive([this] { return RequestOut(); })
                            : Drive([this] { return m_bodyAsked || m_headersDone; });
    if (!wanted) {
        *error = FailureCode();
        // Without the query, which may name an upload session or carry its token.
        LogError("net", "%s %s on %s: the request could not be started (error %u)",
                 setup.method.c_str(), path.substr(0, path.find('?')).c_str(), setup.host.c_str(),
                 static_cast<unsigned>(*error));
        return false;
    }
    return true;
}

std::size_t CCurlTransfer::Write(const void* data, std::size_t size, DWORD* error) {
    // Nothing is handed over and *error is not written, so 0 is no failure for an empty piece.
    if (size == 0)
        return 0;
    if (m_done) {
        *error = m_result == CURLE_OK ? ERROR_INTERNET_CONNECTION_ABORTED : FailureCode();
        return 0;
    }
    // The piece is borrowed, not copied, so the caller's buffer must stay valid until Write
    // returns. It has to be set before the unpause below, which may run callbacks before it
    // returns.
    m_piece = static_cast<const char*>(data);
    m_pieceSize = size;
    m_pieceTaken = 0;
    m_lastTaken = SteadyNow();
    if (m_readPaused) {
        // Cleared before the unpause and not after it, because ReadBody may set it again if it is
        // called from there.
        m_readPaused = false;
        curl_easy_pause(Easy(m_easy), CURLPAUSE_CONT);
    }
    // The result is ignored on purpose: after a timeout or cancel, Abandon has zeroed both
    // counters, and 0 == 0 would look like success. Comparing taken with the size parameter below
    // decides instead.
    Drive([this] { return m_pieceTaken == m_pieceSize; });
    // Taken means copied into libcurl's buffers, which does not prove that the server has received
    // the bytes.
    const std::size_t taken = m_pieceTaken;
    // ReceiveWaitOver reads a null piece as the caller's own pause, so the pointer must not linger
    // after the call.
    m_piece = nullptr;
    m_pieceSize = m_pieceTaken = 0;
    if (taken < size) {
        // The exchange ended before the body was out: the server answered or went away.
        *error = m_result == CURLE_OK ? ERROR_INTERNET_CONNECTION_ABORTED : FailureCode();
        LogError("net", "request body: %zu of %zu bytes went out (error %u)", taken, size,
                 static_cast<unsigned>(*error));
    }
    return taken;
}

bool CCurlTransfer::End(DWORD* error) {
    // With 60 of 100 declared bytes written, libcurl would stay paused waiting for the other 40
    // and no answer could be expected, so the exchange is dropped. A transfer that is already done
    // skips this check, since the server may have answered before taking the whole body.
    if (!m_done && m_bodySent < m_bodyLength) {
        LogError("net", "request ended after %llu of %llu body bytes",
                 static_cast<unsigned long long>(m_bodySent),
                 static_cast<unsigned long long>(m_bodyLength));
        Abandon();
        *error = ERROR_INTERNET_INCORRECT_HANDLE_STATE;
        return false;
    }
    // If the transfer is already done, this returns at once and only tells whether the headers
    // came. A clean end without them is reported as an invalid response.
    if (Drive([this] { return m_headersDone; }))
        return true;
    *error = m_done && m_result == CURLE_OK ? ERROR_HTTP_INVALID_SERVER_RESPONSE : FailureCode();
    LogError("net", "the response did not come (error %u)", static_cast<unsigned>(*error));
    return false;
}

std::size_t CCurlTransfer::Available(DWORD* error) {
    const bool ready = Drive([this] { return m_response.size() > m_responseRead; });
    // Buffered bytes take precedence over a failure: they are handed out first, and the error
    // shows once the buffer is empty. At the normal end of the body the result is 0 and *error is
    // not written, so the caller should clear it beforehand to tell the two apart.
    if (!ready && m_done && m_result != CURLE_OK) {
        *error = FailureCode();
        return 0;
    }
    return m_response.size() - m_responseRead;
}

// Returns what is buffered, up to size, and does not wait to fill the buffer. With 10 bytes
// buffered and a size of 4, and nothing new arriving, three calls give 4, 4 and 2.
std::size_t CCurlTransfer::Read(void* buffer, std::size_t size, DWORD* error) {
    const std::size_t available = Available(error);
    const std::size_t count = std::min(available, size);
    std::memcpy(buffer, m_response.data() + m_responseRead, count);
    m_responseRead += count;
    // m_responseRead is a cursor into m_response; bytes already read are released only when the
    // cursor reaches the end.
    if (m_responseRead == m_response.size()) {
        m_response.clear();
        m_responseRead = 0;
    }
    return count;
}

// A header that is present but has no value gives an empty string, while nullopt means that no
// such header came.
std::optional<std::string> CCurlTransfer::Header(std::string_view name) const {
    for (const auto& [key, value] : m_responseHeaders)
        if (SameNameNoCase(key, name))
            return value;
    return std::nullopt;
}

// m_done is true in a new object and after a completed exchange, so neither is abandoned and a
// reusable connection is kept.
void CCurlTransfer::FinishRunning() {
    // A response still coming in is not waited for: its connection is dropped instead.
    if (!m_done)
        Abandon();
}

bool CCurlTransfer::RequestOut() const {
    long sent = 0;
    // The size stays 0 until libcurl has sent part of the request, so a positive value shows it is
    // on its way.
    curl_easy_getinfo(Easy(m_easy), CURLINFO_REQUEST_SIZE, &sent);
    return sent > 0 || m_headersDone;
}

// Picks the timer by whose turn it is. For a 100-byte body, silence counts from m_lastArrival
// before libcurl asks for the body and again once all 100 bytes are taken. At 60 bytes it counts
// from m_lastTaken while Write is holding a piece, and not at all between two Writes.
bool CCurlTransfer::ReceiveWaitOver() const {
    if (m_receiveLimit.count() <= 0)
        return false;
    // While the server owes bytes (the handshake, the body's request, the answer).
    const bool waitingForServer = !m_bodyAsked || m_bodySent >= m_bodyLength || m_headersDone;
    if (waitingForServer)
        return SteadyNow() - m_lastArrival >= m_receiveLimit;
    // While a piece of the body is handed over the server must keep taking it; between pieces
    // the body goes at the caller's pace.
    return m_piece != nullptr && SteadyNow() - m_lastTaken >= m_receiveLimit;
}

bool CCurlTransfer::StartWaitOver() const {
    // Both flags are reset only in Start, so once either is set this limit is over for the rest of
    // the exchange.
    return m_startLimited && !m_bodyAsked && !m_headersDone &&
           CurrentClock().Now() >= m_startDeadline;
}

// Steps the transfer until ready() holds or the exchange ends. The conditions passed in look at
// state that the callbacks change during curl_multi_perform. Since that call is made nowhere else,
// the transfer makes hardly any progress between the caller's calls.
template <typename Ready>
bool CCurlTransfer::Drive(Ready ready) {
    while (!m_done) {
        // Asked before any network step, so a condition that already holds, such as buffered
        // response bytes, costs no wait.
        if (ready())
            return true;
        int running = 0;
        curl_multi_perform(Multi(m_multi), &running);
        int queued = 0;
        while (CURLMsg* message = curl_multi_info_read(Multi(m_multi), &queued)) {
            if (message->msg == CURLMSG_DONE) {
                // Copied out now because the message becomes invalid once Detach removes the
                // handle, which is why Detach waits until after this loop.
                m_result = message->data.result;
                m_done = true;
            }
        }
        if (m_done) {
            Detach();
            break;
        }
        if (ready())
            return true;
        // Tested after the transfer step and the second ready(), so data that arrived in this
        // round counts before a limit can end the exchange.
        if (StartWaitOver() || ReceiveWaitOver()) {
            m_timedOut = true;
            // The code must differ from CURLE_OK, or Available would take the timeout for the
            // normal end of the body.
            m_result = CURLE_OPERATION_TIMEDOUT;
            Abandon();
            break;
        }
        if (m_cancelCheck && m_cancelCheck()) {
            m_cancelled = true;
            m_result = CURLE_ABORTED_BY_CALLBACK;
            Abandon();
            break;
        }
        // Wakes early on socket activity; otherwise the 20 ms cap bounds how late a deadline or a
        // cancel request is noticed.
        curl_multi_poll(Multi(m_multi), nullptr, 0, 20, nullptr);
    }
    // Asked once more because the last step may have both met the condition and finished the
    // transfer, as with a short response that arrives whole.
    return ready();
}

DWORD CCurlTransfer::FailureCode() const {
    if (m_timedOut)
        return ERROR_INTERNET_TIMEOUT;
    if (m_cancelled)
        return ERROR_INTERNET_OPERATION_CANCELLED;
    switch (m_result) {
    // The transfer itself ended without an error, but the caller still needed something from it.
    case CURLE_OK:
        return ERROR_INTERNET_CONNECTION_ABORTED;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
        return ERROR_INTERNET_NAME_NOT_RESOLVED;
    case CURLE_COULDNT_CONNECT:
        return ERROR_INTERNET_CANNOT_CONNECT;
    // Reached when libcurl's own connect limit ran out; the limits kept by Drive set m_timedOut
    // and return above.
    case CURLE_OPERATION_TIMEDOUT:
        return ERROR_INTERNET_TIMEOUT;
    case CURLE_PEER_FAILED_VERIFICATION:
        return ERROR_INTERNET_INVALID_CA;
    case CURLE_SSL_CONNECT_ERROR:
        return ERROR_INTERNET_SECURITY_CHANNEL_ERROR;
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_PARTIAL_FILE:
        return ERROR_INTERNET_CONNECTION_ABORTED;
    case CURLE_ABORTED_BY_CALLBACK:
        return ERROR_INTERNET_OPERATION_CANCELLED;
    default:
        return ERROR_INTERNET_INTERNAL_ERROR;
    }
}

std::size_t CCurlTransfer::ReadBody(char* buffer, std::size_t size, std::size_t count, void* self) {
    auto& transfer = *static_cast<CCurlTransfer*>(self);
    // Set even when there is nothing to give, since this first request for data is what Start
    // waits for.
    transfer.m_bodyAsked = true;
    const std::size_t left = transfer.m_pieceSize - transfer.m_pieceTaken;
    if (left == 0) {
        transfer.m_readPaused = true;
        // Returning 0 would tell libcurl that the body is over, so an empty hand pauses the
        // transfer until Write brings the next piece.
        return CURL_READFUNC_PAUSE;
    }
    // size * count is the room in libcurl's buffer. With 3000 bytes left and room for 8000, 3000
    // are copied; with 10000 left, 8000 are, and the rest waits for the next call.
    const std::size_t n = std::min(left, size * count);
    std::memcpy(buffer, transfer.m_piece + transfer.m_pieceTaken, n);
    transfer.m_pieceTaken += n;
    // m_pieceTaken starts over with each piece, while m_bodySent runs over the whole body and is
    // what End compares with the declared length.
    transfer.m_bodySent += n;
    transfer.m_lastTaken = SteadyNow();
    if (transfer.m_bodySent >= transfer.m_bodyLength)
        transfer.m_lastArrival = SteadyNow(); // from here on the server owes the answer
    return n;
}

std::size_t CCurlTransfer::WriteBody(char* data, std::size_t size, std::size_t count, void* self) {
    auto& transfer = *static_cast<CCurlTransfer*>(self);
    transfer.m_response.append(data, size * count);
    transfer.m_lastArrival = SteadyNow();
    // Any other count would make libcurl end the transfer with a write error; the same holds for
    // TakeHeader.
    return size * count;
}

// libcurl calls this once per header line, including the status line and the blank line that
// closes the block.
std::size_t CCurlTransfer::TakeHeader(char* data, std::size_t size, std::size_t count, void* self) {
    auto& transfer = *static_cast<CCurlTransfer*>(self);
    const std::string_view line(data, size * count);
    const std::string_view text = Trimmed(line);
    if (line.rfind("HTTP/", 0) == 0) {
        // A new response block: interim answers (1xx) are replaced by the final one.
        transfer.m_responseHeaders.clear();
        transfer.m_statusText.clear();
        transfer.m_statusCode = 0;
        // For "HTTP/1.1 404 Not Found" the first space is at 8, leaving "404 Not Found", whose
        // space at 3 splits it into code 404 and text "Not Found". A line that ends after the code
        // leaves the text empty.
        const std::size_t codeAt = text.find(' ');
        if (codeAt != std::string_view::npos) {
            std::string_view rest = text.substr(codeAt + 1);
            const std::size_t textAt = rest.find(' ');
            transfer.m_statusCode =
                std::strtol(std::string(rest.substr(0, textAt)).c_str(), nullptr, 10);
            if (textAt != std::string_view::npos)
                transfer.m_statusText = std::string(Trimmed(rest.substr(textAt + 1)));
        }
    } else if (text.empty()) {
        // The blank line after a 100 answer must not count as the end of the headers, or End would
        // return before the real answer.
        if (transfer.m_statusCode >= 200)
            transfer.m_headersDone = true;
    } else if (const std::size_t colon = text.find(':'); colon != std::string_view::npos) {
        transfer.m_responseHeaders.emplace_back(std::string(Trimmed(text.substr(0, colon))),
                                                std::string(Trimmed(text.substr(colon + 1))));
    }
    // Interim answers (1xx) are no progress: a server that sends only those still times out.
    if (transfer.m_statusCode >= 200)
        transfer.m_lastArrival = SteadyNow();
    return size * count;
}

} // namespace rf::net::detail
