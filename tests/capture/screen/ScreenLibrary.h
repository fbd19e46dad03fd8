// The screen library as the recorder meets it: loaded by absolute path, its entry points found
// by name, and a settings record of the host's own making for it to read.
#pragma once

#include "capture/CaptureRecord.h"

#include <dlfcn.h>
#include <string>

namespace rf::capturetest {

// Owns everything the record points to, as the recorder's session does.
class TestRecord {
public:
    // Sets a base record for a test to adjust; fields not named here stay zero, because the three
    // blocks are value-initialised. The folder is widened one byte to one UTF-16 unit, which suits
    // ASCII paths only.
    TestRecord(const std::string& folder, int x, int y, int width, int height, int rate)
        : folder_(folder.begin(), folder.end()) {
        pthread_mutex_init(&video_.originLock, nullptr);
        record_.tempFolder = U(folder_);
        record_.targetPath = U(empty_);
        record_.thirdString = U(empty_);
        record_.constant1C = 1;
        // From here the record points into its own TestRecord, so a copy would still refer to the
        // first object's blocks and strings. Hence the deleted copy operations.
        record_.video = &video_;
        record_.sound = &sound_;
        record_.webcamSizePercent = 10;
        record_.webcamPosition = 9;
        record_.caption.position = 1;
        record_.caption.text = U(empty_);
        record_.caption.textColor = 0x00FF00;
        record_.watermark.position = 1;
        record_.watermark.opacity = 100;
        record_.watermark.imagePath = U(empty_);
        record_.timeStamp.position = 1;
        record_.timeStamp.textColor = 0x00FF00;
        record_.monitorCount = 1;
        video_.width = width;
        video_.height = height;
        video_.x = x;
        video_.y = y;
        video_.constant20 = 7000;
        video_.constant24 = 5;
        video_.constant2C = 1;
        video_.constant30 = 200;
        video_.framesPerSecond = rate;
        video_.videoFile = U(empty_);
        video_.hardwareEncoderKind = 1;
        sound_.microphoneDevice = -1;
    }
    // Destroying a mutex that is held or waited on is undefined, so whatever uses the record must
    // have finished with it by now.
    ~TestRecord() { pthread_mutex_destroy(&video_.originLock); }
    TestRecord(const TestRecord&) = delete;
    TestRecord& operator=(const TestRecord&) = delete;

    RecorderSettingsRecord* Get() { return &record_; }
    RecorderVideoBlock& Video() { return video_; }
    // Both coordinates change under one hold of the lock, so a reader that takes the same lock
    // never sees the new x with the old y.
    void MoveOrigin(int x, int y) {
        pthread_mutex_lock(&video_.originLock);
        video_.x = x;
        video_.y = y;
        pthread_mutex_unlock(&video_.originLock);
    }
    // A text the record keeps pointing to (the caption's, a path's).
    const uint16_t* Keep(const std::u16string& text) { return U(kept_[keptCount_++ % 4] = text); }
    // The file the library named, in UTF-8 (ASCII paths only, as the tests make them).
    std::string VideoFile() const {
        // Gives an empty string for a null pointer, and also before a name is put in place, since
        // videoFile starts at empty_.
        std::string name;
        for (const uint16_t* p = video_.videoFile; p && *p; ++p)
            name += char(*p);
        return name;
    }

private:
    // Lends the string's own buffer, terminator included. The pointer holds until that string is
    // changed or destroyed.
    static const uint16_t* U(const std::u16string& s) {
        return reinterpret_cast<const uint16_t*>(s.c_str());
    }
    std::u16string folder_;
    std::u16string empty_;
    // Four slots used in turn: the fifth Keep writes over the first text, so a pointer from Keep
    // is good for three further calls.
    std::u16string kept_[4];
    int keptCount_ = 0;
    RecorderSettingsRecord record_{};
    RecorderVideoBlock video_{};
    RecorderAudioBlock sound_{};
};

class ScreenLibrary {
public:
    // RTLD_NOW resolves the library's undefined functions at load, so a missing one fails here
    // with a message and not at a later call. On failure the entry points stay null.
    explicit ScreenLibrary(const std::string& path) : handle_(dlopen(path.c_str(), RTLD_NOW)) {
        if (!handle_) {
            error_ = dlerror();
            return;
        }
        init = Find<RecorderInitProc>(RF_EXPORT_INIT_VIDEO_RECORDER);
        start = Find<RecorderStepProc>(RF_EXPORT_START_VIDEO_RECORDER);
        pause = Find<RecorderStepProc>(RF_EXPORT_PAUSE_VIDEO_RECORDER);
        stop = Find<RecorderStepProc>(RF_EXPORT_STOP_VIDEO_RECORDER);
        wait = Find<RecorderStepProc>(RF_EXPORT_WAIT_VIDEO_STOP_EVENT_END);
        progress = Find<RecorderProgressWindowProc>(RF_EXPORT_SET_PROGRESS_HWND);
        merge = Find<RecorderStepProc>(RF_EXPORT_MERGE_VIDEO_AND_AUDIO);
        free = Find<RecorderStepProc>(RF_EXPORT_FREE_VIDEO_RECORDER);
        failure = Find<RecorderFailureProc>(RF_EXPORT_GET_VIDEO_RECORDER_FAILURE);
    }
    ~ScreenLibrary() {
        if (handle_)
            dlclose(handle_);
    }
    ScreenLibrary(const ScreenLibrary&) = delete;
    ScreenLibrary& operator=(const ScreenLibrary&) = delete;

    // The failure entry is not required: a library without it still counts as loaded, though
    // Error() then names it.
    bool Loaded() const {
        return handle_ && init && start && pause && stop && wait && progress && merge && free;
    }
    const std::string& Error() const { return error_; }

    RecorderInitProc init = nullptr;
    RecorderStepProc start = nullptr;
    RecorderStepProc pause = nullptr;
    RecorderStepProc stop = nullptr;
    RecorderStepProc wait = nullptr;
    RecorderProgressWindowProc progress = nullptr;
    RecorderStepProc merge = nullptr;
    RecorderStepProc free = nullptr;
    RecorderFailureProc failure = nullptr;

    // What the library says went wrong, in ASCII (its texts are English).
    std::string Failure() const {
        std::string text;
        for (const uint16_t* p = failure ? failure() : nullptr; p && *p; ++p)
            text += char(*p);
        return text;
    }

private:
    template <typename Proc>
    Proc Find(const char* name) {
        // A missing name is added to error_ and the search goes on, so Error() lists all the
        // absent entries together.
        void* entry = dlsym(handle_, name);
        if (!entry)
            error_ += std::string("no ") + name + "; ";
        return reinterpret_cast<Proc>(entry);
    }
    void* handle_;
    std::string error_;
};

} // namespace rf::capturetest
