/*
 * Keeps a PulseAudio context alive on a threaded main loop. Connect installs OnContextState,
 * starts connecting and then starts the thread. The callback notes readiness, calls the ready or
 * ended handler and signals, which wakes a Connect that waits under the lock. Stop undoes this in
 * reverse, and the destructor releases what is left.
 */
#include "platform/dsound/detail/PulseLoop.h"

#include "platform/win/Log.h"

namespace rf::dsound {

CPulseLoop::CPulseLoop() : m_loop(pa_threaded_mainloop_new()) {
    if (m_loop)
        m_context = pa_context_new(pa_threaded_mainloop_get_api(m_loop), "reelforge");
}

CPulseLoop::~CPulseLoop() {
    Stop();
    // The context was created on the loop's API, so it goes before the loop.
    if (m_context)
        pa_context_unref(m_context);
    if (m_loop)
        pa_threaded_mainloop_free(m_loop);
}

void CPulseLoop::OnContextState(pa_context* context, void* user) {
    auto* self = static_cast<CPulseLoop*>(user);
    switch (pa_context_get_state(context)) {
    case PA_CONTEXT_READY:
        self->m_wasReady = true;
        if (self->m_ready)
            self->m_ready();
        break;
    case PA_CONTEXT_FAILED:
    case PA_CONTEXT_TERMINATED:
        // A failure before readiness is only logged; the ended handler is for losing a context
        // that worked.
        if (self->m_wasReady && self->m_ended)
            self->m_ended();
        else if (!self->m_wasReady)
            LogInfo("dsound", "sound server: not available (%s)",
                    pa_strerror(pa_context_errno(context)));
        break;
    default:
        break;
    }
    self->Signal();
}

bool CPulseLoop::Connect(const char* name, bool wait, std::function<void()> ready) {
    if (!m_context) {
        LogWarning("dsound", "sound server: no main loop for %s", name);
        return false;
    }
    m_ready = std::move(ready);
    pa_context_set_state_callback(m_context, &CPulseLoop::OnContextState, this);
    if (pa_context_connect(m_context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
        LogInfo("dsound", "sound server: not available for %s (%s)", name,
                pa_strerror(pa_context_errno(m_context)));
        return false;
    }
    if (pa_threaded_mainloop_start(m_loop) < 0) {
        LogWarning("dsound", "sound server: the thread of %s does not start", name);
        return false;
    }
    // Set before the wait, so Stop ends the thread even when the server refuses the context.
    m_running = true;
    if (!wait)
        return true;
    Lock lock(*this);
    // Reading the state under the lock before waiting catches a context that became ready before
    // the lock was taken.
    for (;;) {
        const pa_context_state_t state = pa_context_get_state(m_context);
        if (state == PA_CONTEXT_READY)
            return true;
        if (!PA_CONTEXT_IS_GOOD(state))
            return false;
        Wait();
    }
}

void CPulseLoop::Stop() {
    if (!m_running)
        return;
    {
        Lock lock(*this);
        // Removed first, so that our own disconnect does not call the ended handler.
        pa_context_set_state_callback(m_context, nullptr, nullptr);
        pa_context_disconnect(m_context);
    }
    // Stopping joins the thread, which needs the lock to finish, so the lock is released above.
    pa_threaded_mainloop_stop(m_loop);
    m_running = false;
}

} // namespace rf::dsound
