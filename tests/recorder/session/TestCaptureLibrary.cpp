// A stand-in for one capture library, built by the tests as a shared object: it writes each
// call into the file named by RF_TEST_CAPTURE_LOG, reads the record it is given and, when
// stopped, puts the working files the test made (RF_TEST_CAPTURE_VIDEO, RF_TEST_CAPTURE_WAV)
// into the record's temporary folder and names them in the record. Built as the screen library
// (RF_TEST_SCREEN, without MergeVideoAndAudio under RF_TEST_NO_MERGE) or the sound library
// (without PauseAudioRecorder under RF_TEST_NO_AUDIO_PAUSE).
#include "capture/CaptureRecord.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

namespace {

RecorderSettingsRecord* g_record = nullptr;
bool g_started = false;
std::u16string g_video;
std::u16string g_microphone;
std::u16string g_systemSound;

void Log(const std::string& line) {
    const char* path = std::getenv("RF_TEST_CAPTURE_LOG");
    if (!path)
        return;
    if (FILE* file = std::fopen(path, "a")) {
        std::fprintf(file, "%s\n", line.c_str());
        std::fclose(file);
    }
}

std::string Narrow(const uint16_t* text) {
    std::string out;
    for (; text && *text; ++text)
        out.push_back(*text < 0x80 ? static_cast<char>(*text) : '?');
    return out;
}

// Copies the test's file into the temporary folder; empty when the test gave none.
std::u16string PutWorkingFile(const char* variable, const char* name) {
    const char* source = std::getenv(variable);
    if (!source || !g_record)
        return {};
    const std::filesystem::path target = std::filesystem::path(Narrow(g_record->tempFolder)) / name;
    std::error_code error;
    std::filesystem::copy_file(source, target, std::filesystem::copy_options::overwrite_existing,
                               error);
    if (error)
        return {};
    const std::string text = target.string();
    return std::u16string(text.begin(), text.end());
}

const uint16_t* Units(const std::u16string& text) {
    return reinterpret_cast<const uint16_t*>(text.c_str());
}

} // namespace

extern "C" {

#ifdef RF_TEST_SCREEN
void InitVideoRecorder(RecorderSettingsRecord* record) {
    g_record = record;
    g_started = false;
    pthread_mutex_lock(&record->video->originLock);
    const int x = record->video->x;
    pthread_mutex_unlock(&record->video->originLock);
    Log("InitVideoRecorder " + std::to_string(record->video->width) + "x" +
        std::to_string(record->video->height) + "+" + std::to_string(x) + " at " +
        std::to_string(record->video->framesPerSecond));
}
void StartVideoRecorder(void) {
    g_started = true;
    Log("StartVideoRecorder");
}
void PauseVideoRecorder(void) {
    Log("PauseVideoRecorder");
}
void StopVideoRecorder(void) {
    Log("StopVideoRecorder");
}
void WaitVideoStopEventEnd(void) {
    Log("WaitVideoStopEventEnd");
    if (g_started && g_record) {
        g_video = PutWorkingFile("RF_TEST_CAPTURE_VIDEO", "screen-test.mp4");
        if (!g_video.empty())
            g_record->video->videoFile = Units(g_video);
    }
}
void SetProgressHwnd(void*) {
    Log("SetProgressHwnd");
}
#ifndef RF_TEST_NO_MERGE
void MergeVideoAndAudio(void) {
    Log("MergeVideoAndAudio");
}
#endif
// What RF_TEST_CAPTURE_FAILURE says, read at every call: a refused screen share at Init, one
// the desktop ended while recording.
const uint16_t* GetVideoRecorderFailure(void) {
    static std::u16string text;
    const char* failure = std::getenv("RF_TEST_CAPTURE_FAILURE");
    text = failure ? std::u16string(failure, failure + std::strlen(failure)) : std::u16string();
    return reinterpret_cast<const uint16_t*>(text.c_str());
}
void FreeVideoRecorder(void) {
    Log("FreeVideoRecorder");
    g_record = nullptr;
}
#else
void InitAudioRecorder(RecorderSettingsRecord* record) {
    g_record = record;
    g_started = false;
    Log("InitAudioRecorder " + std::to_string(record->sound->recordSystemSound) +
        std::to_string(record->sound->recordMicrophone));
}
void StartAudioRecorder(void) {
    g_started = true;
    Log("StartAudioRecorder");
}
#ifndef RF_TEST_NO_AUDIO_PAUSE
void PauseAudioRecorder(void) {
    Log("PauseAudioRecorder");
}
#endif
void StopAudioRecorder(void) {
    Log("StopAudioRecorder");
}
void WaitAudioStopEventEnd(void) {
    Log("WaitAudioStopEventEnd");
    if (!g_started || !g_record)
        return;
    RecorderAudioBlock& sound = *g_record->sound;
    if (sound.recordMicrophone) {
        g_microphone = PutWorkingFile("RF_TEST_CAPTURE_WAV", "Microphone-1.wav");
        if (!g_microphone.empty())
            sound.microphoneFile = Units(g_microphone);
    }
    if (sound.recordSystemSound) {
        if (std::getenv("RF_TEST_CAPTURE_NO_SYSTEM_SOUND")) {
            sound.systemSoundAbsent = 1;
        } else {
            g_systemSound = PutWorkingFile("RF_TEST_CAPTURE_WAV", "SystemSound-1.wav");
            if (!g_systemSound.empty())
                sound.systemSoundFile = Units(g_systemSound);
        }
    }
}
#endif

} // extern "C"
