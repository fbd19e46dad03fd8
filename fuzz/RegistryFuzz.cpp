// The registry store opened over a damaged file: the input is the file, then the store is used
// as the program uses it.
#include "fuzz/FuzzSupport.h"
#include "platform/win/Registry.h"
#include "platform/win/RegistryStore.h"

#include <filesystem>
#include <string>
#include <vector>

using namespace rf::registry;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string folder = rf::fuzz::ScratchFolder() + "/registry";
    std::error_code ignored;
    // The whole folder goes, not just the database, so that no journal SQLite left beside it
    // carries over into the next input.
    std::filesystem::remove_all(folder, ignored);
    std::filesystem::create_directories(folder, ignored);
    const std::string path = folder + "/registry.sqlite3";
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
        if (size > 0)
            std::fwrite(data, 1, size, f);
        // The file has to be closed before the store opens the same path, or buffered bytes might
        // not be on disk yet.
        std::fclose(f);
    }
    CRegistryStore store(path);
    KeyId key = 0;
    bool created = false;
    const std::vector<std::wstring> product = {L"Software", L"Qor Systems", L"Kestra Reelforge"};
    store.FindKey(kCurrentUserRoot, product, &key);
    std::wstring name;
    DWORD type = 0;
    std::string value;
    KeyInfo info;
    // The ids are tried blindly, whether or not FindKey found the product key, so rows that no
    // valid path reaches are read as well.
    for (KeyId id = 1; id < 6; ++id) {
        for (DWORD i = 0; i < 4; ++i) {
            store.EnumKey(id, i, &name);
            store.EnumValue(id, i, &name, &type, &value);
        }
        store.QueryInfo(id, &info);
        store.QueryValue(id, L"ThemeID", &type, &value);
    }
    if (store.CreateKey(kCurrentUserRoot, product, &key, &created) == ERROR_SUCCESS) {
        store.SetValue(key, L"ThemeID", REG_DWORD, std::string(4, '\1'));
        store.DeleteValue(key, L"ThemeID");
    }
    // The destructive calls come last, since emptying keys earlier would leave the reads above
    // less of the damaged data to meet.
    for (KeyId id = 3; id < 6; ++id)
        store.EmptyKey(id);
    store.DeleteKey(3, true);
    return 0;
}
