// The upload clients' secrets: settings configured per installation, of which no value ships
// with the programs. Each is kept in the user's keyring where one answers, else in the settings
// store; none is ever logged or shown.
#pragma once

#include "platform/win/WinTypes.h"

#include <string>
#include <string_view>

// One secret: its keyring entry, and the value of the settings store's "Upload" key that holds
// it when no keyring answers.
class CUploadSecretSetting {
public:
    constexpr CUploadSecretSetting(const char* keyringName, const char* keyringLabel,
                                   const wchar_t* valueName)
        : m_keyringName(keyringName), m_keyringLabel(keyringLabel), m_valueName(valueName) {}

    // The stored secret; empty when none is configured.
    std::string Load() const;
    // Stores it: in the keyring when it answers (and then removes any copy from the settings
    // store), else in the settings store. False when neither took it.
    bool Store(std::string_view secret) const;
    // Forgets it in both places.
    void Clear() const;

private:
    const char* m_keyringName;
    const char* m_keyringLabel;
    const wchar_t* m_valueName;
};

// The credential of the video-sharing service whose access-token request carries HTTP Basic
// authorization: the service's client identifier and secret joined by a colon.
class CSharingCredentialSetting {
public:
    static std::string Load();
    static bool Store(std::string_view pair);
    static void Clear();
};

// The client secret of the other service, sent in its token request's form.
class CYouTubeClientSecretSetting {
public:
    static std::string Load();
    static bool Store(std::string_view secret);
    static void Clear();
};

// Encodes one group of 1 to 3 bytes as four base64 characters (RFC 4648 standard alphabet, "="
// padding). E_POINTER for a null pointer, E_INVALIDARG for a length above 3 (or below 1).
HRESULT Base64EncodeGroup(char* output, const BYTE* input, int length);

// Writes the base64 form of the first `count` bytes of the stored credential pair, four
// characters for every three bytes, without a terminator (the caller passes a zeroed buffer of
// at least 4 x ceil(count / 3) characters). E_POINTER for a null output; E_INVALIDARG when the
// stored pair is shorter than `count` (nothing is written); else the last group's result (0).
HRESULT EncodeSharingCredential(char* output, int count);
