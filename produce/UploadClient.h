// What the two upload clients share: one object per upload, driven to the end on the thread that
// calls Upload; the result record; the HTTPS request procedure; the source file read in pieces;
// progress, cancellation and the file transfer's start limit. A service's client derives from
// CUploadClient and supplies UploadFile.
#pragma once

#include "platform/net/WinInet.h"
#include "platform/win/String.h"
#include "produce/ProduceWindowsInterface.h"
#include "produce/UploadResult.h"
#include "produce/UploadServiceConfig.h"

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// A failure outcome of one step of a request: its error code and message. With statusText the
// message is the response's status text instead.
struct CUploadFailure {
    int error = kUploadErrorRequest;
    CString message;
    bool statusText = false;
};

struct CUploadResponse {
    CString statusCode; // three digits
    CString statusText;
    CString location; // the "Location" header, when asked for
    std::string body; // UTF-8 as received
};

// One request of the request procedure, with its per-request parameters.
struct CUploadRequest {
    CString host;
    CString method = L"POST";
    CString path = L"/"; // with its query
    CString agent;       // empty: none
    // Header lines without their line ends, UTF-8.
    std::vector<std::string> headers;
    // The body: these bytes, or with fileBody the whole source file.
    std::string body;
    bool fileBody = false;
    DWORD pieceSize = 100000;
    DWORD readPieceSize = 511;
    CString expectedStatus = L"200";
    bool wantLocation = false;
    // The file transfer's start limit applies to this request.
    bool startLimited = false;

    // Opening, connecting, adding the headers or starting the request failed.
    CUploadFailure openFailure{kUploadErrorRequest, {}, false};
    // The body did not go out whole.
    CUploadFailure writeFailure{kUploadErrorRequest, upload_text::kInvalidRequestParam, false};
    // The body did not go out because the connection was aborted (ERROR_INTERNET_CONNECTION_
    // ABORTED); without it, writeFailure.
    std::optional<CUploadFailure> abortedFailure;
    // The request could not be ended (no response).
    CUploadFailure endFailure{kUploadErrorRequest, upload_text::kInvalidRequestParam, false};
    // The status was not the expected one. A statusHandler, when set, is asked first with the
    // whole response; it returns true when it has set the result itself.
    CUploadFailure statusFailure{kUploadErrorRequest, upload_text::kInvalidRequestParam, false};
    std::function<bool(const CUploadResponse&)> statusHandler;
    // Reads the response of the expected status; false when it has set a failure result.
    std::function<bool(const CUploadResponse&)> parser;
};

// Overwrites the authorization code and the video password of a settings copy and empties them.
void WipeUploadSecrets(CUploadSettings& settings);
// Overwrites a request's body and header lines (credentials, tokens) and empties them.
void WipeUploadRequest(CUploadRequest& request);

// The first double-quoted string after `marker` in a text: a plain search, as the services'
// token and upload answers are read. Empty when there is none.
std::string FirstQuotedStringAfter(std::string_view text, std::string_view marker);
// The access token of a token response: the first quoted string after the quoted key
// "access_token". Empty when there is none, or when it holds anything but visible ASCII
// characters (it goes into the header lines of the next requests).
std::string AccessTokenOf(std::string_view response);

class CUploadClient {
public:
    // The service by its produce target number (CUploadServiceConfig::kYouTube or kVimeo).
    explicit CUploadClient(int service);
    virtual ~CUploadClient();
    CUploadClient(const CUploadClient&) = delete;
    CUploadClient& operator=(const CUploadClient&) = delete;

    // Runs the whole upload and reports its result through the callback (exactly once); true
    // when it succeeded. Without a configuration of the service it fails with "Authentication
    // failed." before any request. The UTF-8 copies of the code, password and tokens are wiped
    // before it returns.
    bool Upload(const CUploadSettings& settings, IUploadFileCallback* callback);

    const CUploadResult& GetResult() const { return m_result; }

    // The file transfer's start limit: how long the start of the request that carries the file
    // may take until the server wants the body. 30 seconds; tests shorten it.
    static std::chrono::milliseconds StartLimit();
    static void SetStartLimit(std::chrono::milliseconds limit);
    // How long any request may wait on a silent server (one that owes bytes and sends none, or
    // only interim 1xx answers) before it fails. A minute; tests shorten it.
    static std::chrono::milliseconds ReceiveLimit();
    static void SetReceiveLimit(std::chrono::milliseconds limit);

protected:
    // The service's transfer, from the source file to the share pages. Every failure path calls
    // SetResult once and returns false.
    virtual bool UploadFile() = 0;

    // Fills the result record; the URL is the link known now.
    void SetResult(int status, int error, const CString& message);
    void SetFailure(const CUploadFailure& failure);
    // True when a callback exists and its ContinueUpload says stop.
    bool IsCancelled() const;
    // Checks IsCancelled and, when so, sets (1, 12, "User Canceled."). True when cancelled.
    bool CheckCancelled();
    // Records the bytes sent and reports round(sent x 100 / total) percent (0 for an empty file).
    void ReportProgress(ULONGLONG sent);
    // Opens the source file and reads its size; a failure sets (1, 11, the system's text).
    bool OpenSourceFile();
    // Reads up to `length` bytes at `offset` into a zero-filled buffer of that length; `count`
    // is what was read. A read failure shows "Read file failed!" and returns false.
    bool ReadChunk(ULONGLONG offset, DWORD length, std::vector<BYTE>& buffer, DWORD& count);

    // The request procedure: one request from opening the handles to closing them. False when
    // it failed, with the result set.
    bool SendRequest(const CUploadRequest& request, CUploadResponse* response = nullptr);
    // Closes the request, connection and Internet handles, in this order.
    void CloseHandles();
    // Puts the file transfer's start limit on a request handle, for a client that starts the
    // file's requests itself (one request per piece).
    static void ApplyStartLimit(HINTERNET request);
    // Puts the receive limit on a request handle and lets the user's Cancel end any of its waits
    // (within a few milliseconds); every request gets both.
    void ApplyWaitLimits(HINTERNET request);
    // A request's failure after `error`: a wait the user cancelled ends as cancelled, a silent
    // server is logged as such; otherwise the request's own failure.
    void SetRequestFailure(const CUploadFailure& failure, DWORD error);
    // The status code of an ended request, three digits (empty when there is none).
    static CString QueryStatusCode(HINTERNET request);

    int Service() const { return m_service; }
    const CUploadServiceConfig& Config() const { return m_config; }

    // The common state.
    int m_service;
    CUploadServiceConfig m_config;
    CUploadSettings m_settings;
    IUploadFileCallback* m_callback = nullptr;
    CUploadResult m_result;
    int m_file = -1;
    ULONGLONG m_fileSize = 0;
    ULONGLONG m_sent = 0;
    HINTERNET m_internet = nullptr;
    HINTERNET m_connection = nullptr;
    HINTERNET m_request = nullptr;
    std::string m_code;
    std::string m_title;
    std::string m_description;
    std::string m_categoryOrPrivacy;
    std::string m_keywords;
    std::string m_password;
    CString m_filePath;
    std::string m_accessToken;
    CString m_link;
    CString m_lastStatusText;
    bool m_private = false;
    bool m_shareOnFacebook = false;
    bool m_shareOnTwitter = false;

private:
    void ResetState();
    void WipeSecrets();
    void CloseSourceFile();
    bool OpenHandles(const CUploadRequest& request);
    bool WriteBody(const CUploadRequest& request);
    bool WriteFileBody(const CUploadRequest& request);
    bool ReadResponse(const CUploadRequest& request, CUploadResponse& response);
    bool FailWrite(const CUploadRequest& request, DWORD error);
};
