/*
 * Records one PulseAudio source and passes its frames, stamped with their capture time, to the
 * caller's handlers. Open connects a loop, creates the stream and waits under the loop's lock
 * until it is ready; only then are the handlers installed. From there OnRead delivers data, while
 * a failing stream or an ending server both lead to End. Calls from outside take the same lock
 * before touching the stream.
 */
#include "platform/dsound/SoundRecordStream.h"

#include "platform/dsound/detail/PulseLoop.h"
#include "platform/win/Log.h"

#include <chrono>

// OnRead subtracts the latency from this clock, so a caller can compare frame times with its own
// readings.
std::int64_t SoundClockNowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

struct CSoundRecordStream::Impl {
    rf::dsound::CPulseLoop loop;
    pa_stream* stream = nullptr;
    SoundRecordFormat format;
    SoundRecordHandlers handlers;
    bool ended = false;

    // The callbacks are cleared before the disconnect, so that closing the stream on purpose does
    // not reach OnState and get reported as an end. Stop follows outside the block, once the lock
    // is released.
    ~Impl() {
        {
            rf::dsound::CPulseLoop::Lock lock(loop);
            // Null when Open gave up before the stream was made.
            if (stream) {
                pa_stream_set_state_callback(stream, nullptr, nullptr);
                pa_stream_set_read_callback(stream, nullptr, nullptr);
                pa_stream_disconnect(stream);
                pa_stream_unref(stream);
            }
        }
        loop.Stop();
    }

    // Can be reached twice, by the stream failing and by the server ending; the flag lets the
    // handler run once.
    void End() {
        if (ended)
            return;
        ended = true;
        if (handlers.ended)
            handlers.ended();
    }

    // Converts microseconds to nanoseconds, keeping the sign PulseAudio reports separately.
    // Answers 0 while no timing data is available. The lock must be held, or the caller be a
    // callback of the loop.
    std::int64_t Latency() {
        pa_usec_t usec = 0;
        int negative = 0;
        if (pa_stream_get_latency(stream, &usec, &negative) < 0)
            return 0;
        return negative ? -static_cast<std::int64_t>(usec) * 1000
                        : static_cast<std::int64_t>(usec) * 1000;
    }

    static void OnState(pa_stream* s, void* user) {
        auto* self = static_cast<Impl*>(user);
        const pa_stream_state_t state = pa_stream_get_state(s);
        if (state == PA_STREAM_FAILED || state == PA_STREAM_TERMINATED) {
            if (self->handlers.data) // after a successful open: the source or the server went
                LogInfo("dsound", "record stream: ended (%s)",
                        pa_strerror(pa_context_errno(self->loop.Context())));
            self->End();
        }
        // Signalled on each change of state, as Open sleeps until the stream is ready or has
        // failed.
        self->loop.Signal();
    }

    static void OnRead(pa_stream* s, std::size_t, void* user) {
        auto* self = static_cast<Impl*>(user);
        const std::size_t frame = static_cast<std::size_t>(self->format.BytesPerFrame());
        // Several fragments may be waiting, so it reads until the buffer is empty. Zero bytes
        // means there is nothing to drop either.
        for (;;) {
            const void* data = nullptr;
            std::size_t bytes = 0;
            if (pa_stream_peek(s, &data, &bytes) < 0 || bytes == 0)
                return;
            // A hole (data lost in the server) carries no bytes: the times of what follows
            // tell the reader how long it was.
            if (data && self->handlers.data) {
                // With a latency of 20 ms the first frame is dated 20,000,000 ns before now. Taken
                // before the handler runs, so its running time does not shift the stamp.
                const std::int64_t first = SoundClockNowNs() - self->Latency();
                self->handlers.data(static_cast<const std::uint8_t*>(data), bytes - bytes % frame,
                                    first);
            }
            // Holes have to be dropped too, or the next peek would return the same one again.
            pa_stream_drop(s);
        }
    }
};

CSoundRecordStream::CSoundRecordStream(std::unique_ptr<Impl> impl) : m_impl(std::move(impl)) {}
CSoundRecordStream::~CSoundRecordStream() = default;

std::unique_ptr<CSoundRecordStream> CSoundRecordStream::Open(const std::string& source,
                                                             const SoundRecordFormat& format,
                                                             std::size_t fragmentBytes, bool corked,
                                                             SoundRecordHandlers handlers) {
    pa_sample_spec spec{};
    spec.format = format.bitsPerSample == 8 ? PA_SAMPLE_U8 : PA_SAMPLE_S16LE;
    spec.rate = static_cast<std::uint32_t>(format.samplesPerSecond);
    spec.channels = static_cast<std::uint8_t>(format.channels);
    // The format chosen above falls back to 16 bits for any other width, so the width itself is
    // checked here.
    if ((format.bitsPerSample != 8 && format.bitsPerSample != 16) || !pa_sample_spec_valid(&spec)) {
        LogWarning("dsound", "record stream: the format %d Hz, %d channels, %d bits is refused",
                   format.samplesPerSecond, format.channels, format.bitsPerSample);
        return nullptr;
    }
    auto impl = std::make_unique<Impl>();
    impl->format = format;
    if (!impl->loop.Connect("reelforge record"))
        return nullptr;

    // Declared after impl, so on an early return the lock is released before Impl's destructor
    // takes it again and stops the loop.
    rf::dsound::CPulseLoop::Lock lock(impl->loop);
    impl->stream = pa_stream_new(impl->loop.Context(), "record", &spec, nullptr);
    if (!impl->stream) {
        LogWarning("dsound", "record stream: cannot be made (%s)",
                   pa_strerror(pa_context_errno(impl->loop.Context())));
        return nullptr;
    }
    pa_stream_set_state_callback(impl->stream, &Impl::OnState, impl.get());
    pa_stream_set_read_callback(impl->stream, &Impl::OnRead, impl.get());
    pa_buffer_attr attr{};
    // The largest value leaves the buffer's maximum length to the server; fragsize sets how much
    // arrives at a time.
    attr.maxlength = static_cast<std::uint32_t>(-1);
    attr.fragsize = static_cast<std::uint32_t>(fragmentBytes);
    // A stream whose source goes away ends instead of moving to another source.
    const auto flags = static_cast<pa_stream_flags_t>(
        PA_STREAM_ADJUST_LATENCY | PA_STREAM_INTERPOLATE_TIMING | PA_STREAM_AUTO_TIMING_UPDATE |
        PA_STREAM_DONT_MOVE | (corked ? PA_STREAM_START_CORKED : 0));
    if (pa_stream_connect_record(impl->stream, source.c_str(), &attr, flags) < 0) {
        LogWarning("dsound", "record stream: source %s refused (%s)", source.c_str(),
                   pa_strerror(pa_context_errno(impl->loop.Context())));
        return nullptr;
    }
    // The state is read before each wait, so a stream that is already ready or failed does not
    // leave this thread sleeping.
    for (;;) {
        const pa_stream_state_t state = pa_stream_get_state(impl->stream);
        if (state == PA_STREAM_READY)
            break;
        if (state == PA_STREAM_FAILED || state == PA_STREAM_TERMINATED) {
            LogWarning("dsound", "record stream: source %s cannot be recorded (%s)", source.c_str(),
                       pa_strerror(pa_context_errno(impl->loop.Context())));
            return nullptr;
        }
        impl->loop.Wait();
    }
    // Stored only now, so a failure while opening is told by the null result and not also through
    // the ended handler.
    impl->handlers = std::move(handlers);
    // The server ending ends the stream too.
    impl->loop.SetEndedHandler([raw = impl.get()] { raw->End(); });
    // The constructor is private, which rules out make_unique.
    return std::unique_ptr<CSoundRecordStream>(new CSoundRecordStream(std::move(impl)));
}

// Sends the request and returns without waiting for the server to carry it out, so the change may
// take effect a little later.
void CSoundRecordStream::SetCorked(bool corked) {
    rf::dsound::CPulseLoop::Lock lock(m_impl->loop);
    if (pa_operation* op = pa_stream_cork(m_impl->stream, corked ? 1 : 0, nullptr, nullptr))
        pa_operation_unref(op);
}

std::int64_t CSoundRecordStream::LatencyNs() {
    rf::dsound::CPulseLoop::Lock lock(m_impl->loop);
    return m_impl->Latency();
}
