// CMultiLanguage: every text the editor shows, looked up by section, string identifier and
// English default in one language file of the INI kind.
#pragma once

#include "platform/win/String.h"

#include <memory>
#include <vector>

// Made once at start-up and not changed afterwards, so any thread may look texts up.
class CMultiLanguage {
public:
    // Folder empty, code "en", file "1English.ini", path empty (every lookup gives its default
    // until the path is set).
    CMultiLanguage();
    virtual ~CMultiLanguage() = default;

    // The languages folder becomes "Languages" beside the running program and the file path
    // that folder and the file name. False, with nothing changed, when the program's path has
    // no separator after its first character.
    bool ResolveLanguagesFolder();
    // The program's own text file: code "en", file "reelforge.ini" in the languages folder.
    void UseProgramTextFile();
    // Reads every text from the file at `path` instead (tools and tests that bring their own).
    void UseTextFile(const CString& path);

    // The text in the file, at most 511 characters; the default when the file, the section or
    // the identifier is missing. A present but empty value gives an empty text. Never a format:
    // fill its placeholders with FillTextPlaceholders. Virtual so that tests can watch the
    // lookups a model makes.
    virtual CString GetString(const CString& section, const CString& id,
                              const CString& englishDefault) const;

    const CString& GetLanguagesFolder() const { return m_languagesFolder; }
    const CString& GetLanguageCode() const { return m_languageCode; }
    const CString& GetFileName() const { return m_fileName; }
    const CString& GetFilePath() const { return m_filePath; }

private:
    CString m_languagesFolder;
    CString m_languageCode;
    CString m_fileName;
    CString m_filePath;
};

// The module as start-up makes it: the program's languages folder and its own text file.
std::shared_ptr<CMultiLanguage> CreateProgramMultiLanguage();

// The application's language module (a new shared pointer to it each call); made by
// CreateProgramMultiLanguage on first use. Any thread.
std::shared_ptr<CMultiLanguage> GetMultiLanguage();
// Installs the module that GetMultiLanguage hands out; null makes a fresh program module on
// the next use.
void SetMultiLanguage(std::shared_ptr<CMultiLanguage> language);

// A language text with its printf-style placeholders ("%s", "%d", "%.2f", "%5u", ...) replaced
// by the values, in order, as literal text: the text is never used as a format, so a
// translation holding "%n" or a stray "%" stays harmless. "%%" gives "%". Placeholders beyond
// the values, and anything else after a "%", stay as they are; values beyond the placeholders
// are dropped.
CString FillTextPlaceholders(const CString& text, const std::vector<CString>& values);
