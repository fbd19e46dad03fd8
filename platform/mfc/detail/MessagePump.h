// The main thread's message queue over the Qt event loop: posted messages (first in, first out
// per window), sends from other threads, thread messages and the dispatch of queued messages
// through PreTranslateMessage.
#pragma once

#include "platform/mfc/WinUser.h"

#include <chrono>

class CWnd;

namespace rf::mfc::detail {

enum class QueuePriority { Sent, Posted, Timer };

// Main thread, once the application exists.
void CreateMessagePump();
void DestroyMessagePump();
bool IsMainThread();
DWORD MainThreadId();
DWORD CurrentThreadId();

// Any thread. False when there is no application to deliver to.
bool Enqueue(const MSG& msg, QueuePriority priority);
// Any thread but the main one. Blocks until the main thread has handled the message.
LRESULT SendFromOtherThread(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
// Main thread. PreTranslateMessage of the application, then the window procedure. False when
// PreTranslateMessage swallowed the message.
bool DispatchQueued(MSG& msg);
// Main thread. Runs the window procedure with the message as the current one (for Default()).
LRESULT Deliver(CWnd* wnd, UINT message, WPARAM wParam, LPARAM lParam);

// Main thread. True when a GetMessage caller waits for input: the message is kept for it.
bool HoldInput(const MSG& msg);

// Main thread. Handles the messages other threads have sent and are waiting on, then waits
// up to `limit` for another to arrive.
void ServeSentMessages(std::chrono::milliseconds limit);

// Main thread. Handles every queued event, timers due now included, until none is left.
void PumpUntilIdle();

} // namespace rf::mfc::detail
