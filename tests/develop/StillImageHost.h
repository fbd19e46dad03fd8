// The process's plug-in host for the still-image tests: our modules from the program folder's
// "PlugIns" and the scripted test decoder, scanned once as at start-up, with a private
// registry.
#pragma once

#include "imaging/DIBFactory.h"
#include "platform/win/Registry.h"
#include "platform/win/TextConversion.h"
#include "plugins/PlugInManager.h"
#include "tests/platform/win/TempFolder.h"
#include "tests/support/ProgramPlugIns.h"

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
        StartProgramPlugInHost({RF_TEST_MODULES_DIR "/scripted"});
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
