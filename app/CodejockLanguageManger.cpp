/*
 * Finds the data files that hold the UI toolkit's texts, learns their languages and hands the
 * texts of one to the toolkit. A scan reads the matching files but keeps just their paths, filed
 * by language identifier; loading by language code goes from code to identifier to path and reads
 * the file again. So a load by code needs an earlier scan, while a load by path needs none. At
 * most one module is held at a time.
 */
#include "app/CodejockLanguageManger.h"

#include "platform/mfc/ToolkitTexts.h"
#include "platform/win/Log.h"
#include "platform/win/Paths.h"
#include "platform/win/ProfileIni.h"
#include "platform/win/TextConversion.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <cwchar>
#include <cwctype>
#include <dirent.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>

// Constant-initialised, so static initialisers elsewhere can already read it. No code or
// identifier occurs twice, so both lookups are exact inverses: 35212 gives 0x0407 and 0x0407 gives
// 35212.
constinit const std::array<ToolkitLanguage, 6> ToolkitLanguageTable{{
    {35202, 0x0804, L"Chinese (Simplified, PRC)"},
    {35203, 0x0404, L"Chinese (Traditional, Taiwan)"},
    {35208, 0x0409, L"English (United States)"},
    {35211, 0x040C, L"French (France)"},
    {35212, 0x0407, L"German (Germany)"},
    {35217, 0x0411, L"Japanese (Japan)"},
}};

LANGID ToolkitLanguageIdOfCode(int languageCode) {
    for (const ToolkitLanguage& row : ToolkitLanguageTable)
        if (row.languageCode == languageCode)
            return row.languageId;
    return 0;
}

int ToolkitLanguageCodeOfId(LANGID languageId) {
    for (const ToolkitLanguage& row : ToolkitLanguageTable)
        if (row.languageId == languageId)
            return row.languageCode;
    return 0;
}

namespace {

constexpr DWORD kTextLength = 1024;

CString ProfileString(const wchar_t* section, const wchar_t* key, const CString& path) {
    wchar_t buffer[kTextLength];
    // The buffer takes 1023 characters and the terminator; a longer value is cut.
    GetPrivateProfileStringW(section, key, L"", buffer, kTextLength, path);
    return CString(buffer);
}

bool IsReadableFile(const CString& path) {
    const std::string native = path.ToUtf8();
    struct stat st {};
    // stat follows links, so a link to a regular file passes, while a folder fails whatever its
    // permissions.
    if (::stat(native.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    return ::access(native.c_str(), R_OK) == 0;
}

// Decimal, or hexadecimal after "0x"; 0 for anything else or a value beyond 16 bits.
LANGID ParseLanguageId(const CString& text) {
    CString t = text;
    t.Trim();
    int base = 10;
    if (t.GetLength() > 2 && t[0] == L'0' && (t[1] == L'x' || t[1] == L'X')) {
        base = 16;
        t = t.Mid(2);
    }
    // wcstoul would accept a sign and wrap "-1" to a huge number, so the first character must be a
    // digit. A letter passes here even in decimal, but the conversion then stops at once and the
    // test of end refuses it.
    if (t.IsEmpty() || !std::iswxdigit(static_cast<wint_t>(t[0])))
        return 0;
    wchar_t* end = nullptr;
    // wcstoul sets errno on overflow but does not clear it on success, so an older error would be
    // taken for its own.
    errno = 0;
    const unsigned long value = std::wcstoul(t.GetString(), &end, base);
    // The whole text must be used up: "12ab" stops at the "a" and gives 0. "0x0407" and "1031"
    // both give 1031, while "0x10000" is 65536 and gives 0.
    if (errno != 0 || !end || *end != L'\0' || value > 0xFFFF)
        return 0;
    return static_cast<LANGID>(value);
}

bool HasWildcard(const CString& name) {
    return name.FindOneOf(L"*?") >= 0;
}

} // namespace

std::unique_ptr<ToolkitResourceModule> LoadToolkitResourceModule(const CString& path) {
    if (!IsReadableFile(path)) {
        LogError("app", "toolkit resource module %s: cannot be read", path.ToUtf8().c_str());
        return nullptr;
    }
    auto module = std::make_unique<ToolkitResourceModule>();
    module->path = path;
    module->language = ParseLanguageId(ProfileString(L"Toolkit", L"LangID", path));
    for (const rf::mfc::ToolkitTextKey& key : rf::mfc::ToolkitTextKeys()) {
        const CString text = ProfileString(L"Texts", key.key, path);
        if (!text.IsEmpty())
            module->texts.emplace(key.key, text.str());
    }
    return module;
}

CCodejockLanguageManger::~CCodejockLanguageManger() {
    Unload();
    m_modules.clear();
}

void CCodejockLanguageManger::Unload() {
    // Without a held module the toolkit's texts are left alone. The current language and the
    // scan's map are not touched in either case.
    if (m_module) {
        m_module.reset();
        rf::mfc::SetToolkitTexts({});
    }
}

LANGID CCodejockLanguageManger::GetModuleLanguage(const ToolkitResourceModule* module) {
    return module ? module->language : 0;
}

bool CCodejockLanguageManger::ScanDefault() {
    CString pattern(GetProgramFolder());
    pattern += L"/Languages/";
    pattern += kToolkitResourceModuleName;
    return ScanResourceModules(pattern);
}

bool CCodejockLanguageManger::ScanResourceModules(const CString& pattern) {
    m_modules.clear();

    std::vector<CString> matches;
    // "/app/Languages/XTP*.ini" splits into the folder "/app/Languages" and the name "XTP*.ini";
    // wildcards count in the name only. A bare name is looked for in the current folder.
    const std::size_t separator = FindLastPathSeparator(pattern.view());
    const CString folder =
        separator == std::wstring_view::npos ? CString(L".") : pattern.Left(int(separator));
    const CString name =
        separator == std::wstring_view::npos ? pattern : pattern.Mid(int(separator) + 1);
    if (!HasWildcard(name)) {
        matches.push_back(pattern);
    } else if (DIR* dir = ::opendir(folder.ToUtf8().c_str())) {
        const std::string glob = name.ToUtf8();
        while (const dirent* entry = ::readdir(dir)) {
            const std::string entryName = entry->d_name;
            // FNM_PERIOD keeps a leading "*" or "?" from matching hidden files.
            if (entryName == "." || entryName == ".." ||
                ::fnmatch(glob.c_str(), entryName.c_str(), FNM_PERIOD) != 0)
                continue;
            matches.push_back(folder + L"/" + CString(Utf8ToWide(entryName)));
        }
        ::closedir(dir);
        // readdir gives no fixed order. Sorting makes it predictable which of two files of one
        // language replaces the other.
        std::sort(matches.begin(), matches.end());
    }

    for (const CString& path : matches) {
        if (!IsReadableFile(path))
            continue; // directories and unreadable files are skipped silently, as a missing one
        const std::unique_ptr<ToolkitResourceModule> module = LoadToolkitResourceModule(path);
        const LANGID language = GetModuleLanguage(module.get());
        // A module that names no valid language has no key to be filed under.
        if (language == 0)
            continue;
        // A language outside the table is still recorded, with code 0, but LoadLanguageCode cannot
        // reach it. The current language ends as that of the last recorded file, although no texts
        // have been handed over yet.
        m_modules[language] = {ToolkitLanguageCodeOfId(language), path};
        m_currentLanguage = language;
    }
    return true;
}

bool CCodejockLanguageManger::LoadResourceModule(const CString& path) {
    Unload();
    m_module = LoadToolkitResourceModule(path);
    // After a failed read the module is null, so the language becomes 0 and the former module's
    // texts do not stay in use.
    m_currentLanguage = GetModuleLanguage(m_module.get());
    rf::mfc::SetToolkitTexts(m_module ? m_module->texts : std::map<std::wstring, std::wstring>{});
    return m_module != nullptr;
}

bool CCodejockLanguageManger::LoadLanguageCode(int languageCode) {
    const LANGID language = ToolkitLanguageIdOfCode(languageCode);
    if (language == 0)
        return false;
    const auto it = m_modules.find(language);
    if (it == m_modules.end())
        return false;
    // The path is a reference into m_modules, which holds because loading leaves the map
    // unchanged.
    return LoadResourceModule(it->second.path);
}
