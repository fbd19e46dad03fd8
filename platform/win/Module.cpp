/*
 * Loads, queries and frees shared objects behind the Windows module calls. A requested name is
 * first turned into a file path, then opened with dlopen, and the handle is recorded; symbol
 * lookup and freeing go ahead only for a recorded handle. Failures return null or FALSE with the
 * last error set.
 */
#include "platform/win/Module.h"

#include "platform/win/CaseMapping.h"
#include "platform/win/NoDestructor.h"
#include "platform/win/Paths.h"
#include "platform/win/TextConversion.h"

#include <dlfcn.h>
#include <mutex>
#include <unordered_set>

namespace {

// The handles we gave out, so that a stale or foreign value is refused instead of handed to
// dlclose or dlsym.
struct LoadedModules {
    std::mutex mutex;
    // A multiset because dlopen returns the same handle for a file already open and counts the
    // opens: two loads leave two entries, and the handle stays accepted until both are freed.
    std::unordered_multiset<void*> handles;
};

LoadedModules& Loaded() {
    static NoDestructor<LoadedModules> modules;
    return modules.get();
}

bool IsLoaded(void* handle) {
    LoadedModules& loaded = Loaded();
    std::lock_guard lock(loaded.mutex);
    return loaded.handles.count(handle) > 0;
}

} // namespace

std::string ModuleFileFor(std::wstring_view name, const std::wstring& folder) {
    if (name.empty())
        return {};
    if (name.front() == L'/')
        return WideToUtf8(name);
    // A relative path or a missing folder gives an empty result, which the loader reports as
    // ERROR_MOD_NOT_FOUND without calling dlopen.
    if (name.find(L'/') != std::wstring_view::npos || name.find(L'\\') != std::wstring_view::npos ||
        folder.empty())
        return {};
    std::wstring file(name);
    constexpr std::wstring_view dll = L".dll";
    // Strictly longer, so a name that is only ".dll" stays as it is; "Filter.DLL" has its last
    // four characters replaced and becomes "Filter.so".
    if (file.size() > dll.size()) {
        bool isDll = true;
        for (size_t i = 0; i < dll.size(); ++i)
            isDll = isDll && ToLowerInvariant(file[file.size() - dll.size() + i]) == dll[i];
        if (isDll)
            file.replace(file.size() - dll.size(), dll.size(), L".so");
    }
    return WideToUtf8(folder + L"/" + file);
}

HMODULE LoadLibraryFromFolder(std::wstring_view name, const std::wstring& folder) {
    const std::string file = ModuleFileFor(name, folder);
    void* handle = file.empty() ? nullptr : dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    LoadedModules& loaded = Loaded();
    std::lock_guard lock(loaded.mutex);
    loaded.handles.insert(handle);
    return static_cast<HMODULE>(handle);
}

HMODULE LoadLibraryW(LPCWSTR name) {
    if (name == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return LoadLibraryFromFolder(name, GetProgramFolder());
}

HMODULE LoadLibraryExW(LPCWSTR name, HANDLE /*reserved*/, DWORD /*flags*/) {
    // LOAD_WITH_ALTERED_SEARCH_PATH lets a module find its dependencies beside it; our modules
    // carry their own run paths, so the flag changes nothing here.
    return LoadLibraryW(name);
}

FARPROC GetProcAddress(HMODULE module, LPCSTR exportName) {
    if (module == nullptr || exportName == nullptr || !IsLoaded(module)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    void* symbol = dlsym(module, exportName);
    if (symbol == nullptr) {
        SetLastError(ERROR_PROC_NOT_FOUND);
        return nullptr;
    }
    return reinterpret_cast<FARPROC>(symbol);
}

BOOL FreeLibrary(HMODULE module) {
    {
        LoadedModules& loaded = Loaded();
        std::lock_guard lock(loaded.mutex);
        const auto found = loaded.handles.find(module);
        if (module == nullptr || found == loaded.handles.end()) {
            SetLastError(ERROR_INVALID_HANDLE);
            return FALSE;
        }
        // By iterator, which drops one entry; erasing by value would drop those of the other loads
        // too.
        loaded.handles.erase(found);
    }
    // Called after the lock is released: unloading can run the module's destructors, and one that
    // calls these functions would block on the mutex.
    dlclose(module);
    return TRUE;
}
