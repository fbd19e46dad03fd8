// Where a recording's pictures come from: the X server (X11 sessions) or the desktop's screen
// cast through its portal and PipeWire (Wayland sessions).
#pragma once

#include "capture/CaptureRecord.h"
#include "capture/screen/ScreenGrabber.h"

#include <chrono>
#include <memory>
#include <string>

namespace rf::capture {

class CaptureSource {
public:
    using Clock = std::chrono::steady_clock;
    enum class Take {
        Frame,     // a new picture
        Unchanged, // nothing new since the last one
        Failed,
    };

    virtual ~CaptureSource() = default;
    // The recording's rectangle at (x, y) on the desktop, pointer drawn. The view stays valid
    // until the next call; *taken is when the desktop showed it.
    virtual Take Grab(int x, int y, FrameView* frame, Clock::time_point* taken) = 0;
    // Why the source ended by itself (the desktop stopped sharing); empty while it runs.
    virtual std::string Ended() const = 0;
};

// The source of this session: X11 or the screen-cast portal. Null with a reason fit to show.
std::unique_ptr<CaptureSource> OpenCaptureSource(const RecorderSettingsRecord& record, int width,
                                                 int height, std::string* reason);

} // namespace rf::capture
