// Top-level windows between processes of one user: a second start of a program finds the first
// one's main window by its class name and sends it window messages, as FindWindow and
// SendMessage do across processes on Windows. The messages travel over the instance channel
// (a socket of that class name in the user's private runtime folder, peers of other users
// refused); only messages without pointers and WM_COPYDATA can cross.
#pragma once

#include "platform/mfc/WinUser.h"

#include <memory>

struct COPYDATASTRUCT {
    ULONG_PTR dwData;
    DWORD cbData;
    PVOID lpData;
};
using PCOPYDATASTRUCT = COPYDATASTRUCT*;

// Main thread. A top-level window of this process of that class (the title, when given, must
// match too); otherwise, when another process of this user listens for that class, a handle
// that stands for its window: SendMessage to it crosses to that process and waits for its
// answer. Null when neither exists.
HWND FindWindowW(LPCWSTR className, LPCWSTR windowName);
inline HWND FindWindow(LPCWSTR className, LPCWSTR windowName) {
    return FindWindowW(className, windowName);
}
// Whether the handle stands for a window of another process (from FindWindowW).
bool IsOtherProcessWindow(HWND hwnd);

namespace rf::mfc::detail {
// SendMessage's path for a window of another process: true, with the answer, when hwnd is one;
// a message that carries a pointer other than WM_COPYDATA's record is not sent (answer 0).
bool SendToOtherProcessWindow(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam,
                              LRESULT* result);
} // namespace rf::mfc::detail

// Lets the other processes of this user reach one top-level window under its class name. The
// main thread's event loop accepts each sender and hands its message to the window at once
// while the sender waits for the answer; WM_COPYDATA arrives with a COPYDATASTRUCT over the
// bytes sent, valid during the call. Stop (or the end of the object) closes the socket.
class CInstanceWindowListener {
public:
    CInstanceWindowListener();
    ~CInstanceWindowListener();
    CInstanceWindowListener(const CInstanceWindowListener&) = delete;
    CInstanceWindowListener& operator=(const CInstanceWindowListener&) = delete;

    // Main thread. False when the window has no class name, another live process listens for
    // that class already, or the socket cannot be made.
    bool Start(HWND hwnd);
    void Stop();
    bool IsListening() const { return m_impl != nullptr; }

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};
