// What the upload tests share: a private settings store without a keyring, the services
// configured with made-up hosts and secrets, and the local HTTPS server those hosts lead to.
#pragma once

#include "platform/net/ConnectionOverride.h"
#include "platform/win/Registry.h"
#include "produce/SharingCredential.h"
#include "produce/UploadServiceConfig.h"
#include "tests/platform/win/TempFolder.h"
#include "tests/produce/HttpsTestServer.h"

#include <string>
#include <vector>

namespace rf::test {

inline const std::vector<std::string> kServiceHosts = {
    "accounts.tube.test", "oauth.tube.test", "api.tube.test", "www.tube.test",
    "api.vid.test",       "files.vid.test",  "vid.test"};

// A private settings store, and no keyring: secrets fall back to the store. The store opens
// once per process, so the "Upload" key is emptied too when a program runs several tests.
struct PrivateSettings {
    PrivateSettings() {
        RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\Qor Systems\\Kestra Reelforge\\40\\Upload");
    }
    TempFolder folder;
    ScopedEnv registry{"QOR_REGISTRY_PATH", folder.File("registry.sqlite3")};
    ScopedEnv bus{"DBUS_SESSION_BUS_ADDRESS", "unix:path=" + folder.File("no-bus")};
};

inline CUploadServiceConfig ConfiguredServices() {
    CUploadServiceConfig config;
    CUploadServiceEndpoints& tube = config.Service(CUploadServiceConfig::kYouTube);
    tube.authorizationHost = L"accounts.tube.test";
    tube.tokenHost = L"oauth.tube.test";
    tube.apiHost = L"api.tube.test";
    tube.uploadHost = L"api.tube.test";
    tube.webHost = L"www.tube.test";
    tube.clientId = L"tube-client-4711";
    tube.redirectAddress = L"urn:ietf:wg:oauth:2.0:oob";
    CUploadServiceEndpoints& vid = config.Service(CUploadServiceConfig::kVimeo);
    vid.authorizationHost = L"api.vid.test";
    vid.tokenHost = L"api.vid.test";
    vid.apiHost = L"api.vid.test";
    vid.uploadHost = L"files.vid.test";
    vid.webHost = L"vid.test";
    vid.clientId = L"vid-client-0815";
    vid.redirectAddress = L"https://vid.test/signed-in";
    return config;
}

inline void ConfigureServices() {
    ConfiguredServices().Save();
    CYouTubeClientSecretSetting::Store("tube_secret_0123456789ab");
    CSharingCredentialSetting::Store("vid-client-0815:vid-secret-ABCDEF");
}

// The secrets of the configured services and of one upload; none may reach a log line.
inline const std::vector<std::wstring> kUploadSecrets = {
    L"code-4711", L"token-0815", L"tube_secret_0123456789ab", L"vid-secret-ABCDEF",
    // The Base64 credential of the Vimeo pair, whole and its first groups.
    L"dmlkLWNsaWVudC0wODE1OnZpZC1zZWNyZXQtQUJDREVG", L"dmlkLWNsaWVudC0w", L"pass-2718",
    // The client identifiers are the installation's configuration, not shown either.
    L"tube-client-4711", L"vid-client-0815"};

// The first of those secrets found in a text ("" for none).
inline std::wstring SecretIn(const std::wstring& text) {
    for (const std::wstring& secret : kUploadSecrets)
        if (text.find(secret) != std::wstring::npos)
            return secret;
    return {};
}

// An answer to requests for this path only.
inline ScriptedAnswer ReplyTo(std::string path, int status, std::string reason,
                              std::string body = {}) {
    ScriptedAnswer answer = Reply(status, std::move(reason), std::move(body));
    answer.path = std::move(path);
    return answer;
}

struct UploadServer {
    CTestCertificateAuthority authority;
    CHttpsTestServer server{authority, kServiceHosts};
    CInternetConnectionOverride route{authority.CertificateFile(), server.Port()};
};

} // namespace rf::test
