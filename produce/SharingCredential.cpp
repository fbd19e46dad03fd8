#include "app/SharingCredential.h"

#include "platform/secret/Keyring.h"
#include "platform/win/Log.h"
#include "platform/win/Registry.h"

#include <algorithm>
#include <vector>

namespace {

constexpr char kKeyringName[] = "UploadClientCredential";
constexpr char kKeyringLabel[] = "Kestra Reelforge upload client credential";
constexpr const wchar_t* kUploadKey = L"Software\\Qor Systems\\Kestra Reelforge\\40\\Upload";
constexpr const wchar_t* kCredentialValue = L"ClientCredential";

std::string ReadStoredPair() {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, kUploadKey, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return {};
    DWORD type = 0, size = 0;
    std::string pair;
    if (RegQueryValueExW(key, kCredentialValue, nullptr, &type, nullptr, &size) == ERROR_SUCCESS &&
        type == REG_BINARY && size > 0) {
        std::vector<BYTE> data(size);
        if (RegQueryValueExW(key, kCredentialValue, nullptr, &type, data.data(), &size) ==
            ERROR_SUCCESS)
            pair.assign(reinterpret_cast<const char*>(data.data()), size);
    }
    RegCloseKey(key);
    return pair;
}

bool WriteStoredPair(std::string_view pair) {
    HKEY key = nullptr;
    LSTATUS status = RegCreateKeyExW(HKEY_CURRENT_USER, kUploadKey, 0, nullptr,
                                     REG_OPTION_NON_VOLATILE, KEY_WRITE, nullptr, &key, nullptr);
    if (status == ERROR_SUCCESS) {
        status = RegSetValueExW(key, kCredentialValue, 0, REG_BINARY,
                                reinterpret_cast<const BYTE*>(pair.data()),
                                static_cast<DWORD>(pair.size()));
        RegCloseKey(key);
    }
    if (status != ERROR_SUCCESS)
        LogError("app", "upload credential: the settings store refused it (error %d)",
                 static_cast<int>(status));
    return status == ERROR_SUCCESS;
}

void DeleteStoredPair() {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, kUploadKey, 0, KEY_WRITE, &key) != ERROR_SUCCESS)
        return;
    RegDeleteValueW(key, kCredentialValue);
    RegCloseKey(key);
}

constexpr char kBase64Alphabet[] =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

} // namespace

std::string CSharingCredentialSetting::Load() {
    if (std::optional<std::string> kept = KeyringLookup(kKeyringName))
        return *kept;
    return ReadStoredPair();
}

bool CSharingCredentialSetting::Store(std::string_view pair) {
    if (KeyringStore(kKeyringName, kKeyringLabel, pair)) {
        DeleteStoredPair();
        return true;
    }
    return WriteStoredPair(pair);
}

void CSharingCredentialSetting::Clear() {
    KeyringClear(kKeyringName);
    DeleteStoredPair();
}

HRESULT Base64EncodeGroup(char* output, const BYTE* input, int length) {
    if (!output || !input)
        return E_POINTER;
    if (length > 3 || length < 1)
        return E_INVALIDARG;
    const unsigned b0 = input[0];
    const unsigned b1 = length > 1 ? input[1] : 0;
    const unsigned b2 = length > 2 ? input[2] : 0;
    const unsigned group = (b0 << 16) | (b1 << 8) | b2;
    output[0] = kBase64Alphabet[(group >> 18) & 0x3F];
    output[1] = kBase64Alphabet[(group >> 12) & 0x3F];
    output[2] = length > 1 ? kBase64Alphabet[(group >> 6) & 0x3F] : '=';
    output[3] = length > 2 ? kBase64Alphabet[group & 0x3F] : '=';
    return S_OK;
}

HRESULT EncodeSharingCredential(char* output, int count) {
    if (!output)
        return E_POINTER;
    const std::string pair = CSharingCredentialSetting::Load();
    if (count < 0 || static_cast<std::size_t>(count) > pair.size()) {
        // The length only: the pair itself never reaches a log.
        LogError("app", "upload credential: %d bytes asked, %zu configured", count, pair.size());
        return E_INVALIDARG;
    }
    const auto* bytes = reinterpret_cast<const BYTE*>(pair.data());
    HRESULT result = S_OK;
    for (int at = 0; at < count; at += 3)
        result = Base64EncodeGroup(output + at / 3 * 4, bytes + at, std::min(3, count - at));
    return result;
}
