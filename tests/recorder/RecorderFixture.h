// A private registry, home and data folder for each recorder test, a mount table of the test's
// own (tests/shell/MountFixture.h) for the folder rules, and an engine whose hardware encoders the
// test chooses.
#pragma once

#include "platform/mfc/TestSupport.h"
#include "platform/win/Registry.h"
#include "platform/win/TextConversion.h"
#include "recorder/DriveLookup.h"
#include "recorder/GeneralOptions.h"
#include "recorder/KestraCaptureApp.h"
#include "tests/settings/SettingsFixture.h"
#include "tests/shell/MountFixture.h"

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <unistd.h>

// Start-up without the control panel's modal run.
inline CKestraCaptureApp::Services WithoutPanel() {
    CKestraCaptureApp::Services services;
    services.showPanel = false;
    return services;
}

// The default temporary folder's name on a mount: the user's own.
inline std::string PrivateTempName() {
    return "/KestraReelforge-" + std::to_string(geteuid());
}

class RecorderTest : public ::testing::Test {
protected:
    void SetUp() override {
        rf::mfc::test::EnsureApplication();
        RegistryCloseStore();
        m_env.push_back(
            std::make_unique<ScopedEnv>("QOR_REGISTRY_PATH", folder.File("registry.sqlite3")));
        m_env.push_back(std::make_unique<ScopedEnv>("HOME", Home()));
        m_env.push_back(std::make_unique<ScopedEnv>("XDG_CONFIG_HOME", folder.File("config")));
        m_env.push_back(std::make_unique<ScopedEnv>("XDG_DATA_HOME", folder.File("data")));
        m_env.push_back(std::make_unique<ScopedEnv>("XDG_RUNTIME_DIR", Runtime()));
        std::filesystem::create_directories(Home());
        std::filesystem::create_directories(Runtime());
        std::filesystem::permissions(Runtime(), std::filesystem::perms::owner_all);
        recorder::SetEncoderListEngine(&engine);
        UseMounts(mounts.table);
    }
    void TearDown() override {
        recorder::SetEncoderListEngine(nullptr);
        recorder::SetMountView({});
        RegistrySetCurrentUserReadOnly(false);
        RegistryCloseStore();
        m_env.clear();
    }

    std::string Home() const { return folder.File("home"); }
    std::string Runtime() const { return folder.File("run"); }
    // The mounts the folder rules and the drive lookup see from now on, each with the free space
    // given (bytes, by mount point; 1 GB when not given).
    void UseMounts(std::vector<MountEntry> table,
                   std::map<std::string, unsigned long long> freeBytes = {}) {
        recorder::MountView view;
        view.readMounts = [this] { return m_table; };
        view.sysRoot = mounts.SysRoot();
        view.home = Home();
        view.freeBytes = [free = std::move(freeBytes)](
                             const std::string& path) -> std::optional<unsigned long long> {
            const auto found = free.find(path);
            return found == free.end() ? 1ull << 30 : found->second;
        };
        m_table = std::move(table);
        recorder::SetMountView(view);
    }
    void SetMounts(std::vector<MountEntry> table) { m_table = std::move(table); }

    static HKEY Key() {
        HKEY key = nullptr;
        EXPECT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, kRecorderRegistryKey, 0, nullptr, 0,
                                  KEY_ALL_ACCESS, nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        return key;
    }
    static void StoreDword(const wchar_t* name, DWORD value) {
        HKEY key = Key();
        RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), 4);
        RegCloseKey(key);
    }
    static void StoreText(const wchar_t* name, const std::wstring& text) {
        const std::string bytes = WideToUtf16LEBytes(text) + std::string(2, '\0');
        HKEY key = Key();
        RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(bytes.data()),
                       static_cast<DWORD>(bytes.size()));
        RegCloseKey(key);
    }
    // Every value under the recorder's key, by name; empty when the key is missing.
    static std::map<std::wstring, StoredValue> Values() {
        return StoredValues(kRecorderRegistryKey);
    }
    static std::wstring StoredText(const wchar_t* name) {
        const auto values = Values();
        const auto found = values.find(name);
        if (found == values.end())
            return L"<missing>";
        std::wstring text = Utf16LEBytesToWide(found->second.bytes);
        if (!text.empty() && text.back() == L'\0')
            text.pop_back();
        return text;
    }
    static DWORD StoredDword(const wchar_t* name) {
        const auto values = Values();
        const auto found = values.find(name);
        DWORD value = 0xDEADBEEF;
        if (found != values.end() && found->second.bytes.size() == 4)
            std::memcpy(&value, found->second.bytes.data(), 4);
        return value;
    }

    TempFolder folder;
    MountFixture mounts;
    CFakeEncoderEngine engine;

private:
    std::vector<MountEntry> m_table;
    std::vector<std::unique_ptr<ScopedEnv>> m_env;
};
