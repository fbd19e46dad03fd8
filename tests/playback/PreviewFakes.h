// Scripted stand-ins for the preview: a player service with numbered frames and tones, a sound
// backend driven by hand, and a view that records what it was asked.
#pragma once

#include "engine_api/PlayerService.h"
#include "engine_api/Sample.h"
#include "imaging/DIB.h"
#include "platform/win/Clock.h"
#include "playback/PreviewAudioDevice.h"
#include "playback/PreviewPresenter.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace fake {

// A counted sample: a 2 x 2 picture whose first byte is its frame number, or a stretch of
// constant sound.
class Sample final : public QorVE::QorVEMediaSample {
public:
    // Sixteen bytes are 2 x 2 pixels of four bytes, with a pitch of 8. The number is cut to one
    // byte, so frame 256 reads as 0 again. The new sample carries one reference, which belongs to
    // the caller.
    static Sample* Picture(int number) {
        auto* sample = new Sample(QorVE::kSampleKindPicture);
        sample->m_bytes.assign(16, 0);
        sample->m_bytes[0] = BYTE(number);
        return sample;
    }
    // Fills the buffer with one 16-bit value. With an odd byte count the last byte stays 0, since
    // the loop writes whole values. As with Picture, the caller owns the first reference.
    static Sample* Sound(double start, UINT bytes, std::int16_t value) {
        auto* sample = new Sample(QorVE::kSampleKindSound);
        sample->m_start = start;
        sample->m_bytes.resize(bytes);
        for (UINT i = 0; i + 1 < bytes; i += 2)
            std::memcpy(&sample->m_bytes[i], &value, 2);
        sample->m_length = bytes;
        return sample;
    }
    ULONG AddRef() override { return ULONG(++m_refs); }
    ULONG Release() override {
        // The result of this thread's own decrement is kept in a local: it decides who deletes,
        // and no member is read after the delete.
        const int left = --m_refs;
        if (left == 0)
            delete this;
        return ULONG(left);
    }
    int Kind() const override { return m_kind; }
    // Keeping shares the same object under one more reference and copies no data, so a later
    // SetRange is seen by everyone holding the sample.
    QorVEMediaSample* Keep() override {
        AddRef();
        return this;
    }
    BYTE* Pixels() override {
        return m_kind == QorVE::kSampleKindPicture ? m_bytes.data() : nullptr;
    }
    UINT ByteLength() const override { return UINT(m_bytes.size()); }
    INT Pitch() const override { return 8; }
    INT Width() const override { return m_kind == QorVE::kSampleKindPicture ? 2 : 0; }
    INT Height() const override { return m_kind == QorVE::kSampleKindPicture ? 2 : 0; }
    INT BitsPerPixel() const override { return 32; }
    // Moves with SetRange, so a reader finds the remaining bytes here, Length() of them, while
    // ByteLength() stays the size of the whole buffer.
    const BYTE* Data() const override { return m_bytes.data() + m_offset; }
    UINT Offset() const override { return m_offset; }
    UINT Length() const override { return m_length; }
    // Both values are clamped to the buffer. For 17640 bytes, SetRange(17000, 1000) leaves 640
    // bytes from 17000, and an offset past the end leaves a length of 0.
    void SetRange(UINT offset, UINT length) override {
        m_offset = std::min<UINT>(offset, UINT(m_bytes.size()));
        m_length = std::min<UINT>(length, UINT(m_bytes.size()) - m_offset);
    }
    INT SampleRate() const override { return 44100; }
    INT Channels() const override { return 2; }
    double TimeSeconds() const override { return m_start; }
    QorVE::VETimeStamp Time() const override { return QorVE::TimeStampFromSeconds(m_start, 30); }

    // The constructor and destructor keep this count, so a test that expects 0 after its teardown
    // finds a reference that was not released.
    static std::atomic<int>& Alive() {
        static std::atomic<int> alive{0};
        return alive;
    }

private:
    explicit Sample(int kind) : m_kind(kind) { ++Alive(); }
    // Private, so that a sample can't live on the stack or be deleted directly; Release is the way
    // out.
    ~Sample() { --Alive(); }
    int m_kind;
    std::atomic<int> m_refs{1};
    std::vector<BYTE> m_bytes;
    UINT m_offset = 0;
    UINT m_length = 0;
    double m_start = 0;
};

// Frames 0 .. frameCount - 1 at 30 per second on `layers` layers (layer 1 has a picture on even
// frames only), sound in tenths of a second; the engine keeps the last samples it handed out
// until the next read.
class Player final : public QorVE::QorVEPlayerService {
public:
    // By default 300 frames, which is ten seconds at 30 per second.
    explicit Player(int frameCount = 300, int layers = 2, bool sound = true)
        : m_count(frameCount), m_layers(layers), m_soundOn(sound) {}
    ~Player() { Drop(); }

    // Opening rewinds pictures and sound to the start. Samples held from before stay until the
    // next read or Drop.
    bool Open(QorVE::IQorVEUnknown*) override {
        const std::lock_guard guard(m_mutex);
        m_log.push_back("open");
        m_video = 0;
        m_sound = 0;
        return true;
    }
    // Only logged: the read positions are kept.
    void Close() override {
        const std::lock_guard guard(m_mutex);
        m_log.push_back("close");
    }
    void SetPlayEnd(const QorVE::VETimeStamp*) override {}
    // This and the other single-sample reads below report nothing, so data comes just from the
    // frame set and audio calls.
    bool NextFrame(QorVE::EngineSampleRecord*) override { return false; }
    bool DecodeSingleFrame(LPCWSTR, QorVE::VETimeStamp, int, SIZE*,
                           QorVE::QorVEMediaSample**) override {
        return false;
    }
    QorVE::VETimeStamp GetDuration() override { return {}; }
    bool ReadVideoSample(QorVE::EngineSampleRecord*) override { return false; }
    bool ReadSoundSample(QorVE::EngineSampleRecord*) override { return false; }
    // The end is checked before the held pictures are released, so the last frame's pictures stay
    // valid after the read that returns false. A reader that needs a picture beyond the next
    // successful read must keep its own reference.
    bool ReadVideoFrameSet(QorVE::EngineFrameSetRecord* record) override {
        const std::lock_guard guard(m_mutex);
        if (m_video >= m_count)
            return false;
        for (auto* held : m_heldPictures)
            held->Release();
        m_heldPictures.clear();
        for (int layer = 0; layer < m_layers; ++layer) {
            // Layer 1 has no picture on odd frames. The null is still added to the record, so that
            // the index in `images` remains the layer number.
            Sample* picture = layer == 1 && m_video % 2 ? nullptr : Sample::Picture(m_video);
            if (picture)
                m_heldPictures.push_back(picture);
            record->images.push_back(picture);
            record->masks.push_back(nullptr);
        }
        // Whole seconds and the frame within the second: frame 65 becomes 2 seconds and 5 frames.
        record->time = QorVE::VETimeStamp{m_video / 30, m_video % 30, 0, 30};
        ++m_video;
        return true;
    }
    bool ReadAudioSample(QorVE::EngineFrameSetRecord* record) override {
        const std::lock_guard guard(m_mutex);
        // A tenth of a second is three frames, so 300 frames have 100 stretches of sound, and the
        // sound ends with the pictures.
        if (!m_soundOn || m_sound * 3 >= m_count)
            return false;
        if (m_heldSound)
            m_heldSound->Release();
        m_heldSound = Sample::Sound(m_sound / 10.0, kTenthBytes, 1000);
        ++m_sound;
        record->images.push_back(m_heldSound);
        return true;
    }
    bool Seek(const QorVE::VETimeStamp* position) override {
        const std::lock_guard guard(m_mutex);
        const int frame = int(QorVE::TimeStampKey(*position) / 1000 * 30 / position->rate);
        m_log.push_back("seek " + std::to_string(frame));
        // Sound can start just at a tenth, so the division rounds down: a seek to frame 31 gives
        // tenth 10, at 1.0 s, slightly before the picture at 1.033 s.
        m_video = frame;
        m_sound = frame / 3;
        return true;
    }

    // Returns a copy made under the lock, so the caller can look at it while the reader threads go
    // on logging.
    std::vector<std::string> Log() const {
        const std::lock_guard guard(m_mutex);
        return m_log;
    }
    int NextVideoFrame() const {
        const std::lock_guard guard(m_mutex);
        return m_video;
    }
    // Public so that a test can release the held samples before it checks Sample::Alive(). It
    // leaves nothing held, so the call from the destructor afterwards does no harm.
    void Drop() {
        const std::lock_guard guard(m_mutex);
        for (auto* held : m_heldPictures)
            held->Release();
        m_heldPictures.clear();
        if (m_heldSound)
            m_heldSound->Release();
        m_heldSound = nullptr;
    }

    // 0.1 s at 44100 Hz is 4410 sample frames of two 16-bit channels, 4 bytes each: 17640 bytes.
    static constexpr UINT kTenthBytes = 17640;

private:
    mutable std::mutex m_mutex;
    std::vector<std::string> m_log;
    const int m_count;
    const int m_layers;
    const bool m_soundOn;
    int m_video = 0;
    int m_sound = 0;
    std::vector<Sample*> m_heldPictures;
    Sample* m_heldSound = nullptr;
};

// Opens unless told not to; the test calls the callback itself.
class AudioBackend final : public IPreviewAudioBackend {
public:
    // The attempt is logged whether or not it succeeds, and the callback is dropped because no
    // device thread runs here.
    bool Open(int rate, int channels, int samples, PreviewAudioCallbackFunction, void*) override {
        const std::lock_guard guard(m_mutex);
        log.push_back("open " + std::to_string(rate) + " " + std::to_string(channels) + " " +
                      std::to_string(samples));
        return opens;
    }
    void Close() override {
        const std::lock_guard guard(m_mutex);
        log.push_back("close");
    }
    void Pause(int pause) override {
        const std::lock_guard guard(m_mutex);
        log.push_back(pause ? "pause" : "resume");
    }
    std::vector<std::string> Log() const {
        const std::lock_guard guard(m_mutex);
        return log;
    }
    // Set to false before the device is opened to play a machine without sound.
    bool opens = true;

private:
    mutable std::mutex m_mutex;
    std::vector<std::string> log;
};

// A device that calls back on the current clock once resumed, a buffer's worth of time apart,
// but only after a start-up delay, as a sound server that is slow to deliver its first buffer.
class LateAudioBackend final : public IPreviewAudioBackend {
public:
    explicit LateAudioBackend(std::chrono::milliseconds firstBufferDelay)
        : m_delay(firstBufferDelay) {}
    ~LateAudioBackend() override { Close(); }
    bool Open(int rate, int channels, int samples, PreviewAudioCallbackFunction callback,
              void* user) override {
        // Stops and joins the thread of an earlier Open first, so the fields below change while no
        // thread reads them.
        Close();
        // Two bytes for each 16-bit value: 1024 samples on 2 channels are 4096 bytes.
        m_bytes = samples * channels * 2;
        // The time one buffer lasts: 1024 samples at 44100 Hz give 23219954 ns. The long long
        // factor keeps the product from overflowing an int.
        m_period = std::chrono::nanoseconds(1'000'000'000LL * samples / rate);
        m_callback = callback;
        m_user = user;
        m_paused = true;
        m_stop = false;
        // Started last, since Run reads the values set above.
        m_thread = std::thread([this] { Run(); });
        return true;
    }
    // May be called repeatedly or without an Open: once the thread has been joined, or if none was
    // started, nothing is left to wait for. It returns after a callback in progress has finished.
    void Close() override {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
    }
    void Pause(int pause) override { m_paused = pause != 0; }

private:
    void Run() {
        IClock& clock = CurrentClock();
        // The device is opened paused, so the delay is counted from the first resume and not from
        // Open. The wait also ends on a Close.
        while (!m_stop && m_paused)
            clock.SleepUntil(clock.Now() + std::chrono::milliseconds(1));
        auto next = clock.Now() + m_delay;
        std::vector<std::uint8_t> buffer(static_cast<std::size_t>(m_bytes));
        while (!m_stop) {
            clock.SleepUntil(next);
            // While paused the buffer is skipped but the schedule runs on, so a resume falls in
            // with the same rhythm.
            if (!m_paused && !m_stop)
                m_callback(m_user, buffer.data(), m_bytes);
            // Counted from the planned time and not from the time of waking, so a late wake-up
            // doesn't shift the callbacks after it.
            next += m_period;
        }
    }

    const std::chrono::milliseconds m_delay;
    int m_bytes = 0;
    std::chrono::nanoseconds m_period{};
    PreviewAudioCallbackFunction m_callback = nullptr;
    void* m_user = nullptr;
    std::atomic<bool> m_paused{true};
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

// Counts the requests and paints nothing. The counters are atomic and the list of ready changes
// has a mutex, so a test can read them while other threads report.
class Presenter final : public IPreviewPresenter {
public:
    void SetLayerRenderer(std::shared_ptr<CRFLayerRenderer> r) override { renderer = std::move(r); }
    void SetReady(int ready) override {
        const std::lock_guard guard(m_mutex);
        readyChanges.push_back(ready);
    }
    void Invalidate(bool) override { ++invalidations; }
    void PaintNow() override { ++paints; }
    // Adds the flag and not 1, so a call that clears the override with 0 leaves the sum alone.
    void SetDisplayTimeOverride(int flag, const CTimeStamp&) override { overrides += flag; }
    void PostToolSync() override { ++toolSyncs; }
    void PostLayoutView() override { ++layouts; }
    // A copy in order of arrival, so a test can check the sequence of changes and not just the
    // last state.
    std::vector<int> ReadyChanges() const {
        const std::lock_guard guard(m_mutex);
        return readyChanges;
    }

    std::shared_ptr<CRFLayerRenderer> renderer;
    std::atomic<int> invalidations{0}, paints{0}, overrides{0}, toolSyncs{0}, layouts{0};

private:
    mutable std::mutex m_mutex;
    std::vector<int> readyChanges;
};

} // namespace fake
