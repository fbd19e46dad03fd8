/*
 * Takes a video file to the service in three requests, each needing what the one before it left in
 * a member: the token answer fills m_accessToken, the session answer's Location fills
 * m_sessionAddress, and the file answer's id fills m_link. UploadFile drives the run and calls
 * Prepare for the first two requests. A step that returns false ends the run, and cancellation is
 * checked between steps, the last time just before the large transfer. Each request is wiped once
 * it has been sent, as it carries the sign-in code and secret or the token.
 */
#include "produce/YouTubeUploader.h"

#include "document/StyledJsonText.h"
#include "platform/win/Log.h"
#include "platform/win/TextConversion.h"
#include "produce/ServiceAddress.h"
#include "produce/SharePages.h"
#include "produce/SharingCredential.h"
#include "produce/UrlEncoding.h"
#include "shell/MultiLanguage.h"

#include <cctype>
#include <cstring>

namespace {

constexpr DWORD kTokenReadPiece = 511;

CString NoChannelText() {
    return GetMultiLanguage()->GetString(
        L"UploadYoutube", L"IDS_PRODUCE_ERROR_NO_CHANNEL",
        L"You need to create a YouTube channel before you can upload videos.");
}

// The keywords split at ",", every non-empty piece as it stands, in the service's spacing.
std::string TagArray(std::string_view keywords) {
    // An empty text gives an array that holds one empty string. Otherwise empty pieces drop out:
    // a,,b gives [ "a",  "b"], and a lone comma gives [ ].
    if (keywords.empty())
        return "[\"\"]";
    std::string tags;
    std::size_t at = 0;
    // A trailing comma leads to one last round with at equal to the size. That piece is empty and
    // is skipped, and end + 1 then passes the size and ends the loop.
    while (at <= keywords.size()) {
        std::size_t end = keywords.find(',', at);
        if (end == std::string_view::npos)
            end = keywords.size();
        if (end > at)
            tags += (tags.empty() ? "" : ",  ") + JsonQuotedUtf8(keywords.substr(at, end - at));
        at = end + 1;
    }
    return "[ " + tags + "]";
}

bool IsVideoId(const std::string& id) {
    if (id.empty())
        return false;
    // The id becomes part of a web address, where a character such as & or / would change the
    // meaning. The cast matters because isalnum is undefined for negative values, which a plain
    // char can hold for bytes above 127.
    for (const char c : id)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '_')
            return false;
    return true;
}

} // namespace

CYouTubeUploader::CYouTubeUploader() : CUploadClient(CUploadServiceConfig::kYouTube) {}

void CYouTubeUploader::ParseTokenResponse(std::string_view text) {
    m_accessToken = AccessTokenOf(text);
}

std::string CYouTubeUploader::SessionBody(std::string_view title, std::string_view description,
                                          std::string_view keywords, std::string_view category,
                                          bool isPrivate) {
    return "{\"snippet\":{\"title\":" + JsonQuotedUtf8(title) +
           ",\"description\":" + JsonQuotedUtf8(description) + ",\"tags\":" + TagArray(keywords) +
           ",\"categoryId\":" + JsonQuotedUtf8(category) + "},\"status\":{\"privacyStatus\":\"" +
           (isPrivate ? "private" : "public") + "\"}}\r\n";
}

// The file is opened before anything is sent, so a file that cannot be opened does not use up the
// sign-in code, which OAuth accepts only once.
bool CYouTubeUploader::Prepare() {
    if (!OpenSourceFile() || CheckCancelled())
        return false;
    if (!RequestAccessToken() || CheckCancelled())
        return false;
    if (!CreateUploadSession())
        return false;
    if (m_accessToken.empty()) {
        LogError("produce", "upload to YouTube: the token answer carried no access token");
        SetResult(kUploadFailed, kUploadErrorAuthentication, upload_text::AuthenticationFailed());
        return false;
    }
    return true;
}

bool CYouTubeUploader::RequestAccessToken() {
    const CUploadServiceEndpoints& service = Config().Service(Service());
    std::string secret = CYouTubeClientSecretSetting::Load();
    CUploadRequest request;
    request.host = service.tokenHost;
    request.path = L"/o/oauth2/token";
    // The values are form-encoded because a raw & or = would split a field. OAuth requires the
    // redirect address to match the one the code was issued for.
    request.body = "code=" + FormEncode(m_code) +
                   "&client_id=" + FormEncode(service.clientId.ToUtf8()) +
                   "&client_secret=" + FormEncode(secret) +
                   "&redirect_uri=" + FormEncode(WideToUtf8(kYouTubeOutOfBandRedirect)) +
                   "&grant_type=authorization_code";
    // The body now holds its own encoded copy, so the plain secret can go before sending.
    // explicit_bzero is used because a compiler may drop an ordinary memset on memory that is not
    // read again.
    explicit_bzero(secret.data(), secret.size());
    // Content-Length counts the bytes of the finished body, so the headers must be built after it.
    request.headers = {"Host: " + service.tokenHost.ToUtf8(),
                       "Content-Length: " + std::to_string(request.body.size()),
                       "Content-Type: application/x-www-form-urlencoded"};
    request.pieceSize = kPieceSize;
    request.readPieceSize = kTokenReadPiece;
    // The answer is accepted whether or not it holds a token; an empty one is left for Prepare to
    // report.
    request.parser = [this](const CUploadResponse& response) {
        ParseTokenResponse(response.body);
        return true;
    };
    const bool sent = SendRequest(request);
    WipeUploadRequest(request);
    return sent;
}

bool CYouTubeUploader::CreateUploadSession() {
    const CUploadServiceEndpoints& service = Config().Service(Service());
    CUploadRequest request;
    request.host = service.apiHost;
    request.path =
        L"/upload/youtube/v3/videos?uploadType=resumable&part=snippet,status,contentDetails";
    request.body = SessionBody(m_title, m_description, m_keywords, m_categoryOrPrivacy, m_private);
    // Two lengths are announced: Content-Length is that of this JSON body, the x-upload one that
    // of the video, which follows in the next request.
    request.headers = {"Host: " + service.apiHost.ToUtf8(),
                       "Authorization: Bearer " + m_accessToken,
                       "Content-Length: " + std::to_string(request.body.size()),
                       "Content-Type: application/json; charset=utf-8",
                       "x-upload-content-length: " + std::to_string(m_fileSize),
                       "X-Upload-Content-Type: video/*"};
    request.pieceSize = kPieceSize;
    request.wantLocation = true;
    // A break while writing or at the end of the request is reported with the hint to create a
    // channel; a bad status gets no text here.
    request.writeFailure = {kUploadErrorCreateVideo, NoChannelText(), false};
    request.endFailure = request.writeFailure;
    request.statusFailure = {kUploadErrorCreateVideo, {}, true};
    CUploadResponse response;
    const bool sent = SendRequest(request, &response);
    WipeUploadRequest(request);
    // The address is taken only from a successful answer; after a failure the member keeps what it
    // held.
    if (sent)
        m_sessionAddress = response.location;
    return sent;
}

bool CYouTubeUploader::UploadFile() {
    if (!Prepare() || CheckCancelled())
        return false;
    const CUploadServiceEndpoints& service = Config().Service(Service());
    // The session's address must lead back to the API host: the file and the token go nowhere
    // else.
    const std::optional<std::wstring> path = PathOnHost(m_sessionAddress, service.apiHost);
    if (!path) {
        LogError("produce", "upload to YouTube: the session's address is not on the API host");
        SetResult(kUploadFailed, kUploadErrorTransfer, upload_text::InternetError());
        return false;
    }
    CUploadRequest request;
    request.host = service.apiHost;
    request.path = path->c_str();
    request.agent = kFileAgent;
    // request.body stays empty for this request, so the announced length must be the file's own.
    request.headers = {"Host: " + service.apiHost.ToUtf8(),
                       "Authorization: Bearer " + m_accessToken, "Connection: keep-alive",
                       "Content-Length: " + std::to_string(m_fileSize), "Content-Type: video/*"};
    request.fileBody = true;
    request.pieceSize = kPieceSize;
    request.startLimited = true;
    request.openFailure = {kUploadErrorTransfer, {}, false};
    request.writeFailure = {kUploadErrorTransfer, {}, false};
    request.abortedFailure = CUploadFailure{kUploadErrorAbortedOrSpace, {}, false};
    request.endFailure = {kUploadErrorTransfer, {}, false};
    request.statusFailure = {kUploadErrorNoResponse, upload_text::kNoResponse, false};
    // An answer without a usable id does not fail the upload; there is just no new link.
    request.parser = [this](const CUploadResponse& response) {
        TakeVideoLink(response.body);
        return true;
    };
    const bool sent = SendRequest(request);
    WipeUploadRequest(request);
    if (!sent)
        return false;
    OpenSharePages(m_link, m_settings.title, m_shareOnFacebook, m_shareOnTwitter);
    return true;
}

// An empty answer leaves m_link as it was, while an answer without an id, or with one that
// IsVideoId refuses, leaves it empty. With the id abc_-1 the link ends in /watch?v=abc_-1; the
// check is what lets the id go in without URL encoding.
void CYouTubeUploader::TakeVideoLink(const std::string& answer) {
    if (answer.empty())
        return;
    m_link.Empty();
    const std::string id = FirstQuotedStringAfter(answer, "\"id\":");
    if (id.empty())
        return;
    if (!IsVideoId(id)) {
        LogWarning("produce", "upload to YouTube: the video id is not a plain id; no link");
        return;
    }
    const CUploadServiceEndpoints& service = Config().Service(Service());
    m_link = CString(L"https://") + service.webHost + L"/watch?v=" + Utf8ToWide(id).c_str();
}
