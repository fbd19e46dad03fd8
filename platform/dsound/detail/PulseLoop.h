// A PulseAudio context on a threaded main loop: the thread the streams and watches of this
// layer run their callbacks on.
#pragma once

#include <functional>
#include <pulse/pulseaudio.h>

namespace rf::dsound {

class CPulseLoop {
public:
    CPulseLoop();
    // Stop() must have been called, or Connect never succeeded.
    ~CPulseLoop();
    CPulseLoop(const CPulseLoop&) = delete;
    CPulseLoop& operator=(const CPulseLoop&) = delete;

    // Starts the thread and waits until the server takes the context; false (logged) when no
    // server answers. With `wait` false it returns once the thread runs, and `ready` is called
    // on it when the server took the context.
    bool Connect(const char* name, bool wait = true, std::function<void()> ready = {});
    // Ends the thread; never from it, and never while holding the lock.
    void Stop();

    pa_context* Context() const { return m_context; }
    pa_threaded_mainloop* Loop() const { return m_loop; }
    // Called on the thread once the context fails after it was ready.
    void SetEndedHandler(std::function<void()> ended) { m_ended = std::move(ended); }

    // Under the lock: wait for a Signal from the thread, or signal a waiting caller.
    void Wait() { pa_threaded_mainloop_wait(m_loop); }
    void Signal() { pa_threaded_mainloop_signal(m_loop, 0); }

    class Lock {
    public:
        explicit Lock(CPulseLoop& loop) : m_loop(loop.m_loop) { pa_threaded_mainloop_lock(m_loop); }
        ~Lock() { pa_threaded_mainloop_unlock(m_loop); }
        Lock(const Lock&) = delete;
        Lock& operator=(const Lock&) = delete;

    private:
        pa_threaded_mainloop* m_loop;
    };

private:
    static void OnContextState(pa_context* context, void* user);

    pa_threaded_mainloop* m_loop = nullptr;
    pa_context* m_context = nullptr;
    bool m_running = false;
    bool m_wasReady = false;
    std::function<void()> m_ready;
    std::function<void()> m_ended;
};

} // namespace rf::dsound
