/*
 * Passes single messages between processes of one user over a Unix stream socket whose path comes
 * from a class name. The listener binds the path once, then each ServeOne call accepts one
 * connection, checks the peer's user, reads a header and its data, runs the handler and writes
 * back a 64-bit result. SendToInstanceChannel is the other end, with a new connection for each
 * message. Both ends share FrameHeader, the payload limit and the deadline-bound Transfer.
 */
#include "platform/win/InstanceChannel.h"

#include "platform/win/NamedObjects.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <memory>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// Frame version 1: this header, then `size` payload bytes; the answer is one int64 result.
constexpr uint32_t kFrameMagic = 0x31434652; // "RFC1"

// Sent as raw memory in the machine's own byte order, which suffices because both ends run on one
// machine. The fields add up to 32 bytes without padding, so no uninitialised gaps are sent.
struct FrameHeader {
    uint32_t magic;
    uint32_t message;
    uint64_t wParam;
    uint64_t dwData;
    uint32_t size;
    uint32_t reserved;
};
static_assert(sizeof(FrameHeader) == 32);

class FdHolder {
public:
    explicit FdHolder(int fd = -1) : m_fd(fd) {}
    ~FdHolder() {
        if (m_fd >= 0)
            close(m_fd);
    }
    FdHolder(const FdHolder&) = delete;
    FdHolder& operator=(const FdHolder&) = delete;
    int get() const { return m_fd; }
    // Gives up ownership: the destructor then sees -1 and leaves the descriptor open for its new
    // owner.
    int release() {
        const int fd = m_fd;
        m_fd = -1;
        return fd;
    }

private:
    int m_fd;
};

bool SocketAddress(const std::string& path, sockaddr_un* address) {
    std::memset(address, 0, sizeof *address);
    address->sun_family = AF_UNIX;
    // The path must fit together with its terminating zero, so on Linux's 108-byte field 107 bytes
    // are the longest. An empty path is refused because a leading zero byte would mean an abstract
    // address, not a file.
    if (path.empty() || path.size() >= sizeof address->sun_path)
        return false;
    std::memcpy(address->sun_path, path.c_str(), path.size() + 1);
    return true;
}

bool WaitFor(int fd, short events, int timeoutMs) {
    pollfd entry{fd, events, 0};
    for (;;) {
        const int ready = poll(&entry, 1, timeoutMs);
        // A hang-up counts as ready, so the following recv can still fetch bytes sent before the
        // peer closed, or see the end.
        if (ready > 0)
            return (entry.revents & (events | POLLHUP)) != 0;
        if (ready == 0 || errno != EINTR)
            return false;
    }
}

using Deadline = std::chrono::steady_clock::time_point;

Deadline DeadlineIn(int timeoutMs) {
    return std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max(0, timeoutMs));
}

int MillisecondsLeft(Deadline deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    // Clamped at 0 because poll takes a negative timeout as "wait for ever". With 0 it still
    // reports data that is already there.
    return static_cast<int>(std::max<std::chrono::milliseconds::rep>(0, left.count()));
}

// Reads or writes exactly size bytes before the deadline: a peer that trickles its bytes
// cannot hold the other side longer than that, however many steps it takes.
bool Transfer(int fd, void* buffer, size_t size, bool reading, Deadline deadline) {
    auto* bytes = static_cast<char*>(buffer);
    while (size > 0) {
        if (!WaitFor(fd, reading ? POLLIN : POLLOUT, MillisecondsLeft(deadline)))
            return false;
        // MSG_NOSIGNAL turns a write to a closed peer into an error return; otherwise SIGPIPE
        // would by default end the process. A recv of 0 means the peer closed early and fails the
        // transfer.
        const ssize_t done =
            reading ? recv(fd, bytes, size, 0) : send(fd, bytes, size, MSG_NOSIGNAL);
        if (done < 0 && errno == EINTR)
            continue;
        if (done <= 0)
            return false;
        bytes += done;
        size -= static_cast<size_t>(done);
    }
    return true;
}

int ConnectTo(const std::string& path) {
    sockaddr_un address{};
    if (!SocketAddress(path, &address))
        return -1;
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// Applied once to reading the record and afresh to writing the answer, so the handler's own
// running time uses up neither.
constexpr int kPeerTimeoutMs = 2000;

} // namespace

// Asks the kernel for the user at the other end of the socket instead of relying on anything in
// the frame. Listener and sender both call it before exchanging data.
bool IsChannelPeerAllowed(int socketFd, uid_t allowedUid) {
    ucred credentials{};
    socklen_t size = sizeof credentials;
    if (getsockopt(socketFd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0 ||
        size != sizeof credentials)
        return false;
    return credentials.uid == allowedUid;
}

CInstanceChannelListener::~CInstanceChannelListener() {
    // Only a successful Listen sets m_fd, so an object whose Listen failed does not remove the
    // socket file of another listener.
    if (m_fd >= 0) {
        close(m_fd);
        unlink(m_path.c_str());
    }
}

bool CInstanceChannelListener::Listen(std::wstring_view className) {
    return Listen(className, geteuid());
}

bool CInstanceChannelListener::Listen(std::wstring_view className, uid_t allowedUid) {
    if (m_fd >= 0)
        return false;
    const std::string path = rf::named::RuntimeObjectPath(className);
    sockaddr_un address{};
    if (!SocketAddress(path, &address))
        return false;
    {
        // A live listener answers a connection; a dead one's file only refuses it.
        FdHolder probe(ConnectTo(path));
        if (probe.get() >= 0)
            return false;
    }
    // bind fails when the file exists, even if its listener is dead, so the leftover goes first.
    unlink(path.c_str());
    FdHolder fd(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (fd.get() < 0)
        return false;
    if (bind(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
        return false;
    // The folder is private already; the socket's own mode still guards it should the folder
    // ever be shared.
    if (chmod(path.c_str(), 0600) != 0 || listen(fd.get(), 8) != 0) {
        unlink(path.c_str());
        return false;
    }
    // The members change only once every step has succeeded; until then FdHolder closes the socket
    // on each early return.
    m_fd = fd.release();
    m_allowedUid = allowedUid;
    m_path = path;
    return true;
}

CInstanceChannelListener::Result
CInstanceChannelListener::ServeOne(int timeoutMs,
                                   const std::function<LRESULT(const ChannelMessage&)>& handler) {
    if (m_fd < 0)
        return Result::Failed;
    if (!WaitFor(m_fd, POLLIN, timeoutMs))
        return Result::TimedOut;
    FdHolder peer(accept4(m_fd, nullptr, nullptr, SOCK_CLOEXEC));
    if (peer.get() < 0)
        return Result::Failed;
    if (!IsChannelPeerAllowed(peer.get(), m_allowedUid))
        return Result::RefusedPeer;
    // One limit for the whole record, header and data.
    const Deadline recordDeadline = DeadlineIn(kPeerTimeoutMs);
    FrameHeader header{};
    // The size is checked before it is used for the resize below, so a false header cannot cause a
    // huge allocation.
    if (!Transfer(peer.get(), &header, sizeof header, true, recordDeadline) ||
        header.magic != kFrameMagic || header.size > kMaxChannelPayload)
        return Result::BadMessage;
    ChannelMessage message;
    message.message = header.message;
    message.wParam = static_cast<WPARAM>(header.wParam);
    message.dwData = static_cast<ULONG_PTR>(header.dwData);
    message.data.resize(header.size);
    if (header.size > 0 &&
        !Transfer(peer.get(), message.data.data(), header.size, true, recordDeadline))
        return Result::BadMessage;
    // The sender waits for its answer while the handler runs, so a slow handler can outlast the
    // sender's timeout. Handled means that the handler ran, whether or not the answer arrived.
    int64_t answer = handler(message);
    Transfer(peer.get(), &answer, sizeof answer, false, DeadlineIn(kPeerTimeoutMs));
    return Result::Handled;
}

bool SendToInstanceChannel(std::wstring_view className, const ChannelMessage& message,
                           LRESULT* result, int timeoutMs) {
    // ServeOne rejects a larger record anyway, so it is refused here before connecting.
    if (message.data.size() > kMaxChannelPayload)
        return false;
    FdHolder fd(ConnectTo(rf::named::RuntimeObjectPath(className)));
    if (fd.get() < 0 || !IsChannelPeerAllowed(fd.get(), geteuid()))
        return false;
    FrameHeader header{kFrameMagic,
                       message.message,
                       message.wParam,
                       message.dwData,
                       static_cast<uint32_t>(message.data.size()),
                       0};
    std::string frame(reinterpret_cast<const char*>(&header), sizeof header);
    frame += message.data;
    // Sending and waiting for the answer each get the full timeoutMs: with 1000 the two can take
    // about 2000 ms together. A false after this point does not prove that the handler did not
    // run.
    if (!Transfer(fd.get(), frame.data(), frame.size(), false, DeadlineIn(timeoutMs)))
        return false;
    int64_t answer = 0;
    if (!Transfer(fd.get(), &answer, sizeof answer, true, DeadlineIn(timeoutMs)))
        return false;
    if (result != nullptr)
        *result = static_cast<LRESULT>(answer);
    return true;
}
