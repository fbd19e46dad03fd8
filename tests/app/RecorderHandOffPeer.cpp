// The recorder's side of the hand-off, as another process:
//   recorder_handoff_peer <map> <event> write <utf-8 path>...   writes each path in turn
//   recorder_handoff_peer <map> <event> fill <count> <char>     fills count units without a
//                                                               terminator and sets the event
//   recorder_handoff_peer <map> <event> hold <ready file>       takes the block's lock, makes
//                                                               the ready file and hangs
//   recorder_handoff_peer <map> <event> wait <ready file>       makes the ready file and waits
//                                                               on the event for good
//   recorder_handoff_peer <map> <event> set                     sets the event
//   recorder_handoff_peer <map> <event> editor <ready> <out> <class>
//                                              an editor of this session: listens for hand-offs
//                                              and on the instance channel of that window
//                                              class, appends "handoff <path>" or "channel
//                                              <bytes>" to the out file for each, makes the ready
//                                              file and runs until killed (3: the channel is
//                                              taken, another instance runs in this session)
//   recorder_handoff_peer <map> <event> second <class> <bytes>  a second start: sends the bytes
//                                                               to the first instance's channel
// Exit code 0 when every step worked.
#include "platform/win/InstanceChannel.h"
#include "platform/win/NamedEvent.h"
#include "platform/win/SharedMemory.h"
#include "platform/win/TextConversion.h"
#include "shell/RecorderHandOff.h"

#include <cstdlib>
#include <fstream>
#include <mutex>
#include <string>
#include <unistd.h>

namespace {

void MakeReadyFile(const char* path) {
    std::ofstream(path) << "ready\n";
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 4)
        return 2;
    SetRecorderHandOffNames(Utf8ToWide(argv[1]), Utf8ToWide(argv[2]));
    const std::string command = argv[3];
    if (command == "write") {
        for (int i = 4; i < argc; ++i)
            if (!WriteRecorderHandOff(Utf8ToWide(argv[i])))
                return 1;
        return 0;
    }
    if (command == "fill" && argc == 6) {
        const long count = std::strtol(argv[4], nullptr, 10);
        const std::wstring unit = Utf8ToWide(argv[5]);
        DWORD error = 0;
        auto block =
            CSharedMemory::Open(Utf8ToWide(argv[1]), kRecorderHandOffBytes, nullptr, &error);
        auto event = CNamedEvent::Open(Utf8ToWide(argv[2]), true, false, &error);
        if (!block || !event || unit.size() != 1 || count < 0 ||
            static_cast<size_t>(count) > kRecorderHandOffUnits)
            return 1;
        {
            CSharedMemory::Lock hold(*block);
            auto* p = static_cast<unsigned char*>(block->Data());
            for (long i = 0; i < count; ++i) {
                p[2 * i] = static_cast<unsigned char>(unit[0] & 0xFF);
                p[2 * i + 1] = static_cast<unsigned char>((unit[0] >> 8) & 0xFF);
            }
        }
        event->Set();
        return 0;
    }
    if (command == "hold" && argc == 5) {
        DWORD error = 0;
        auto block =
            CSharedMemory::Open(Utf8ToWide(argv[1]), kRecorderHandOffBytes, nullptr, &error);
        if (!block)
            return 1;
        CSharedMemory::Lock hold(*block);
        if (!hold.Held())
            return 1;
        MakeReadyFile(argv[4]);
        for (;;)
            pause();
    }
    if (command == "wait" && argc == 5) {
        DWORD error = 0;
        auto event = CNamedEvent::Open(Utf8ToWide(argv[2]), true, false, &error);
        if (!event)
            return 1;
        MakeReadyFile(argv[4]);
        return event->Wait(INFINITE) ? 0 : 1;
    }
    if (command == "editor" && argc == 7) {
        CInstanceChannelListener channel;
        if (!channel.Listen(Utf8ToWide(argv[6])))
            return 3;
        std::mutex lock;
        const std::string out = argv[5];
        const auto append = [&](const std::string& line) {
            std::lock_guard<std::mutex> hold(lock);
            std::ofstream(out, std::ios::app) << line << "\n";
        };
        CRecorderHandOffListener listener;
        if (!listener.HasHandOffObjects())
            return 1;
        listener.Start([&] {
            return listener.Listen(
                [&](const std::wstring& path) { append("handoff " + WideToUtf8(path)); });
        });
        MakeReadyFile(argv[4]);
        for (;;) {
            channel.ServeOne(1000, [&](const ChannelMessage& message) -> LRESULT {
                append("channel " + message.data);
                return 1;
            });
        }
    }
    if (command == "second" && argc == 6) {
        ChannelMessage message;
        message.message = 74; // WM_COPYDATA
        message.data = argv[5];
        LRESULT result = 0;
        return SendToInstanceChannel(Utf8ToWide(argv[4]), message, &result) && result == 1 ? 0 : 1;
    }
    if (command == "set") {
        DWORD error = 0;
        auto event = CNamedEvent::Open(Utf8ToWide(argv[2]), true, false, &error);
        if (!event)
            return 1;
        event->Set();
        return 0;
    }
    return 2;
}
