/*
 * Keeps two upload secrets for the current user and encodes one of them as Base64. Both setting
 * classes pass their calls to a CUploadSecretSetting, which tries the keyring first and falls back
 * to a binary value in the settings store. EncodeSharingCredential loads the pair afresh on each
 * call and feeds it to Base64EncodeGroup three bytes at a time.
 */
#include "produce/SharingCredential.h"

#include "platform/secret/Keyring.h"
#include "platform/win/Log.h"
#include "platform/win/Registry.h"

#include <algorithm>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace {

constexpr const wchar_t* kUploadKey = L"Software\\Qor Systems\\Kestra Reelforge\\40\\Upload";

constexpr CUploadSecretSetting kSharingCredential("UploadClientCredential",
                                                  "Kestra Reelforge upload client credential",
                                                  L"ClientCredential");
constexpr CUploadSecretSetting kYouTubeClientSecret("UploadYouTubeClientSecret",
                                                    "Kestra Reelforge upload client secret",
                                                    L"YouTubeClientSecret");

// A missing key, a missing value, another value type and a failed read all give an empty string,
// so callers cannot tell them from a secret that was never set.
std::string ReadStoredSecret(const wchar_t* valueName) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, kUploadKey, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return {};
    DWORD type = 0, size = 0;
    std::string pair;
    // The first query passes no buffer and only learns the type and size; the second fetches the
    // bytes into a buffer of that size.
    if (RegQueryValueExW(key, valueName, nullptr, &type, nullptr, &size) == ERROR_SUCCESS &&
        type == REG_BINARY && size > 0) {
        std::vector<BYTE> data(size);
        // The text is built from the length the query reports, not up to a terminator, because
        // WriteStoredSecret stores none.
        if (RegQueryValueExW(key, valueName, nullptr, &type, data.data(), &size) == ERROR_SUCCESS)
            pair.assign(reinterpret_cast<const char*>(data.data()), size);
    }
    RegCloseKey(key);
    return pair;
}

bool WriteStoredSecret(const wchar_t* valueName, std::string_view secret) {
    HKEY key = nullptr;
    LSTATUS status = RegCreateKeyExW(HKEY_CURRENT_USER, kUploadKey, 0, nullptr,
                                     REG_OPTION_NON_VOLATILE, KEY_WRITE, nullptr, &key, nullptr);
    if (status == ERROR_SUCCESS) {
        status = RegSetValueExW(key, valueName, 0, REG_BINARY,
                                reinterpret_cast<const BYTE*>(secret.data()),
                                static_cast<DWORD>(secret.size()));
        RegCloseKey(key);
    }
    // The status is that of the create call or, if that succeeded, of the set call, so one test
    // covers both.
    if (status != ERROR_SUCCESS) {
        LogError("produce", "upload secret %ls: the settings store refused it (error %d)",
                 valueName, static_cast<int>(status));
        return false;
    }
    // Said once per secret and run: the store is private to the user, but no keyring guards it.
    static std::mutex mutex;
    static std::set<std::wstring> told;
    // The set of names already reported is shared by all callers, and insert reports true only for
    // a name that is new to it.
    std::lock_guard lock(mutex);
    if (told.insert(valueName).second)
        LogWarning("produce",
                   "upload secret %ls: no keyring took it; kept in the settings store instead, "
                   "readable by this user only",
                   valueName);
    return true;
}

// A key that cannot be opened is passed over quietly, and so is a value that does not exist, so
// this can be called whether or not a copy was ever written.
void DeleteStoredSecret(const wchar_t* valueName) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, kUploadKey, 0, KEY_WRITE, &key) != ERROR_SUCCESS)
        return;
    RegDeleteValueW(key, valueName);
    RegCloseKey(key);
}

constexpr char kBase64Alphabet[] =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

} // namespace

std::string CUploadSecretSetting::Load() const {
    // Any value the keyring returns ends the search, even an empty one; the settings store is read
    // only when the keyring returns nothing.
    if (std::optional<std::string> kept = KeyringLookup(m_keyringName))
        return *kept;
    return ReadStoredSecret(m_valueName);
}

bool CUploadSecretSetting::Store(std::string_view secret) const {
    if (KeyringStore(m_keyringName, m_keyringLabel, secret)) {
        // Once the keyring holds the secret, the copy from an earlier fallback is removed.
        // Otherwise it would stay readable in the settings store, and Load could return that old
        // value when the keyring has none.
        DeleteStoredSecret(m_valueName);
        return true;
    }
    return WriteStoredSecret(m_valueName, secret);
}

// Both places are cleared, because Load would otherwise still find the copy in the other one.
void CUploadSecretSetting::Clear() const {
    KeyringClear(m_keyringName);
    DeleteStoredSecret(m_valueName);
}

std::string CSharingCredentialSetting::Load() {
    return kSharingCredential.Load();
}

bool CSharingCredentialSetting::Store(std::string_view pair) {
    return kSharingCredential.Store(pair);
}

void CSharingCredentialSetting::Clear() {
    kSharingCredential.Clear();
}

std::string CYouTubeClientSecretSetting::Load() {
    return kYouTubeClientSecret.Load();
}

bool CYouTubeClientSecretSetting::Store(std::string_view secret) {
    return kYouTubeClientSecret.Store(secret);
}

void CYouTubeClientSecretSetting::Clear() {
    kYouTubeClientSecret.Clear();
}

// Encodes one to three bytes as exactly four characters, without a terminator. The bytes fill a
// 24-bit number from the top, with zeros for missing ones, and each six bits pick a letter. The
// two bytes 0x4D 0x61 make 0x4D6100, whose sixes are 19, 22 and 4, giving "TWE" and one '=' for
// the missing byte.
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

// Encodes the first count bytes of the stored pair. The buffer must hold four characters for every
// three bytes begun, and no terminator is added. A count of 0 writes nothing and succeeds.
HRESULT EncodeSharingCredential(char* output, int count) {
    if (!output)
        return E_POINTER;
    const std::string pair = CSharingCredentialSetting::Load();
    // A count above the stored length is refused before any output, since the loop would read past
    // the end of the pair.
    if (count < 0 || static_cast<std::size_t>(count) > pair.size()) {
        // The length only: the pair itself never reaches a log.
        LogError("produce", "upload credential: %d bytes asked, %zu configured", count,
                 pair.size());
        return E_INVALIDARG;
    }
    const auto* bytes = reinterpret_cast<const BYTE*>(pair.data());
    HRESULT result = S_OK;
    // Only the last group can be short, so padding appears nowhere but at the end. With a count of
    // 5, bytes 0 to 2 go to output 0 to 3, and bytes 3 and 4 go to output 4 to 7, the last of
    // which is '='.
    for (int at = 0; at < count; at += 3)
        result = Base64EncodeGroup(output + at / 3 * 4, bytes + at, std::min(3, count - at));
    return result;
}
