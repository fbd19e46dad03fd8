// A PulseAudio record stream of one source, on a thread of its own. Several streams may record
// the same source at once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

// 8 bits are unsigned, 16 bits signed little-endian, as in a PCM wave format.
struct SoundRecordFormat {
    int samplesPerSecond = 48000;
    int channels = 2;
    int bitsPerSample = 16;

    int BytesPerFrame() const { return channels * bitsPerSample / 8; }
};

struct SoundRecordHandlers {
    // Whole frames as recorded, and the steady-clock time (nanoseconds, CLOCK_MONOTONIC) at
    // which the first of them was captured.
    std::function<void(const std::uint8_t* data, std::size_t bytes, std::int64_t firstFrameNs)>
        data;
    // Once, when the stream fails: its source went away or the server ended.
    std::function<void()> ended;
};

class CSoundRecordStream {
public:
    // Records `source` (the server's source name) in `format`, delivering about
    // `fragmentBytes` at a time; a corked stream delivers nothing until it is uncorked. Null
    // (with a log line) when the server, the source or the format is refused. The handlers
    // run on the stream's thread while it holds its lock: they must not call the stream.
    static std::unique_ptr<CSoundRecordStream> Open(const std::string& source,
                                                    const SoundRecordFormat& format,
                                                    std::size_t fragmentBytes, bool corked,
                                                    SoundRecordHandlers handlers);
    // Stops the thread; never from a handler.
    ~CSoundRecordStream();
    CSoundRecordStream(const CSoundRecordStream&) = delete;
    CSoundRecordStream& operator=(const CSoundRecordStream&) = delete;

    void SetCorked(bool corked);
    // How long ago, in nanoseconds, the oldest frame not yet delivered was captured.
    std::int64_t LatencyNs();

    struct Impl;

private:
    explicit CSoundRecordStream(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> m_impl;
};

// The steady clock in nanoseconds, the clock the stream's times are on.
std::int64_t SoundClockNowNs();
