// CVimeoUploader: one produced video to Vimeo. The sign-in's code becomes an access token (the
// request authorised by the installation's client credential), the account's free upload space
// is checked, the video is created for a tus upload and given its tag, and the file goes to the
// tus address in pieces (tus 1.0.0, one PATCH request sent once per piece).
#pragma once

#include "produce/UploadClient.h"

#include <string>

class CVimeoUploader : public CUploadClient {
public:
    // The tus pieces: this size, or ten times it for a file larger than ten of them.
    static constexpr ULONGLONG kPieceSize = 1024000;

    CVimeoUploader();

    // The HTTP Basic credential of the token request: the configured identifier:secret pair in
    // Base64. Empty when none is configured.
    std::string BuildBasicCredential() const;

    // The piece size of a file of this many bytes.
    static ULONGLONG PieceSizeFor(ULONGLONG fileSize);
    // The header lines of the tus piece at this offset, each ended by CR LF.
    static std::wstring TusPieceHeaders(ULONGLONG offset, ULONGLONG length);

protected:
    // Prepare, then the file in tus pieces, then the share pages.
    bool UploadFile() override;
    // Opens the file, signs in, checks the free space, creates the video and sets its tag.
    bool Prepare();
    bool RequestAccessToken();
    bool QueryFreeSpace();
    bool CreateVideo();
    bool SetTags();

    ULONGLONG m_freeSpace = 0;
    CString m_uploadAddress; // the tus requests' target
    ULONGLONG m_pieceSize = kPieceSize;

private:
    // The API requests' common headers, with the access token.
    std::vector<std::string> ApiHeaders() const;
    bool ParseFreeSpace(const CUploadResponse& response);
    void ParseCreatedVideo(const CUploadResponse& response);
    bool RefuseCreation(const CUploadResponse& response);
    bool SendPieces();
};
