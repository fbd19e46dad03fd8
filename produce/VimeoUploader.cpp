/*
 * Uploads one video to Vimeo in two stages. The first uses JSON requests to the API host: the
 * sign-in code is exchanged for a token, the free space is compared with the file size, and the
 * video is created and tagged. Creation yields the public link and the upload address, which the
 * later steps read from members, so the order of the steps matters. The second stage opens its own
 * connection to the upload host and sends the file piece by piece over one reused request handle.
 * Failures found along the way are recorded as the upload's result before false is returned.
 */
#include "produce/VimeoUploader.h"

#include "platform/win/Log.h"
#include "platform/win/TextConversion.h"
#include "produce/ServiceAddress.h"
#include "produce/SharePages.h"
#include "produce/SharingCredential.h"
#include "produce/UrlEncoding.h"
#include "shell/MultiLanguage.h"

#include <cstring>
#include <cwctype>
#include <json/json.h>
#include <memory>
#include <optional>

namespace {

constexpr DWORD kApiPiece = static_cast<DWORD>(CVimeoUploader::kPieceSize);
constexpr DWORD kTokenReadPiece = 511;
constexpr DWORD kAccountReadPiece = 1023;
constexpr DWORD kVideoReadPiece = 10239;
constexpr int kDailyLimitErrorCode = 4102;

CString VimeoText(const wchar_t* id, const wchar_t* englishDefault) {
    return GetMultiLanguage()->GetString(L"UploadVimeo", id, englishDefault);
}

// Gives no value for malformed text, which callers can thus tell from a valid JSON null; the
// parser's error text is dropped.
std::optional<Json::Value> ParseJson(const std::string& text) {
    Json::CharReaderBuilder builder;
    const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    Json::Value root;
    std::string errors;
    if (!reader->parse(text.data(), text.data() + text.size(), &root, &errors))
        return std::nullopt;
    return root;
}

// Compact, members in name order, texts as UTF-8.
std::string CompactJson(const Json::Value& value) {
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "";
    builder["emitUTF8"] = true;
    return Json::writeString(builder, value);
}

// Looks a member up without inserting it, as operator[] would on a mutable value. The type test
// comes first because find rejects values such as arrays and strings. The pointer points into the
// given object and is valid only as long as that object lives.
const Json::Value* Member(const Json::Value& object, const char* name) {
    if (!object.isObject())
        return nullptr;
    return object.find(name, name + std::strlen(name));
}

// The video's page, taken only as an https address on the public site whose path is the
// video's plain number (or numbers and letters): it becomes the tags request's path.
CString UsableVideoLink(const CString& link, const CString& webHost) {
    const std::optional<std::wstring> path = PathOnHost(link, webHost);
    // A bare "/" names no video, hence the size test. "/123456789" passes, while a dot, a percent
    // sign or a question mark in the path makes the whole link unusable, so such characters never
    // reach the tags request's path.
    bool plain = path && path->size() > 1;
    if (plain)
        for (const wchar_t c : *path)
            if (!std::iswalnum(c) && c != L'/' && c != L'-' && c != L'_')
                plain = false;
    return plain ? link : CString();
}

} // namespace

CVimeoUploader::CVimeoUploader() : CUploadClient(CUploadServiceConfig::kVimeo) {}

// The limit itself still counts as small: 10,240,000 bytes go in pieces of 1,024,000, and one byte
// more switches to pieces of 10,240,000.
ULONGLONG CVimeoUploader::PieceSizeFor(ULONGLONG fileSize) {
    return fileSize > 10 * kPieceSize ? 10 * kPieceSize : kPieceSize;
}

// The offset is the position of the piece's first byte in the whole file, and the length is that
// of this piece alone. Offset 2048000 with length 452000 gives "Upload-Offset: 2048000" and
// "Content-Length: 452000".
std::wstring CVimeoUploader::TusPieceHeaders(ULONGLONG offset, ULONGLONG length) {
    return L"Tus-Resumable: 1.0.0\r\nContent-Type: application/offset+octet-stream\r\n"
           L"Upload-Offset: " +
           std::to_wstring(offset) + L"\r\nContent-Length: " + std::to_wstring(length) + L"\r\n";
}

// The stored pair is loaded here only for its length and overwritten at once;
// EncodeSharingCredential receives the output buffer and that length, not the text.
std::string CVimeoUploader::BuildBasicCredential() const {
    std::string pair = CSharingCredentialSetting::Load();
    const int count = static_cast<int>(pair.size());
    explicit_bzero(pair.data(), pair.size());
    if (count == 0)
        return {};
    // Base64 turns each started group of three bytes into four characters: 10 bytes give (10 + 2)
    // / 3 = 4 groups, so 16 characters.
    std::string credential((static_cast<std::size_t>(count) + 2) / 3 * 4, '\0');
    if (FAILED(EncodeSharingCredential(credential.data(), count))) {
        explicit_bzero(credential.data(), credential.size());
        return {};
    }
    return credential;
}

// Built from the token at the moment of the call, so RequestAccessToken has to run before any
// request that uses these headers.
std::vector<std::string> CVimeoUploader::ApiHeaders() const {
    return {"Authorization: Bearer " + m_accessToken, "Content-Type: application/json",
            "Accept: application/vnd.vimeo.*+json;version=3.4"};
}

// Stops at the first step that fails. Opening the file first avoids a sign-in for a file that
// cannot be read, checking the space before CreateVideo avoids creating an entry the file does not
// fit into, and SetTags needs the link that CreateVideo stores.
bool CVimeoUploader::Prepare() {
    if (!OpenSourceFile() || CheckCancelled())
        return false;
    if (!RequestAccessToken() || CheckCancelled())
        return false;
    if (!QueryFreeSpace())
        return false;
    // A file that fills the remaining space exactly is still accepted.
    if (m_freeSpace < m_fileSize) {
        LogError("produce", "upload to Vimeo: %llu bytes free, %llu needed",
                 static_cast<unsigned long long>(m_freeSpace),
                 static_cast<unsigned long long>(m_fileSize));
        SetResult(kUploadFailed, kUploadErrorAbortedOrSpace, upload_text::InsufficientSpace());
        return false;
    }
    if (!CreateVideo() || !SetTags())
        return false;
    if (m_accessToken.empty()) {
        LogError("produce", "upload to Vimeo: the token answer carried no access token");
        SetResult(kUploadFailed, kUploadErrorAuthentication, upload_text::AuthenticationFailed());
        return false;
    }
    return true;
}

bool CVimeoUploader::RequestAccessToken() {
    const CUploadServiceEndpoints& service = Config().Service(Service());
    std::string credential = BuildBasicCredential();
    CUploadRequest request;
    request.host = service.apiHost;
    request.path = L"/oauth/access_token";
    // Both values are form-encoded because a "&", "=" or "+" inside them would otherwise change
    // how the body is read.
    request.body = "grant_type=authorization_code&code=" + FormEncode(m_code) +
                   "&redirect_uri=" + FormEncode(service.redirectAddress.ToUtf8());
    request.headers = {"Content-Type: application/x-www-form-urlencoded",
                       "Authorization: Basic " + credential};
    // The header holds its own copy by now, so the local one can be overwritten before the request
    // is sent.
    explicit_bzero(credential.data(), credential.size());
    request.pieceSize = kApiPiece;
    request.readPieceSize = kTokenReadPiece;
    request.parser = [this](const CUploadResponse& response) {
        m_accessToken = AccessTokenOf(response.body);
        return true;
    };
    const bool sent = SendRequest(request);
    WipeUploadRequest(request);
    return sent;
}

bool CVimeoUploader::QueryFreeSpace() {
    CUploadRequest request;
    request.host = Config().Service(Service()).apiHost;
    request.method = L"GET";
    request.path = L"/me";
    request.headers = ApiHeaders();
    request.readPieceSize = kAccountReadPiece;
    request.parser = [this](const CUploadResponse& response) { return ParseFreeSpace(response); };
    const bool sent = SendRequest(request);
    WipeUploadRequest(request);
    return sent;
}

// Follows upload_quota, space and free; a gap at any level leaves the last pointer null. The
// number must be a non-negative integer within 64 bits, so a text, a fraction or -1 is refused.
// The member is reset first, so no earlier figure outlives a failed answer.
bool CVimeoUploader::ParseFreeSpace(const CUploadResponse& response) {
    m_freeSpace = 0;
    const std::optional<Json::Value> root = ParseJson(response.body);
    const Json::Value* quota = root ? Member(*root, "upload_quota") : nullptr;
    const Json::Value* space = quota ? Member(*quota, "space") : nullptr;
    const Json::Value* free = space ? Member(*space, "free") : nullptr;
    if (!free || !free->isUInt64()) {
        // Not an empty account: an answer that says nothing about the space.
        LogError("produce", "upload to Vimeo: the account's answer carries no free space");
        SetResult(kUploadFailed, kUploadErrorRequest, upload_text::kInvalidRequestParam);
        return false;
    }
    m_freeSpace = free->asUInt64();
    return true;
}

bool CVimeoUploader::CreateVideo() {
    Json::Value video(Json::objectValue);
    video["upload"]["approach"] = "tus";
    // The cast selects jsoncpp's 64-bit integer, so sizes above 4 GB keep their full value.
    video["upload"]["size"] = Json::Value::UInt64(m_fileSize);
    video["name"] = m_title;
    video["description"] = m_description;
    video["privacy"]["view"] = m_categoryOrPrivacy;
    // The password goes along only when the chosen view is "password"; for other views the member
    // is left out altogether.
    if (m_categoryOrPrivacy == "password")
        video["password"] = m_password;

    CUploadRequest request;
    request.host = Config().Service(Service()).apiHost;
    request.path = L"/me/videos";
    request.body = CompactJson(video);
    request.headers = ApiHeaders();
    request.pieceSize = kApiPiece;
    request.readPieceSize = kVideoReadPiece;
    // Failing to write or to end this request is reported as a video that could not be created,
    // with the hint about the channel. An unexpected status carries the general request code
    // instead, and RefuseCreation is hooked in to recognise the daily limit.
    request.writeFailure = {kUploadErrorCreateVideo,
                            VimeoText(L"IDS_PRODUCE_ERROR_NO_CHANNEL",
                                      L"You need to create a Vimeo channel before you can upload "
                                      L"videos."),
                            false};
    request.endFailure = request.writeFailure;
    request.statusFailure = {kUploadErrorRequest, {}, true};
    request.statusHandler = [this](const CUploadResponse& response) {
        return RefuseCreation(response);
    };
    request.parser = [this](const CUploadResponse& response) {
        ParseCreatedVideo(response);
        return true;
    };
    const bool sent = SendRequest(request);
    WipeUploadRequest(request);
    return sent;
}

// Returns true only after setting the result itself. That takes status 403 together with an
// integer error_code of 4102; another 403, or one whose body is not JSON, returns false and leaves
// the result alone.
bool CVimeoUploader::RefuseCreation(const CUploadResponse& response) {
    if (response.statusCode != L"403")
        return false;
    const std::optional<Json::Value> root = ParseJson(response.body);
    const Json::Value* code = root ? Member(*root, "error_code") : nullptr;
    if (!code || !code->isInt() || code->asInt() != kDailyLimitErrorCode)
        return false;
    SetResult(kUploadFailed, kUploadErrorDailyLimit,
              VimeoText(L"IDS_PRODUCE_ERROR_UPLOAD_NUMBER_LIMIT",
                        L"You've hit your maximum number of uploads for today."));
    return true;
}

void CVimeoUploader::ParseCreatedVideo(const CUploadResponse& response) {
    // Cleared first so that an answer lacking either member cannot leave the values of an earlier
    // one behind.
    m_link.Empty();
    m_uploadAddress.Empty();
    const std::optional<Json::Value> root = ParseJson(response.body);
    if (!root)
        return;
    const CUploadServiceEndpoints& service = Config().Service(Service());
    // The link and the upload address are taken independently: a link off the public site is
    // dropped with a warning and does not stop the upload, while the address is stored as received
    // and checked against the upload host in UploadFile.
    if (const Json::Value* link = Member(*root, "link"); link && link->isString()) {
        m_link = UsableVideoLink(CString(Utf8ToWide(link->asString()).c_str()), service.webHost);
        if (m_link.IsEmpty())
            LogWarning("produce", "upload to Vimeo: the video's link is not on the public site");
    }
    const Json::Value* upload = Member(*root, "upload");
    if (const Json::Value* target = upload ? Member(*upload, "upload_link") : nullptr;
        target && target->isString())
        m_uploadAddress = Utf8ToWide(target->asString()).c_str();
}

bool CVimeoUploader::SetTags() {
    const CUploadServiceEndpoints& service = Config().Service(Service());
    std::wstring videoPath;
    if (const std::optional<std::wstring> path = PathOnHost(m_link, service.webHost))
        videoPath = *path;
    Json::Value tag(Json::objectValue);
    // The keywords are not split: the whole text becomes the name of one tag.
    tag["name"] = m_keywords;

    CUploadRequest request;
    request.host = service.apiHost;
    request.method = L"PUT";
    // For a link whose path is "/123456789" this gives "/videos/123456789/tags".
    request.path = (L"/videos" + videoPath + L"/tags").c_str();
    request.body = CompactJson(tag);
    request.headers = ApiHeaders();
    request.pieceSize = kApiPiece;
    const bool sent = SendRequest(request);
    WipeUploadRequest(request);
    return sent;
}

// Prepare has to come first, since the piece size depends on the file size and the request path on
// the address from the creation answer.
bool CVimeoUploader::UploadFile() {
    if (!Prepare() || CheckCancelled())
        return false;
    m_pieceSize = PieceSizeFor(m_fileSize);
    const CString& tusHost = Config().Service(Service()).uploadHost;
    // Only the path of the received address is used; the connection goes to the configured host,
    // so an address on another host ends the upload here.
    const std::optional<std::wstring> path = PathOnHost(m_uploadAddress, tusHost);
    if (!path) {
        LogError("produce", "upload to Vimeo: the video's upload address is not on the tus host");
        SetResult(kUploadFailed, kUploadErrorRequest, upload_text::kInvalidRequestParam);
        return false;
    }
    auto failOpen = [&](const char* step) {
        LogError("produce", "upload to Vimeo: %s the tus host failed (error %u)", step,
                 static_cast<unsigned>(GetLastError()));
        SetResult(kUploadFailed, kUploadErrorRequest, upload_text::InternetError());
        return false;
    };
    // PRECONFIG takes the proxy settings from the system's own configuration.
    m_internet = InternetOpenW(nullptr, INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0);
    if (!m_internet)
        return failOpen("opening a session for");
    m_connection = InternetConnectW(m_internet, tusHost.GetString(), INTERNET_DEFAULT_HTTPS_PORT,
                                    nullptr, nullptr, INTERNET_SERVICE_HTTP, 0, 0);
    if (!m_connection)
        return failOpen("connecting to");
    if (CheckCancelled())
        return false;
    m_request = HttpOpenRequestW(m_connection, L"PATCH", path->c_str(), nullptr, nullptr, nullptr,
                                 INTERNET_FLAG_SECURE | INTERNET_FLAG_KEEP_CONNECTION |
                                     INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_UI,
                                 0);
    if (!m_request)
        return failOpen("opening the request to");
    return SendPieces();
}

// Sends the file as consecutive PATCH requests until a piece comes out shorter than the piece
// size. A file of 2,500,000 bytes goes as 1,024,000 at offset 0, 1,024,000 at 1,024,000 and
// 452,000 at 2,048,000. A size that is an exact multiple, such as 2,048,000, needs one more, empty
// piece to end the loop.
bool CVimeoUploader::SendPieces() {
    auto fail = [&](const char* step, ULONGLONG offset) {
        // Saved before logging, because later calls may overwrite the thread's last error.
        const DWORD error = GetLastError();
        LogError("produce", "upload to Vimeo: %s of the piece at %llu failed (error %u)", step,
                 static_cast<unsigned long long>(offset), static_cast<unsigned>(error));
        SetRequestFailure({kUploadErrorTransfer, upload_text::InternetError(), false}, error);
        return false;
    };
    const DWORD pieceSize = static_cast<DWORD>(m_pieceSize);
    std::vector<BYTE> buffer;
    for (ULONGLONG offset = 0;; offset += pieceSize) {
        DWORD count = 0;
        if (!ReadChunk(offset, pieceSize, buffer, count))
            return fail("reading", offset);
        // The handle keeps its headers between pieces, so REPLACE is needed to swap the previous
        // offset and length for the new ones; ADD covers the first piece, which has none yet. The
        // length -1 lets the function measure the zero-terminated text itself.
        if (!HttpAddRequestHeadersW(m_request, TusPieceHeaders(offset, count).c_str(),
                                    static_cast<DWORD>(-1),
                                    HTTP_ADDREQ_FLAG_ADD | HTTP_ADDREQ_FLAG_REPLACE))
            return fail("the headers", offset);
        ApplyStartLimit(m_request);
        ApplyWaitLimits(m_request);
        INTERNET_BUFFERSW buffers;
        buffers.dwBufferTotal = count;
        if (!HttpSendRequestExW(m_request, &buffers, nullptr, 0, 0))
            return fail("the start", offset);
        DWORD written = 0;
        // A short write counts as a failure too: the announced Content-Length would not be met and
        // the next offset would be wrong.
        if (!InternetWriteFile(m_request, buffer.data(), count, &written) || written < count)
            return fail("sending", offset);
        // Reports where the piece starts, so progress trails by one piece; only the short last
        // piece reports its end as well, which brings the figure to the full size.
        ReportProgress(offset);
        const bool last = count < pieceSize;
        if (last)
            ReportProgress(offset + count);
        if (!HttpEndRequestW(m_request, nullptr, 0, 0))
            return fail("the end", offset);
        // Checked between pieces, after the request has been ended, so a cancel takes effect once
        // the current piece is through.
        if (CheckCancelled())
            return false;
        if (!last)
            continue;
        // Only the last answer tells whether the service has the whole file.
        const CString status = QueryStatusCode(m_request);
        if (status != L"204") {
            LogError("produce", "upload to Vimeo: the last piece's answer was %s, 204 expected",
                     status.ToUtf8().c_str());
            SetResult(kUploadFailed, kUploadErrorNoResponse, upload_text::kResponseError);
            return false;
        }
        // Reached only after the 204, so no share page is opened for a video whose file did not
        // arrive.
        OpenSharePages(m_link, m_settings.title, m_shareOnFacebook, m_shareOnTwitter);
        return true;
    }
}
