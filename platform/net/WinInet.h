// The WinINet calls of HTTP and HTTPS requests, over libcurl: a session, a connection to one
// host and the requests on it. A request is driven on the calling thread: its body goes out piece
// by piece as the caller writes it (the declared length, never chunked, no "Expect: 100-continue"),
// and the response is read as it arrives. Peer and host are always verified; the proxy is the
// environment's. Handles belong to the thread that made them. Failures set GetLastError to the
// WinINet code (ERROR_INTERNET_*).
#pragma once

#include "platform/win/WinTypes.h"

#include <functional>

using HINTERNET = void*;
using INTERNET_PORT = WORD;

constexpr INTERNET_PORT INTERNET_INVALID_PORT_NUMBER = 0; // the service's default port
constexpr INTERNET_PORT INTERNET_DEFAULT_FTP_PORT = 21;
constexpr INTERNET_PORT INTERNET_DEFAULT_HTTP_PORT = 80;
constexpr INTERNET_PORT INTERNET_DEFAULT_HTTPS_PORT = 443;

constexpr DWORD INTERNET_OPEN_TYPE_PRECONFIG = 0;
constexpr DWORD INTERNET_OPEN_TYPE_DIRECT = 1;
constexpr DWORD INTERNET_OPEN_TYPE_PROXY = 3;

constexpr DWORD INTERNET_SERVICE_FTP = 1;
constexpr DWORD INTERNET_SERVICE_HTTP = 3;

enum INTERNET_SCHEME : int {
    INTERNET_SCHEME_UNKNOWN = -1,
    INTERNET_SCHEME_FTP = 1,
    INTERNET_SCHEME_HTTP = 3,
    INTERNET_SCHEME_HTTPS = 4,
};

// InternetGetConnectedState's flags.
constexpr DWORD INTERNET_CONNECTION_LAN = 0x02;
constexpr DWORD INTERNET_CONNECTION_OFFLINE = 0x20;

constexpr DWORD INTERNET_FLAG_RELOAD = 0x80000000;
constexpr DWORD INTERNET_FLAG_NO_CACHE_WRITE = 0x04000000;
constexpr DWORD INTERNET_FLAG_SECURE = 0x00800000;
constexpr DWORD INTERNET_FLAG_KEEP_CONNECTION = 0x00400000;
constexpr DWORD INTERNET_FLAG_NO_UI = 0x00000200;
constexpr DWORD INTERNET_FLAG_PRAGMA_NOCACHE = 0x00000100;

constexpr DWORD HTTP_ADDREQ_FLAG_ADD = 0x20000000;
constexpr DWORD HTTP_ADDREQ_FLAG_REPLACE = 0x80000000;

constexpr DWORD HTTP_QUERY_CONTENT_TYPE = 1;
constexpr DWORD HTTP_QUERY_CONTENT_LENGTH = 5;
constexpr DWORD HTTP_QUERY_STATUS_CODE = 19;
constexpr DWORD HTTP_QUERY_STATUS_TEXT = 20;
constexpr DWORD HTTP_QUERY_LOCATION = 33;
constexpr DWORD HTTP_QUERY_FLAG_NUMBER = 0x20000000;

// Milliseconds, a DWORD: the connect limit covers the connection and its TLS handshake; the send
// limit is how long HttpSendRequestEx may take until the server side asks for the body.
constexpr DWORD INTERNET_OPTION_CONNECT_TIMEOUT = 2;
constexpr DWORD INTERNET_OPTION_SEND_TIMEOUT = 5;
// How long the server may stay silent while it owes bytes: from the start until the body is
// wanted, and after the body until the response is over; and how long a piece of the body may
// wait for the server to take any of it. Interim (1xx) answers are no progress.
constexpr DWORD INTERNET_OPTION_RECEIVE_TIMEOUT = 6;

constexpr DWORD ERROR_INTERNET_TIMEOUT = 12002;
constexpr DWORD ERROR_INTERNET_INTERNAL_ERROR = 12004;
constexpr DWORD ERROR_INTERNET_INVALID_URL = 12005;
constexpr DWORD ERROR_INTERNET_UNRECOGNIZED_SCHEME = 12006;
constexpr DWORD ERROR_INTERNET_NAME_NOT_RESOLVED = 12007;
constexpr DWORD ERROR_INTERNET_INVALID_OPTION = 12009;
constexpr DWORD ERROR_INTERNET_INVALID_OPERATION = 12016;
constexpr DWORD ERROR_INTERNET_OPERATION_CANCELLED = 12017;
constexpr DWORD ERROR_INTERNET_INCORRECT_HANDLE_TYPE = 12018;
constexpr DWORD ERROR_INTERNET_INCORRECT_HANDLE_STATE = 12019;
constexpr DWORD ERROR_INTERNET_CANNOT_CONNECT = 12029;
constexpr DWORD ERROR_INTERNET_CONNECTION_ABORTED = 12030;
constexpr DWORD ERROR_INTERNET_CONNECTION_RESET = 12031;
constexpr DWORD ERROR_INTERNET_SEC_CERT_CN_INVALID = 12038;
constexpr DWORD ERROR_INTERNET_INVALID_CA = 12045;
constexpr DWORD ERROR_INTERNET_SECURITY_CHANNEL_ERROR = 12157;
constexpr DWORD ERROR_HTTP_HEADER_NOT_FOUND = 12150;
constexpr DWORD ERROR_HTTP_INVALID_SERVER_RESPONSE = 12152;

struct INTERNET_BUFFERSW {
    DWORD dwStructSize = sizeof(INTERNET_BUFFERSW);
    INTERNET_BUFFERSW* Next = nullptr;
    LPCWSTR lpcszHeader = nullptr;
    DWORD dwHeadersLength = 0;
    DWORD dwHeadersTotal = 0;
    LPVOID lpvBuffer = nullptr;
    DWORD dwBufferLength = 0;
    // The body's length. A "Content-Length" header added to the request declares it instead,
    // with its full 64 bits.
    DWORD dwBufferTotal = 0;
    DWORD dwOffsetLow = 0;
    DWORD dwOffsetHigh = 0;
};

// The parts of an address. For each part with a buffer (lpszX set, dwXLength its size in
// characters) the part is copied with its terminator and dwXLength becomes its length; a part
// that does not fit fails the whole call with ERROR_INSUFFICIENT_BUFFER. A part with a null
// pointer and a length that is not 0 is answered as a pointer into the address.
struct URL_COMPONENTSW {
    DWORD dwStructSize = sizeof(URL_COMPONENTSW);
    LPWSTR lpszScheme = nullptr;
    DWORD dwSchemeLength = 0;
    INTERNET_SCHEME nScheme = INTERNET_SCHEME_UNKNOWN;
    LPWSTR lpszHostName = nullptr;
    DWORD dwHostNameLength = 0;
    INTERNET_PORT nPort = 0;
    LPWSTR lpszUserName = nullptr;
    DWORD dwUserNameLength = 0;
    LPWSTR lpszPassword = nullptr;
    DWORD dwPasswordLength = 0;
    LPWSTR lpszUrlPath = nullptr;
    DWORD dwUrlPathLength = 0;
    LPWSTR lpszExtraInfo = nullptr; // the query and fragment, from its "?" or "#"
    DWORD dwExtraInfoLength = 0;
};

// Splits "scheme://[user[:password]@]host[:port][/path][?query][#fragment]" (urlLength 0: up
// to the terminator). The port is the scheme's default when the address names none.
BOOL InternetCrackUrlW(LPCWSTR url, DWORD urlLength, DWORD flags, URL_COMPONENTSW* components);

// Always connected (INTERNET_CONNECTION_LAN) unless a test said offline, which answers FALSE
// with INTERNET_CONNECTION_OFFLINE.
BOOL InternetGetConnectedState(LPDWORD flags, DWORD reserved);
// Test hook: the machine counts as offline while set.
void SetInternetOfflineForTesting(bool offline);

// A session. The agent, when given, is sent as "User-Agent". Only the preconfigured and the
// direct access types are offered (the preconfigured proxy is the environment's).
HINTERNET InternetOpenW(LPCWSTR agent, DWORD accessType, LPCWSTR proxy, LPCWSTR proxyBypass,
                        DWORD flags);
// A connection to host:port (0: the service's default). Nothing is sent yet. The user name and
// password go to the server with each request and are never logged. An FTP connection is made
// too, but no request opens on it.
HINTERNET InternetConnectW(HINTERNET session, LPCWSTR serverName, INTERNET_PORT port,
                           LPCWSTR userName, LPCWSTR password, DWORD service, DWORD flags,
                           DWORD_PTR context);
// A request: method and path (with its query), over TLS with INTERNET_FLAG_SECURE and plain
// HTTP otherwise; the other flags have no effect. The accepted types, when given, are sent as
// one "Accept" header.
HINTERNET HttpOpenRequestW(HINTERNET connection, LPCWSTR verb, LPCWSTR objectName, LPCWSTR version,
                           LPCWSTR referrer, LPCWSTR* acceptTypes, DWORD flags, DWORD_PTR context);
// Header lines, each ended by CR LF (length -1: up to the terminator); empty lines are skipped.
// With HTTP_ADDREQ_FLAG_REPLACE a line replaces the request's line of the same name.
BOOL HttpAddRequestHeadersW(HINTERNET request, LPCWSTR headers, DWORD length, DWORD modifiers);
// Starts the request: connects, sends the request line and headers, and returns once the body
// is wanted (or, for an empty body, once the request is out). A request may be sent again after
// HttpEndRequest, on the same connection.
BOOL HttpSendRequestExW(HINTERNET request, INTERNET_BUFFERSW* buffersIn,
                        INTERNET_BUFFERSW* buffersOut, DWORD flags, DWORD_PTR context);
// Adds the header lines (as HttpAddRequestHeaders with HTTP_ADDREQ_FLAG_ADD), sends the request
// without a body and waits for the response's status line and headers. No body is offered:
// optionalLength must be 0.
BOOL HttpSendRequestW(HINTERNET request, LPCWSTR headers, DWORD headersLength, LPVOID optional,
                      DWORD optionalLength);
// Sends the bytes as the next piece of the body; *written counts what went out.
BOOL InternetWriteFile(HINTERNET request, LPCVOID buffer, DWORD toWrite, LPDWORD written);
// Ends the body and waits for the response's status line and headers.
BOOL HttpEndRequestW(HINTERNET request, INTERNET_BUFFERSW* buffersOut, DWORD flags,
                     DWORD_PTR context);
// The status code, the status text or a header of the response, as wide text decoded from UTF-8
// (bufferLength in bytes; on success it counts the text without its terminator; too small a
// buffer gives ERROR_INSUFFICIENT_BUFFER and the bytes needed), or with HTTP_QUERY_FLAG_NUMBER as
// a DWORD. A missing header gives ERROR_HTTP_HEADER_NOT_FOUND.
BOOL HttpQueryInfoW(HINTERNET request, DWORD infoLevel, LPVOID buffer, LPDWORD bufferLength,
                    LPDWORD index);
// Waits for response bytes; *available is 0 once the body is over.
BOOL InternetQueryDataAvailable(HINTERNET request, LPDWORD available, DWORD flags,
                                DWORD_PTR context);
// Reads up to toRead bytes of the response body; *read is 0 once it is over.
BOOL InternetReadFile(HINTERNET request, LPVOID buffer, DWORD toRead, LPDWORD read);
// Closes a session, connection or request. A request still running is abandoned.
BOOL InternetCloseHandle(HINTERNET handle);
// INTERNET_OPTION_CONNECT_TIMEOUT, INTERNET_OPTION_SEND_TIMEOUT and
// INTERNET_OPTION_RECEIVE_TIMEOUT on a request handle.
BOOL InternetSetOptionW(HINTERNET handle, DWORD option, LPVOID buffer, DWORD length);

// Not WinINet's: a question the request's waits ask every few milliseconds; once it answers
// true the wait ends, the exchange is dropped and the call fails with
// ERROR_INTERNET_OPERATION_CANCELLED. It may be asked on the request's thread only, and must
// stay valid while the request lives. Null removes it.
BOOL InternetSetCancelCheck(HINTERNET request, std::function<bool()> cancelled);

inline HINTERNET InternetOpen(LPCWSTR agent, DWORD accessType, LPCWSTR proxy, LPCWSTR proxyBypass,
                              DWORD flags) {
    return InternetOpenW(agent, accessType, proxy, proxyBypass, flags);
}
inline HINTERNET InternetConnect(HINTERNET session, LPCWSTR serverName, INTERNET_PORT port,
                                 LPCWSTR userName, LPCWSTR password, DWORD service, DWORD flags,
                                 DWORD_PTR context) {
    return InternetConnectW(session, serverName, port, userName, password, service, flags, context);
}
inline HINTERNET HttpOpenRequest(HINTERNET connection, LPCWSTR verb, LPCWSTR objectName,
                                 LPCWSTR version, LPCWSTR referrer, LPCWSTR* acceptTypes,
                                 DWORD flags, DWORD_PTR context) {
    return HttpOpenRequestW(connection, verb, objectName, version, referrer, acceptTypes, flags,
                            context);
}
inline BOOL HttpAddRequestHeaders(HINTERNET request, LPCWSTR headers, DWORD length,
                                  DWORD modifiers) {
    return HttpAddRequestHeadersW(request, headers, length, modifiers);
}
inline BOOL HttpSendRequest(HINTERNET request, LPCWSTR headers, DWORD headersLength,
                            LPVOID optional, DWORD optionalLength) {
    return HttpSendRequestW(request, headers, headersLength, optional, optionalLength);
}
inline BOOL InternetCrackUrl(LPCWSTR url, DWORD urlLength, DWORD flags,
                             URL_COMPONENTSW* components) {
    return InternetCrackUrlW(url, urlLength, flags, components);
}
inline BOOL HttpSendRequestEx(HINTERNET request, INTERNET_BUFFERSW* buffersIn,
                              INTERNET_BUFFERSW* buffersOut, DWORD flags, DWORD_PTR context) {
    return HttpSendRequestExW(request, buffersIn, buffersOut, flags, context);
}
inline BOOL HttpEndRequest(HINTERNET request, INTERNET_BUFFERSW* buffersOut, DWORD flags,
                           DWORD_PTR context) {
    return HttpEndRequestW(request, buffersOut, flags, context);
}
inline BOOL HttpQueryInfo(HINTERNET request, DWORD infoLevel, LPVOID buffer, LPDWORD bufferLength,
                          LPDWORD index) {
    return HttpQueryInfoW(request, infoLevel, buffer, bufferLength, index);
}
inline BOOL InternetSetOption(HINTERNET handle, DWORD option, LPVOID buffer, DWORD length) {
    return InternetSetOptionW(handle, option, buffer, length);
}
