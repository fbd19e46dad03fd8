/*
 * Implements the WinINet calls as a thin layer of handles over CCurlTransfer. Session, connection
 * and request settings are copied downwards as each handle is opened, ending in the request's
 * TransferSetup, which HttpSendRequestExW passes to the transfer. The order is then start, write
 * the body, end, query the headers and read the response; the sent flag and HasResponse() refuse
 * calls made too early. Handles are raw object pointers kept in one locked set, which each call
 * consults before it touches the object. The address splitter at the end is independent of all
 * this.
 */
#include "platform/net/WinInet.h"

#include "platform/net/detail/CurlTransfer.h"
#include "platform/win/Log.h"
#include "platform/win/TextConversion.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <unordered_set>
#include <vector>

using rf::net::detail::CCurlTransfer;
using rf::net::detail::TransferSetup;

namespace {

enum class Kind { Session, Connection, Request };

// Common base of what a handle can point to. The kind tells Lookup which cast is right, and the
// virtual destructor lets InternetCloseHandle delete any of them through the base.
struct InternetObject {
    explicit InternetObject(Kind k) : kind(k) {}
    virtual ~InternetObject() = default;
    const Kind kind;
};

struct Session final : InternetObject {
    Session() : InternetObject(Kind::Session) {}
    std::string agent;
    bool direct = false;
};

// Each handle copies what it needs of its parent, so closing handles in any order is safe.
struct Connection final : InternetObject {
    Connection() : InternetObject(Kind::Connection) {}
    std::string agent;
    bool direct = false;
    std::string host;
    // Kept as 0 when the caller named no port, because only the request's secure flag decides
    // between 80 and 443.
    int port = INTERNET_INVALID_PORT_NUMBER;
    DWORD service = INTERNET_SERVICE_HTTP;
    std::string userName;
    std::string password;
};

// The setup gathers headers, limits and the cancel check between opening and sending; the transfer
// does the exchange.
struct Request final : InternetObject {
    Request() : InternetObject(Kind::Request) {}
    TransferSetup setup;
    CCurlTransfer transfer;
    // Result of the latest start. It stays true after HttpEndRequestW, since reading the response
    // depends on it too.
    bool sent = false;
};

// Read by InternetGetConnectedState alone; requests do not consult it.
std::atomic<bool> g_offline{false};

// The live handles: a closed or made-up handle is refused instead of being used.
std::mutex g_handlesMutex;
// The set owns the objects although it holds raw pointers: Register puts them in and
// InternetCloseHandle takes them out and deletes them.
std::unordered_set<InternetObject*> g_handles;

// The handle is the InternetObject pointer itself, not one to the derived type, so that the cast
// back from void* in Lookup and InternetCloseHandle is valid.
HINTERNET Register(std::unique_ptr<InternetObject> object) {
    std::lock_guard lock(g_handlesMutex);
    InternetObject* raw = object.release();
    g_handles.insert(raw);
    return raw;
}

// Turns a handle into its object, or sets the last error and returns null. The lock covers only
// the lookup, so the object must not be closed elsewhere while the caller still uses the pointer.
template <typename T>
T* Lookup(HINTERNET handle, Kind kind) {
    std::lock_guard lock(g_handlesMutex);
    auto* object = static_cast<InternetObject*>(handle);
    // Compares the address only. The object may be read, as the kind test below does, only once it
    // is known to be alive.
    if (!handle || !g_handles.count(object)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    if (object->kind != kind) {
        SetLastError(ERROR_INTERNET_INCORRECT_HANDLE_TYPE);
        return nullptr;
    }
    return static_cast<T*>(object);
}

// Null becomes an empty string, so optional arguments need no test at the call.
std::string Narrow(LPCWSTR text) {
    return text ? WideToUtf8(text) : std::string();
}

BOOL Fail(DWORD error) {
    SetLastError(error);
    return FALSE;
}

// The length means two things: on failure the bytes needed with the terminator, on success the
// bytes of text without it. "OK" needs room for 3 wchar_t and then reports 2. A null buffer is
// thus the way to ask for the size.
BOOL CopyText(const std::string& utf8, LPVOID buffer, LPDWORD bufferLength) {
    const std::wstring text = Utf8ToWide(utf8);
    const DWORD needed = static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t));
    if (!buffer || *bufferLength < needed) {
        *bufferLength = needed;
        return Fail(ERROR_INSUFFICIENT_BUFFER);
    }
    std::memcpy(buffer, text.c_str(), needed);
    *bufferLength = static_cast<DWORD>(text.size() * sizeof(wchar_t));
    return TRUE;
}

// Gives the value as a binary DWORD, so "404" becomes 404, while text that does not end with its
// digits, such as "12 kB", is refused.
BOOL CopyNumber(const std::string& digits, LPVOID buffer, LPDWORD bufferLength) {
    if (!buffer || *bufferLength < sizeof(DWORD)) {
        *bufferLength = sizeof(DWORD);
        return Fail(ERROR_INSUFFICIENT_BUFFER);
    }
    char* end = nullptr;
    const unsigned long value = std::strtoul(digits.c_str(), &end, 10);
    // An empty string needs its own test, because strtoul then leaves end on the terminator, as it
    // does after a full parse.
    if (digits.empty() || *end != '\0')
        return Fail(ERROR_HTTP_INVALID_SERVER_RESPONSE);
    const DWORD number = static_cast<DWORD>(value);
    // Copied bytewise, as the caller's buffer need not be aligned for a DWORD.
    std::memcpy(buffer, &number, sizeof number);
    *bufferLength = sizeof number;
    return TRUE;
}

// Replacing changes the first header of that name and keeps its place in the list; when none
// exists the header is appended. Without replace, a second header of the same name is added beside
// the first.
void SetHeader(TransferSetup& setup, std::string name, std::string value, bool replace) {
    // Header names compare without regard to case. The sizes must be compared first, because this
    // form of std::equal would read past a shorter second name.
    auto same = [&](const auto& header) {
        return header.first.size() == name.size() &&
               std::equal(name.begin(), name.end(), header.first.begin(), [](char a, char b) {
                   // tolower is undefined for negative values, which a plain char above 127 can
                   // have.
                   return std::tolower(static_cast<unsigned char>(a)) ==
                          std::tolower(static_cast<unsigned char>(b));
               });
    };
    if (replace) {
        auto found = std::find_if(setup.headers.begin(), setup.headers.end(), same);
        if (found != setup.headers.end()) {
            found->second = std::move(value);
            return;
        }
    }
    setup.headers.emplace_back(std::move(name), std::move(value));
}

} // namespace

HINTERNET InternetOpenW(LPCWSTR agent, DWORD accessType, LPCWSTR, LPCWSTR, DWORD) {
    // Refused here rather than ignored, since the proxy arguments of this call are not used.
    if (accessType != INTERNET_OPEN_TYPE_PRECONFIG && accessType != INTERNET_OPEN_TYPE_DIRECT) {
        LogError("net", "internet session: access type %u is not offered",
                 static_cast<unsigned>(accessType));
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto session = std::make_unique<Session>();
    session->agent = Narrow(agent);
    session->direct = accessType == INTERNET_OPEN_TYPE_DIRECT;
    return Register(std::move(session));
}

HINTERNET InternetConnectW(HINTERNET sessionHandle, LPCWSTR serverName, INTERNET_PORT port,
                           LPCWSTR userName, LPCWSTR password, DWORD service, DWORD, DWORD_PTR) {
    auto* session = Lookup<Session>(sessionHandle, Kind::Session);
    if (!session)
        return nullptr;
    const std::string host = Narrow(serverName);
    // FTP passes here so that such a connection can be opened and closed; HttpOpenRequestW turns
    // it away later.
    if ((service != INTERNET_SERVICE_HTTP && service != INTERNET_SERVICE_FTP) || host.empty()) {
        LogError("net", "connection to \"%s\": only HTTP and FTP services with a host are offered",
                 host.c_str());
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto connection = std::make_unique<Connection>();
    connection->agent = session->agent;
    connection->direct = session->direct;
    connection->host = host;
    connection->port = port;
    connection->service = service;
    connection->userName = Narrow(userName);
    connection->password = Narrow(password);
    return Register(std::move(connection));
}

HINTERNET HttpOpenRequestW(HINTERNET connectionHandle, LPCWSTR verb, LPCWSTR objectName, LPCWSTR,
                           LPCWSTR, LPCWSTR* acceptTypes, DWORD flags, DWORD_PTR) {
    auto* connection = Lookup<Connection>(connectionHandle, Kind::Connection);
    if (!connection)
        return nullptr;
    if (connection->service != INTERNET_SERVICE_HTTP) {
        LogError("net", "request to %s: an FTP connection takes no HTTP request",
                 connection->host.c_str());
        SetLastError(ERROR_INTERNET_INCORRECT_HANDLE_TYPE);
        return nullptr;
    }
    const bool secure = (flags & INTERNET_FLAG_SECURE) != 0;
    auto request = std::make_unique<Request>();
    request->setup.secure = secure;
    request->setup.host = connection->host;
    // A port named on the connection wins, even with the secure flag: 8080 stays 8080, while 0
    // becomes 443 when secure and 80 when not.
    request->setup.port = connection->port != INTERNET_INVALID_PORT_NUMBER
                              ? connection->port
                              : (secure ? INTERNET_DEFAULT_HTTPS_PORT : INTERNET_DEFAULT_HTTP_PORT);
    request->setup.userName = connection->userName;
    request->setup.password = connection->password;
    std::string accept;
    // The array ends with a null pointer. Two entries "text/html" and "text/plain" become
    // "text/html, text/plain"; an absent or empty array adds no header.
    for (LPCWSTR* type = acceptTypes; type && *type; ++type)
        accept += (accept.empty() ? "" : ", ") + Narrow(*type);
    if (!accept.empty())
        request->setup.headers.emplace_back("Accept", accept);
    request->setup.agent = connection->agent;
    request->setup.direct = connection->direct;
    // A null or empty verb means GET, and a null or empty object name means the root path.
    request->setup.method = verb && *verb ? Narrow(verb) : "GET";
    request->setup.path = objectName && *objectName ? Narrow(objectName) : "/";
    return Register(std::move(request));
}

// Splits the text into lines and stores each as a name and value in the setup. Lines are applied
// as they are read, so those before a refused line stay in the request.
BOOL HttpAddRequestHeadersW(HINTERNET requestHandle, LPCWSTR headers, DWORD length,
                            DWORD modifiers) {
    auto* request = Lookup<Request>(requestHandle, Kind::Request);
    if (!request)
        return FALSE;
    if (!headers)
        return Fail(ERROR_INVALID_PARAMETER);
    // The length counts characters, not bytes. With -1 the text must be terminated; otherwise no
    // terminator is looked for.
    const std::wstring_view wide = length == static_cast<DWORD>(-1)
                                       ? std::wstring_view(headers)
                                       : std::wstring_view(headers, length);
    const std::string text = WideToUtf8(wide);
    const bool replace = (modifiers & HTTP_ADDREQ_FLAG_REPLACE) != 0;
    std::size_t at = 0;
    while (at < text.size()) {
        // Splitting at LF and then dropping a trailing CR also accepts bare LF, and a last line
        // with no ending at all.
        std::size_t end = text.find('\n', at);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(at, end - at);
        at = end + 1;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty())
            continue;
        const std::size_t colon = line.find(':');
        // Only the first colon separates, so a value may contain more of them. A line that starts
        // with a colon has no name.
        if (colon == std::string::npos || colon == 0) {
            LogError("net", "request header without a name: refused");
            return Fail(ERROR_INVALID_PARAMETER);
        }
        std::string value = line.substr(colon + 1);
        // For a value of blanks only, the search gives npos and the erase empties the whole
        // string, so the header is kept with an empty value.
        value.erase(0, value.find_first_not_of(" \t"));
        SetHeader(request->setup, line.substr(0, colon), std::move(value), replace);
    }
    return TRUE;
}

// The short form for requests without a body: add the headers, start, and end at once. The extra
// headers go into the request itself and are therefore still there if it is sent again.
BOOL HttpSendRequestW(HINTERNET requestHandle, LPCWSTR headers, DWORD headersLength, LPVOID,
                      DWORD optionalLength) {
    auto* request = Lookup<Request>(requestHandle, Kind::Request);
    if (!request)
        return FALSE;
    if (optionalLength != 0) {
        LogError("net", "request to %s: a body is sent with HttpSendRequestEx",
                 request->setup.host.c_str());
        return Fail(ERROR_INVALID_PARAMETER);
    }
    if (headers && headersLength != 0 &&
        !HttpAddRequestHeadersW(requestHandle, headers, headersLength, HTTP_ADDREQ_FLAG_ADD))
        return FALSE;
    // Its default total of 0 declares an empty body.
    INTERNET_BUFFERSW none;
    return HttpSendRequestExW(requestHandle, &none, nullptr, 0, 0) &&
           HttpEndRequestW(requestHandle, nullptr, 0, 0);
}

// Settles the body's length, then starts the transfer. The length must be known before the start,
// because it is declared ahead of the body.
BOOL HttpSendRequestExW(HINTERNET requestHandle, INTERNET_BUFFERSW* buffersIn, INTERNET_BUFFERSW*,
                        DWORD, DWORD_PTR) {
    auto* request = Lookup<Request>(requestHandle, Kind::Request);
    if (!request)
        return FALSE;
    TransferSetup& setup = request->setup;
    setup.bodyLength = buffersIn ? buffersIn->dwBufferTotal : 0;
    // A declared length overrides dwBufferTotal, which as a DWORD cannot express 4 GiB or more. If
    // several such headers were added, the last one counts.
    for (const auto& [name, value] : setup.headers) {
        if (name.size() == 14 && strncasecmp(name.c_str(), "Content-Length", 14) == 0) {
            char* end = nullptr;
            const unsigned long long declared = std::strtoull(value.c_str(), &end, 10);
            // An empty value is tested separately, since strtoull would read it as 0 without
            // complaint.
            if (value.empty() || *end != '\0') {
                LogError("net", "request to %s: \"Content-Length\" is no number",
                         setup.host.c_str());
                return Fail(ERROR_INVALID_PARAMETER);
            }
            setup.bodyLength = declared;
        }
    }
    DWORD error = ERROR_SUCCESS;
    // Assigned on failure too, so a failed second send also closes the way to writing and reading.
    request->sent = request->transfer.Start(setup, &error);
    return request->sent ? TRUE : Fail(error);
}

// Success means that the whole piece went out. After a failure *written still tells how much did,
// so the caller knows where the body stopped.
BOOL InternetWriteFile(HINTERNET requestHandle, LPCVOID buffer, DWORD toWrite, LPDWORD written) {
    auto* request = Lookup<Request>(requestHandle, Kind::Request);
    if (!request)
        return FALSE;
    if (!written || (!buffer && toWrite))
        return Fail(ERROR_INVALID_PARAMETER);
    *written = 0;
    // The body can only follow a successful start, which sends the request line and headers.
    if (!request->sent)
        return Fail(ERROR_INTERNET_INCORRECT_HANDLE_STATE);
    DWORD error = ERROR_SUCCESS;
    *written = static_cast<DWORD>(request->transfer.Write(buffer, toWrite, &error));
    return *written == toWrite ? TRUE : Fail(error);
}

BOOL HttpEndRequestW(HINTERNET requestHandle, INTERNET_BUFFERSW*, DWORD, DWORD_PTR) {
    auto* request = Lookup<Request>(requestHandle, Kind::Request);
    if (!request)
        return FALSE;
    // Ending is refused unless the latest start succeeded.
    if (!request->sent)
        return Fail(ERROR_INTERNET_INCORRECT_HANDLE_STATE);
    DWORD error = ERROR_SUCCESS;
    return request->transfer.End(&error) ? TRUE : Fail(error);
}

// Fetches the wanted item as UTF-8 text first and converts it last, to a DWORD or to wide text, so
// each item can be asked for in either form. The number form of an item that is not numeric fails
// with ERROR_HTTP_INVALID_SERVER_RESPONSE.
BOOL HttpQueryInfoW(HINTERNET requestHandle, DWORD infoLevel, LPVOID buffer, LPDWORD bufferLength,
                    LPDWORD) {
    auto* request = Lookup<Request>(requestHandle, Kind::Request);
    if (!request)
        return FALSE;
    if (!bufferLength)
        return Fail(ERROR_INVALID_PARAMETER);
    const CCurlTransfer& transfer = request->transfer;
    // Tests for the response rather than the sent flag: a started request has no status or headers
    // to give until the server has answered.
    if (!transfer.HasResponse())
        return Fail(ERROR_INTERNET_INCORRECT_HANDLE_STATE);
    const bool number = (infoLevel & HTTP_QUERY_FLAG_NUMBER) != 0;
    std::string value;
    // The flag shares the DWORD with the item's code and is masked off to select it.
    // HTTP_QUERY_STATUS_CODE with the flag selects the status code, and a "200" then leaves as the
    // number 200.
    switch (infoLevel & ~HTTP_QUERY_FLAG_NUMBER) {
    case HTTP_QUERY_STATUS_CODE:
        value = std::to_string(transfer.StatusCode());
        break;
    case HTTP_QUERY_STATUS_TEXT:
        value = transfer.StatusText();
        break;
    case HTTP_QUERY_LOCATION:
    case HTTP_QUERY_CONTENT_TYPE:
    case HTTP_QUERY_CONTENT_LENGTH: {
        const DWORD level = infoLevel & ~HTTP_QUERY_FLAG_NUMBER;
        const auto header = transfer.Header(level == HTTP_QUERY_LOCATION       ? "Location"
                                            : level == HTTP_QUERY_CONTENT_TYPE ? "Content-Type"
                                                                               : "Content-Length");
        // A header the server did not send is an error of its own, distinct from one sent with an
        // empty value.
        if (!header)
            return Fail(ERROR_HTTP_HEADER_NOT_FOUND);
        value = *header;
        break;
    }
    default:
        return Fail(ERROR_INTERNET_INVALID_OPTION);
    }
    return number ? CopyNumber(value, buffer, bufferLength) : CopyText(value, buffer, bufferLength);
}

BOOL InternetQueryDataAvailable(HINTERNET requestHandle, LPDWORD available, DWORD, DWORD_PTR) {
    auto* request = Lookup<Request>(requestHandle, Kind::Request);
    if (!request)
        return FALSE;
    if (!available)
        return Fail(ERROR_INVALID_PARAMETER);
    *available = 0;
    if (!request->sent)
        return Fail(ERROR_INTERNET_INCORRECT_HANDLE_STATE);
    DWORD error = ERROR_SUCCESS;
    // A count of 0 is a valid answer at the end of the body, so failure is told by the error
    // alone. Counts beyond 32 bits are capped to fit the DWORD.
    const std::size_t count = request->transfer.Available(&error);
    if (error != ERROR_SUCCESS)
        return Fail(error);
    *available = static_cast<DWORD>(std::min<std::size_t>(count, 0xFFFFFFFFu));
    return TRUE;
}

// Zero bytes with TRUE is the end of the body. On failure *read still holds the count the transfer
// returned.
BOOL InternetReadFile(HINTERNET requestHandle, LPVOID buffer, DWORD toRead, LPDWORD read) {
    auto* request = Lookup<Request>(requestHandle, Kind::Request);
    if (!request)
        return FALSE;
    if (!read || (!buffer && toRead))
        return Fail(ERROR_INVALID_PARAMETER);
    *read = 0;
    if (!request->sent)
        return Fail(ERROR_INTERNET_INCORRECT_HANDLE_STATE);
    DWORD error = ERROR_SUCCESS;
    *read = static_cast<DWORD>(request->transfer.Read(buffer, toRead, &error));
    return error == ERROR_SUCCESS ? TRUE : Fail(error);
}

BOOL InternetCloseHandle(HINTERNET handle) {
    // Declared outside the locked block so that the object is destroyed after the lock is
    // released; ending a running transfer does not hold up other handles.
    std::unique_ptr<InternetObject> object;
    {
        std::lock_guard lock(g_handlesMutex);
        auto* raw = static_cast<InternetObject*>(handle);
        // Erasing doubles as the validity test: a second close of the same handle finds nothing
        // and fails without touching the freed object.
        if (!handle || !g_handles.erase(raw))
            return Fail(ERROR_INVALID_HANDLE);
        object.reset(raw);
    }
    return TRUE;
}

// Takes request handles only; a session or connection handle fails in Lookup. The limits are kept
// in the setup that HttpSendRequestExW hands to the transfer.
BOOL InternetSetOptionW(HINTERNET requestHandle, DWORD option, LPVOID buffer, DWORD length) {
    auto* request = Lookup<Request>(requestHandle, Kind::Request);
    if (!request)
        return FALSE;
    if (!buffer || length < sizeof(DWORD))
        return Fail(ERROR_INVALID_PARAMETER);
    DWORD milliseconds = 0;
    // A longer buffer is accepted, but only its first DWORD is read; the copy makes its alignment
    // irrelevant.
    std::memcpy(&milliseconds, buffer, sizeof milliseconds);
    switch (option) {
    case INTERNET_OPTION_CONNECT_TIMEOUT:
        request->setup.connectLimit = std::chrono::milliseconds(milliseconds);
        return TRUE;
    case INTERNET_OPTION_SEND_TIMEOUT:
        request->setup.startLimit = std::chrono::milliseconds(milliseconds);
        return TRUE;
    case INTERNET_OPTION_RECEIVE_TIMEOUT:
        request->setup.receiveLimit = std::chrono::milliseconds(milliseconds);
        return TRUE;
    default:
        return Fail(ERROR_INTERNET_INVALID_OPTION);
    }
}

// Goes into the setup like the time limits; an empty function leaves nothing to ask.
BOOL InternetSetCancelCheck(HINTERNET requestHandle, std::function<bool()> cancelled) {
    auto* request = Lookup<Request>(requestHandle, Kind::Request);
    if (!request)
        return FALSE;
    request->setup.cancelled = std::move(cancelled);
    return TRUE;
}

// Flags may be null when only the answer matters.
BOOL InternetGetConnectedState(LPDWORD flags, DWORD) {
    const bool offline = g_offline.load();
    if (flags)
        *flags = offline ? INTERNET_CONNECTION_OFFLINE : INTERNET_CONNECTION_LAN;
    return offline ? FALSE : TRUE;
}

void SetInternetOfflineForTesting(bool offline) {
    g_offline = offline;
}

namespace {

// One piece of the address with the caller's two fields for it. These are pointers because each
// field is both a question (buffer and size) and the place of the answer.
struct UrlPart {
    std::wstring_view text;
    LPWSTR* buffer;
    DWORD* length;
};

// Copies each part into its buffer; fails, copying nothing, when one does not fit.
BOOL GiveParts(const std::vector<UrlPart>& parts) {
    // Checks all parts before the first copy. The extra 1 is for the terminator: "ftp" needs a
    // length of at least 4 and is then reported as 3.
    for (const UrlPart& part : parts)
        if (*part.buffer && *part.length < part.text.size() + 1)
            return Fail(ERROR_INSUFFICIENT_BUFFER);
    // Without a buffer, a length other than 0 asks for a pointer into the caller's address. Such a
    // part has no terminator of its own, so its length must be used, and it lasts only as long as
    // the address does. A null pointer with length 0 means the part is not wanted.
    for (const UrlPart& part : parts) {
        if (*part.buffer) {
            std::copy(part.text.begin(), part.text.end(), *part.buffer);
            (*part.buffer)[part.text.size()] = L'\0';
            *part.length = static_cast<DWORD>(part.text.size());
        } else if (*part.length != 0) {
            *part.buffer = const_cast<LPWSTR>(part.text.data());
            *part.length = static_cast<DWORD>(part.text.size());
        }
    }
    return TRUE;
}

} // namespace

// Cuts the address with views and copies nothing until all checks have passed. After the scheme,
// "u:p@h:81/a?q" splits into the authority "u:p@h:81" and the tail "/a?q"; the first gives user
// "u", password "p", host "h" and port 81, the second path "/a" and extra "?q".
BOOL InternetCrackUrlW(LPCWSTR url, DWORD urlLength, DWORD, URL_COMPONENTSW* components) {
    if (!url || !components)
        return Fail(ERROR_INVALID_PARAMETER);
    const std::wstring_view address = urlLength ? std::wstring_view(url, urlLength) : url;
    const std::size_t schemeEnd = address.find(L"://");
    if (schemeEnd == std::wstring_view::npos || schemeEnd == 0)
        return Fail(ERROR_INTERNET_UNRECOGNIZED_SCHEME);
    const std::wstring_view scheme = address.substr(0, schemeEnd);
    std::wstring lower(scheme);
    // Folds ASCII letters only, independent of the locale. The copy serves the comparison; the
    // caller gets the scheme as written.
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](wchar_t c) { return c >= L'A' && c <= L'Z' ? c - L'A' + L'a' : c; });
    // An unfamiliar scheme is no error: it is reported as unknown, with port 0 unless the address
    // names one.
    INTERNET_SCHEME kind = INTERNET_SCHEME_UNKNOWN;
    INTERNET_PORT port = 0;
    if (lower == L"http") {
        kind = INTERNET_SCHEME_HTTP;
        port = INTERNET_DEFAULT_HTTP_PORT;
    } else if (lower == L"https") {
        kind = INTERNET_SCHEME_HTTPS;
        port = INTERNET_DEFAULT_HTTPS_PORT;
    } else if (lower == L"ftp") {
        kind = INTERNET_SCHEME_FTP;
        port = INTERNET_DEFAULT_FTP_PORT;
    }
    const std::wstring_view rest = address.substr(schemeEnd + 3);
    // find_first_of gives npos when nothing follows the host; the minimum turns that into the end
    // of the text.
    const std::size_t authorityEnd = std::min(rest.find_first_of(L"/?#"), rest.size());
    std::wstring_view authority = rest.substr(0, authorityEnd);
    const std::wstring_view tail = rest.substr(authorityEnd);
    std::wstring_view user, password;
    // The last "@" ends the login and the first ":" within it ends the user name, so a password
    // may contain both: "a:b:c@h" gives user "a" and password "b:c".
    if (const std::size_t at = authority.rfind(L'@'); at != std::wstring_view::npos) {
        const std::wstring_view login = authority.substr(0, at);
        authority.remove_prefix(at + 1);
        const std::size_t colon = login.find(L':');
        // Without a colon this is substr(0, npos), the whole login, and the password stays empty.
        user = login.substr(0, colon);
        if (colon != std::wstring_view::npos)
            password = login.substr(colon + 1);
    }
    std::wstring_view host = authority;
    if (const std::size_t colon = authority.rfind(L':'); colon != std::wstring_view::npos) {
        host = authority.substr(0, colon);
        const std::wstring_view digits = authority.substr(colon + 1);
        unsigned long value = 0;
        for (const wchar_t c : digits) {
            // The range is checked at every digit, so value never passes 655359 and cannot
            // overflow however long the digits are. "65535" is accepted, "65536" fails at its last
            // digit.
            if (c < L'0' || c > L'9' || (value = value * 10 + (c - L'0')) > 65535)
                return Fail(ERROR_INTERNET_INVALID_URL);
        }
        // A colon with nothing after it keeps the scheme's default port.
        if (!digits.empty())
            port = static_cast<INTERNET_PORT>(value);
    }
    if (host.empty())
        return Fail(ERROR_INTERNET_INVALID_URL);
    // The query or fragment starts at the first "?" or "#"; with neither, the extra part is empty
    // and the path takes the whole tail.
    const std::size_t extraAt = std::min(tail.find_first_of(L"?#"), tail.size());
    // Runs before the scheme and port are stored, so a part that does not fit leaves the whole
    // structure as the caller filled it.
    if (!GiveParts(
            {{scheme, &components->lpszScheme, &components->dwSchemeLength},
             {host, &components->lpszHostName, &components->dwHostNameLength},
             {user, &components->lpszUserName, &components->dwUserNameLength},
             {password, &components->lpszPassword, &components->dwPasswordLength},
             {tail.substr(0, extraAt), &components->lpszUrlPath, &components->dwUrlPathLength},
             {tail.substr(extraAt), &components->lpszExtraInfo, &components->dwExtraInfoLength}}))
        return FALSE;
    components->nScheme = kind;
    components->nPort = port;
    return TRUE;
}
