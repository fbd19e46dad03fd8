/*
 * Loads the lens-correction library from one folder and passes requests for correction objects on
 * to its factory. The constructor stops at the first failure and leaves the remaining pointers
 * null, so the bridge can still be used and CreateLensObject answers null when there is no
 * factory. Code that wants an object goes through GetLensBridge, which tries the load once.
 */
#include "develop/LensBridge.h"

#include "platform/win/DebugOutput.h"
#include "platform/win/Paths.h"
#include "platform/win/TextConversion.h"
#include "plugins/PlugInTrust.h"

#include <mutex>

LensBridge::LensBridge(const std::wstring& folder) {
    const std::string file = ModuleFileFor(kLensBridgeLibrary, folder);
    if (file.empty())
        return;
    const std::wstring path = Utf8ToWide(file);
    // A library anyone but root or the installing user could have replaced is not run.
    if (!IsTrustedPlugInFile(path)) {
        DebugPrint(L"LensBridge: %s is missing or not trusted; no automatic lens correction\n",
                   path.c_str());
        return;
    }
    module = LoadLibraryExW(path.c_str(), nullptr, 0);
    if (module == nullptr) {
        DebugPrint(L"LensBridge: %s does not load\n", path.c_str());
        return;
    }
    RetrieveLensFunDB = GetProcAddress(module, "RetrieveLensFunDB");
    CreateLensFunModWrapper = reinterpret_cast<CreateLensFunModWrapperProc>(
        GetProcAddress(module, "CreateLensFunModWrapper"));
    ReleaseLensFunDB = GetProcAddress(module, "ReleaseLensFunDB");
    if (CreateLensFunModWrapper == nullptr)
        DebugPrint(L"LensBridge: %s has no CreateLensFunModWrapper\n", path.c_str());
}

CLensFunModWrapper* LensBridge::CreateLensObject(AutoLensCorrectionParams lens) const {
    if (CreateLensFunModWrapper == nullptr)
        return nullptr;
    return CreateLensFunModWrapper(lens);
}

LensBridge& GetLensBridge() {
    // Made once, whatever the threads asking; the library stays loaded to the process's end.
    static std::once_flag once;
    static LensBridge* bridge = nullptr;
    // The other threads wait in call_once until the constructor has returned, so the plain pointer
    // is set before anyone reads it. The object is never deleted.
    std::call_once(once, [] { bridge = new LensBridge(GetProgramFolder()); });
    return *bridge;
}
