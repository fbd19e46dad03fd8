#include "platform/win/CrashGuard.h"

#include "platform/win/FileMapping.h"

#include <csetjmp>
#include <csignal>
#include <cxxabi.h>
#include <memory>
#include <mutex>
#include <pthread.h>

namespace {

constexpr int kGuardedSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL};
constexpr size_t kAltStackSize = 64 * 1024;

struct GuardFrame {
    sigjmp_buf resume;
    GuardFrame* outer;
};

// Read inside the signal handler: initial-exec keeps the access free of allocation.
__attribute__((tls_model("initial-exec"))) thread_local GuardFrame* t_frame = nullptr;

struct sigaction g_previous[NSIG];
std::once_flag g_installOnce;

void ForwardUnguarded(int signal, siginfo_t* info, void* context) {
    const struct sigaction& previous = g_previous[signal];
    if ((previous.sa_flags & SA_SIGINFO) != 0 && previous.sa_sigaction != nullptr) {
        previous.sa_sigaction(signal, info, context);
        return;
    }
    if ((previous.sa_flags & SA_SIGINFO) == 0 && previous.sa_handler != SIG_DFL &&
        previous.sa_handler != SIG_IGN) {
        previous.sa_handler(signal);
        return;
    }
    struct sigaction standard {};
    standard.sa_handler = SIG_DFL;
    sigemptyset(&standard.sa_mask);
    sigaction(signal, &standard, nullptr);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, signal);
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
    raise(signal);
}

void OnGuardedSignal(int signal, siginfo_t* info, void* context) {
    // A file shortened under its view is a read failure for its reader to notice, no fault.
    if (signal == SIGBUS && CoverShortenedFileViewPage(info->si_addr))
        return;
    ReturnToCrashGuard(signal);
    ForwardUnguarded(signal, info, context);
}

void InstallHandlers() {
    for (const int signal : kGuardedSignals) {
        struct sigaction action {};
        action.sa_sigaction = OnGuardedSignal;
        action.sa_flags = SA_SIGINFO | SA_ONSTACK;
        sigemptyset(&action.sa_mask);
        sigaction(signal, &action, &g_previous[signal]);
        // Handlers of ours installed before (the crash report) already return to the guard.
        if ((g_previous[signal].sa_flags & SA_SIGINFO) != 0 &&
            g_previous[signal].sa_sigaction == OnGuardedSignal)
            g_previous[signal] = {};
    }
}

// The thread's own alternate stack, so that a stack overflow inside a guarded call can still
// be caught; a thread that already has one (the main thread's crash report) keeps it.
class ThreadAltStack {
public:
    void Ensure() {
        if (m_checked)
            return;
        m_checked = true;
        stack_t current{};
        if (sigaltstack(nullptr, &current) == 0 && (current.ss_flags & SS_DISABLE) == 0)
            return;
        m_memory = std::make_unique<char[]>(kAltStackSize);
        stack_t ours{};
        ours.ss_sp = m_memory.get();
        ours.ss_size = kAltStackSize;
        if (sigaltstack(&ours, nullptr) != 0)
            m_memory.reset();
    }
    ~ThreadAltStack() {
        if (!m_memory)
            return;
        stack_t off{};
        off.ss_flags = SS_DISABLE;
        sigaltstack(&off, nullptr);
    }

private:
    bool m_checked = false;
    std::unique_ptr<char[]> m_memory;
};

thread_local ThreadAltStack t_altStack;

} // namespace

void ReturnToCrashGuard(int signal) {
    GuardFrame* const frame = t_frame;
    if (frame == nullptr)
        return;
    t_frame = frame->outer;
    siglongjmp(frame->resume, signal);
}

bool IsInsideCrashGuard() {
    return t_frame != nullptr;
}

CrashGuardOutcome RunUnderCrashGuardRaw(void (*call)(void*), void* context, int* signal) {
    std::call_once(g_installOnce, InstallHandlers);
    t_altStack.Ensure();
    if (signal != nullptr)
        *signal = 0;
    GuardFrame frame;
    frame.outer = t_frame;
    // The mask is not saved (that would cost a system call per guarded call); the caught
    // signal is unblocked below instead.
    const int caught = sigsetjmp(frame.resume, 0);
    if (caught != 0) {
        sigset_t set;
        sigemptyset(&set);
        sigaddset(&set, caught);
        pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
        if (signal != nullptr)
            *signal = caught;
        return CrashGuardOutcome::Fault;
    }
    t_frame = &frame;
    try {
        call(context);
    } catch (abi::__forced_unwind&) {
        t_frame = frame.outer;
        throw;
    } catch (...) {
        t_frame = frame.outer;
        return CrashGuardOutcome::Exception;
    }
    t_frame = frame.outer;
    return CrashGuardOutcome::Completed;
}
