#include "platform/win/Thread.h"

#include "platform/win/WaitableObject.h"

#include <atomic>
#include <functional>
#include <memory>
#include <system_error>
#include <thread>

namespace {

std::atomic<DWORD> g_lastThreadId{0};
thread_local DWORD t_threadId = 0;

DWORD NewThreadId() {
    return g_lastThreadId.fetch_add(1) + 1;
}

class CThreadObject final : public CWaitableObject {
public:
    CThreadObject(DWORD id, DWORD suspendCount) : m_id(id), m_suspendCount(suspendCount) {}

    bool IsSignalled() const override { return m_finished; }

    DWORD Id() const { return m_id; }
    // The rest with the state lock held.
    bool MayRun() const { return m_suspendCount == 0; }
    DWORD Resume() {
        const DWORD previous = m_suspendCount;
        if (m_suspendCount > 0)
            --m_suspendCount;
        return previous;
    }
    void Finish(DWORD exitCode) {
        m_exitCode = exitCode;
        m_finished = true;
    }
    DWORD ExitCode() const { return m_exitCode; }

private:
    const DWORD m_id;
    DWORD m_suspendCount;
    bool m_finished = false;
    DWORD m_exitCode = STILL_ACTIVE;
};

void RunThread(const std::shared_ptr<CThreadObject>& thread, const std::function<DWORD()>& body) {
    t_threadId = thread->Id();
    {
        auto lock = CWaitableObject::LockState();
        CWaitableObject::StateChanged().wait(lock, [&] { return thread->MayRun(); });
    }
    const DWORD exitCode = body();
    {
        auto lock = CWaitableObject::LockState();
        thread->Finish(exitCode);
    }
    CWaitableObject::NotifyStateChanged();
}

HANDLE StartThread(std::function<DWORD()> body, bool suspended, DWORD* threadId) {
    auto thread = std::make_shared<CThreadObject>(NewThreadId(), suspended ? 1 : 0);
    HANDLE handle = CreateKernelHandle(thread);
    try {
        // Detached: the thread keeps its object alive, and its handle is what others wait on.
        std::thread([thread, body = std::move(body)] { RunThread(thread, body); }).detach();
    } catch (const std::system_error&) {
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
    if (previous == 1)
        CWaitableObject::NotifyStateChanged();
    return previous;
}

BOOL GetExitCodeThread(HANDLE handle, LPDWORD exitCode) {
    auto thread = FindKernelObjectAs<CThreadObject>(handle);
    if (!thread || !exitCode) {
        SetLastError(thread ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
        return FALSE;
    }
    auto lock = CWaitableObject::LockState();
    *exitCode = thread->ExitCode();
    return TRUE;
}

DWORD GetCurrentThreadId() {
    if (t_threadId == 0)
        t_threadId = NewThreadId();
    return t_threadId;
}
