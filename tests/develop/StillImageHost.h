// The process's plug-in host for the still-image tests: our modules from the program folder's
// "PlugIns" and the scripted test decoder, scanned once as at start-up, with a private
// registry.
#pragma once

#include "imaging/DIBFactory.h"
#include "platform/win/Registry.h"
#include "platform/win/TextConversion.h"
#include "plugins/PlugInManager.h"
#include "tests/platform/win/TempFolder.h"

#include <dlfcn.h>
#include <mutex>
#include <string>

inline void StartStillImageHost() {
    // Tests of effects destroy the process's image factory when they end; every still test
    // wants one.
    CreateDIBFactory();
    static std::once_flag once;
    std::call_once(once, [] {
        static TempFolder folder;
        RegistryCloseStore();
        static ScopedEnv registry("QOR_REGISTRY_PATH", folder.File("registry.sqlite3"));
        CPlugInManager& manager = GetPlugInManager();
        PlugInHostParams params;
        params.companyName = L"Qor Systems";
        params.productName = L"Kestra Reelforge 4";
        params.quiet = 1;
        static int resources = 0;
        params.resourceModule = reinterpret_cast<HINSTANCE>(&resources);
        manager.Init(params, 0);
        manager.AddFolder(Utf8ToWide(RF_PROGRAM_PLUGINS_DIR).c_str());
        manager.AddFolder(Utf8ToWide(RF_TEST_MODULES_DIR "/scripted").c_str());
        manager.Scan(kDecoderKind);
    });
}

// A counter the scripted decoder exports (TM_StopCount, TM_OpenCount); the host's load of the
// module and this one share its one copy.
inline int ScriptedDecoderCount(const char* name) {
    void* module = dlopen(RF_TEST_MODULES_DIR "/scripted/ID_SCRIPTED.apl", RTLD_NOW);
    if (module == nullptr)
        return -1;
    const auto count = reinterpret_cast<int (*)()>(dlsym(module, name));
    const int value = count != nullptr ? count() : -1;
    dlclose(module);
    return value;
}
