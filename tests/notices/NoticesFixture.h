// A private registry, data folder and runtime folder for each notices test, with helpers that
// seed the product's Herald values as the message centre would leave them.
#pragma once

#include "notices/AppContext.h"
#include "notices/HeraldValues.h"
#include "notices/RegKey.h"
#include "notices/Storage.h"
#include "platform/win/Registry.h"
#include "platform/win/TextConversion.h"
#include "shell/MultiLanguage.h"
#include "tests/platform/win/TempFolder.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

inline constexpr const wchar_t* kTestProductKey = L"Software\\Qor Systems\\Kestra Reelforge\\40";

// The editor as the notices client's host; without a language file of its own every text is
// its English default.
class TestContext : public QorID::AppContext {
public:
    std::wstring GetAppName() const override { return L"Kestra Reelforge 4"; }
    std::wstring GetProductName() const override { return L"Kestra Reelforge 4"; }
    std::wstring GetProductRegistryKey() const override { return kTestProductKey; }
    std::wstring GetLanguageText(const std::wstring& section, const std::wstring& id,
                                 const std::wstring& englishDefault) const override {
        if (languageFile.empty())
            return englishDefault;
        CMultiLanguage language;
        language.UseTextFile(CString(Utf8ToWide(languageFile).c_str()));
        return language.GetString(section.c_str(), id.c_str(), englishDefault.c_str()).GetString();
    }
    // An INI language file the tests write; empty for none.
    std::string languageFile;
};

class NoticesTest : public ::testing::Test {
protected:
    void SetUp() override {
        RegistryCloseStore();
        m_env.push_back(
            std::make_unique<ScopedEnv>("QOR_REGISTRY_PATH", folder.File("registry.sqlite3")));
        m_env.push_back(std::make_unique<ScopedEnv>("HOME", folder.File("home")));
        m_env.push_back(std::make_unique<ScopedEnv>("XDG_DATA_HOME", DataHome()));
        m_env.push_back(std::make_unique<ScopedEnv>("XDG_RUNTIME_DIR", folder.File("run")));
        for (const char* name : {"home", "data", "run"})
            std::filesystem::create_directories(folder.File(name));
        std::filesystem::permissions(folder.File("run"), std::filesystem::perms::owner_all);
    }
    void TearDown() override {
        RegistrySetCurrentUserReadOnly(false);
        RegistryCloseStore();
        m_env.clear();
    }

    std::string DataHome() const { return folder.File("data"); }
    static std::wstring HeraldKey() { return HeraldKeyOf(kTestProductKey); }

    // A value of any type and bytes under the product's Herald key.
    static void SeedBytes(const wchar_t* name, DWORD type, const std::string& bytes,
                          HKEY hive = HKEY_CURRENT_USER, const std::wstring& key = HeraldKey()) {
        HKEY handle = nullptr;
        const LSTATUS created = hive == HKEY_LOCAL_MACHINE
                                    ? RegistryCreateMachineKeyForSetup(key.c_str(), &handle)
                                    : RegCreateKeyExW(hive, key.c_str(), 0, nullptr, 0,
                                                      KEY_ALL_ACCESS, nullptr, &handle, nullptr);
        ASSERT_EQ(created, ERROR_SUCCESS);
        EXPECT_EQ(RegSetValueExW(handle, name, 0, type, reinterpret_cast<const BYTE*>(bytes.data()),
                                 static_cast<DWORD>(bytes.size())),
                  ERROR_SUCCESS);
        RegCloseKey(handle);
    }
    static void SeedText(const wchar_t* name, const std::wstring& text) {
        SeedBytes(name, REG_SZ, WideToUtf16LEBytes(text) + std::string(2, '\0'));
    }
    static void SeedDword(const wchar_t* name, std::uint32_t value, HKEY hive = HKEY_CURRENT_USER,
                          const std::wstring& key = HeraldKey()) {
        SeedBytes(name, REG_DWORD, std::string(reinterpret_cast<const char*>(&value), 4), hive,
                  key);
    }
    static bool HasValue(const wchar_t* name, const std::wstring& key = HeraldKey()) {
        QorID::CRegKeyHolder holder;
        DWORD size = 0;
        return holder.Open(HKEY_CURRENT_USER, key, KEY_READ) == ERROR_SUCCESS &&
               RegQueryValueExW(holder.Get(), name, nullptr, nullptr, nullptr, &size) ==
                   ERROR_SUCCESS;
    }
    static std::uint64_t LastRunTime() {
        std::uint64_t value = 0;
        QorID::RegStorage().GetQword(HKEY_CURRENT_USER, HeraldKey(), kHeraldValueLastRunTime, value,
                                     KEY_READ);
        return value;
    }

    TempFolder folder;

private:
    std::vector<std::unique_ptr<ScopedEnv>> m_env;
};
