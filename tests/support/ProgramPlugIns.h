// The plug-in host as the program starts it for tests that decode through our own image
// modules: the program folder's "PlugIns", then any further folders, scanned for decoders.
#pragma once

#include "platform/win/TextConversion.h"
#include "plugins/PlugInManager.h"

#include <initializer_list>
#include <string>

inline void StartProgramPlugInHost(std::initializer_list<const char*> moreFolders = {}) {
    PlugInHostParams params;
    params.companyName = L"Qor Systems";
    params.productName = L"Kestra Reelforge 4";
    params.quiet = 1;
    static int resources = 0;
    params.resourceModule = reinterpret_cast<HINSTANCE>(&resources);
    CPlugInManager& manager = GetPlugInManager();
    manager.Init(params, 0);
    manager.AddFolder(Utf8ToWide(RF_PROGRAM_PLUGINS_DIR).c_str());
    for (const char* folder : moreFolders)
        manager.AddFolder(Utf8ToWide(folder).c_str());
    manager.Scan(kDecoderKind);
}
