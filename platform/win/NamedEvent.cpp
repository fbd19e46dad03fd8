#include "platform/win/NamedEvent.h"

#include <cerrno>
#include <pthread.h>
#include <time.h>

struct CNamedEvent::State {
    pthread_cond_t changed;
    uint32_t signalled;
    uint32_t manualReset;
};

namespace {

timespec DeadlineAfter(DWORD timeoutMs) {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    now.tv_sec += static_cast<time_t>(timeoutMs / 1000);
    now.tv_nsec += static_cast<long>(timeoutMs % 1000) * 1000000L;
    if (now.tv_nsec >= 1000000000L) {
        now.tv_sec += 1;
        now.tv_nsec -= 1000000000L;
    }
    return now;
}

} // namespace

CNamedEvent::CNamedEvent(std::unique_ptr<CSharedMemory> memory) : m_memory(std::move(memory)) {}
CNamedEvent::~CNamedEvent() = default;

CNamedEvent::State* CNamedEvent::StateOf() const {
    return static_cast<State*>(m_memory->Data());
}

std::unique_ptr<CNamedEvent> CNamedEvent::Open(std::wstring_view name, bool manualReset,
                                               bool initialState, DWORD* error) {
    auto memory = CSharedMemory::Open(
        name, sizeof(State),
        [&](void* bytes) {
            auto* state = static_cast<State*>(bytes);
            pthread_condattr_t attributes;
            pthread_condattr_init(&attributes);
            pthread_condattr_setpshared(&attributes, PTHREAD_PROCESS_SHARED);
            pthread_condattr_setclock(&attributes, CLOCK_MONOTONIC);
            pthread_cond_init(&state->changed, &attributes);
            pthread_condattr_destroy(&attributes);
            state->signalled = initialState ? 1 : 0;
            state->manualReset = manualReset ? 1 : 0;
        },
        error);
    if (memory == nullptr)
        return nullptr;
    return std::unique_ptr<CNamedEvent>(new CNamedEvent(std::move(memory)));
}

void CNamedEvent::Set() {
    CSharedMemory::Lock lock(*m_memory);
    StateOf()->signalled = 1;
    pthread_cond_broadcast(&StateOf()->changed);
}

void CNamedEvent::Reset() {
    CSharedMemory::Lock lock(*m_memory);
    StateOf()->signalled = 0;
}

bool CNamedEvent::IsSet() const {
    CSharedMemory::Lock lock(*m_memory);
    return StateOf()->signalled != 0;
}

bool CNamedEvent::Wait(DWORD timeoutMs) {
    State* state = StateOf();
    auto* mutex = static_cast<pthread_mutex_t*>(m_memory->NativeMutex());
    const timespec deadline = DeadlineAfter(timeoutMs == INFINITE ? 0 : timeoutMs);
    CSharedMemory::Lock lock(*m_memory);
    while (state->signalled == 0) {
        const int result = timeoutMs == INFINITE
                               ? pthread_cond_wait(&state->changed, mutex)
                               : pthread_cond_timedwait(&state->changed, mutex, &deadline);
        // A holder that died while we waited hands the lock over inconsistent; our state is a
        // flag, always valid.
        if (result == EOWNERDEAD)
            pthread_mutex_consistent(mutex);
        else if (result == ETIMEDOUT && state->signalled == 0)
            return false;
    }
    if (state->manualReset == 0)
        state->signalled = 0;
    return true;
}
