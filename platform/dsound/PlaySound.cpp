/*
 * Plays a WAV file through SDL's queued audio, either on the calling thread until the queue has
 * drained or on a detached thread. Both ways end in PlayToEnd, which opens and closes its own
 * audio subsystem and device, so overlapping sounds share no state here.
 */
#include "platform/dsound/PlaySound.h"

#include "platform/win/Log.h"
#include "platform/win/TextConversion.h"

#include <SDL2/SDL.h>
#include <string>
#include <thread>

namespace {

// Opens the audio subsystem for one sound and closes it again, so that several sounds (and
// the other users of SDL audio) count their own initialisations.
class AudioSubsystem {
public:
    AudioSubsystem() : m_ok(SDL_InitSubSystem(SDL_INIT_AUDIO) == 0) {}
    // SDL counts initialisations per subsystem, so a failed one must not be paired with a quit.
    ~AudioSubsystem() {
        if (m_ok)
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
    AudioSubsystem(const AudioSubsystem&) = delete;
    AudioSubsystem& operator=(const AudioSubsystem&) = delete;
    bool Ok() const { return m_ok; }

private:
    bool m_ok;
};

struct WavData {
    SDL_AudioSpec spec{};
    Uint8* buffer = nullptr;
    Uint32 length = 0;
    ~WavData() {
        if (buffer)
            SDL_FreeWAV(buffer);
    }
};

bool PlayToEnd(const std::string& path) {
    AudioSubsystem audio;
    if (!audio.Ok()) {
        LogError("sound", "\"%s\": no audio: %s", path.c_str(), SDL_GetError());
        return false;
    }
    WavData wav;
    if (!SDL_LoadWAV(path.c_str(), &wav.spec, &wav.buffer, &wav.length)) {
        LogError("sound", "\"%s\": %s", path.c_str(), SDL_GetError());
        return false;
    }
    // Allowing no format changes makes SDL convert to whatever the hardware needs, so the loaded
    // bytes can be queued as they are.
    const SDL_AudioDeviceID device = SDL_OpenAudioDevice(nullptr, 0, &wav.spec, nullptr, 0);
    if (device == 0) {
        LogError("sound", "\"%s\": no audio device: %s", path.c_str(), SDL_GetError());
        return false;
    }
    SDL_QueueAudio(device, wav.buffer, wav.length);
    // A device opens paused; queuing first means it has data from the moment it starts.
    SDL_PauseAudioDevice(device, 0);
    while (SDL_GetQueuedAudioSize(device) > 0)
        SDL_Delay(10);
    SDL_CloseAudioDevice(device);
    return true;
}

} // namespace

BOOL PlaySoundW(LPCWSTR sound, HMODULE, DWORD flags) {
    if (!sound)
        return TRUE;
    const std::string path = WideToUtf8(sound);
    if (flags & SND_ASYNC) {
        // The file must be readable now, so the caller learns of a missing sound.
        if (SDL_RWops* file = SDL_RWFromFile(path.c_str(), "rb")) {
            SDL_RWclose(file);
        } else {
            LogError("sound", "\"%s\": cannot be opened", path.c_str());
            return FALSE;
        }
        // The path is captured by value because the thread outlives this call. Failures from here
        // on, such as a file that is not a WAV, reach the log but not the caller.
        std::thread([path] { PlayToEnd(path); }).detach();
        return TRUE;
    }
    return PlayToEnd(path) ? TRUE : FALSE;
}
