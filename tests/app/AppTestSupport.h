// What the tests of the editor program share: private registry, data, runtime, cache and temporary
// folders for one test, and a child program run while the test's event loop keeps serving.
#pragma once

#include "platform/win/Registry.h"
#include "platform/win/String.h"
#include "platform/win/TextConversion.h"
#include "tests/platform/win/KillHarness.h"
#include "tests/platform/win/TempFolder.h"

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <sys/types.h>
#include <vector>

inline CString Wide(const std::string& text) {
    return CString(Utf8ToWide(text).c_str());
}

// The names of the files in a folder, sorted.
inline std::vector<std::string> FilesIn(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// The program's key in the registry.
constexpr const wchar_t* kProgramKey = L"Software\\Qor Systems\\Kestra Reelforge\\40";

class AppFolders {
public:
    AppFolders()
        : m_registry("QOR_REGISTRY_PATH", m_folder.File("registry.sqlite3")),
          m_data("XDG_DATA_HOME", MakeFolder("data")),
          m_runtime("XDG_RUNTIME_DIR", MakeFolder("run")), m_temp("TMPDIR", MakeFolder("tmp")),
          m_cache("XDG_CACHE_HOME", MakeFolder("cache")), m_herald("RF_HERALD_PROGRAM", "") {
        RegistryCloseStore();
    }
    ~AppFolders() { RegistryCloseStore(); }
    AppFolders(const AppFolders&) = delete;
    AppFolders& operator=(const AppFolders&) = delete;

    std::string File(const std::string& name) const { return m_folder.File(name); }
    std::string Data() const { return m_folder.File("data"); }
    std::string Temp() const { return m_folder.File("tmp"); }
    std::string Cache() const { return m_folder.File("cache"); }
    std::string Registry() const { return m_folder.File("registry.sqlite3"); }

private:
    std::string MakeFolder(const char* name) {
        const std::string path = m_folder.File(name);
        mkdir(path.c_str(), 0700);
        return path;
    }

    TempFolder m_folder;
    ScopedEnv m_registry;
    ScopedEnv m_data;
    ScopedEnv m_runtime;
    ScopedEnv m_temp;
    ScopedEnv m_cache;
    // No message centre unless a test names one: a started one would outlive the test.
    ScopedEnv m_herald;
};

// Starts the program with the arguments (the program path first); its process id, or -1.
pid_t SpawnChild(const std::vector<std::string>& arguments);
// Starts the program and serves the event loop until it ends; its exit status, or -1 when it
// could not start or ended by a signal.
int RunChildServing(const std::vector<std::string>& arguments);

// What the program's own message box showed.
struct ShownBox {
    bool shown = false;
    std::wstring caption;
    std::wstring text;
    int buttonSet = -1;
    int sizeClass = -1;
    HBITMAP icon = nullptr;
};
// Ends the next program message box (CCustomMsgBox) with the result, keeping what it showed.
void AnswerNextProgramBox(int result, ShownBox* shown);

// The theme the build draws, at 96 dpi.
void UseBuiltTheme();

// Has the save helper in its role ("save" or "autosave", writing to target: the file or the
// auto-save folder) save once, then kills it at the plan's moments while it saves again and
// again, and checks after each kill that file is whole: one of the two projects the helper
// writes in turn. The plan's moments count from the helper's beginning to save (it then
// creates file + ".ready").
void KillSavesAtRandomMoments(const std::string& role, const std::string& target,
                              const std::string& file, int tracks, const KillPlan& plan);
