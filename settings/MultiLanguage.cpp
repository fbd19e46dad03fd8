/*
 * Looks up translated texts in a map and keeps the one module that the program shares, made empty
 * on first request. m_lock guards a module's texts, g_languageLock only the pointer to the module.
 */
#include "settings/MultiLanguage.h"

CString CMultiLanguage::GetString(const CString& section, const CString& id,
                                  const CString& englishDefault) const {
    std::lock_guard guard(m_lock);
    const auto found = m_texts.find({section, id});
    return found == m_texts.end() ? englishDefault : found->second;
}

void CMultiLanguage::SetString(const CString& section, const CString& id, const CString& text) {
    std::lock_guard guard(m_lock);
    m_texts[{section, id}] = text;
}

namespace {

std::mutex g_languageLock;
std::shared_ptr<CMultiLanguage> g_language;

} // namespace

std::shared_ptr<CMultiLanguage> GetMultiLanguage() {
    std::lock_guard guard(g_languageLock);
    if (!g_language)
        g_language = std::make_shared<CMultiLanguage>();
    return g_language;
}

// Callers that still hold the previous module keep it alive and go on reading its texts.
void SetMultiLanguage(std::shared_ptr<CMultiLanguage> language) {
    std::lock_guard guard(g_languageLock);
    g_language = std::move(language);
}
