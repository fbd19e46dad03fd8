/*
 * Supplies the upload texts that depend on the interface language. Each function pairs an
 * identifier with its English wording, and one helper looks them up in a common section.
 */
#include "produce/UploadResult.h"

#include "shell/MultiLanguage.h"

namespace upload_text {

namespace {

// Asks the language module again on each call and caches nothing here, so the result follows
// whatever the module gives at that moment.
CString Text(const wchar_t* id, const wchar_t* englishDefault) {
    return GetMultiLanguage()->GetString(L"UploadGeneralMsg", id, englishDefault);
}

} // namespace

CString InternetError() {
    return Text(L"IDS_UPLOAD_MSG_INTERNET_ERROR", L"Internet Connection Error.");
}
CString AuthenticationFailed() {
    return Text(L"IDS_UPLOAD_MSG_AUTH_FAILED", L"Authentication failed.");
}
CString Cancelled() {
    return Text(L"IDS_UPLOAD_MSG_CANCELLED", L"User Canceled.");
}
CString ReadFileFailed() {
    return Text(L"IDS_UPLOAD_ERROR_READ_FILE_ERROR", L"Read file failed!");
}
CString InsufficientSpace() {
    return Text(L"IDS_UPLOAD_ERROR_FREE_SPACE", L"Insufficient upload space!");
}
CString ShareFacebookFailed() {
    return Text(L"IDS_SHARE_FACEBOOK_FAILED", L"Failed to share video to Facebook!");
}
CString ShareTwitterFailed() {
    return Text(L"IDS_SHARE_TWITTER_FAILED", L"Failed to share video to Twitter!");
}

} // namespace upload_text
