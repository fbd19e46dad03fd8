// One HTTPS exchange over a libcurl easy handle, driven by its own multi handle on the calling
// thread: the body is handed over piece by piece as the caller has it, and the response is taken
// as it arrives. The easy handle, and with it the connection, is kept for the next exchange.
#pragma once

#include "platform/win/WinTypes.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace rf::net::detail {

struct TransferSetup {
    bool secure = true; // https, else plain http
    std::string host;
    int port = 443;
    std::string userName; // with the password, the server's login; empty: none
    std::string password;
    std::string method;
    std::string path;
    std::string agent;   // empty: no "User-Agent"
    bool direct = false; // no proxy, not even the environment's
    std::vector<std::pair<std::string, std::string>> headers;
    std::uint64_t bodyLength = 0;
    // 0: libcurl's own limits.
    std::chrono::milliseconds connectLimit{0};
    // 0: none. From the start until the body is asked for (or, for an empty body, until the
    // response's headers are in).
    std::chrono::milliseconds startLimit{0};
    // 0: none. How long the server may go without sending a byte (of the handshake or of the
    // final response's headers or body; interim 1xx answers do not count) while it owes some,
    // or without taking a byte of a body piece being handed over.
    std::chrono::milliseconds receiveLimit{0};
    // Asked while waiting; true drops the exchange.
    std::function<bool()> cancelled;
};

class CCurlTransfer {
public:
    CCurlTransfer();
    ~CCurlTransfer();
    CCurlTransfer(const CCurlTransfer&) = delete;
    CCurlTransfer& operator=(const CCurlTransfer&) = delete;

    // False (with the WinINet error) when the handles cannot be made or the exchange fails
    // before the body is wanted. A previous exchange still running is dropped first.
    bool Start(const TransferSetup& setup, DWORD* error);
    // Hands the bytes over; returns how many went out. Fewer than size (with the error) when
    // the exchange ended or failed first.
    std::size_t Write(const void* data, std::size_t size, DWORD* error);
    // Waits for the response's status line and headers.
    bool End(DWORD* error);
    // Waits until response bytes are there or the body is over; the count buffered.
    std::size_t Available(DWORD* error);
    std::size_t Read(void* buffer, std::size_t size, DWORD* error);
    // Drops the exchange; the connection is not kept.
    void Abandon();

    bool HasResponse() const { return m_headersDone; }
    long StatusCode() const { return m_statusCode; }
    const std::string& StatusText() const { return m_statusText; }
    // The first header of that name (case-insensitive) of the final response.
    std::optional<std::string> Header(std::string_view name) const;

private:
    static std::size_t ReadBody(char* buffer, std::size_t size, std::size_t count, void* self);
    static std::size_t WriteBody(char* data, std::size_t size, std::size_t count, void* self);
    static std::size_t TakeHeader(char* data, std::size_t size, std::size_t count, void* self);

    template <typename Ready>
    bool Drive(Ready ready);
    void FinishRunning();
    void Detach();
    DWORD FailureCode() const;
    bool StartWaitOver() const;
    bool ReceiveWaitOver() const;
    bool RequestOut() const;

    void* m_multi = nullptr;
    void* m_easy = nullptr;
    void* m_headerList = nullptr;
    void* m_connectTo = nullptr;
    bool m_attached = false;
    bool m_done = true;
    int m_result = 0; // CURLcode
    bool m_timedOut = false;
    bool m_cancelled = false;
    std::function<bool()> m_cancelCheck;
    std::function<void(const std::string&)> m_trace;

    // The body piece being handed over: not owned, valid during Write.
    const char* m_piece = nullptr;
    std::size_t m_pieceSize = 0;
    std::size_t m_pieceTaken = 0;
    bool m_readPaused = false;
    bool m_bodyAsked = false;
    std::uint64_t m_bodyLength = 0;
    std::uint64_t m_bodySent = 0;
    std::chrono::nanoseconds m_startDeadline{0};
    bool m_startLimited = false;
    std::chrono::nanoseconds m_receiveLimit{0};
    std::chrono::nanoseconds m_lastArrival{0};
    std::chrono::nanoseconds m_lastTaken{0}; // when libcurl last took body bytes

    bool m_headersDone = false;
    long m_statusCode = 0;
    std::string m_statusText;
    std::vector<std::pair<std::string, std::string>> m_responseHeaders;
    std::string m_response;
    std::size_t m_responseRead = 0;
};

} // namespace rf::net::detail
