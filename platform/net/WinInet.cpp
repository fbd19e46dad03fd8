#include "platform/net/WinInet.h"

#include "platform/net/detail/CurlTransfer.h"
#include "platform/win/Log.h"
#include "platform/win/TextConversion.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <unordered_set>

using rf::net::detail::CCurlTransfer;
using rf::net::detail::TransferSetup;

namespace {

enum class Kind { Session, Connection, Request };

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
    int port = INTERNET_DEFAULT_HTTPS_PORT;
};

struct Request final : InternetObject {
    Request() : InternetObject(Kind::Request) {}
    TransferSetup setup;
    CCurlTransfer transfer;
    bool sent = false;
};

// The live handles: a closed or made-up handle is refused instead of being used.
std::mutex g_handlesMutex;
std::unordered_set<InternetObject*> g_handles;

HINTERNET Register(std::unique_ptr<InternetObject> object) {
    std::lock_guard lock(g_handlesMutex);
    InternetObject* raw = object.release();
    g_handles.insert(raw);
    return raw;
}

template <typename T>
T* Lookup(HINTERNET handle, Kind kind) {
    std::lock_guard lock(g_handlesMutex);
    auto* object = static_cast<InternetObject*>(handle);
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

std::string Narrow(LPCWSTR text) {
    return text ? WideToUtf8(text) : std::string();
}

BOOL Fail(DWORD error) {
    SetLastError(error);
    return FALSE;
}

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

BOOL CopyNumber(const std::string& digits, LPVOID buffer, LPDWORD bufferLength) {
    if (!buffer || *bufferLength < sizeof(DWORD)) {
        *bufferLength = sizeof(DWORD);
        return Fail(ERROR_INSUFFICIENT_BUFFER);
    }
    char* end = nullptr;
    const unsigned long value = std::strtoul(digits.c_str(), &end, 10);
    if (digits.empty() || *end != '\0')
        return Fail(ERROR_HTTP_INVALID_SERVER_RESPONSE);
    const DWORD number = static_cast<DWORD>(value);
    std::memcpy(buffer, &number, sizeof number);
    *bufferLength = sizeof number;
    return TRUE;
}

void SetHeader(TransferSetup& setup, std::string name, std::string value, bool replace) {
    auto same = [&](const auto& header) {
        return header.first.size() == name.size() &&
               std::equal(name.begin(), name.end(), header.first.begin(), [](char a, char b) {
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

HINTERNET InternetConnectW(HINTERNET sessionHandle, LPCWSTR serverName, INTERNET_PORT port, LPCWSTR,
                           LPCWSTR, DWORD service, DWORD, DWORD_PTR) {
    auto* session = Lookup<Session>(sessionHandle, Kind::Session);
    if (!session)
        return nullptr;
    const std::string host = Narrow(serverName);
    if (service != INTERNET_SERVICE_HTTP || host.empty()) {
        LogError("net", "connection to \"%s\": only HTTP services with a host are offered",
                 host.c_str());
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto connection = std::make_unique<Connection>();
    connection->agent = session->agent;
    connection->direct = session->direct;
    connection->host = host;
    connection->port = port ? port : INTERNET_DEFAULT_HTTPS_PORT;
    return Register(std::move(connection));
}

HINTERNET HttpOpenRequestW(HINTERNET connectionHandle, LPCWSTR verb, LPCWSTR objectName, LPCWSTR,
                           LPCWSTR, LPCWSTR*, DWORD flags, DWORD_PTR) {
    auto* connection = Lookup<Connection>(connectionHandle, Kind::Connection);
    if (!connection)
        return nullptr;
    if (!(flags & INTERNET_FLAG_SECURE)) {
        // Requests go out over TLS only, certificate checked.
        LogError("net", "request to %s: plain HTTP is not offered", connection->host.c_str());
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto request = std::make_unique<Request>();
    request->setup.host = connection->host;
    request->setup.port = connection->port;
    request->setup.agent = connection->agent;
    request->setup.direct = connection->direct;
    request->setup.method = verb && *verb ? Narrow(verb) : "GET";
    request->setup.path = objectName && *objectName ? Narrow(objectName) : "/";
    return Register(std::move(request));
}

BOOL HttpAddRequestHeadersW(HINTERNET requestHandle, LPCWSTR headers, DWORD length,
                            DWORD modifiers) {
    auto* request = Lookup<Request>(requestHandle, Kind::Request);
    if (!request)
        return FALSE;
    if (!headers)
        return Fail(ERROR_INVALID_PARAMETER);
    const std::wstring_view wide = length == static_cast<DWORD>(-1)
                                       ? std::wstring_view(headers)
                                       : std::wstring_view(headers, length);
    const std::string text = WideToUtf8(wide);
    const bool replace = (modifiers & HTTP_ADDREQ_FLAG_REPLACE) != 0;
    std::size_t at = 0;
    while (at < text.size()) {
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
        if (colon == std::string::npos || colon == 0) {
            LogError("net", "request header without a name: refused");
            return Fail(ERROR_INVALID_PARAMETER);
        }
        std::string value = line.substr(colon + 1);
        value.erase(0, value.find_first_not_of(" \t"));
        SetHeader(request->setup, line.substr(0, colon), std::move(value), replace);
    }
    return TRUE;
}

BOOL HttpSendRequestExW(HINTERNET requestHandle, INTERNET_BUFFERSW* buffersIn, INTERNET_BUFFERSW*,
                        DWORD, DWORD_PTR) {
    auto* request = Lookup<Request>(requestHandle, Kind::Request);
    if (!request)
        return FALSE;
    TransferSetup& setup = request->setup;
    setup.bodyLength = buffersIn ? buffersIn->dwBufferTotal : 0;
    for (const auto& [name, value] : setup.headers) {
        if (name.size() == 14 && strncasecmp(name.c_str(), "Content-Length", 14) == 0) {
            char* end = nullptr;
            const unsigned long long declared = std::strtoull(value.c_str(), &end, 10);
            if (value.empty() || *end != '\0') {
                LogError("net", "request to %s: \"Content-Length\" is no number",
                         setup.host.c_str());
                return Fail(ERROR_INVALID_PARAMETER);
            }
            setup.bodyLength = declared;
        }
    }
    DWORD error = ERROR_SUCCESS;
    request->sent = request->transfer.Start(setup, &error);
    return request->sent ? TRUE : Fail(error);
}

BOOL InternetWriteFile(HINTERNET requestHandle, LPCVOID buffer, DWORD toWrite, LPDWORD written) {
    auto* request = Lookup<Request>(requestHandle, Kind::Request);
    if (!request)
        return FALSE;
    if (!written || (!buffer && toWrite))
        return Fail(ERROR_INVALID_PARAMETER);
    *written = 0;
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
    if (!request->sent)
        return Fail(ERROR_INTERNET_INCORRECT_HANDLE_STATE);
    DWORD error = ERROR_SUCCESS;
    return request->transfer.End(&error) ? TRUE : Fail(error);
}

BOOL HttpQueryInfoW(HINTERNET requestHandle, DWORD infoLevel, LPVOID buffer, LPDWORD bufferLength,
                    LPDWORD) {
    auto* request = Lookup<Request>(requestHandle, Kind::Request);
    if (!request)
        return FALSE;
    if (!bufferLength)
        return Fail(ERROR_INVALID_PARAMETER);
    const CCurlTransfer& transfer = request->transfer;
    if (!transfer.HasResponse())
        return Fail(ERROR_INTERNET_INCORRECT_HANDLE_STATE);
    const bool number = (infoLevel & HTTP_QUERY_FLAG_NUMBER) != 0;
    std::string value;
    switch (infoLevel & ~HTTP_QUERY_FLAG_NUMBER) {
    case HTTP_QUERY_STATUS_CODE:
        value = std::to_string(transfer.StatusCode());
        break;
    case HTTP_QUERY_STATUS_TEXT:
        value = transfer.StatusText();
        break;
    case HTTP_QUERY_LOCATION:
    case HTTP_QUERY_CONTENT_LENGTH: {
        const auto header = transfer.Header(
            (infoLevel & ~HTTP_QUERY_FLAG_NUMBER) == HTTP_QUERY_LOCATION ? "Location"
                                                                         : "Content-Length");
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
    const std::size_t count = request->transfer.Available(&error);
    if (error != ERROR_SUCCESS)
        return Fail(error);
    *available = static_cast<DWORD>(std::min<std::size_t>(count, 0xFFFFFFFFu));
    return TRUE;
}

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
    std::unique_ptr<InternetObject> object;
    {
        std::lock_guard lock(g_handlesMutex);
        auto* raw = static_cast<InternetObject*>(handle);
        if (!handle || !g_handles.erase(raw))
            return Fail(ERROR_INVALID_HANDLE);
        object.reset(raw);
    }
    return TRUE;
}

BOOL InternetSetOptionW(HINTERNET requestHandle, DWORD option, LPVOID buffer, DWORD length) {
    auto* request = Lookup<Request>(requestHandle, Kind::Request);
    if (!request)
        return FALSE;
    if (!buffer || length < sizeof(DWORD))
        return Fail(ERROR_INVALID_PARAMETER);
    DWORD milliseconds = 0;
    std::memcpy(&milliseconds, buffer, sizeof milliseconds);
    switch (option) {
    case INTERNET_OPTION_CONNECT_TIMEOUT:
        request->setup.connectLimit = std::chrono::milliseconds(milliseconds);
        return TRUE;
    case INTERNET_OPTION_SEND_TIMEOUT:
        request->setup.startLimit = std::chrono::milliseconds(milliseconds);
        return TRUE;
    default:
        return Fail(ERROR_INTERNET_INVALID_OPTION);
    }
}
