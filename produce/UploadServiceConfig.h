// Where each video-sharing service lives for this installation and who the program is to it:
// the hosts of its sign-in, token, API, upload and public web pages, the client identifier and
// the redirect address, in the settings store's "Upload" key; the client secrets in the user's
// keyring (CSharingCredentialSetting, CYouTubeClientSecretSetting). No value ships with the
// programs, and none is ever logged or shown.
#pragma once

#include "platform/win/String.h"

#include <string>
#include <vector>

// The redirect the YouTube sign-in and its token request both name: the code is shown in the
// result page's title rather than sent anywhere.
inline constexpr wchar_t kYouTubeOutOfBandRedirect[] = L"urn:ietf:wg:oauth:2.0:oob";

struct CUploadServiceEndpoints {
    CString authorizationHost; // the sign-in pages
    CString tokenHost;         // the OAuth2 token endpoint
    CString apiHost;
    CString uploadHost; // the file transfer's host, when it is not the API host
    CString webHost;    // the public site whose addresses are the videos' links
    CString clientId;
    CString redirectAddress;
    CString termsAddress; // the service's terms of service, shown as a link on the upload page
};

class CUploadServiceConfig {
public:
    // The services by their produce target number.
    static constexpr int kYouTube = 1;
    static constexpr int kVimeo = 2;

    // Reads the settings store (the secrets stay where they are until asked for).
    static CUploadServiceConfig Load();
    // Writes the hosts, identifiers and share sites to the settings store.
    bool Save() const;

    // Service 1 or 2; any other number gives the first.
    const CUploadServiceEndpoints& Service(int service) const;
    CUploadServiceEndpoints& Service(int service);

    // Whether every value the service's upload needs is there, its secret included.
    bool IsConfigured(int service) const;
    // The names of what the service lacks, as an installation sets them: the "Upload" key's
    // values ("YouTubeClientId", ...) and "client secret" for the keyring's secret. Names only,
    // never a value. Empty when the service is configured.
    std::vector<std::wstring> MissingSettings(int service) const;

    // The share sites' hosts.
    CString facebookHost = L"www.facebook.com";
    CString twitterHost = L"twitter.com";

private:
    CUploadServiceEndpoints m_youTube;
    CUploadServiceEndpoints m_vimeo;
};
