// The kernel objects a thread can wait for. All of them share one state lock, so that a wait
// for several objects at once tests and takes them together.
#pragma once

#include "platform/win/KernelObject.h"

#include <chrono>
#include <condition_variable>
#include <mutex>

class CWaitableObject : public CKernelObject {
public:
    // Both are called with the state lock held.
    virtual bool IsSignalled() const = 0;
    // Takes what a satisfied wait takes: one count of a semaphore, the signal of an auto-reset
    // event; nothing for objects that stay signalled.
    virtual void OnWaitSatisfied() {}
    // The clock time at which the object signals itself (a timer's due time); the largest
    // value for objects that only other calls signal.
    virtual std::chrono::nanoseconds SignalTime() const { return std::chrono::nanoseconds::max(); }

    static std::unique_lock<std::mutex> LockState();
    // Signalled whenever some object's state changed; waiters test their objects again.
    static std::condition_variable& StateChanged();
    // Call after changing an object's state under LockState (with or without the lock held).
    static void NotifyStateChanged();
};
