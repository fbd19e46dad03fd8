/*
 * Runs one SDL output device for 16-bit sound that is pulled through a callback.
 * PreviewAudioDevice keeps the settings of the last open and a flag, and passes pause and close to
 * its backend only while that flag is set, so a repeated close does nothing.
 */
#include "playback/PreviewAudioDevice.h"

#include "platform/win/Log.h"

#include <SDL.h>

namespace {

// The legacy open always yields this device number.
constexpr SDL_AudioDeviceID kLegacyDevice = 1;

class CSdlPreviewAudioBackend final : public IPreviewAudioBackend {
public:
    bool Open(int rate, int channels, int samples, PreviewAudioCallbackFunction callback,
              void* user) override {
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
            LogError("preview", "the sound system cannot start: %s", SDL_GetError());
            return false;
        }
        SDL_AudioSpec desired{};
        desired.freq = rate;
        desired.format = AUDIO_S16SYS;
        desired.channels = static_cast<Uint8>(channels);
        desired.silence = 0;
        desired.samples = static_cast<Uint16>(samples);
        desired.callback = callback;
        desired.userdata = user;
        // No obtained format asked for: SDL converts to the desired one.
        if (SDL_OpenAudio(&desired, nullptr) < 0) {
            LogError("preview", "the sound device cannot be opened at %d Hz, %d channels: %s", rate,
                     channels, SDL_GetError());
            // Balances the SDL_InitSubSystem above. PreviewAudioDevice leaves its flag at 0 after
            // a failed open, so it would not call Close to do this.
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
            return false;
        }
        return true;
    }
    void Close() override {
        SDL_CloseAudioDevice(kLegacyDevice);
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
    // Non-zero pauses. An SDL device starts paused, so no sound is asked for until Pause(0).
    void Pause(int pause) override { SDL_PauseAudioDevice(kLegacyDevice, pause); }
};

} // namespace

std::shared_ptr<IPreviewAudioBackend> MakeSdlPreviewAudioBackend() {
    return std::make_shared<CSdlPreviewAudioBackend>();
}

PreviewAudioDevice::PreviewAudioDevice(std::shared_ptr<IPreviewAudioBackend> backend)
    : m_backend(std::move(backend)) {}

PreviewAudioDevice::~PreviewAudioDevice() {
    Close();
}

int PreviewAudioDevice::Open(int rate, int channels, PreviewAudioCallbackFunction callback,
                             void* user) {
    m_rate = rate;
    // Keeps the low byte, which is what SDL's 8-bit channel field can hold: 258 becomes 2.
    m_channels = channels & 0xFF;
    m_callback = callback;
    m_user = user;
    // Must come before the new open, because SDL_OpenAudio refuses while the legacy device is in
    // use.
    Close();
    if (!m_backend || !m_backend->Open(m_rate, m_channels, kBufferSampleFrames, m_callback, m_user))
        return 0;
    m_open = 1;
    return 1;
}

// SDL may call the callback until the device is closed, so m_user has to stay alive up to here.
void PreviewAudioDevice::Close() {
    if (!m_open)
        return;
    m_backend->Close();
    m_open = 0;
}

void PreviewAudioDevice::Pause(int pause) {
    if (m_open)
        m_backend->Pause(pause);
}
