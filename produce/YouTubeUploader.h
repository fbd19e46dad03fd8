// CYouTubeUploader: one produced video to YouTube. The sign-in's code becomes an access token,
// a resumable upload session is opened with the video's texts, category and privacy, the file
// goes to the session's address in one request, and the answer's video id becomes the watch
// link that the share pages are offered.
#pragma once

#include "produce/UploadClient.h"

#include <string>
#include <string_view>

class CYouTubeUploader : public CUploadClient {
public:
    // The agent text the file request announces itself with.
    static constexpr const wchar_t* kFileAgent =
        L"Mozilla/4.0 (compatible; MSIE 5.0; Windows NT 5.0)";
    static constexpr DWORD kPieceSize = 100000;

    CYouTubeUploader();

    // The access token of a token response (empty when it carries none); see AccessTokenOf.
    void ParseTokenResponse(std::string_view text);

    // The session request's body for these UTF-8 texts: the snippet (title, description, tag
    // array, category) and the status, followed by CR LF.
    static std::string SessionBody(std::string_view title, std::string_view description,
                                   std::string_view keywords, std::string_view category,
                                   bool isPrivate);

protected:
    // Prepare, the file to the session's address, the watch link, the share pages.
    bool UploadFile() override;
    // Opens the file, signs in and opens the upload session.
    bool Prepare();
    bool RequestAccessToken();
    bool CreateUploadSession();

    // The session's address, as the "Location" of its answer gave it.
    CString m_sessionAddress;

private:
    // The watch link of the id in the file request's answer, when it has one.
    void TakeVideoLink(const std::string& answer);
};
