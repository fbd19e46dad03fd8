/*
 * Loads, saves and checks the addresses and identifiers of the two video services and the hosts of
 * the share sites. One table ties value names to struct members, and both Load and Save walk it
 * for each service, so the two directions stay in step. A small key wrapper does the registry
 * access and turns a key that did not open into failed reads and writes. The check for missing
 * settings works on the loaded values and asks the keyring only for the secret.
 */
#include "produce/UploadServiceConfig.h"

#include "platform/win/Log.h"
#include "platform/win/Registry.h"
#include "platform/win/TextConversion.h"
#include "produce/SharingCredential.h"

#include <vector>

namespace {

constexpr const wchar_t* kUploadKey = L"Software\\Qor Systems\\Kestra Reelforge\\40\\Upload";

struct Field {
    const wchar_t* name;
    CString CUploadServiceEndpoints::*member;
};

// The stored name is the service's prefix plus this name, for example "Vimeo" + "ApiHost" =
// "VimeoApiHost". Renaming an entry orphans the values already stored, and MissingSettings repeats
// these names by hand, so both must change together.
constexpr Field kFields[] = {
    {L"AuthorizationHost", &CUploadServiceEndpoints::authorizationHost},
    {L"TokenHost", &CUploadServiceEndpoints::tokenHost},
    {L"ApiHost", &CUploadServiceEndpoints::apiHost},
    {L"UploadHost", &CUploadServiceEndpoints::uploadHost},
    {L"WebHost", &CUploadServiceEndpoints::webHost},
    {L"ClientId", &CUploadServiceEndpoints::clientId},
    {L"RedirectAddress", &CUploadServiceEndpoints::redirectAddress},
    {L"TermsAddress", &CUploadServiceEndpoints::termsAddress},
};

// RAII for a key of the settings store.
class CKey {
public:
    // Writing creates the key if it is absent; reading only opens it, so loading leaves the
    // registry unchanged.
    CKey(bool write) {
        const LSTATUS status =
            write ? RegCreateKeyExW(HKEY_CURRENT_USER, kUploadKey, 0, nullptr,
                                    REG_OPTION_NON_VOLATILE, KEY_WRITE, nullptr, &m_key, nullptr)
                  : RegOpenKeyExW(HKEY_CURRENT_USER, kUploadKey, 0, KEY_READ, &m_key);
        // A null m_key is the one sign of failure that Read, Write and the destructor test.
        if (status != ERROR_SUCCESS)
            m_key = nullptr;
    }
    ~CKey() {
        if (m_key)
            RegCloseKey(m_key);
    }
    // A copy would close the same handle a second time.
    CKey(const CKey&) = delete;
    CKey& operator=(const CKey&) = delete;

    HKEY Get() const { return m_key; }

    // Asks for the size first, then for the data. On failure the target text is left untouched,
    // which lets the defaults of the share hosts survive a missing value; a stored empty text does
    // replace them. Types other than REG_SZ are refused.
    bool Read(const std::wstring& name, CString* text) const {
        DWORD type = 0, size = 0;
        if (!m_key ||
            RegQueryValueExW(m_key, name.c_str(), nullptr, &type, nullptr, &size) !=
                ERROR_SUCCESS ||
            type != REG_SZ)
            return false;
        std::vector<BYTE> data(size);
        if (RegQueryValueExW(m_key, name.c_str(), nullptr, &type, data.data(), &size) !=
            ERROR_SUCCESS)
            return false;
        std::wstring value =
            Utf16LEBytesToWide(std::string_view(reinterpret_cast<const char*>(data.data()), size));
        // The stored size usually counts the terminating zero, but the registry does not guarantee
        // one, so however many there are get stripped.
        while (!value.empty() && value.back() == L'\0')
            value.pop_back();
        *text = value.c_str();
        return true;
    }

    bool Write(const std::wstring& name, const CString& text) const {
        std::string bytes = WideToUtf16LEBytes(text.GetString());
        // REG_SZ data must include its two-byte UTF-16 terminator: "ab" is stored as 4 + 2 = 6
        // bytes.
        bytes.append(2, '\0');
        return m_key && RegSetValueExW(m_key, name.c_str(), 0, REG_SZ,
                                       reinterpret_cast<const BYTE*>(bytes.data()),
                                       static_cast<DWORD>(bytes.size())) == ERROR_SUCCESS;
    }

private:
    HKEY m_key = nullptr;
};

// Falls back to the first service for an unknown number, as Service does; the two must agree or
// names and values would belong to different services.
const wchar_t* Prefix(int service) {
    return service == CUploadServiceConfig::kVimeo ? L"Vimeo" : L"YouTube";
}

} // namespace

CUploadServiceConfig CUploadServiceConfig::Load() {
    CUploadServiceConfig config;
    const CKey key(false);
    for (const int service : {kYouTube, kVimeo})
        for (const Field& field : kFields)
            key.Read(std::wstring(Prefix(service)) + field.name,
                     &(config.Service(service).*field.member));
    key.Read(L"FacebookHost", &config.facebookHost);
    key.Read(L"TwitterHost", &config.twitterHost);
    return config;
}

bool CUploadServiceConfig::Save() const {
    const CKey key(true);
    bool written = key.Get() != nullptr;
    // Write stands before "&& written" so that one refused value does not keep the later ones from
    // being written. The result is true only if all of them were, and a failed save may leave some
    // new values in place.
    for (const int service : {kYouTube, kVimeo})
        for (const Field& field : kFields)
            written = key.Write(std::wstring(Prefix(service)) + field.name,
                                Service(service).*field.member) &&
                      written;
    written = key.Write(L"FacebookHost", facebookHost) && written;
    written = key.Write(L"TwitterHost", twitterHost) && written;
    if (!written)
        LogError("produce", "upload configuration: the settings store refused it");
    return written;
}

const CUploadServiceEndpoints& CUploadServiceConfig::Service(int service) const {
    return service == kVimeo ? m_vimeo : m_youTube;
}

CUploadServiceEndpoints& CUploadServiceConfig::Service(int service) {
    return service == kVimeo ? m_vimeo : m_youTube;
}

bool CUploadServiceConfig::IsConfigured(int service) const {
    return MissingSettings(service).empty();
}

// Needs differ by service. Vimeo's token request goes to the API host, so TokenHost is not asked
// of it, while its upload host and redirect address are; the YouTube redirect is a constant. A
// missing terms address is never reported, since no upload step depends on it here.
std::vector<std::wstring> CUploadServiceConfig::MissingSettings(int service) const {
    const CUploadServiceEndpoints& s = Service(service);
    const bool vimeo = service == kVimeo;
    std::vector<std::wstring> missing;
    const auto need = [&](const wchar_t* name, const CString& value) {
        if (value.IsEmpty())
            missing.push_back(std::wstring(Prefix(service)) + name);
    };
    need(L"AuthorizationHost", s.authorizationHost);
    if (!vimeo)
        need(L"TokenHost", s.tokenHost);
    need(L"ApiHost", s.apiHost);
    if (vimeo)
        need(L"UploadHost", s.uploadHost);
    need(L"WebHost", s.webHost);
    need(L"ClientId", s.clientId);
    if (vimeo)
        need(L"RedirectAddress", s.redirectAddress);
    const bool secret = vimeo ? !CSharingCredentialSetting::Load().empty()
                              : !CYouTubeClientSecretSetting::Load().empty();
    if (!secret)
        missing.emplace_back(L"client secret");
    return missing;
}
