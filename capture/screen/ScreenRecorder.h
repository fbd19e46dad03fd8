// One recording of the screen as the settings record describes it: frames grabbed on a thread
// of their own at the video block's rate, drawn over, and handed to the encoder's thread,
// which writes a fragmented MP4 into the record's temporary folder.
#pragma once

#include "capture/CaptureRecord.h"
#include "capture/screen/FrameClock.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace rf::capture {

class CaptureSource;

struct RecordingCounts {
    int64_t written = 0;  // frames handed to the encoder
    int64_t late = 0;     // frames whose time passed while the one before was made
    int64_t repeated = 0; // slots with no new picture (late or unchanged) given the last again
    int64_t noRoom = 0;   // frames made while the encoder's queue was full, or not made at all
};

class ScreenRecorder {
public:
    // Null, with a log line and the reason in *reason, when the record is unusable or the
    // screen cannot be read (in a Wayland session: the portal refused or was cancelled).
    static std::unique_ptr<ScreenRecorder> Create(RecorderSettingsRecord* record,
                                                  std::string* reason);
    // Ends a recording still running and waits for its file.
    ~ScreenRecorder();
    ScreenRecorder(const ScreenRecorder&) = delete;
    ScreenRecorder& operator=(const ScreenRecorder&) = delete;

    // Opens the file and the encoder and begins; false, with a log line, when they do not open.
    bool Start();
    void TogglePause();
    // Asks the recording to end; Wait sees it through.
    void Stop();
    // Returns once the recording's thread has ended and its file is complete; sets the video
    // block's file name. Also ends a recording that was not stopped.
    void Wait();

    RecordingCounts Counts() const;
    // Why the recording ended before it was stopped (the desktop stopped sharing, the encoder
    // failed); empty otherwise.
    std::string Failure() const;
    const std::string& Path() const { return path_; }

private:
    ScreenRecorder(RecorderSettingsRecord* record, std::unique_ptr<CaptureSource> source, int width,
                   int height, int rate);
    void Run();

    RecorderSettingsRecord* const record_;
    std::unique_ptr<CaptureSource> source_;
    const int width_;
    const int height_;
    const int rate_;
    std::string path_;
    std::u16string videoFile_; // what the video block's file name points to

    struct Shared;
    std::unique_ptr<Shared> shared_;
    std::thread thread_;
};

} // namespace rf::capture
