#include "platform/win/Semaphore.h"

#include "platform/win/WaitableObject.h"

#include <memory>

namespace {

class CSemaphoreObject final : public CWaitableObject {
public:
    CSemaphoreObject(LONG count, LONG maximum) : m_count(count), m_maximum(maximum) {}

    bool IsSignalled() const override { return m_count > 0; }
    void OnWaitSatisfied() override { --m_count; }

    // With the state lock held.
    bool Release(LONG releaseCount, LONG& previous) {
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

} // namespace

HANDLE CreateSemaphoreW(LPSECURITY_ATTRIBUTES, LONG initialCount, LONG maximumCount, LPCWSTR name) {
    if (maximumCount <= 0 || initialCount < 0 || initialCount > maximumCount) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    if (name && *name) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return nullptr;
    }
    return CreateKernelHandle(std::make_shared<CSemaphoreObject>(initialCount, maximumCount));
}

BOOL ReleaseSemaphore(HANDLE semaphore, LONG releaseCount, LONG* previousCount) {
    auto object = FindKernelObjectAs<CSemaphoreObject>(semaphore);
    if (!object) {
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
        released = object->Release(releaseCount, previous);
    }
    if (!released) {
        SetLastError(ERROR_TOO_MANY_POSTS);
        return FALSE;
    }
    if (previousCount)
        *previousCount = previous;
    CWaitableObject::NotifyStateChanged();
    return TRUE;
}
