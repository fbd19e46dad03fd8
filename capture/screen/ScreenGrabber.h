// Reads a rectangle of the X screen's root window, through a shared-memory segment where the
// server offers MIT-SHM and with plain GetImage otherwise. One thread at a time.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct xcb_connection_t;

namespace rf::capture {

// A picture of 32-bit pixels (B, G, R, unused), top row first.
struct FrameView {
    uint8_t* pixels = nullptr;
    int width = 0;
    int height = 0;
    int stride = 0; // bytes from one row to the next
};

class ScreenGrabber {
public:
    // Null, with the cause in *reason, without a display or a 32-bit visual. width x height is
    // the largest rectangle Grab is asked for.
    static std::unique_ptr<ScreenGrabber> Open(int width, int height, std::string* reason);
    ~ScreenGrabber();
    ScreenGrabber(const ScreenGrabber&) = delete;
    ScreenGrabber& operator=(const ScreenGrabber&) = delete;

    // The rectangle at (x, y) in root coordinates; what lies off the screen is black. The view
    // stays valid until the next Grab. False, with a log line, when the server refuses.
    bool Grab(int x, int y, int width, int height, FrameView* frame);

    bool SharedMemory() const { return segment_ != 0; }
    xcb_connection_t* Connection() const { return connection_; }
    uint32_t Root() const { return root_; }
    int ScreenWidth() const { return screenWidth_; }
    int ScreenHeight() const { return screenHeight_; }

private:
    ScreenGrabber() = default;
    bool AttachSharedMemory(size_t bytes);
    // The part [x, x + w) x [y, y + h) that lies on the screen, into dst with its stride.
    bool GrabOnScreen(int x, int y, int w, int h, uint8_t* dst, int dstStride);

    xcb_connection_t* connection_ = nullptr;
    uint32_t root_ = 0;
    int screenWidth_ = 0;
    int screenHeight_ = 0;
    uint32_t segment_ = 0; // the server's id of the shared segment, 0 without one
    int shmId_ = -1;
    uint8_t* shared_ = nullptr;
    size_t sharedBytes_ = 0;
    std::vector<uint8_t> own_; // the picture when it is not the shared segment's
};

} // namespace rf::capture
