// The real recorder's temporary folder inside the test's own folder. For a home on the root file
// system its default is "/KestraReelforge-<uid>", one folder for every run of every test: a
// recording that a killed run left there would meet the next recorder as one not saved.
#pragma once

#include "platform/win/Registry.h"
#include "platform/win/TextConversion.h"
#include "recorder/KestraCaptureApp.h"

#include <filesystem>
#include <string>

// Makes the folder (this user's alone) and stores it in the registry that QOR_REGISTRY_PATH
// names; set that first. False when it could not be stored.
inline bool StoreRecorderTempFolder(const std::string& folder) {
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    std::filesystem::permissions(folder, std::filesystem::perms::owner_all, error);
    RegistryCloseStore();
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, kRecorderRegistryKey, 0, nullptr, 0, KEY_ALL_ACCESS,
                        nullptr, &key, nullptr) != ERROR_SUCCESS)
        return false;
    const std::string bytes = WideToUtf16LEBytes(Utf8ToWide(folder)) + std::string(2, '\0');
    const LONG stored = RegSetValueExW(key, L"ScreenCaptureTempFolder", 0, REG_SZ,
                                       reinterpret_cast<const BYTE*>(bytes.data()),
                                       static_cast<DWORD>(bytes.size()));
    RegCloseKey(key);
    // The recorder opens the store itself: ours is closed so that it reads what was written.
    RegistryCloseStore();
    return stored == ERROR_SUCCESS;
}
