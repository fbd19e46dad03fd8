// CCodejockLanguageManger: finds the UI toolkit's resource module in the "Languages" folder,
// learns which language it holds, and hands its texts to the toolkit's stand-ins. The module is
// a data file of ours ("XTPResource.ini"): its language identifier and its texts. No code is
// loaded to learn a language. Main thread only.
#pragma once

#include "platform/win/String.h"
#include "platform/win/WinTypes.h"

#include <array>
#include <map>
#include <memory>
#include <string>

using LANGID = WORD;

struct ToolkitLanguage {
    int languageCode;
    LANGID languageId;
    const wchar_t* language;
};
// Searched in this order; a code or identifier not in it maps to 0.
extern const std::array<ToolkitLanguage, 6> ToolkitLanguageTable;

LANGID ToolkitLanguageIdOfCode(int languageCode);
int ToolkitLanguageCodeOfId(LANGID languageId);

// The module's file name in the program's "Languages" folder.
inline constexpr const wchar_t* kToolkitResourceModuleName = L"XTPResource.ini";

// A loaded toolkit resource module: where it came from, its language and its texts.
struct ToolkitResourceModule {
    CString path;
    LANGID language = 0;
    std::map<std::wstring, std::wstring> texts;
};

// Reads the module file: [Toolkit] LangID (decimal, or hexadecimal after "0x") and the texts of
// [Texts] under the keys the toolkit stand-ins read. Null when the file cannot be read.
std::unique_ptr<ToolkitResourceModule> LoadToolkitResourceModule(const CString& path);

class CCodejockLanguageManger {
public:
    struct ModuleEntry {
        int languageCode;
        CString path;
    };

    CCodejockLanguageManger() = default;
    CCodejockLanguageManger(const CCodejockLanguageManger&) = delete;
    CCodejockLanguageManger& operator=(const CCodejockLanguageManger&) = delete;
    // Unloads the module (the toolkit's texts return to English) and empties the map.
    virtual ~CCodejockLanguageManger();

    // Scans "<program folder>/Languages/XTPResource.ini".
    bool ScanDefault();
    // Records every readable module file matching the pattern ('*' and '?' in the file name; a
    // plain name matches only itself) by its language; a later file of a language replaces
    // the earlier. Always true.
    bool ScanResourceModules(const CString& pattern);
    // Makes the module at the path the toolkit's: its texts, or none (English) when it cannot
    // be read. True when it was read.
    bool LoadResourceModule(const CString& path);
    // Loads the module that the scan found for the language code; false, and nothing changes,
    // when the code or its language is unknown.
    bool LoadLanguageCode(int languageCode);

    // The language of a module; 0 for none.
    static LANGID GetModuleLanguage(const ToolkitResourceModule* module);

    LANGID GetCurrentLanguage() const { return m_currentLanguage; }
    const std::map<LANGID, ModuleEntry>& GetModules() const { return m_modules; }
    const ToolkitResourceModule* GetModule() const { return m_module.get(); }

private:
    void Unload();

    LANGID m_currentLanguage = 0;
    std::unique_ptr<ToolkitResourceModule> m_module;
    std::map<LANGID, ModuleEntry> m_modules;
};
