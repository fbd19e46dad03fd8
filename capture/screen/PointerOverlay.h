// The pointer as the screen shows it (XFixes' cursor image, drawn with its alpha at its hot
// spot) and a fading ring round it after each press of a mouse button (XInput 2 raw events on
// the root, so presses that other clients take are seen too).
#pragma once

#include "capture/screen/ScreenGrabber.h"

#include <chrono>
#include <cstdint>
#include <vector>

namespace rf::capture {

class PointerOverlay {
public:
    using Clock = std::chrono::steady_clock;

    // On the grabber's connection. Without XFixes no pointer is drawn, without XInput 2 no
    // rings; each with a log line.
    PointerOverlay(xcb_connection_t* connection, uint32_t root, bool drawPointer,
                   int ringMilliseconds);
    PointerOverlay(const PointerOverlay&) = delete;
    PointerOverlay& operator=(const PointerOverlay&) = delete;

    // Takes the presses that have arrived, then draws the ring and the pointer into the frame,
    // whose top left is (originX, originY) on the root.
    void Draw(const FrameView& frame, int originX, int originY, Clock::time_point now);

private:
    void TakePresses(Clock::time_point now);

    xcb_connection_t* connection_;
    const bool drawPointer_;
    const Clock::duration ringLife_;
    bool cursorImages_ = false;
    uint8_t inputOpcode_ = 0; // XInput's major opcode; 0 when raw presses are not selected
    std::vector<Clock::time_point> presses_;
};

// The drawing, apart from the server. ARGB premultiplied pixels, row after row.
void DrawCursor(const FrameView& frame, int left, int top, const uint32_t* argb, int width,
                int height);
// The click ring centred on (cx, cy) at opacity alpha (0 to 1).
void DrawRing(const FrameView& frame, int cx, int cy, double alpha);

} // namespace rf::capture
