/*
 * Builds share page addresses from a configured host and the percent-encoded link and title, then
 * passes them to a replaceable opener. OpenSharePages asks IsShareableLink once, and that answer
 * decides for both sites between opening a page and showing a failure box. The opener is shared
 * state guarded by a mutex.
 */
#include "produce/SharePages.h"

#include "platform/win/Clock.h"
#include "platform/win/Log.h"
#include "platform/win/Process.h"
#include "platform/win/TextConversion.h"
#include "produce/ServiceAddress.h"
#include "produce/UploadMessageBox.h"
#include "produce/UploadResult.h"
#include "produce/UploadServiceConfig.h"
#include "produce/UrlEncoding.h"

#include <mutex>
#include <string>

namespace {

constexpr DWORD kWaitBetweenSitesMs = 2000;

std::mutex g_openerMutex;
std::function<void(const CString&)> g_opener;

// Copies the opener under the lock and calls it after release, so a slow opener does not hold up
// SetSharePageOpener, and one that calls it does not deadlock.
void Open(const CString& address) {
    std::function<void(const CString&)> opener;
    {
        std::lock_guard lock(g_openerMutex);
        opener = g_opener;
    }
    if (opener)
        opener(address);
    else if (!OpenForUser(address.GetString()))
        // The shell's failures do not change the upload's outcome.
        LogWarning("produce", "share page not opened");
}

} // namespace

bool IsShareableLink(const CString& link, const CUploadServiceConfig& config) {
    const std::wstring host = HttpsHostOf(link.GetString());
    if (host.empty())
        return false;
    for (const int service : {CUploadServiceConfig::kYouTube, CUploadServiceConfig::kVimeo}) {
        // A service without a configured site can match no link, so it is skipped.
        const CString& webHost = config.Service(service).webHost;
        if (!webHost.IsEmpty() && SameHost(host, webHost))
            return true;
    }
    return false;
}

namespace {

CString Address(const CString& host, const std::string& pathAndQuery) {
    return CString(L"https://") + host + Utf8ToWide(pathAndQuery).c_str();
}

} // namespace

void SetSharePageOpener(std::function<void(const CString&)> opener) {
    std::lock_guard lock(g_openerMutex);
    g_opener = std::move(opener);
}

void OpenSharePages(const CString& link, const CString& title, bool shareOnFacebook,
                    bool shareOnTwitter) {
    if (!shareOnFacebook && !shareOnTwitter)
        return;
    const CUploadServiceConfig config = CUploadServiceConfig::Load();
    const bool shareable = IsShareableLink(link, config);
    // An empty link is not logged, since it means there was nothing to share, but it still leads
    // to the failure boxes below.
    if (!link.IsEmpty() && !shareable)
        LogWarning("produce", "share pages: the video link is not on a configured service site");
    if (shareOnFacebook) {
        if (!shareable)
            ShowUploadMessageBox(upload_text::ShareFacebookFailed());
        else
            Open(Address(config.facebookHost, "/sharer/sharer.php?u=" + PercentEncode(link) +
                                                  "&t=" + PercentEncode(title)));
    }
    if (shareOnTwitter) {
        if (!shareable) {
            ShowUploadMessageBox(upload_text::ShareTwitterFailed());
            return;
        }
        // An unshareable link has already returned above, so the wait happens only when the first
        // page was really passed to the opener.
        if (shareOnFacebook)
            Sleep(kWaitBetweenSitesMs);
        Open(Address(config.twitterHost, "/?status=" + PercentEncode(link)));
    }
}
