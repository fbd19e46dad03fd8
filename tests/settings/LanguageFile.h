// A language module that reads a file the test writes, for tests of translated texts.
#pragma once

#include "shell/MultiLanguage.h"
#include "tests/platform/win/TempFolder.h"

#include <fstream>
#include <memory>
#include <string>

class TestLanguageFile {
public:
    // `utf8` is the whole file: sections and "key=value" lines.
    explicit TestLanguageFile(const std::string& utf8) : m_path(m_folder.File("texts.ini")) {
        std::ofstream(m_path, std::ios::binary) << utf8;
        m_module = std::make_shared<CMultiLanguage>();
        m_module->UseTextFile(CString(m_path.c_str()));
    }
    const std::shared_ptr<CMultiLanguage>& Module() const { return m_module; }
    const std::string& Path() const { return m_path; }

private:
    TempFolder m_folder;
    std::string m_path;
    std::shared_ptr<CMultiLanguage> m_module;
};
