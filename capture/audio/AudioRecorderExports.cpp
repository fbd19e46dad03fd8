// The entry points the programs find with dlsym. The host unloads the library without a free
// call, so the last session ends (its threads joined) before Wait returns, and at the latest
// when the library is unloaded.
#include "capture/CaptureRecord.h"
#include "capture/audio/SoundCaptureSession.h"
#include "platform/win/TextConversion.h"

#include <memory>
#include <mutex>
#include <string>

namespace {

struct LibraryState {
    std::mutex mutex;
    RecorderSettingsRecord* record = nullptr;
    std::unique_ptr<CSoundCaptureSession> session;
    // The track names handed to the host: ours until the next recording or the unload.
    std::u16string microphoneName;
    std::u16string systemSoundName;
};

LibraryState& State() {
    static LibraryState state;
    return state;
}

const std::uint16_t* Units(const std::u16string& text) {
    return reinterpret_cast<const std::uint16_t*>(text.c_str());
}

} // namespace

extern "C" {

RF_CAPTURE_EXPORT void InitAudioRecorder(RecorderSettingsRecord* record) {
    LibraryState& state = State();
    std::lock_guard lock(state.mutex);
    state.session.reset();
    state.record = record;
}

RF_CAPTURE_EXPORT void StartAudioRecorder(void) {
    LibraryState& state = State();
    std::lock_guard lock(state.mutex);
    if (!state.record || state.session)
        return;
    state.session = std::make_unique<CSoundCaptureSession>(*state.record);
    state.session->Start();
}

RF_CAPTURE_EXPORT void PauseAudioRecorder(void) {
    LibraryState& state = State();
    std::lock_guard lock(state.mutex);
    if (state.session)
        state.session->TogglePause();
}

RF_CAPTURE_EXPORT void StopAudioRecorder(void) {
    LibraryState& state = State();
    std::lock_guard lock(state.mutex);
    if (state.session)
        state.session->Stop();
}

RF_CAPTURE_EXPORT void WaitAudioStopEventEnd(void) {
    LibraryState& state = State();
    std::lock_guard lock(state.mutex);
    if (!state.session)
        return;
    state.session->Wait();
    RecorderAudioBlock* sound = state.record ? state.record->sound : nullptr;
    if (sound) {
        if (!state.session->MicrophonePath().empty()) {
            state.microphoneName = WideToUtf16(Utf8ToWide(state.session->MicrophonePath()));
            sound->microphoneFile = Units(state.microphoneName);
        }
        if (!state.session->SystemSoundPath().empty()) {
            state.systemSoundName = WideToUtf16(Utf8ToWide(state.session->SystemSoundPath()));
            sound->systemSoundFile = Units(state.systemSoundName);
        }
    }
    state.session.reset();
}

} // extern "C"
