// Tests that decode through the program's own image plug-ins: a registry of their own, the
// image buffer factory and the plug-in host scanning the build's "PlugIns" folder.
#pragma once

#include "imaging/DIBFactory.h"
#include "platform/win/Registry.h"
#include "platform/win/TextConversion.h"
#include "plugins/PlugInManager.h"
#include "shell/FallbackRegKey.h"
#include "tests/platform/win/TempFolder.h"
#include "tests/plugins/modules/Fixtures.h"

#include <gtest/gtest.h>
#include <string>

namespace {

// Calling this again runs Init on the same manager, which is how SetIgnoreFileExtension gets a
// changed registry value picked up.
void StartPlugInHost() {
    PlugInHostParams params;
    params.companyName = L"Qor Systems";
    params.productName = L"Kestra Reelforge 4";
    params.quiet = 1;
    // The address of this variable stands in for a module handle. It is static so that the pointer
    // stays valid after the function returns.
    static int resources = 0;
    params.resourceModule = reinterpret_cast<HINSTANCE>(&resources);
    GetPlugInManager().Init(params, 0);
}

void SetIgnoreFileExtension(BYTE on) {
    {
        // The inner block ends the key's life before the host starts again, so Init reads the
        // registry after the write is finished.
        CFallbackRegKey key(HKEY_CURRENT_USER, kPlugInBaseKey);
        key.SetBinary(L"IgnoreFileExtension", &on, 1);
    }
    StartPlugInHost();
    ASSERT_EQ(GetPlugInManager().GetIgnoreFileExtension(), on);
}

class ImageFilesTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        s_folder = new TempFolder;
        // The store is closed before the path changes, so that a store opened earlier is not used
        // on under the new path.
        RegistryCloseStore();
        s_registry = new ScopedEnv("QOR_REGISTRY_PATH", s_folder->File("registry.sqlite3"));
        CreateDIBFactory();
        StartPlugInHost();
        GetPlugInManager().AddFolder(Utf8ToWide(RF_PROGRAM_PLUGINS_DIR).c_str());
        GetPlugInManager().Scan(kDecoderKind);
    }
    static void TearDownTestSuite() {
        delete s_registry;
        delete s_folder;
    }
    // The registry and the manager outlive a single test, so the setting goes back to 0 for the
    // next one.
    void TearDown() override { SetIgnoreFileExtension(0); }

    std::wstring Write(const std::string& name, const Bytes& bytes) {
        const std::string path = m_folder.File(name);
        WriteFile(path, bytes);
        return Utf8ToWide(path);
    }

    TempFolder m_folder;
    static inline TempFolder* s_folder = nullptr;
    static inline ScopedEnv* s_registry = nullptr;
};

} // namespace
