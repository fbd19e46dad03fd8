// CMultiLanguage: the user-visible texts of the current language file, looked up by section,
// string identifier and English default.
#pragma once

#include "platform/win/String.h"

#include <map>
#include <memory>
#include <mutex>
#include <utility>

class CMultiLanguage {
public:
    virtual ~CMultiLanguage() = default;

    // The text of the identifier in the current language, or the default when there is none.
    virtual CString GetString(const CString& section, const CString& id,
                              const CString& englishDefault) const;

    // Puts a text of the current language in place (what reading a language file does).
    void SetString(const CString& section, const CString& id, const CString& text);

private:
    mutable std::mutex m_lock;
    std::map<std::pair<CString, CString>, CString> m_texts;
};

// The application's language module (a new shared pointer to it each call).
std::shared_ptr<CMultiLanguage> GetMultiLanguage();
// Installs the module that GetMultiLanguage hands out; null restores the English defaults.
void SetMultiLanguage(std::shared_ptr<CMultiLanguage> language);
