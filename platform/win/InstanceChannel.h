// Window messages from a second start of a program to its running first instance, over a
// Unix-domain socket named after the first instance's main window class, in the user's runtime
// folder with mode 0600. It stands for FindWindow + SendMessage (the bring-to-front message and
// WM_COPYDATA): the sender waits for the receiver's result, and the payload travels unchanged.
#pragma once

#include "platform/win/WinTypes.h"

#include <functional>
#include <string>
#include <string_view>
#include <sys/types.h>

struct ChannelMessage {
    UINT message = 0;
    WPARAM wParam = 0;
    ULONG_PTR dwData = 0; // WM_COPYDATA's COPYDATASTRUCT::dwData
    std::string data;     // WM_COPYDATA's bytes (cbData of them), empty otherwise
};

// The largest payload a receiver accepts; anything larger is a broken or hostile sender.
constexpr size_t kMaxChannelPayload = 1u << 20;

// Whether a connected peer may talk to us: only processes of the user we run for.
bool IsChannelPeerAllowed(int socketFd, uid_t allowedUid);

class CInstanceChannelListener {
public:
    enum class Result { Handled, TimedOut, RefusedPeer, BadMessage, Failed };

    CInstanceChannelListener() = default;
    ~CInstanceChannelListener();
    CInstanceChannelListener(const CInstanceChannelListener&) = delete;
    CInstanceChannelListener& operator=(const CInstanceChannelListener&) = delete;

    // Binds the socket of that window class name. A socket left behind by a dead instance is
    // replaced; one that a live listener answers on is not (false). Peers of another user id
    // than allowedUid are refused.
    bool Listen(std::wstring_view className, uid_t allowedUid);
    bool Listen(std::wstring_view className);

    // Waits up to timeoutMs for one sender, reads its message, answers with handler's result.
    // The handler runs on the calling thread.
    Result ServeOne(int timeoutMs, const std::function<LRESULT(const ChannelMessage&)>& handler);

    int Fd() const { return m_fd; }

private:
    int m_fd = -1;
    uid_t m_allowedUid = 0;
    std::string m_path;
};

// Sends one message to the running instance that listens under className and stores its
// result. False when no instance of ours listens there or it did not answer within timeoutMs.
bool SendToInstanceChannel(std::wstring_view className, const ChannelMessage& message,
                           LRESULT* result, int timeoutMs = 5000);
