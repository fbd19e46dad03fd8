/*
 * Looks up the editor's texts in one INI file and fills in their placeholders. The folder is
 * worked out first and the file name second, since the path is joined from both; a lookup then
 * reads m_filePath alone. One shared module sits behind a mutex, and callers hold their own shared
 * pointer to it, so installing another does not take the old one from them.
 */
#include "shell/MultiLanguage.h"

#include "platform/win/Paths.h"
#include "platform/win/ProfileIni.h"

#include <cwchar>
#include <mutex>
#include <utility>
#include <vector>

namespace {

// The language file's texts are read into a buffer of this many units, terminator included.
constexpr DWORD kTextBufferSize = 512;
constexpr DWORD kModulePathSize = 260;

CString JoinPath(const CString& folder, const CString& name) {
    return folder + L"/" + name;
}

} // namespace

CMultiLanguage::CMultiLanguage() : m_languageCode(L"en"), m_fileName(L"1English.ini") {}

bool CMultiLanguage::ResolveLanguagesFolder() {
    wchar_t modulePath[kModulePathSize] = {};
    GetModuleFileNameW(nullptr, modulePath, kModulePathSize);
    const std::size_t at = FindLastPathSeparator(modulePath);
    if (at == std::wstring_view::npos || at == 0)
        return false;
    // For "/opt/app/editor" the last separator is at 8, which gives "/opt/app/Languages".
    m_languagesFolder = CString(modulePath, static_cast<int>(at)) + L"/Languages";
    m_filePath = JoinPath(m_languagesFolder, m_fileName);
    return true;
}

void CMultiLanguage::UseProgramTextFile() {
    m_languageCode = L"en";
    m_fileName = L"reelforge.ini";
    // The path does not follow m_fileName by itself, so it is joined again here, after the folder
    // is known.
    m_filePath = JoinPath(m_languagesFolder, m_fileName);
}

void CMultiLanguage::UseTextFile(const CString& path) {
    m_filePath = path;
}

CString CMultiLanguage::GetString(const CString& section, const CString& id,
                                  const CString& englishDefault) const {
    std::vector<wchar_t> buffer(kTextBufferSize, L'\0');
    GetPrivateProfileStringW(section.GetString(), id.GetString(), englishDefault.GetString(),
                             buffer.data(), kTextBufferSize, m_filePath.GetString());
    return CString(buffer.data());
}

std::shared_ptr<CMultiLanguage> CreateProgramMultiLanguage() {
    auto language = std::make_shared<CMultiLanguage>();
    // A program path without a folder leaves the folder empty; the lookups then give their
    // defaults, which is all the result would change.
    language->ResolveLanguagesFolder();
    language->UseProgramTextFile();
    return language;
}

namespace {

std::mutex g_languageLock;
std::shared_ptr<CMultiLanguage> g_language;

} // namespace

std::shared_ptr<CMultiLanguage> GetMultiLanguage() {
    std::lock_guard guard(g_languageLock);
    // The lock is held while the module is made, so two first callers cannot make two.
    if (!g_language)
        g_language = CreateProgramMultiLanguage();
    return g_language;
}

void SetMultiLanguage(std::shared_ptr<CMultiLanguage> language) {
    std::lock_guard guard(g_languageLock);
    g_language = std::move(language);
}

namespace {

// The length of the printf conversion that starts at text[0] == '%', or 0 when none does.
int ConversionLength(const wchar_t* text) {
    int i = 1;
    // wcschr also finds the terminator, so without the test of text[i] the walk would run past the
    // end of the text.
    while (text[i] && std::wcschr(L"-+ #0", text[i]))
        ++i;
    while (text[i] >= L'0' && text[i] <= L'9')
        ++i;
    if (text[i] == L'.') {
        ++i;
        while (text[i] >= L'0' && text[i] <= L'9')
            ++i;
    }
    while (text[i] && std::wcschr(L"hlLqjzt", text[i]))
        ++i;
    // "%-5.2f" arrives here with i = 5 and gives 6; "%n" is not in the list and gives 0.
    if (text[i] && std::wcschr(L"diouxXeEfFgGaAsScCp", text[i]))
        return i + 1;
    return 0;
}

} // namespace

CString FillTextPlaceholders(const CString& text, const std::vector<CString>& values) {
    const wchar_t* p = text.GetString();
    auto next = values.begin();
    CString result;
    while (*p) {
        if (*p != L'%') {
            result += *p++;
            continue;
        }
        // Tested before the conversions, so "%%d" becomes "%d" and uses up no value.
        if (p[1] == L'%') {
            result += L'%';
            p += 2;
            continue;
        }
        const int length = ConversionLength(p);
        if (length == 0 || next == values.end()) {
            result += *p++;
            continue;
        }
        // The value is not scanned again, so a "%s" inside it stays as text. "%d of %d" with "3"
        // and "7" gives "3 of 7".
        result += *next++;
        p += length;
    }
    return result;
}
