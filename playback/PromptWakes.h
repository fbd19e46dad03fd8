// The preview's timing threads ask to be run as soon as they wake: woken a little late on a busy
// machine, they hand a frame or a sound late.
#pragma once

#include "platform/win/Log.h"
#include "platform/win/Thread.h"

// For the calling thread; `thread` names it in the warning when the system refuses.
inline void AskForPromptWakes(const char* thread) {
    if (!SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_HIGHEST))
        LogWarning("preview", "%s cannot be woken promptly (error %u)", thread,
                   unsigned(GetLastError()));
}

// As AskForPromptWakes, once a thread: for threads that reach here again and again.
inline void AskForPromptWakesOnce(const char* thread) {
    thread_local bool asked = false;
    if (asked)
        return;
    asked = true;
    AskForPromptWakes(thread);
}
