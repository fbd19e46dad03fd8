/*
 * Reads a rectangle of the X root window into 32-bit pixels. Opening connects, checks the screen's
 * pixel layout and tries to set up a memory segment shared with the server; if that fails,
 * pictures come through the connection instead. Each grab clips the request to the screen, since
 * the server refuses rectangles that leave it, and pads the rest with black. The frame handed out
 * points either straight into the shared segment or into the grabber's own buffer, so it lasts
 * only until the next grab or the grabber's end.
 */
#include "capture/screen/ScreenGrabber.h"

#include "platform/win/Log.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <xcb/shm.h>
#include <xcb/xcb.h>

namespace rf::capture {
namespace {

constexpr const char* kLog = "capture";

// Whether the server's pictures of this depth come as 32 bits a pixel, rows padded to 32.
bool ThirtyTwoBitPixels(const xcb_setup_t* setup, uint8_t depth) {
    // The rest of the code takes four bytes a pixel and width * 4 bytes a row for granted. Depth
    // alone does not settle this: a screen of depth 24 commonly stores 32 bits a pixel.
    for (auto it = xcb_setup_pixmap_formats_iterator(setup); it.rem; xcb_format_next(&it))
        if (it.data->depth == depth)
            return it.data->bits_per_pixel == 32 && it.data->scanline_pad == 32;
    return false;
}

// Equal pointers mean the server already wrote the picture in its final place, and memcpy must not
// be given overlapping memory.
void CopyRows(const uint8_t* src, int srcStride, uint8_t* dst, int dstStride, int rowBytes,
              int rows) {
    if (src == dst)
        return;
    for (int y = 0; y < rows; ++y)
        std::memcpy(dst + size_t(y) * dstStride, src + size_t(y) * srcStride, size_t(rowBytes));
}

} // namespace

std::unique_ptr<ScreenGrabber> ScreenGrabber::Open(int width, int height, std::string* reason) {
    std::unique_ptr<ScreenGrabber> grabber(new ScreenGrabber());
    int screenNumber = 0;
    // xcb_connect returns an object even when it fails, and that object must still be
    // disconnected; the destructor does so on the early returns below.
    grabber->connection_ = xcb_connect(nullptr, &screenNumber);
    if (xcb_connection_has_error(grabber->connection_)) {
        const char* display = std::getenv("DISPLAY");
        *reason =
            std::string("cannot connect to the X display \"") + (display ? display : "") + "\"";
        return nullptr;
    }
    const xcb_setup_t* setup = xcb_get_setup(grabber->connection_);
    auto screens = xcb_setup_roots_iterator(setup);
    // The display name also selects a screen, which is reached by stepping through the list;
    // running out leaves rem at 0.
    for (int i = 0; i < screenNumber && screens.rem; ++i)
        xcb_screen_next(&screens);
    if (!screens.rem) {
        *reason = "the X display has no such screen";
        return nullptr;
    }
    const xcb_screen_t* screen = screens.data;
    if (!ThirtyTwoBitPixels(setup, screen->root_depth)) {
        *reason = "the screen's pixels are not 32 bits wide (depth " +
                  std::to_string(screen->root_depth) + ")";
        return nullptr;
    }
    grabber->root_ = screen->root;
    grabber->screenWidth_ = screen->width_in_pixels;
    grabber->screenHeight_ = screen->height_in_pixels;
    // At least one pixel, because a segment of size zero cannot be created. 1920 x 1080 needs
    // 8,294,400 bytes.
    const size_t bytes = size_t(std::max(1, width)) * size_t(std::max(1, height)) * 4;
    if (!grabber->AttachSharedMemory(bytes))
        LogWarning(kLog, "the X server offers no shared memory (MIT-SHM): reading the screen "
                         "with GetImage, which costs more");
    return grabber;
}

// Sets segment_ only after every step has worked, so a nonzero segment_ is the sign that shared
// memory can be used.
bool ScreenGrabber::AttachSharedMemory(size_t bytes) {
    const xcb_query_extension_reply_t* extension = xcb_get_extension_data(connection_, &xcb_shm_id);
    if (!extension || !extension->present)
        return false;
    xcb_shm_query_version_reply_t* version =
        xcb_shm_query_version_reply(connection_, xcb_shm_query_version(connection_), nullptr);
    if (!version)
        return false;
    std::free(version);
    shmId_ = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
    if (shmId_ < 0)
        return false;
    void* address = shmat(shmId_, nullptr, 0);
    // shmat reports failure as -1, not null. The segment has to be removed here, since it would
    // otherwise outlive the process.
    if (address == reinterpret_cast<void*>(-1)) {
        shmctl(shmId_, IPC_RMID, nullptr);
        shmId_ = -1;
        return false;
    }
    shared_ = static_cast<uint8_t*>(address);
    sharedBytes_ = bytes;
    const uint32_t segment = xcb_generate_id(connection_);
    // Waits for the server's answer: a server that cannot reach this machine's memory refuses
    // here, and the segment must not be marked for removal before the server has attached.
    xcb_generic_error_t* error =
        xcb_request_check(connection_, xcb_shm_attach_checked(connection_, segment, shmId_, 0));
    // Marked for removal at once: it goes when both sides have let go, even after a crash.
    shmctl(shmId_, IPC_RMID, nullptr);
    // The local mapping stays in shared_ for the destructor to release; grabs ignore it because
    // segment_ is still 0.
    if (error) {
        std::free(error);
        return false;
    }
    segment_ = segment;
    return true;
}

// The server's attachment is given up first, while there is still a connection to send the request
// on.
ScreenGrabber::~ScreenGrabber() {
    if (segment_)
        xcb_shm_detach(connection_, segment_);
    if (connection_)
        xcb_disconnect(connection_);
    if (shared_)
        shmdt(shared_);
}

// The rectangle must already be clipped to the screen. Rows go to dst at dstStride, so a clipped
// part can land inside a wider picture.
bool ScreenGrabber::GrabOnScreen(int x, int y, int w, int h, uint8_t* dst, int dstStride) {
    xcb_generic_error_t* error = nullptr;
    if (segment_) {
        // The reply carries no pixels: by the time it arrives the server has written them to the
        // start of the segment. The mask ~0u asks for all planes.
        xcb_shm_get_image_reply_t* reply = xcb_shm_get_image_reply(
            connection_,
            xcb_shm_get_image(connection_, root_, int16_t(x), int16_t(y), uint16_t(w), uint16_t(h),
                              ~0u, XCB_IMAGE_FORMAT_Z_PIXMAP, segment_, 0),
            &error);
        std::free(reply);
        if (error || !reply) {
            LogError(kLog, "the X server refused the screen's picture (error %d)",
                     error ? error->error_code : 0);
            std::free(error);
            return false;
        }
        // The server packs rows at w * 4 bytes whatever dstStride is. Nothing is copied when dst
        // is the segment itself.
        CopyRows(shared_, w * 4, dst, dstStride, w * 4, h);
        return true;
    }
    xcb_get_image_reply_t* reply =
        xcb_get_image_reply(connection_,
                            xcb_get_image(connection_, XCB_IMAGE_FORMAT_Z_PIXMAP, root_, int16_t(x),
                                          int16_t(y), uint16_t(w), uint16_t(h), ~0u),
                            &error);
    // The length is checked as well, so that a short reply is not read past its end.
    if (error || !reply || xcb_get_image_data_length(reply) < w * h * 4) {
        LogError(kLog, "the X server refused the screen's picture (error %d)",
                 error ? error->error_code : 0);
        std::free(error);
        std::free(reply);
        return false;
    }
    CopyRows(xcb_get_image_data(reply), w * 4, dst, dstStride, w * 4, h);
    std::free(reply);
    return true;
}

bool ScreenGrabber::Grab(int x, int y, int width, int height, FrameView* frame) {
    const int left = std::max(x, 0), top = std::max(y, 0);
    const int right = std::min(x + width, screenWidth_);
    const int bottom = std::min(y + height, screenHeight_);
    // True when clipping changed nothing, so the server can fill the picture alone.
    const bool whole = left == x && top == y && right == x + width && bottom == y + height;
    const size_t bytes = size_t(width) * size_t(height) * 4;
    // The cheapest path: the server writes straight into the memory that the frame shows. A
    // picture larger than the size given at opening takes the path below.
    if (whole && segment_ && bytes <= sharedBytes_) {
        if (!GrabOnScreen(x, y, width, height, shared_, width * 4))
            return false;
        *frame = {shared_, width, height, width * 4};
        return true;
    }
    own_.resize(bytes);
    // resize keeps old contents, so the part off the screen would show an earlier grab. A whole
    // picture is overwritten completely and needs no clearing.
    if (!whole)
        std::fill(own_.begin(), own_.end(), 0);
    // A region entirely off the screen sends no request and succeeds with a black picture.
    if (right > left && bottom > top) {
        // Where the visible part begins in the picture: a region 100 wide at (-10, -5) has left
        // and top 0, so the offset is (5 * 100 + 10) * 4 = 2040 bytes.
        uint8_t* const at = own_.data() + (size_t(top - y) * size_t(width) + size_t(left - x)) * 4;
        if (!GrabOnScreen(left, top, right - left, bottom - top, at, width * 4))
            return false;
    }
    *frame = {own_.data(), width, height, width * 4};
    return true;
}

} // namespace rf::capture
