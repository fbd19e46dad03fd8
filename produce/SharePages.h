// After an upload, the social sites' share pages, opened in the user's browser with the video's
// link filled in; the user completes the post there.
#pragma once

#include "platform/win/String.h"

#include <functional>

class CUploadServiceConfig;

// Whether a video's link may be shared or opened for the user: an https address without a user
// part or another port, on a configured service's public site.
bool IsShareableLink(const CString& link, const CUploadServiceConfig& config);

// Opens the Facebook sharer page (when shareOnFacebook) and, two seconds later when both are
// asked for, the Twitter page (when shareOnTwitter). Only an https link on a configured
// service's public site is shared; for any other, or none, a failure box per site is shown.
// Blocks the calling thread for the boxes and the wait.
void OpenSharePages(const CString& link, const CString& title, bool shareOnFacebook,
                    bool shareOnTwitter);

// What opens an address for the user: OpenForUser unless replaced (tests record instead). An
// empty function restores it.
void SetSharePageOpener(std::function<void(const CString& address)> opener);
