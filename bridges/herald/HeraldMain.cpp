// herald /start | /showui: our stand-in for the maker's message centre. It fetches nothing (there
// is no update service here): "/start" gives every product the Herald values it lacks, in their
// "no update, no message" state, and an empty update file; "/showui" says that there are no
// messages. Values and files already there are never overwritten, so what a test seeds stays.
// With RF_HERALD_SWITCH_LOG set, each switch is appended to that file once its work is done.
#include "notices/RegKey.h"
#include "notices/Storage.h"
#include "notices/UpdateFolder.h"
#include "platform/mfc/MessageBox.h"
#include "platform/mfc/WinApp.h"
#include "platform/win/LockFile.h"
#include "platform/win/Log.h"
#include "platform/win/Paths.h"
#include "platform/win/TextConversion.h"
#include "shell/ProductName.h"

#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr char kLogArea[] = "herald";
constexpr const wchar_t* kProductsKey = L"Software\\Qor Systems\\QorIDHerald2\\20\\Products";
constexpr const char kEmptyManifest[] =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<updates>\r\n</updates>\r\n";

// The product keys of the installed products, the editor's first.
std::vector<std::wstring> ProductKeys() {
    std::vector<std::wstring> keys{kProductRegistryKey};
    QorID::CRegKeyHolder products;
    if (products.Open(HKEY_LOCAL_MACHINE, kProductsKey, KEY_READ) != ERROR_SUCCESS)
        return keys;
    wchar_t name[32];
    for (DWORD index = 0;; ++index) {
        DWORD chars = 32;
        if (RegEnumKeyExW(products.Get(), index, name, &chars, nullptr, nullptr, nullptr,
                          nullptr) != ERROR_SUCCESS)
            break;
        std::wstring regPath;
        QorID::RegStorage().GetString(HKEY_LOCAL_MACHINE, std::wstring(kProductsKey) + L"\\" + name,
                                      L"reg_path", regPath, KEY_READ);
        // Only keys of the user's software: the list must not steer writes elsewhere.
        if (regPath.rfind(L"Software\\", 0) == 0 && regPath != kProductRegistryKey)
            keys.push_back(regPath);
    }
    return keys;
}

bool HasValue(const std::wstring& key, const wchar_t* name) {
    QorID::CRegKeyHolder holder;
    if (holder.Open(HKEY_CURRENT_USER, key, KEY_READ) != ERROR_SUCCESS)
        return false;
    DWORD size = 0;
    return RegQueryValueExW(holder.Get(), name, nullptr, nullptr, nullptr, &size) == ERROR_SUCCESS;
}

void CreateMissingValues(const std::wstring& productKey) {
    const std::wstring key = productKey + L"\\Herald2";
    QorID::RegStorage storage;
    for (const wchar_t* text : {L"uv", L"udu"})
        if (!HasValue(key, text) &&
            !storage.SetString(HKEY_CURRENT_USER, key, text, L"", KEY_ALL_ACCESS))
            LogError(kLogArea, "\"%s\" cannot be written under %s", WideToUtf8(text).c_str(),
                     WideToUtf8(key).c_str());
    if (!HasValue(key, L"UnreadMessageCount") &&
        !storage.SetDword(HKEY_CURRENT_USER, key, L"UnreadMessageCount", 0, KEY_ALL_ACCESS))
        LogError(kLogArea, "the unread count cannot be written under %s", WideToUtf8(key).c_str());
}

void CreateEmptyManifest() {
    std::wstring folder;
    if (!GetHeraldUpdateFolder(GetUserFolder(UserFolder::LocalAppData), folder))
        return;
    const std::string path = WideToUtf8(folder + L"/" + kUpdateManifestName);
    CLockFile lock(kUpdateRepositoryLockName);
    const bool locked = lock.Lock() == CLockFile::Result::Acquired;
    if (!locked)
        LogWarning(kLogArea, "the update file is written without its lock");
    // O_EXCL: a file that is there, seeded or written by a client, stays as it is.
    const int file = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (file >= 0) {
        const ssize_t size = sizeof kEmptyManifest - 1;
        if (::write(file, kEmptyManifest, size) != size)
            LogError(kLogArea, "\"%s\" cannot be written", path.c_str());
        ::close(file);
    }
    if (locked)
        lock.Unlock();
}

void RecordSwitch(const char* switchText) {
    const char* log = std::getenv("RF_HERALD_SWITCH_LOG");
    if (!log || !*log)
        return;
    const int file = ::open(log, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (file < 0)
        return;
    const std::string line = std::string(switchText) + "\n";
    if (::write(file, line.data(), line.size()) != static_cast<ssize_t>(line.size()))
        LogError(kLogArea, "the switch log \"%s\" cannot be written", log);
    ::close(file);
}

int ShowMessageCentre(int argc, char** argv) {
    if (std::getenv("RF_HERALD_NO_WINDOW"))
        return 0;
    if (!AfxWinInit(argc, argv))
        return 1;
    MessageBox(nullptr, L"There are no messages.", L"Messages", MB_ICONINFORMATION | MB_OK);
    AfxWinTerm();
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        LogError(kLogArea, "expects one switch, /start or /showui");
        return 2;
    }
    if (std::strcmp(argv[1], "/start") == 0) {
        for (const std::wstring& key : ProductKeys())
            CreateMissingValues(key);
        CreateEmptyManifest();
        RecordSwitch(argv[1]);
        return 0;
    }
    if (std::strcmp(argv[1], "/showui") == 0) {
        RecordSwitch(argv[1]);
        return ShowMessageCentre(argc, argv);
    }
    LogError(kLogArea, "unknown switch %s", argv[1]);
    return 2;
}
