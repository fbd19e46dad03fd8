// Running a piece of work on the main thread, where every window lives, from any thread.
#pragma once

#include <functional>

// On the main thread the work runs at once; from another thread it is queued to the main
// thread's event loop and the caller goes on. False (and nothing runs) without an application.
bool CallOnMainThread(std::function<void()> work);
// Always queued to the main thread's event loop, from any thread, the main one too (as a posted
// message is). False (and nothing runs) without an application.
bool PostToMainThread(std::function<void()> work);
// True on the application's main thread; false on any other thread and without an application.
bool IsMainThread();
// Waits until done() answers true. On the main thread the wait keeps handling the messages that
// other threads send to its windows, and only those, as a Windows thread does in a wait that
// serves sent messages: a worker blocked in SendMessage can go on and end. done() is asked again
// after each such message and every few milliseconds. On another thread it only waits.
void WaitServingSentMessages(const std::function<bool()>& done);
