// Test helper: the second process of the named-object and process tests.
//   lock <name>                      exit 0 acquired, 1 held elsewhere, 2 failed
//   send <class> <hex bytes>         WM_COPYDATA with those bytes; exit 0 when answered
//   shm-check <name> <size> <hex>    exit 0 when the shared bytes start with <hex>
//   shm-write <name> <size> <hex>    writes <hex> at the start of the shared bytes
//   event-wait <name> <ms>           exit 0 when the event was signalled within <ms>, else 1
//   args-to <file> <args...>         writes its arguments to <file>, one a line
#include "platform/win/InstanceChannel.h"
#include "platform/win/LockFile.h"
#include "platform/win/NamedEvent.h"
#include "platform/win/SharedMemory.h"
#include "platform/win/TextConversion.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

namespace {

std::string FromHex(const std::string& hex) {
    std::string bytes;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return bytes;
}

int Run(int argc, char** argv) {
    const std::string command = argc > 1 ? argv[1] : "";
    const std::wstring name = argc > 2 ? Utf8ToWide(argv[2]) : L"";
    if (command == "lock" && argc == 3) {
        CLockFile lock(name);
        switch (lock.TryLock()) {
        case CLockFile::Result::Acquired:
            return 0;
        case CLockFile::Result::HeldElsewhere:
            return 1;
        case CLockFile::Result::Failed:
            return 2;
        }
    }
    if (command == "send" && argc == 4) {
        ChannelMessage message;
        message.message = 74; // WM_COPYDATA
        message.data = FromHex(argv[3]);
        LRESULT result = 0;
        return SendToInstanceChannel(name, message, &result) && result == 1 ? 0 : 1;
    }
    if ((command == "shm-check" || command == "shm-write") && argc == 5) {
        DWORD error = 0;
        auto memory =
            CSharedMemory::Open(name, std::strtoul(argv[3], nullptr, 10), nullptr, &error);
        if (memory == nullptr)
            return 2;
        const std::string bytes = FromHex(argv[4]);
        if (command == "shm-write") {
            std::memcpy(memory->Data(), bytes.data(), bytes.size());
            return 0;
        }
        return std::memcmp(memory->Data(), bytes.data(), bytes.size()) == 0 ? 0 : 1;
    }
    if (command == "event-wait" && argc == 4) {
        DWORD error = 0;
        auto event = CNamedEvent::Open(name, true, false, &error);
        if (event == nullptr)
            return 2;
        return event->Wait(static_cast<DWORD>(std::strtoul(argv[3], nullptr, 10))) ? 0 : 1;
    }
    if (command == "args-to" && argc >= 3) {
        std::ofstream out(argv[2]);
        for (int i = 3; i < argc; ++i)
            out << argv[i] << '\n';
        return 0;
    }
    std::fprintf(stderr, "named_object_peer: unknown command\n");
    return 3;
}

} // namespace

int main(int argc, char** argv) {
    return Run(argc, argv);
}
