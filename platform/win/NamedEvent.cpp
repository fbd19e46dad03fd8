#include "platform/win/NamedEvent.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <linux/futex.h>
#include <new>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

// The state is two words that waiters sleep on with a futex, with no lock: a process-shared
// condition variable has to take its mutex again before a wait returns, so a peer that hangs
// holding the mutex, or dies inside a wait, could hold every other waiter for good.
struct CNamedEvent::State {
    std::atomic<uint32_t> signalled;
    // Bumped by each Set; the futex word waiters sleep on.
    std::atomic<uint32_t> generation;
    uint32_t manualReset;
};

namespace {

static_assert(std::atomic<uint32_t>::is_always_lock_free &&
              sizeof(std::atomic<uint32_t>) == sizeof(uint32_t));

int64_t NowMs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// Sleeps while *word still holds seen, at most timeoutMs (negative: no limit).
void SleepWhileUnchanged(std::atomic<uint32_t>* word, uint32_t seen, int64_t timeoutMs) {
    timespec relative{};
    timespec* bound = nullptr;
    if (timeoutMs >= 0) {
        relative.tv_sec = static_cast<time_t>(timeoutMs / 1000);
        relative.tv_nsec = static_cast<long>(timeoutMs % 1000) * 1000000L;
        bound = &relative;
    }
    syscall(SYS_futex, reinterpret_cast<uint32_t*>(word), FUTEX_WAIT, seen, bound, nullptr, 0);
}

void WakeAll(std::atomic<uint32_t>* word) {
    syscall(SYS_futex, reinterpret_cast<uint32_t*>(word), FUTEX_WAKE, INT_MAX, nullptr, nullptr, 0);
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
            auto* state = new (bytes) State{};
            state->signalled.store(initialState ? 1 : 0);
            state->manualReset = manualReset ? 1 : 0;
        },
        error);
    if (memory == nullptr)
        return nullptr;
    return std::unique_ptr<CNamedEvent>(new CNamedEvent(std::move(memory)));
}

void CNamedEvent::Set() {
    State* state = StateOf();
    state->signalled.store(1, std::memory_order_release);
    state->generation.fetch_add(1, std::memory_order_acq_rel);
    WakeAll(&state->generation);
}

void CNamedEvent::Reset() {
    StateOf()->signalled.store(0, std::memory_order_release);
}

bool CNamedEvent::IsSet() const {
    return StateOf()->signalled.load(std::memory_order_acquire) != 0;
}

bool CNamedEvent::TakeSignal() {
    State* state = StateOf();
    if (state->manualReset != 0)
        return state->signalled.load(std::memory_order_acquire) != 0;
    uint32_t expected = 1;
    return state->signalled.compare_exchange_strong(expected, 0, std::memory_order_acq_rel);
}

bool CNamedEvent::Wait(DWORD timeoutMs) {
    State* state = StateOf();
    const int64_t deadline = NowMs() + (timeoutMs == INFINITE ? 0 : timeoutMs);
    for (;;) {
        // Read before testing the flag: a Set in between changes it, and the sleep returns.
        const uint32_t seen = state->generation.load(std::memory_order_acquire);
        if (TakeSignal())
            return true;
        int64_t left = -1;
        if (timeoutMs != INFINITE) {
            left = deadline - NowMs();
            if (left <= 0)
                return false;
        }
        SleepWhileUnchanged(&state->generation, seen, left);
    }
}
