// The kernel objects a thread can wait for. All of them share one state lock, so that a wait
// for several objects at once tests and takes them together.
#pragma once

#include "platform/win/KernelObject.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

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
    // A thread made suspended waits on it for its start (waits for objects have their own,
    // see Registration).
    static std::condition_variable& StateChanged();
    // Call after resuming a thread under LockState (with or without the lock held).
    static void NotifyStateChanged();

    // With the state lock held: the threads waiting for this object (Register) test their
    // objects again. Only they wake, not every waiting thread of the process.
    void NotifyWaiters();
    // A wait's own condition variable, registered with each object it waits for while it
    // lives; made and destroyed with the state lock held.
    class Registration {
    public:
        Registration(const std::vector<std::shared_ptr<CWaitableObject>>& objects,
                     std::condition_variable& wake);
        ~Registration();
        Registration(const Registration&) = delete;
        Registration& operator=(const Registration&) = delete;

    private:
        const std::vector<std::shared_ptr<CWaitableObject>>& m_objects;
        std::condition_variable& m_wake;
    };

private:
    std::vector<std::condition_variable*> m_waiters; // under the state lock
};
