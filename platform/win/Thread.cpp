/*
 * Runs procedures on detached std::threads and stands for each with a waitable object holding its
 * suspend count, finished flag and exit code. Both creation functions go through StartThread,
 * which makes the object and its handle before the thread. The new thread waits in RunThread until
 * its suspend count is 0, runs the body, then stores the result and wakes its waiters. Creator,
 * resumer and thread share that state under the state lock of CWaitableObject. Priorities use no
 * such object: they are scheduler attributes and timer slack of the calling thread alone.
 */
#include "platform/win/Thread.h"

#include "platform/win/WaitableObject.h"

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <functional>
#include <memory>
#include <sched.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace {

std::atomic<DWORD> g_lastThreadId{0};
// 0 means no number yet. RunThread fills it for threads started here, GetCurrentThreadId for the
// others.
thread_local DWORD t_threadId = 0;

// fetch_add gives the value before the addition, so callers racing here get different numbers. The
// first gets 0 + 1 = 1, which leaves 0 free to mean "none".
DWORD NewThreadId() {
    return g_lastThreadId.fetch_add(1) + 1;
}

// OnWaitSatisfied is not overridden, so a finished thread stays signalled and any number of waits
// on it succeed.
class CThreadObject final : public CWaitableObject {
public:
    CThreadObject(DWORD id, DWORD suspendCount) : m_id(id), m_suspendCount(suspendCount) {}

    bool IsSignalled() const override { return m_finished; }

    DWORD Id() const { return m_id; }
    // The rest with the state lock held.
    bool MayRun() const { return m_suspendCount == 0; }
    // Gives the count before the call and stops at 0: a thread created suspended answers 1 and may
    // run, and a second call answers 0 and changes nothing.
    DWORD Resume() {
        const DWORD previous = m_suspendCount;
        if (m_suspendCount > 0)
            --m_suspendCount;
        return previous;
    }
    // The code and the flag change under one lock, so whoever sees the thread finished also sees
    // its result.
    void Finish(DWORD exitCode) {
        m_exitCode = exitCode;
        m_finished = true;
    }
    DWORD ExitCode() const { return m_exitCode; }

private:
    const DWORD m_id;
    DWORD m_suspendCount;
    bool m_finished = false;
    // A procedure that itself returns 259 looks the same here as one still running; a wait on the
    // handle tells them apart.
    DWORD m_exitCode = STILL_ACTIVE;
};

// The number is set before the body runs, so GetCurrentThreadId inside it agrees with the id
// handed to the creator.
void RunThread(const std::shared_ptr<CThreadObject>& thread, const std::function<DWORD()>& body) {
    t_threadId = thread->Id();
    {
        auto lock = CWaitableObject::LockState();
        // The condition is tested before sleeping, so a resume that came before this thread got
        // here is not lost. The condition variable is shared by all threads held at their start,
        // so a wake may be meant for another one.
        CWaitableObject::StateChanged().wait(lock, [&] { return thread->MayRun(); });
    }
    // Runs without the state lock, which is not recursive: the body may itself wait, resume
    // threads or ask for exit codes.
    const DWORD exitCode = body();
    {
        auto lock = CWaitableObject::LockState();
        thread->Finish(exitCode);
        thread->NotifyWaiters();
    }
}

HANDLE StartThread(std::function<DWORD()> body, bool suspended, DWORD* threadId) {
    auto thread = std::make_shared<CThreadObject>(NewThreadId(), suspended ? 1 : 0);
    HANDLE handle = CreateKernelHandle(thread);
    try {
        // Detached: the thread keeps its object alive, and its handle is what others wait on.
        std::thread([thread, body = std::move(body)] { RunThread(thread, body); }).detach();
    } catch (const std::system_error&) {
        // The handle was made before the thread, so a failed start has to close it. The error is
        // set afterwards, so that nothing done while closing can replace it.
        CloseHandle(handle);
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    if (threadId)
        *threadId = thread->Id();
    return handle;
}

} // namespace

HANDLE CreateThread(LPSECURITY_ATTRIBUTES, SIZE_T, LPTHREAD_START_ROUTINE start, LPVOID parameter,
                    DWORD creationFlags, LPDWORD threadId) {
    if (!start) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return StartThread([start, parameter] { return start(parameter); },
                       (creationFlags & CREATE_SUSPENDED) != 0, threadId);
}

std::uintptr_t _beginthreadex(void*, unsigned, unsigned (*start)(void*), void* argument,
                              unsigned initFlag, unsigned* threadId) {
    if (!start) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // StartThread writes a DWORD, while the caller's pointer is to unsigned; the id is passed on
    // only when the thread was started.
    DWORD id = 0;
    HANDLE handle = StartThread([start, argument] { return static_cast<DWORD>(start(argument)); },
                                (initFlag & CREATE_SUSPENDED) != 0, &id);
    if (handle && threadId)
        *threadId = id;
    return reinterpret_cast<std::uintptr_t>(handle);
}

DWORD ResumeThread(HANDLE handle) {
    auto thread = FindKernelObjectAs<CThreadObject>(handle);
    if (!thread) {
        SetLastError(ERROR_INVALID_HANDLE);
        return static_cast<DWORD>(-1);
    }
    DWORD previous = 0;
    {
        auto lock = CWaitableObject::LockState();
        previous = thread->Resume();
    }
    // Only the step from 1 to 0 lets a thread run. The lock is already released, so the woken
    // thread can take it at once.
    if (previous == 1)
        CWaitableObject::NotifyStateChanged();
    return previous;
}

BOOL GetExitCodeThread(HANDLE handle, LPDWORD exitCode) {
    auto thread = FindKernelObjectAs<CThreadObject>(handle);
    if (!thread || !exitCode) {
        // A bad handle is reported before a null result pointer when both are wrong.
        SetLastError(thread ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
        return FALSE;
    }
    auto lock = CWaitableObject::LockState();
    *exitCode = thread->ExitCode();
    return TRUE;
}

// A thread not started through StartThread, such as the main one, draws its number at its first
// call and keeps it.
DWORD GetCurrentThreadId() {
    if (t_threadId == 0)
        t_threadId = NewThreadId();
    return t_threadId;
}

namespace {

// The kernel's sched_attr: glibc has no wrapper for sched_setattr.
struct SchedAttr {
    // The layout is the kernel's: 24 bytes up to priority, 24 for the three times and 8 for the
    // last pair make 56, with no padding. Reordering or resizing a field would break both system
    // calls.
    std::uint32_t size;
    std::uint32_t policy;
    std::uint64_t flags;
    std::int32_t nice;
    std::uint32_t priority;
    std::uint64_t runtime, deadline, period;
    std::uint32_t utilMin, utilMax;
};

// A slice this short lets a woken thread take its processor from one that has run longer; 0
// is the scheduler's default.
constexpr std::uint64_t kShortSliceNanoseconds = 500'000;
// SCHED_FLAG_RESET_ON_FORK of the kernel's sched_attr.
constexpr std::uint64_t kResetOnFork = 0x01;
// A marker with no kernel object behind it; the priority functions recognise the calling thread by
// comparing with it.
const HANDLE kCurrentThread = reinterpret_cast<HANDLE>(std::intptr_t(-2));

} // namespace

HANDLE GetCurrentThread() {
    return kCurrentThread;
}

// Tells the priority from the slice length alone, so a thread set to THREAD_PRIORITY_ABOVE_NORMAL
// (1) reads back as THREAD_PRIORITY_HIGHEST (2), and one set below normal reads back as normal.
int GetThreadPriority(HANDLE thread) {
    SchedAttr attr{};
    if (thread != kCurrentThread) {
        SetLastError(ERROR_INVALID_HANDLE);
        return THREAD_PRIORITY_ERROR_RETURN;
    }
    if (syscall(SYS_sched_getattr, 0, &attr, sizeof attr, 0) != 0) {
        SetLastError(DWORD(errno));
        return THREAD_PRIORITY_ERROR_RETURN;
    }
    return attr.runtime == kShortSliceNanoseconds ? THREAD_PRIORITY_HIGHEST
                                                  : THREAD_PRIORITY_NORMAL;
}

// Every level above normal has the same effect: the short slice and a timer slack of one
// nanosecond. Normal and all lower levels are treated alike too.
BOOL SetThreadPriority(HANDLE thread, int priority) {
    if (thread != kCurrentThread) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    const bool raised = priority > THREAD_PRIORITY_NORMAL;
    SchedAttr attr{};
    // The present attributes are read first, so that the policy and nice value go back unchanged
    // with the new slice. Thread 0 is the caller.
    if (syscall(SYS_sched_getattr, 0, &attr, sizeof attr, 0) != 0) {
        SetLastError(DWORD(errno));
        return FALSE;
    }
    // The slice applies to the ordinary policies only; any other is left as it is.
    if (attr.policy == SCHED_OTHER || attr.policy == SCHED_BATCH) {
        attr.size = sizeof attr;
        // As on Windows, a thread it starts begins at normal priority. Only a privileged
        // thread may clear the flag once set: lowered, the thread keeps it.
        attr.flags = raised ? kResetOnFork : attr.flags & kResetOnFork;
        attr.runtime = raised ? kShortSliceNanoseconds : 0;
        if (syscall(SYS_sched_setattr, 0, &attr, 0) != 0) {
            SetLastError(DWORD(errno));
            return FALSE;
        }
    }
    // 0 gives back the process's default slack.
    if (prctl(PR_SET_TIMERSLACK, raised ? 1UL : 0UL, 0UL, 0UL, 0UL) != 0) {
        SetLastError(DWORD(errno));
        return FALSE;
    }
    return TRUE;
}
