// Test helper: writes <count> REG_DWORD values "<prefix><n>" = n into one shared key, each write
// on its own, as the editor and the recorder do side by side. Exit code 0 when every write
// succeeded.
#include "platform/win/Registry.h"

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
    if (argc != 3)
        return 2;
    const std::string prefix = argv[1];
    const int count = std::atoi(argv[2]);
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\Qor Systems\\Shared", 0, nullptr,
                        REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &key,
                        nullptr) != ERROR_SUCCESS)
        return 3;
    int failures = 0;
    for (int n = 0; n < count; ++n) {
        const std::wstring name(prefix.begin(), prefix.end());
        const DWORD value = static_cast<DWORD>(n);
        if (RegSetValueExW(key, (name + std::to_wstring(n)).c_str(), 0, REG_DWORD,
                           reinterpret_cast<const BYTE*>(&value), sizeof value) != ERROR_SUCCESS)
            ++failures;
    }
    RegCloseKey(key);
    if (failures != 0)
        std::fprintf(stderr, "registry writer %s: %d writes failed\n", prefix.c_str(), failures);
    return failures == 0 ? 0 : 1;
}
