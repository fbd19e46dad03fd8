// A per-thread guard for calls into code we do not control (image plug-in modules): while a
// thread runs inside RunUnderCrashGuard, SIGSEGV, SIGBUS, SIGFPE and SIGILL on that thread
// return to the guard (on the thread's alternate signal stack, made on first use) and a C++
// exception leaving the call is caught there. Faults outside a guard, or on other threads, go
// to whatever handler was installed before (the crash report) or end the process.
//
// A caught fault leaves the foreign code's state undefined: the caller must stop using that
// code. Never hold a lock inside the guarded call that the fault would leave taken.
#pragma once

enum class CrashGuardOutcome {
    Completed, // the call returned
    Fault,     // a processor fault inside the call
    Exception, // an exception left the call
};

// Runs call(context) under the guard; *signal (when given) gets the signal of a fault, else 0.
CrashGuardOutcome RunUnderCrashGuardRaw(void (*call)(void* context), void* context,
                                        int* signal = nullptr);

template <typename Call>
CrashGuardOutcome RunUnderCrashGuard(Call&& call, int* signal = nullptr) {
    auto invoke = [&call] { call(); };
    return RunUnderCrashGuardRaw(
        [](void* context) { (*static_cast<decltype(invoke)*>(context))(); }, &invoke, signal);
}

// Called first by every fault handler of ours: when the calling thread is inside a guard, it
// returns there and does not come back. Async-signal-safe.
void ReturnToCrashGuard(int signal);

// Whether the calling thread is inside a guarded call.
bool IsInsideCrashGuard();
