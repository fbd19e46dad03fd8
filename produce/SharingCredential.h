// The upload client's credential for the video-sharing service whose access-token request
// carries HTTP Basic authorization: the service's client identifier and secret joined by a
// colon. It is a setting, configured per installation: no value ships with the programs. It is
// kept in the user's keyring where one answers, else in the settings store; it is never logged
// or shown.
#pragma once

#include "platform/win/WinTypes.h"

#include <string>
#include <string_view>

class CSharingCredentialSetting {
public:
    // The stored pair; empty when none is configured.
    static std::string Load();
    // Stores the pair: in the keyring when it answers (and then removes any copy from the
    // settings store), else in the settings store. False when neither took it.
    static bool Store(std::string_view pair);
    // Forgets the pair in both places.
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
