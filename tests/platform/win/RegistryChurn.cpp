// Test helper: writes into the registry until it is killed. Value "v<n>" = n for n from <first>
// on, each write on its own, with a larger value beside it and older large values deleted, so
// that the store grows, checkpoints and frees pages while it runs. After each write the store
// reported saved, "<n>\n" is appended to <acknowledgements>.
#include "platform/win/Registry.h"

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <unistd.h>

int main(int argc, char** argv) {
    if (argc != 3)
        return 2;
    const int ack = open(argv[1], O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (ack < 0)
        return 3;
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\Qor Systems\\Churn", 0, nullptr,
                        REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &key,
                        nullptr) != ERROR_SUCCESS)
        return 4;
    const std::string large(3000, 'x');
    for (long n = std::atol(argv[2]); n < 100000000; ++n) {
        const DWORD value = static_cast<DWORD>(n);
        if (RegSetValueExW(key, (L"v" + std::to_wstring(n)).c_str(), 0, REG_DWORD,
                           reinterpret_cast<const BYTE*>(&value), sizeof value) != ERROR_SUCCESS)
            return 5;
        RegSetValueExW(key, (L"b" + std::to_wstring(n)).c_str(), 0, REG_BINARY,
                       reinterpret_cast<const BYTE*>(large.data()),
                       static_cast<DWORD>(large.size()));
        if (n >= 20)
            RegDeleteValueW(key, (L"b" + std::to_wstring(n - 20)).c_str());
        const std::string line = std::to_string(n) + "\n";
        if (write(ack, line.data(), line.size()) != static_cast<ssize_t>(line.size()))
            return 6;
    }
    return 0;
}
