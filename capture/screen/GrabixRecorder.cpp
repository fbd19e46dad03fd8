// The screen library's entry points. The recorder calls them from its main thread, in the
// order Init, Start, (Pause)*, Stop, Wait, Free; anything out of that order is logged and
// ignored, and Wait always returns.
#include "capture/CaptureRecord.h"
#include "capture/screen/ScreenRecorder.h"
#include "platform/win/Log.h"
#include "platform/win/TextConversion.h"

#include <memory>
#include <mutex>
#include <string>

namespace {

constexpr const char* kLog = "capture";

std::mutex g_lock;
std::unique_ptr<rf::capture::ScreenRecorder> g_recorder;
std::string g_initFailure;
std::u16string g_failureText; // what GetVideoRecorderFailure answered last

} // namespace

extern "C" {

void InitVideoRecorder(RecorderSettingsRecord* record) {
    std::lock_guard lock(g_lock);
    // A new recording replaces one the host did not free.
    g_recorder.reset();
    g_initFailure.clear();
    g_recorder = rf::capture::ScreenRecorder::Create(record, &g_initFailure);
    if (!g_recorder && g_initFailure.empty())
        g_initFailure = "the screen cannot be recorded";
}

void StartVideoRecorder(void) {
    std::lock_guard lock(g_lock);
    if (!g_recorder) {
        LogError(kLog, "StartVideoRecorder: the recorder was not initialised");
        return;
    }
    g_recorder->Start();
}

void PauseVideoRecorder(void) {
    std::lock_guard lock(g_lock);
    if (g_recorder)
        g_recorder->TogglePause();
}

void StopVideoRecorder(void) {
    std::lock_guard lock(g_lock);
    if (g_recorder)
        g_recorder->Stop();
}

void WaitVideoStopEventEnd(void) {
    std::lock_guard lock(g_lock);
    if (g_recorder)
        g_recorder->Wait();
}

void SetProgressHwnd(void*) {}

void MergeVideoAndAudio(void) {}

void FreeVideoRecorder(void) {
    std::lock_guard lock(g_lock);
    g_recorder.reset();
    g_initFailure.clear();
}

const uint16_t* GetVideoRecorderFailure(void) {
    std::lock_guard lock(g_lock);
    const std::string failure = g_recorder ? g_recorder->Failure() : g_initFailure;
    g_failureText = WideToUtf16(Utf8ToWide(failure));
    return reinterpret_cast<const uint16_t*>(g_failureText.c_str());
}

} // extern "C"
