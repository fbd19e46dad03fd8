// The screen library's entry points. The recorder calls them from its main thread, in the
// order Init, Start, (Pause)*, Stop, Wait, Free; anything out of that order is logged and
// ignored, and Wait always returns.
#include "capture/CaptureRecord.h"
#include "capture/screen/ScreenRecorder.h"
#include "platform/win/Log.h"

#include <memory>
#include <mutex>

namespace {

constexpr const char* kLog = "capture";

std::mutex g_lock;
std::unique_ptr<rf::capture::ScreenRecorder> g_recorder;

} // namespace

extern "C" {

void InitVideoRecorder(RecorderSettingsRecord* record) {
    std::lock_guard lock(g_lock);
    // A new recording replaces one the host did not free.
    g_recorder.reset();
    g_recorder = rf::capture::ScreenRecorder::Create(record);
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
}

} // extern "C"
