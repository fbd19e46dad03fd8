/*
 * Runs one HTTPS upload at a time for a derived client. Upload resets the object, copies the
 * settings into UTF-8 members, calls the virtual UploadFile, then cleans up and hands the result
 * record to the callback. UploadFile builds requests for SendRequest, which opens the handles,
 * writes the body from memory or from the source file, and reads the answer. The steps share the
 * three handles, the open file and the result record, and a step that fails records its outcome
 * before it returns false. OpenSourceFile must come before a request with fileBody, because the
 * length and the pieces come from that descriptor.
 */
#include "produce/UploadClient.h"

#include "platform/net/QueryInfoText.h"
#include "platform/win/FileSystem.h"
#include "platform/win/Log.h"
#include "platform/win/NativePath.h"
#include "platform/win/RegularFile.h"
#include "platform/win/SystemMessage.h"
#include "platform/win/TextConversion.h"
#include "produce/UploadMessageBox.h"

#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The limits are process-wide and atomic, so they can be changed from a thread other than the
// uploading one. They are read when a request is prepared, so a change reaches the next request
// and not one already started.
constexpr std::chrono::milliseconds kDefaultStartLimit{30000};
std::atomic<long long> g_startLimitMs{kDefaultStartLimit.count()};
constexpr std::chrono::milliseconds kDefaultReceiveLimit{60000};
std::atomic<long long> g_receiveLimitMs{kDefaultReceiveLimit.count()};

// Characters without the terminator; the buffer in SystemErrorText adds one for it.
constexpr DWORD kMaxSystemText = 255;
constexpr DWORD kMaxLocationChars = 4095;

// The overwrite must come before clear(), which sets the size to zero and would leave nothing to
// overwrite. explicit_bzero is used because an ordinary memset of a string about to be emptied may
// be optimized away.
void Wipe(std::string& secret) {
    explicit_bzero(secret.data(), secret.size());
    secret.clear();
}

void Wipe(CString& secret) {
    // The length is in characters, so the overwrite multiplies it by sizeof(wchar_t) to cover the
    // whole text. ReleaseBuffer(0) then sets the length to zero.
    const int length = secret.GetLength();
    wchar_t* buffer = secret.GetBuffer(length);
    explicit_bzero(buffer, static_cast<std::size_t>(length) * sizeof(wchar_t));
    secret.ReleaseBuffer(0);
}

CString SystemErrorText(DWORD error) {
    wchar_t text[kMaxSystemText + 1] = {};
    // IGNORE_INSERTS is needed because no arguments are passed for placeholders such as %1 in a
    // system message. A failed lookup returns length 0, which ends in the fallback text below, for
    // example "Error 5." for error 5.
    const DWORD length = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                        nullptr, error, 0, text, kMaxSystemText + 1, nullptr);
    std::wstring message(text, length);
    // System messages end in a line break, which would show in the log line and in the result
    // message.
    while (!message.empty() && (message.back() == L'\n' || message.back() == L'\r'))
        message.pop_back();
    if (message.empty())
        message = L"Error " + std::to_wstring(error) + L".";
    return message.c_str();
}

// At most the first maxChars characters of the text.
CString QueryText(HINTERNET request, DWORD info, DWORD maxChars) {
    return rfnet::HttpQueryInfoText(request, info).substr(0, maxChars).c_str();
}

// Matches without regard to case and wants the colon directly after the name: "content-length: 5"
// matches "Content-Length", while "Content-Length-X: 5" does not. The size test comes first so
// that the index of the colon stays inside the line.
bool HasHeaderLine(const std::vector<std::string>& headers, std::string_view name) {
    for (const std::string& line : headers)
        if (line.size() > name.size() && line[name.size()] == ':' &&
            strncasecmp(line.c_str(), name.data(), name.size()) == 0)
            return true;
    return false;
}

} // namespace

CUploadClient::CUploadClient(int service) : m_service(service) {}

CUploadClient::~CUploadClient() {
    CloseHandles();
    CloseSourceFile();
    WipeSecrets();
}

std::chrono::milliseconds CUploadClient::StartLimit() {
    return std::chrono::milliseconds(g_startLimitMs.load());
}

void CUploadClient::SetStartLimit(std::chrono::milliseconds limit) {
    g_startLimitMs = limit.count();
}

std::chrono::milliseconds CUploadClient::ReceiveLimit() {
    return std::chrono::milliseconds(g_receiveLimitMs.load());
}

void CUploadClient::SetReceiveLimit(std::chrono::milliseconds limit) {
    g_receiveLimitMs = limit.count();
}

bool CUploadClient::Upload(const CUploadSettings& settings, IUploadFileCallback* callback) {
    // The object can be used again: handles, file, secrets, link and result of an earlier run are
    // dropped before the new settings are copied in.
    ResetState();
    m_settings = settings;
    m_callback = callback;
    m_code = WideToUtf8(settings.authorizationCode.GetString());
    m_title = WideToUtf8(settings.title.GetString());
    m_description = WideToUtf8(settings.description.GetString());
    m_categoryOrPrivacy = WideToUtf8(settings.categoryOrPrivacy.GetString());
    m_keywords = WideToUtf8(settings.keywords.GetString());
    m_password = WideToUtf8(settings.password.GetString());
    m_filePath = settings.filePath;
    m_private = settings.isPrivate != 0;
    m_shareOnFacebook = settings.shareOnFacebook != 0;
    m_shareOnTwitter = settings.shareOnTwitter != 0;
    m_config = CUploadServiceConfig::Load();

    bool succeeded = false;
    if (!m_config.IsConfigured(m_service)) {
        // Which values are missing is not said: the configuration is never logged.
        LogError("produce", "upload to service %d: the service is not configured", m_service);
        SetResult(kUploadFailed, kUploadErrorAuthentication, upload_text::AuthenticationFailed());
    } else {
        succeeded = UploadFile();
    }
    // Set only after UploadFile has returned, so the record takes the link as the transfer left
    // it. After a failure the record set by the failing step stays untouched.
    if (succeeded)
        SetResult(kUploadSucceeded, kUploadErrorNone, CString());
    // Cleanup comes before the callback, so OnUploadResult runs with the handles closed, the file
    // closed and the code, password and token wiped. The callback gets a pointer to the member
    // record, which the next Upload on this object overwrites.
    CloseHandles();
    CloseSourceFile();
    WipeSecrets();
    if (m_callback)
        m_callback->OnUploadResult(&m_result);
    return succeeded;
}

// The link must be emptied here because SetResult copies it into every record; otherwise a failure
// could carry the address of the previous upload. The three flags are not reset, since Upload
// assigns them right afterwards.
void CUploadClient::ResetState() {
    CloseHandles();
    CloseSourceFile();
    WipeSecrets();
    m_title.clear();
    m_description.clear();
    m_categoryOrPrivacy.clear();
    m_keywords.clear();
    m_filePath.Empty();
    m_link.Empty();
    m_lastStatusText.Empty();
    m_fileSize = m_sent = 0;
    m_result = CUploadResult();
}

void WipeUploadSecrets(CUploadSettings& settings) {
    Wipe(settings.authorizationCode);
    Wipe(settings.password);
}

void WipeUploadRequest(CUploadRequest& request) {
    Wipe(request.body);
    // Each line is overwritten before the vector is cleared, because clear() releases the strings
    // without erasing their bytes.
    for (std::string& line : request.headers)
        Wipe(line);
    request.headers.clear();
}

// Looks for the marker, then the next quote, then the quote after that. In {"access_token":"abc"}
// the marker starts at 1 and is 14 long, so the search goes on at 15, finds the quotes at 16 and
// 20, and returns the 3 characters between them. A missing marker or quote gives an empty string.
std::string FirstQuotedStringAfter(std::string_view text, std::string_view marker) {
    const std::size_t at = text.find(marker);
    if (at == std::string_view::npos)
        return {};
    const std::size_t open = text.find('"', at + marker.size());
    if (open == std::string_view::npos)
        return {};
    const std::size_t close = text.find('"', open + 1);
    if (close == std::string_view::npos)
        return {};
    return std::string(text.substr(open + 1, close - open - 1));
}

std::string AccessTokenOf(std::string_view response) {
    // The marker includes its own quotes, so the search resumes after the key's closing quote and
    // the next quote opens the value.
    std::string token = FirstQuotedStringAfter(response, "\"access_token\"");
    // Bytes of 0x80 and above are refused whether char is signed or not: as negative values they
    // meet the first test, as large ones the second. Space, control characters and 0x7F are
    // refused too, so a line break cannot end a header line early.
    for (const char c : token)
        if (c <= ' ' || c >= 0x7F) {
            LogError("produce", "upload: the access token holds characters no header may carry");
            Wipe(token);
            // Wipe empties the string being iterated, so the loop must end here.
            break;
        }
    return token;
}

void CUploadClient::WipeSecrets() {
    Wipe(m_code);
    Wipe(m_password);
    Wipe(m_accessToken);
    WipeUploadSecrets(m_settings);
}

// The link is copied at the moment of the call, so a client has to store m_link before it sets the
// result that should show it.
void CUploadClient::SetResult(int status, int error, const CString& message) {
    m_result.status = status;
    m_result.errorCode = error;
    m_result.message = message;
    m_result.url = m_link;
}

void CUploadClient::SetFailure(const CUploadFailure& failure) {
    // With statusText the text comes from the last answer with an unexpected status and is used
    // even when empty. Only a failure's own empty message is replaced by the general Internet
    // error.
    CString message = failure.statusText ? m_lastStatusText : failure.message;
    if (!failure.statusText && message.IsEmpty())
        message = upload_text::InternetError();
    SetResult(kUploadFailed, failure.error, message);
}

// Without a callback nobody can cancel, so the answer is false.
bool CUploadClient::IsCancelled() const {
    return m_callback && !m_callback->ContinueUpload();
}

bool CUploadClient::CheckCancelled() {
    if (!IsCancelled())
        return false;
    LogInfo("produce", "upload to service %d: cancelled by the user", m_service);
    SetResult(kUploadFailed, kUploadErrorCancelled, upload_text::Cancelled());
    return true;
}

void CUploadClient::ReportProgress(ULONGLONG sent) {
    m_sent = sent;
    if (!m_callback)
        return;
    // Adding 0.5 before floor rounds to the nearest percent: 1 of 3 bytes gives 33.8 and so 33, 2
    // of 3 gives 67.2 and so 67. The arithmetic is in double so that a large byte count times 100
    // cannot overflow, and the zero test avoids a division by zero.
    const int percent =
        m_fileSize == 0
            ? 0
            : static_cast<int>(std::floor(
                  static_cast<double>(sent) * 100.0 / static_cast<double>(m_fileSize) + 0.5));
    m_callback->OnUploadProgress(percent);
}

bool CUploadClient::OpenSourceFile() {
    CloseSourceFile();
    const std::string path = NativePath(m_filePath.GetString()).string();
    bool notRegular = false;
    const int file = OpenRegularFileForReading(path, &notRegular);
    struct stat status {};
    DWORD error = ERROR_SUCCESS;
    // errno is converted at once, before another call can change it. A path that is not a regular
    // file is reported as access denied instead. The size comes from fstat on the open descriptor,
    // so it belongs to the file that will be read even if the path is replaced meanwhile.
    if (file < 0)
        error = notRegular ? ERROR_ACCESS_DENIED : Win32ErrorFromErrno(errno);
    else if (fstat(file, &status) != 0)
        error = Win32ErrorFromErrno(errno);
    if (error != ERROR_SUCCESS) {
        if (file >= 0)
            close(file);
        const CString text = SystemErrorText(error);
        LogError("produce", "upload: cannot open %s: %s", path.c_str(),
                 WideToUtf8(text.GetString()).c_str());
        SetResult(kUploadFailed, kUploadErrorOpenFile, text);
        return false;
    }
    // The member takes the descriptor only after both steps succeeded; on the failure path above
    // it is closed locally and m_file stays -1.
    m_file = file;
    m_fileSize = static_cast<ULONGLONG>(status.st_size);
    m_sent = 0;
    return true;
}

void CUploadClient::CloseSourceFile() {
    if (m_file >= 0)
        close(m_file);
    m_file = -1;
}

// pread may return fewer bytes than asked, so the loop continues until the piece is full or the
// file ends. A short count with true therefore means end of file: for a file of 250000 bytes,
// 100000 asked at offset 200000 gives count 50000, and the rest of the buffer stays zero.
bool CUploadClient::ReadChunk(ULONGLONG offset, DWORD length, std::vector<BYTE>& buffer,
                              DWORD& count) {
    buffer.assign(length, 0);
    count = 0;
    while (m_file >= 0 && count < length) {
        const ssize_t n = pread(m_file, buffer.data() + count, length - count,
                                static_cast<off_t>(offset + count));
        // A read interrupted by a signal is no failure and is simply repeated.
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            LogError("produce", "upload: reading %u bytes at %llu failed: %s",
                     static_cast<unsigned>(length), static_cast<unsigned long long>(offset),
                     std::strerror(errno));
            buffer.clear();
            count = 0;
            ShowUploadMessageBox(upload_text::ReadFileFailed());
            return false;
        }
        if (n == 0)
            break;
        count += static_cast<DWORD>(n);
    }
    // With no open file the loop above does not run at all, so this case is told apart here from
    // an empty read at the end of the file.
    if (m_file < 0) {
        LogError("produce", "upload: the source file is not open");
        buffer.clear();
        ShowUploadMessageBox(upload_text::ReadFileFailed());
        return false;
    }
    return true;
}

void CUploadClient::CloseHandles() {
    // Children are closed before their parents. Each member is set to null through its address, so
    // repeated calls, from SendRequest, Upload and the destructor, do no harm.
    for (HINTERNET* handle : {&m_request, &m_connection, &m_internet}) {
        if (*handle)
            InternetCloseHandle(*handle);
        *handle = nullptr;
    }
}

bool CUploadClient::SendRequest(const CUploadRequest& request, CUploadResponse* response) {
    CUploadResponse local;
    CUploadResponse& answer = response ? *response : local;
    // The caller's response is emptied first, so a failed request leaves no data from an earlier
    // one in it.
    answer = CUploadResponse();
    // The && chain fixes the order and stops at the first step that fails. Handles are closed on
    // both outcomes, so each request opens its own session and connection.
    const bool succeeded =
        OpenHandles(request) && WriteBody(request) && ReadResponse(request, answer);
    CloseHandles();
    return succeeded;
}

bool CUploadClient::OpenHandles(const CUploadRequest& request) {
    const std::string host = WideToUtf8(request.host.GetString());
    const std::string method = WideToUtf8(request.method.GetString());
    // The path is no secret, but its query may carry an upload session's identifier.
    auto fail = [&](const char* step) {
        // The error is taken before anything else, since the log call could overwrite it.
        const DWORD error = GetLastError();
        LogError("produce", "upload request %s to %s: %s failed (error %u)", method.c_str(),
                 host.c_str(), step, static_cast<unsigned>(error));
        SetRequestFailure(request.openFailure, error);
        return false;
    };
    m_internet = InternetOpenW(request.agent.IsEmpty() ? nullptr : request.agent.GetString(),
                               INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0);
    if (!m_internet)
        return fail("opening the session");
    m_connection =
        InternetConnectW(m_internet, request.host.GetString(), INTERNET_DEFAULT_HTTPS_PORT, nullptr,
                         nullptr, INTERNET_SERVICE_HTTP, 0, 0);
    if (!m_connection)
        return fail("connecting");
    m_request = HttpOpenRequestW(m_connection, request.method.GetString(), request.path.GetString(),
                                 nullptr, nullptr, nullptr,
                                 INTERNET_FLAG_SECURE | INTERNET_FLAG_KEEP_CONNECTION |
                                     INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_UI,
                                 0);
    if (!m_request)
        return fail("opening the request");

    // WinInet takes the total body size as a 32-bit number. A longer body, say 5368709120 bytes,
    // passes the capped value 4294967295 below and states its true length in a Content-Length
    // header, unless the caller already supplied one.
    const ULONGLONG length = request.fileBody ? m_fileSize : request.body.size();
    std::vector<std::string> headers = request.headers;
    if (length > 0xFFFFFFFFull && !HasHeaderLine(headers, "Content-Length"))
        headers.push_back("Content-Length: " + std::to_string(length));
    std::string block;
    for (const std::string& line : headers)
        block += line + "\r\n";
    // The lines go in as one block, each ended by CR LF. The length -1 lets WinInet measure the
    // terminated string. An empty block is skipped.
    if (!block.empty() &&
        !HttpAddRequestHeadersW(m_request, Utf8ToWide(block).c_str(), static_cast<DWORD>(-1),
                                HTTP_ADDREQ_FLAG_ADD | HTTP_ADDREQ_FLAG_REPLACE))
        return fail("adding the headers");

    // The limits and the cancel check have to be on the handle before the request starts, because
    // starting it is itself a wait they should bound.
    if (request.startLimited)
        ApplyStartLimit(m_request);
    ApplyWaitLimits(m_request);
    INTERNET_BUFFERSW buffers;
    buffers.dwBufferTotal = static_cast<DWORD>(std::min<ULONGLONG>(length, 0xFFFFFFFFull));
    if (!HttpSendRequestExW(m_request, &buffers, nullptr, 0, 0))
        return fail(GetLastError() == ERROR_INTERNET_TIMEOUT ? "starting (time-out)"
                                                             : "starting the request");
    return true;
}

// The start is bounded through the connect and send time-outs; the wait for the answer has its own
// limit in ApplyWaitLimits. The value is in milliseconds and must fit a DWORD.
void CUploadClient::ApplyStartLimit(HINTERNET request) {
    DWORD limit = static_cast<DWORD>(StartLimit().count());
    InternetSetOptionW(request, INTERNET_OPTION_CONNECT_TIMEOUT, &limit, sizeof limit);
    InternetSetOptionW(request, INTERNET_OPTION_SEND_TIMEOUT, &limit, sizeof limit);
}

void CUploadClient::ApplyWaitLimits(HINTERNET request) {
    DWORD limit = static_cast<DWORD>(ReceiveLimit().count());
    InternetSetOptionW(request, INTERNET_OPTION_RECEIVE_TIMEOUT, &limit, sizeof limit);
    // The check captures this, so the request handle must not outlive the client; the destructor
    // closes the handle.
    InternetSetCancelCheck(request, [this] { return IsCancelled(); });
}

// Cancellation is tested first so that the user's own stop is not reported as the request's error.
// A time-out only adds a log line and then ends in the failure given by the request.
void CUploadClient::SetRequestFailure(const CUploadFailure& failure, DWORD error) {
    if (error == ERROR_INTERNET_OPERATION_CANCELLED) {
        LogInfo("produce",
                "upload to service %d: cancelled by the user while waiting on the server",
                m_service);
        SetResult(kUploadFailed, kUploadErrorCancelled, upload_text::Cancelled());
        return;
    }
    if (error == ERROR_INTERNET_TIMEOUT)
        LogError("produce", "upload to service %d: the server kept silent past the time limit",
                 m_service);
    SetFailure(failure);
}

CString CUploadClient::QueryStatusCode(HINTERNET request) {
    return QueryText(request, HTTP_QUERY_STATUS_CODE, 16);
}

bool CUploadClient::FailWrite(const CUploadRequest& request, DWORD error) {
    LogError("produce", "upload request to %s: the body did not go out whole (error %u)",
             WideToUtf8(request.host.GetString()).c_str(), static_cast<unsigned>(error));
    // The aborted connection gets its own outcome only when the request defines one. Other errors
    // go through SetRequestFailure, which also recognizes a cancelled wait.
    if (error == ERROR_INTERNET_CONNECTION_ABORTED && request.abortedFailure)
        SetFailure(*request.abortedFailure);
    else
        SetRequestFailure(request.writeFailure, error);
    return false;
}

bool CUploadClient::WriteBody(const CUploadRequest& request) {
    if (request.fileBody)
        return WriteFileBody(request);
    const std::string& body = request.body;
    // At least 1, because a step of 0 would never advance the loop. An empty body writes nothing
    // and succeeds.
    const std::size_t piece = std::max<DWORD>(request.pieceSize, 1);
    for (std::size_t at = 0; at < body.size(); at += piece) {
        const DWORD count = static_cast<DWORD>(std::min(piece, body.size() - at));
        DWORD written = 0;
        if (!InternetWriteFile(m_request, body.data() + at, count, &written) || written < count)
            return FailWrite(request, GetLastError());
    }
    return true;
}

// Sends pieces until one comes back short. With pieces of 100000, a file of 250000 bytes goes out
// as 100000, 100000 and 50000; one of 200000 needs a third, empty piece to show the end.
bool CUploadClient::WriteFileBody(const CUploadRequest& request) {
    const DWORD piece = std::max<DWORD>(request.pieceSize, 1);
    ULONGLONG offset = 0;
    std::vector<BYTE> buffer;
    for (;;) {
        DWORD count = 0;
        if (!ReadChunk(offset, piece, buffer, count)) {
            // ReadChunk has shown its message box but set no result, so the record is filled here.
            SetResult(kUploadFailed, kUploadErrorTransfer, upload_text::InternetError());
            return false;
        }
        DWORD written = 0;
        if (!InternetWriteFile(m_request, buffer.data(), count, &written) || written < count)
            return FailWrite(request, GetLastError());
        // Reports the offset where the piece just written began, so progress trails by one piece
        // until the last: 250000 bytes in pieces of 100000 give 0, 40 and 80 percent, then 100.
        ReportProgress(offset);
        if (count < piece) {
            // The last piece, empty when the size is a multiple of the piece size.
            ReportProgress(offset + count);
            return true;
        }
        offset += count;
        // Checked between full pieces; after the last one the function has already returned, and
        // ReadResponse takes over the check.
        if (CheckCancelled())
            return false;
    }
}

bool CUploadClient::ReadResponse(const CUploadRequest& request, CUploadResponse& response) {
    auto failEnd = [&](const char* what) {
        const DWORD error = GetLastError();
        LogError("produce", "upload request to %s: %s (error %u)",
                 WideToUtf8(request.host.GetString()).c_str(), what, static_cast<unsigned>(error));
        SetRequestFailure(request.endFailure, error);
        return false;
    };
    // HttpEndRequest completes the sending and waits for the answer's headers, so the status and
    // header queries below must follow it.
    if (!HttpEndRequestW(m_request, nullptr, 0, 0))
        return failEnd("no response");
    response.statusCode = QueryStatusCode(m_request);
    response.statusText = QueryText(m_request, HTTP_QUERY_STATUS_TEXT, 1024);
    if (request.wantLocation)
        response.location = QueryText(m_request, HTTP_QUERY_LOCATION, kMaxLocationChars);

    // Compared as text, so a missing status code, read as an empty string, counts as unexpected.
    // The body is still read in that case because a statusHandler is given the whole response.
    const bool expected = response.statusCode == request.expectedStatus;
    // The file transfer's answer is taken piece by piece as it comes, with a cancellation check
    // after each piece; other answers are read whole.
    // A body cut short (the server went silent or away, or the user cancelled) is no answer.
    if (request.fileBody) {
        DWORD available = 0;
        for (;;) {
            if (!InternetQueryDataAvailable(m_request, &available, 0, 0))
                return failEnd("the answer broke off");
            if (available == 0)
                break;
            std::string piece(available, '\0');
            DWORD read = 0;
            if (!InternetReadFile(m_request, piece.data(), available, &read))
                return failEnd("the answer broke off");
            if (read == 0)
                break;
            response.body.append(piece.data(), read);
            if (CheckCancelled())
                return false;
        }
    } else {
        // At least one byte, since a read of size 0 would return nothing and look like the end of
        // the answer. The buffer is reused, so only the bytes actually read are appended.
        std::string piece(std::max<DWORD>(request.readPieceSize, 1), '\0');
        for (;;) {
            DWORD read = 0;
            if (!InternetReadFile(m_request, piece.data(), static_cast<DWORD>(piece.size()), &read))
                return failEnd("the answer broke off");
            if (read == 0)
                break;
            response.body.append(piece.data(), read);
        }
    }

    if (!expected) {
        // Stored before SetFailure runs, which takes its message from here when the failure asks
        // for the status text.
        m_lastStatusText = response.statusText;
        LogError("produce", "upload request %s to %s: status %s, %s expected",
                 WideToUtf8(request.method.GetString()).c_str(),
                 WideToUtf8(request.host.GetString()).c_str(),
                 WideToUtf8(response.statusCode.GetString()).c_str(),
                 WideToUtf8(request.expectedStatus.GetString()).c_str());
        // True from the handler means it has set the result, so the general status failure must
        // not overwrite it. Without a handler, or when it returns false, that failure applies.
        if (request.statusHandler && request.statusHandler(response))
            return false;
        SetFailure(request.statusFailure);
        return false;
    }
    // Without a parser the expected status alone is success. A parser that returns false has set
    // its own failure result.
    return !request.parser || request.parser(response);
}
