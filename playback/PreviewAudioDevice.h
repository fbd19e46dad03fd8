// PreviewAudioDevice: the timeline preview's sound device, over SDL's legacy open (device 1,
// which nothing else in the editor uses).
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

using PreviewAudioCallbackFunction = void (*)(void* user, std::uint8_t* stream, int length);

// What opens, pauses and closes the device; SDL in the program, a hand-driven stand-in in tests.
class IPreviewAudioBackend {
public:
    virtual ~IPreviewAudioBackend() = default;
    // 16-bit signed native-endian samples, the given rate and channel count, buffers of
    // `samples` sample frames; starts paused. False when the device cannot be had (logged).
    virtual bool Open(int rate, int channels, int samples, PreviewAudioCallbackFunction callback,
                      void* user) = 0;
    virtual void Close() = 0;
    virtual void Pause(int pause) = 0;
};

// SDL's audio subsystem, initialised at each open and quit at each close.
std::shared_ptr<IPreviewAudioBackend> MakeSdlPreviewAudioBackend();

class PreviewAudioDevice {
public:
    explicit PreviewAudioDevice(std::shared_ptr<IPreviewAudioBackend> backend);
    ~PreviewAudioDevice();
    PreviewAudioDevice(const PreviewAudioDevice&) = delete;
    PreviewAudioDevice& operator=(const PreviewAudioDevice&) = delete;

    // Closes an open device first. 1 on success, 0 on failure.
    int Open(int rate, int channels, PreviewAudioCallbackFunction callback, void* user);
    void Close();
    void Pause(int pause);

    bool IsOpen() const { return m_open != 0; }
    int GetRate() const { return m_rate; }
    int GetChannels() const { return m_channels; }

    static constexpr int kBufferSampleFrames = 1024;

private:
    std::shared_ptr<IPreviewAudioBackend> m_backend;
    // Read by the frame clock and the sound callback while the main thread opens and closes.
    std::atomic<int> m_open{0};
    int m_rate = 0;
    int m_channels = 0;
    PreviewAudioCallbackFunction m_callback = nullptr;
    void* m_user = nullptr;
};
