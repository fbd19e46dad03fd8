// A private registry, home and data folder for each test, an engine whose hardware encoders
// the test chooses, and helpers that read and write the product key's raw values.
#pragma once

#include "engine_api/Engine.h"
#include "platform/mfc/TestSupport.h"
#include "platform/win/Registry.h"
#include "platform/win/TextConversion.h"
#include "settings/AdvancedOptions.h"
#include "tests/platform/win/TempFolder.h"

#include <algorithm>
#include <cstring>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <string>
#include <vector>

inline constexpr const wchar_t* kProductKey = L"Software\\Qor Systems\\Kestra Reelforge\\40";

// Answers the hardware probe with the entries and the verdict a test sets.
class CFakeEncoderEngine final : public QorVE::IQorVideoEngine {
public:
    struct Entry {
        INT32 kind;
        std::wstring name;
    };
    // The verdict and the list are independent: a test can hand out entries together with a false
    // verdict, or a true one with no entries.
    void Answer(bool available, const std::vector<Entry>& entries) {
        m_available = available;
        m_entries = entries;
    }
    // Counts the probes over the whole life of the engine; Answer does not restart it, so a test
    // can tell whether a caller asked again.
    int Probes() const { return m_probes; }

    bool GetHardwareEncoders(std::vector<QorVE::HardwareEncoderEntry>& encoders) override {
        ++m_probes;
        encoders.clear();
        for (const Entry& entry : m_entries) {
            QorVE::HardwareEncoderEntry record;
            record.kind = entry.kind;
            const std::u16string name = WideToUtf16(entry.name);
            // copy writes no terminator, so the end of the text rests on what a new record holds
            // behind it. At most 259 UTF-16 units are taken: a name of 300 loses its last 41.
            name.copy(record.name, std::min<size_t>(name.size(), 259));
            encoders.push_back(record);
        }
        return m_available;
    }
    // The rest of the interface answers with null or false, so only code that probes for encoders
    // gets anything useful from this engine.
    QorVE::QorVEPlayerService* GetPlayerService() override { return nullptr; }
    QorVE::QorVEMediaInfo* OpenMediaInfo(LPCWSTR, int) override { return nullptr; }
    bool GetFileMetadata(LPCWSTR, LPCWSTR, WCHAR*, UINT) override { return false; }
    bool DecodeAudioPeaks(LPCWSTR, INT32, QorVE::QorVETranscoderCallback*, std::mutex*,
                          std::vector<INT32>*) override {
        return false;
    }
    QorVE::QorVEWebcamDevice* GetWebcamDevice() override { return nullptr; }
    QorVE::QorVETranscoder* GetTranscoder() override { return nullptr; }
    int GetModel() const override { return QorVE::kEngineModelMain; }
    void* GetEngineValue() override { return this; }

private:
    bool m_available = false;
    std::vector<Entry> m_entries;
    int m_probes = 0;
};

// One value as the registry keeps it.
struct StoredValue {
    DWORD type = REG_NONE;
    // The data exactly as stored; a text keeps its UTF-16 bytes and its terminator.
    std::string bytes;
};

// Every value of the HKEY_CURRENT_USER key, by name; empty when the key is missing.
inline std::map<std::wstring, StoredValue> StoredValues(const wchar_t* keyPath) {
    std::map<std::wstring, StoredValue> values;
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, keyPath, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return values;
    // The first call that does not succeed ends the list, normally because there are no more
    // values. A value has to fit in the 4096 bytes of data to be listed.
    for (DWORD index = 0;; ++index) {
        wchar_t name[256];
        // Both sizes are read and overwritten by the call, so they are set again on each pass. On
        // return chars leaves out the terminator, which is why the name is built from its length.
        DWORD chars = 256;
        StoredValue stored;
        BYTE data[4096];
        DWORD size = sizeof(data);
        if (RegEnumValueW(key, index, name, &chars, nullptr, &stored.type, data, &size) !=
            ERROR_SUCCESS)
            break;
        stored.bytes.assign(reinterpret_cast<const char*>(data), size);
        values[std::wstring(name, chars)] = stored;
    }
    RegCloseKey(key);
    return values;
}

// Order matters at both ends. The store is closed before the environment changes, so the next
// registry call opens the file in this test's folder, and it is closed again before the
// environment is released.
class SettingsTest : public ::testing::Test {
protected:
    void SetUp() override {
        rf::mfc::test::EnsureApplication();
        RegistryCloseStore();
        m_env.push_back(
            std::make_unique<ScopedEnv>("QOR_REGISTRY_PATH", folder.File("registry.sqlite3")));
        m_env.push_back(std::make_unique<ScopedEnv>("HOME", folder.File("home")));
        m_env.push_back(std::make_unique<ScopedEnv>("XDG_CONFIG_HOME", folder.File("config")));
        m_env.push_back(std::make_unique<ScopedEnv>("XDG_DATA_HOME", folder.File("data")));
        SetHardwareProbeEngine(&engine);
    }
    void TearDown() override {
        // The engine is a member of this fixture, so the probe must let go of the pointer before
        // the fixture is destroyed.
        SetHardwareProbeEngine(nullptr);
        // A test may have made the registry read-only; left on, that would stop the next test from
        // storing its values.
        RegistrySetCurrentUserReadOnly(false);
        RegistryCloseStore();
        m_env.clear();
    }

    std::wstring Path(const std::string& relative) const {
        return Utf8ToWide(folder.File(relative));
    }
    // Creates the key when it is missing, so values can be stored right after the key was deleted.
    // The caller closes the handle.
    static HKEY Key() {
        HKEY key = nullptr;
        EXPECT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, kProductKey, 0, nullptr, 0, KEY_ALL_ACCESS,
                                  nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        return key;
    }
    static void StoreBytes(const wchar_t* name, DWORD type, const std::string& bytes) {
        HKEY key = Key();
        RegSetValueExW(key, name, 0, type, reinterpret_cast<const BYTE*>(bytes.data()),
                       static_cast<DWORD>(bytes.size()));
        RegCloseKey(key);
    }
    static void StoreDword(const wchar_t* name, DWORD value) {
        StoreBytes(name, REG_DWORD, std::string(reinterpret_cast<const char*>(&value), 4));
    }
    static void StoreText(const wchar_t* name, const std::wstring& text) {
        // The terminator is one UTF-16 unit, two zero bytes, so even an empty text is stored with
        // two bytes of data.
        StoreBytes(name, REG_SZ, WideToUtf16LEBytes(text) + std::string(2, '\0'));
    }
    using Stored = StoredValue;
    // Every value of the product key, by name; empty when the key is missing.
    static std::map<std::wstring, Stored> Values() { return StoredValues(kProductKey); }
    // Tests the size but not the type, and leaves value untouched when it returns false, so
    // callers can preset it to notice that.
    static bool ReadDword(const wchar_t* name, DWORD& value) {
        const auto values = Values();
        const auto found = values.find(name);
        if (found == values.end() || found->second.bytes.size() != 4)
            return false;
        std::memcpy(&value, found->second.bytes.data(), 4);
        return true;
    }
    // The stored text without its terminator; "<missing>" when there is none.
    static std::wstring ReadText(const wchar_t* name) {
        const auto values = Values();
        const auto found = values.find(name);
        if (found == values.end())
            return L"<missing>";
        std::wstring text = Utf16LEBytesToWide(found->second.bytes);
        // Takes off one terminator only; further nulls at the end stay visible to the test.
        if (!text.empty() && text.back() == L'\0')
            text.pop_back();
        return text;
    }

    TempFolder folder;
    CFakeEncoderEngine engine;

private:
    std::vector<std::unique_ptr<ScopedEnv>> m_env;
};
