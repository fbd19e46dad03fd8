/*
 * Reads a text from an INI language file with an English fallback, and turns a count of seconds
 * into a clock text. The lookup without a file name takes the file from the application object and
 * hands over to the four-argument one.
 */
#include "recorder/LangText.h"

#include "platform/win/ProfileIni.h"
#include "recorder/KestraCaptureApp.h"

namespace recorder {

namespace {

constexpr int kTextBufferLength = 600;

} // namespace

CString LoadLangIniString(LPCWSTR section, LPCWSTR key, LPCWSTR englishDefault,
                          LPCWSTR languageFile) {
    CString text;
    wchar_t* buffer = text.GetBuffer(kTextBufferLength);
    buffer[0] = L'\0';
    GetPrivateProfileStringW(section, key, englishDefault, buffer, kTextBufferLength, languageFile);
    text.ReleaseBuffer();
    return text;
}

CString LoadLangIniString(LPCWSTR section, LPCWSTR key, LPCWSTR englishDefault) {
    const CKestraCaptureApp* app = GetKestraCaptureApp();
    // Without an application object or a file name nothing is read, so the default comes back
    // whole, not cut to the buffer.
    if (!app || app->GetLanguageFile().IsEmpty())
        return CString(englishDefault);
    return LoadLangIniString(section, key, englishDefault, app->GetLanguageFile().GetString());
}

void FormatElapsedTime(unsigned int seconds, CString& text) {
    // Passed as long: "%ld" of a 32-bit argument would read past it where long has 64 bits.
    const long hours = static_cast<long>(seconds / 3600);
    // 3725 seconds give 1, 2 and 5, so "01:02:05"; 360000 seconds give "100:00:00".
    const long minutes = static_cast<long>((seconds / 60) % 60);
    const long rest = static_cast<long>(seconds % 60);
    text.Format(L"%02ld:%02ld:%02ld", hours, minutes, rest);
}

} // namespace recorder
