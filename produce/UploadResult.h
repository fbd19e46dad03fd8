// What an upload client tells the window that runs it: progress, the question whether to go on,
// and the one final result, with its code and the text the window shows.
#pragma once

#include "platform/win/String.h"

// Result codes of an upload (the error code of CUploadResult).
enum UploadError : int {
    kUploadErrorNone = 0,
    kUploadErrorRequest = 2,     // connection, request or an unexpected answer
    kUploadErrorNoResponse = 5,  // the file transfer's final answer was not the expected one
    kUploadErrorCreateVideo = 6, // the service would not create the video
    kUploadErrorDailyLimit = 7,  // the service's daily upload limit
    kUploadErrorTransfer = 9,    // the file transfer: time-out, write, read, end of request
    kUploadErrorAuthentication = 10,
    kUploadErrorOpenFile = 11, // the produced file cannot be opened
    kUploadErrorCancelled = 12,
    kUploadErrorAbortedOrSpace = 14, // connection aborted while sending, or no free space left
};

enum UploadStatus : int { kUploadSucceeded = 0, kUploadFailed = 1 };

struct CUploadResult {
    int status = kUploadSucceeded;
    int errorCode = kUploadErrorNone;
    CString message; // empty on success
    CString url;     // the video's address on the service as far as known
};

// Implemented by the progress window. Called on the upload's own thread.
class IUploadFileCallback {
public:
    virtual ~IUploadFileCallback() = default;
    virtual void OnUploadProgress(int percent) = 0;
    // False once the user asked to stop.
    virtual bool ContinueUpload() = 0;
    // The final outcome, exactly once at the end of an upload.
    virtual void OnUploadResult(CUploadResult* result) = 0;
};

// The texts of section "UploadGeneralMsg", looked up in the language module.
namespace upload_text {
CString InternetError();        // "Internet Connection Error."
CString AuthenticationFailed(); // "Authentication failed."
CString Cancelled();            // "User Canceled."
CString ReadFileFailed();       // "Read file failed!"
CString InsufficientSpace();    // "Insufficient upload space!"
CString ShareFacebookFailed();  // "Failed to share video to Facebook!"
CString ShareTwitterFailed();   // "Failed to share video to Twitter!"
// Fixed texts.
inline const wchar_t* const kInvalidRequestParam = L"Invalid Request Param.";
inline const wchar_t* const kNoResponse = L"No response.";
inline const wchar_t* const kResponseError = L"Response error.";
} // namespace upload_text
