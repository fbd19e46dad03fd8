/*
 * Creates counting semaphores and releases them, with waits going through the CWaitableObject
 * overrides. CreateSemaphoreW checks the counts, then wraps either a plain counter or a named
 * object around the same counter in a kernel handle. A satisfied wait takes one from the count;
 * ReleaseSemaphore adds to it under the shared state lock and notifies waiters before letting go.
 */
#include "platform/win/Semaphore.h"

#include "platform/win/LockFile.h"
#include "platform/win/Log.h"
#include "platform/win/WaitableObject.h"

#include <memory>

namespace {

class CSemaphoreObject final : public CWaitableObject {
public:
    CSemaphoreObject(LONG count, LONG maximum) : m_count(count), m_maximum(maximum) {}

    bool IsSignalled() const override { return m_count > 0; }
    // Takes one unit per satisfied wait. Call it only while IsSignalled() is true, or the count
    // drops below zero.
    void OnWaitSatisfied() override { --m_count; }

    // With the state lock held.
    bool Release(LONG releaseCount, LONG& previous) {
        // Written even when the release is refused; ReleaseSemaphore passes it on only after
        // success. A release is all or nothing: with count 2 and maximum 3, releasing 2 gives 4 >
        // 3, so the count stays 2.
        previous = m_count;
        // In 64 bits: a count near LONG's maximum must not wrap past the test.
        if (static_cast<long long>(m_count) + releaseCount > m_maximum)
            return false;
        m_count += releaseCount;
        return true;
    }

private:
    LONG m_count;
    const LONG m_maximum;
};

// A named semaphore: its existence between processes of the user is the lock file of its name,
// held while the first creator's handle is open. The count itself is this process's.
class CNamedSemaphoreObject final : public CWaitableObject {
public:
    CNamedSemaphoreObject(LONG count, LONG maximum, std::unique_ptr<CLockFile> lock)
        : m_semaphore(count, maximum), m_lock(std::move(lock)) {}

    bool IsSignalled() const override { return m_semaphore.IsSignalled(); }
    void OnWaitSatisfied() override { m_semaphore.OnWaitSatisfied(); }
    bool Release(LONG releaseCount, LONG& previous) {
        return m_semaphore.Release(releaseCount, previous);
    }

private:
    // Serves only as the counter and gets no handle of its own: waiters must be notified through
    // the outer object.
    CSemaphoreObject m_semaphore;
    // Null when the name was already locked elsewhere at creation.
    std::unique_ptr<CLockFile> m_lock;
};

HANDLE CreateNamedSemaphore(LONG initialCount, LONG maximumCount, LPCWSTR name) {
    auto lock = std::make_unique<CLockFile>(name);
    if (!lock->IsOpen()) {
        LogError("semaphore", "cannot open the lock file of %ls", name);
        SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
    }
    const CLockFile::Result taken = lock->TryLock();
    if (taken == CLockFile::Result::Failed) {
        LogError("semaphore", "cannot lock %s", lock->Path().c_str());
        SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
    }
    // Only the creator keeps the lock; a handle to a semaphore that exists already holds none.
    const bool existed = taken == CLockFile::Result::HeldElsewhere;
    if (existed)
        lock.reset();
    HANDLE handle = CreateKernelHandle(
        std::make_shared<CNamedSemaphoreObject>(initialCount, maximumCount, std::move(lock)));
    // Set last, so that nothing called during creation can overwrite it; success is stored too,
    // which clears a stale ERROR_ALREADY_EXISTS.
    SetLastError(existed ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
    return handle;
}

} // namespace

HANDLE CreateSemaphoreW(LPSECURITY_ATTRIBUTES, LONG initialCount, LONG maximumCount, LPCWSTR name) {
    if (maximumCount <= 0 || initialCount < 0 || initialCount > maximumCount) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // An empty name counts as no name and takes no lock file.
    if (name && *name)
        return CreateNamedSemaphore(initialCount, maximumCount, name);
    return CreateKernelHandle(std::make_shared<CSemaphoreObject>(initialCount, maximumCount));
}

BOOL ReleaseSemaphore(HANDLE semaphore, LONG releaseCount, LONG* previousCount) {
    auto plain = FindKernelObjectAs<CSemaphoreObject>(semaphore);
    // The two classes are siblings, so each needs its own lookup.
    auto named = plain ? nullptr : FindKernelObjectAs<CNamedSemaphoreObject>(semaphore);
    if (!plain && !named) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (releaseCount <= 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    LONG previous = 0;
    bool released = false;
    {
        auto lock = CWaitableObject::LockState();
        released =
            plain ? plain->Release(releaseCount, previous) : named->Release(releaseCount, previous);
        // The casts give both branches one common type, which the conditional operator needs.
        if (released)
            (plain ? static_cast<CWaitableObject&>(*plain) : static_cast<CWaitableObject&>(*named))
                .NotifyWaiters();
    }
    if (!released) {
        SetLastError(ERROR_TOO_MANY_POSTS);
        return FALSE;
    }
    if (previousCount)
        *previousCount = previous;
    return TRUE;
}
