// The INI reader over any file.
#include "fuzz/FuzzSupport.h"
#include "platform/win/ProfileIni.h"
#include "platform/win/TextConversion.h"

// Saves the input as a scratch file, since both profile calls take a path, then looks up nine
// section and key pairs, empty names included, as text and as a number.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::wstring path = Utf8ToWide(rf::fuzz::WriteInput("settings.ini", data, size));
    wchar_t buffer[64];
    for (const wchar_t* section : {L"General", L"Capture", L""})
        for (const wchar_t* key : {L"Name", L"Rate", L""}) {
            GetPrivateProfileStringW(section, key, L"default", buffer, 64, path.c_str());
            GetPrivateProfileIntW(section, key, 7, path.c_str());
        }
    return 0;
}
