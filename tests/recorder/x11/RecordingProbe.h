// What an end-to-end recording is checked with: a flash of the whole screen together with a tone
// into the sound server, and the saved file read back frame by frame and sample by sample.
#pragma once

#include "platform/win/Rect.h"

#include <memory>
#include <optional>
#include <string>

// Maps a magenta window over the whole screen and starts a loud tone at the same moment; the
// window goes when the object does.
class ScreenFlashWithTone {
public:
    ScreenFlashWithTone();
    ~ScreenFlashWithTone();
    ScreenFlashWithTone(const ScreenFlashWithTone&) = delete;
    ScreenFlashWithTone& operator=(const ScreenFlashWithTone&) = delete;

    // False with a reason when the X server or the sound server refused.
    bool Fire(std::string* reason);

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

struct RecordingFacts {
    double frameSeconds = 0;            // one frame's length at the file's frame rate
    std::optional<double> flashSeconds; // the first frame that shows the flash
    // The frame before it: frames that fell due while the capture ran late are not in the file,
    // so the flash came at some time after this one.
    std::optional<double> beforeFlashSeconds;
    std::optional<double> toneSeconds; // the first loud sample
    int frames = 0;
    int framesWithCamera = 0; // frames whose box shows the camera clip's numbered blocks
};

// Reads the recording; nullopt with a reason when it cannot be decoded. `cameraBox` is where the
// camera's picture is pasted, in frame pixels from the top left.
std::optional<RecordingFacts> ReadRecordingFacts(const std::string& path, const RECT& cameraBox,
                                                 std::string* reason);
