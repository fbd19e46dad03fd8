// The instance channel's record reader: the input is what a peer sends, after which it hangs up.
#include "fuzz/FuzzSupport.h"
#include "platform/win/InstanceChannel.h"
#include "platform/win/NamedObjects.h"

#include <cstring>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>

namespace {

CInstanceChannelListener* g_listener = nullptr;
std::string g_path;

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // A private runtime folder of this process's own.
    setenv("XDG_RUNTIME_DIR", rf::fuzz::ScratchFolder().c_str(), 1);
    chmod(rf::fuzz::ScratchFolder().c_str(), 0700);
    static CInstanceChannelListener listener;
    if (!listener.Listen(L"FuzzChannel"))
        std::abort();
    g_listener = &listener;
    g_path = rf::named::RuntimeObjectPath(L"FuzzChannel");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, g_path.c_str(), sizeof address.sun_path - 1);
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
        std::abort();
    // The socket buffer takes a record of the largest size the reader accepts at once only up
    // to its capacity; what does not fit is cut, as a peer that stops sending would be.
    std::size_t sent = 0;
    while (sent < size) {
        const ssize_t n = send(fd, data + sent, size - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n <= 0)
            break;
        sent += static_cast<std::size_t>(n);
    }
    shutdown(fd, SHUT_WR);
    g_listener->ServeOne(1000, [](const ChannelMessage& message) {
        return static_cast<LRESULT>(message.data.size());
    });
    close(fd);
    return 0;
}
