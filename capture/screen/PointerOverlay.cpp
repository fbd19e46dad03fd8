/*
 * Paints the mouse pointer and fading click rings into frames that were already grabbed, using an
 * X connection it does not own. The constructor asks which extensions the server has, and the
 * results decide what later draws attempt. Each draw first collects the button presses waiting on
 * the connection, then asks for the current cursor image, whose position serves both rings and
 * pointer. The two drawing functions at the end touch only pixels, clipping to the frame, so they
 * work without a server.
 */
#include "capture/screen/PointerOverlay.h"

#include "platform/win/Log.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <xcb/xcb.h>
#include <xcb/xfixes.h>
#include <xcb/xinput.h>

namespace rf::capture {
namespace {

constexpr const char* kLog = "capture";
constexpr int kRingRadius = 18;
constexpr double kRingWidth = 3.0;
constexpr uint32_t kRingColour = 0xFFD800; // a warm yellow that stands out on most screens

// The +127 rounds the division to the nearest value. With dst 200, src 64 and alpha 128: (200 *
// 127 + 127) / 255 is 100, plus 64 gives 164. The cap keeps a source brighter than its alpha from
// wrapping round in the byte.
uint8_t Blend(uint8_t dst, uint32_t src, uint32_t alpha) {
    // src premultiplied: dst x (1 - a) + src.
    return uint8_t(std::min<uint32_t>(255, src + (dst * (255 - alpha) + 127) / 255));
}

bool HasXFixes(xcb_connection_t* c) {
    const xcb_query_extension_reply_t* extension = xcb_get_extension_data(c, &xcb_xfixes_id);
    if (!extension || !extension->present)
        return false;
    // The version must be asked before any other request of the extension.
    auto* version = xcb_xfixes_query_version_reply(c, xcb_xfixes_query_version(c, 4, 0), nullptr);
    const bool usable = version && version->major_version >= 1;
    std::free(version);
    return usable;
}

// Returns XInput's major opcode, which TakePresses needs to recognise the events, or 0 on any
// failure.
uint8_t SelectRawPresses(xcb_connection_t* c, uint32_t root) {
    const xcb_query_extension_reply_t* extension = xcb_get_extension_data(c, &xcb_input_id);
    if (!extension || !extension->present)
        return 0;
    auto* version =
        xcb_input_xi_query_version_reply(c, xcb_input_xi_query_version(c, 2, 0), nullptr);
    const bool two = version && version->major_version >= 2;
    std::free(version);
    if (!two)
        return 0;
    // The request reads the mask words directly behind the head, so the two must stay adjacent;
    // the 1 is the mask's length in four-byte words.
    struct {
        xcb_input_event_mask_t head;
        uint32_t mask;
    } select{{XCB_INPUT_DEVICE_ALL_MASTER, 1}, XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_PRESS};
    // The checked form waits for the server's verdict here; unchecked, a refusal would turn up
    // later among the events.
    xcb_generic_error_t* error =
        xcb_request_check(c, xcb_input_xi_select_events_checked(c, root, 1, &select.head));
    if (error) {
        std::free(error);
        return 0;
    }
    return extension->major_opcode;
}

} // namespace

PointerOverlay::PointerOverlay(xcb_connection_t* connection, uint32_t root, bool drawPointer,
                               int ringMilliseconds)
    : connection_(connection), drawPointer_(drawPointer),
      ringLife_(std::chrono::milliseconds(std::max(0, ringMilliseconds))) {
    cursorImages_ = HasXFixes(connection_);
    if (!cursorImages_)
        LogWarning(kLog, "the X server has no XFixes: the pointer is not recorded");
    if (ringLife_.count() > 0) {
        inputOpcode_ = SelectRawPresses(connection_, root);
        if (!inputOpcode_)
            LogWarning(kLog, "the X server has no XInput 2: clicks are not shown");
    }
}

// Empties the connection's event queue; events other than raw presses are dropped. A press is
// stamped with the time of this call, not the server's time.
void PointerOverlay::TakePresses(Clock::time_point now) {
    while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
        if ((event->response_type & 0x7F) == XCB_GE_GENERIC) {
            const auto* ge = reinterpret_cast<xcb_ge_generic_event_t*>(event);
            // Extensions share the generic event type, so the opcode tells XInput's events from
            // the others.
            if (inputOpcode_ && ge->extension == inputOpcode_ &&
                ge->event_type == XCB_INPUT_RAW_BUTTON_PRESS)
                presses_.push_back(now);
        }
        std::free(event);
    }
    // Dropping rings at exactly their full life keeps the age computed in Draw below 1.
    std::erase_if(presses_, [&](Clock::time_point at) { return now - at >= ringLife_; });
}

void PointerOverlay::Draw(const FrameView& frame, int originX, int originY, Clock::time_point now) {
    if (inputOpcode_)
        TakePresses(now);
    // The rings need XFixes too, because their centre comes from the cursor image's position. The
    // round trip to the server is skipped when there is nothing to draw.
    if (!cursorImages_ || (!drawPointer_ && presses_.empty()))
        return;
    xcb_xfixes_get_cursor_image_reply_t* cursor = xcb_xfixes_get_cursor_image_reply(
        connection_, xcb_xfixes_get_cursor_image(connection_), nullptr);
    if (!cursor)
        return;
    const int x = cursor->x - originX, y = cursor->y - originY;
    // Rings follow the pointer's present position, not the place of the press. A press 75 ms old
    // with a 300 ms life has age 0.25 and is drawn at opacity 0.75. With a life of zero no presses
    // are selected, so the division is not reached.
    for (const Clock::time_point at : presses_) {
        const double age = std::chrono::duration<double>(now - at).count() /
                           std::chrono::duration<double>(ringLife_).count();
        DrawRing(frame, x, y, 1.0 - age);
    }
    if (drawPointer_)
        DrawCursor(frame, x - cursor->xhot, y - cursor->yhot,
                   xcb_xfixes_get_cursor_image_cursor_image(cursor), cursor->width, cursor->height);
    std::free(cursor);
}

void DrawCursor(const FrameView& frame, int left, int top, const uint32_t* argb, int width,
                int height) {
    // The bounds are in image coordinates: with left -5 drawing starts at column 5, and with left
    // 90 in a frame 100 wide it stops before column 10.
    const int x0 = std::max(0, -left), y0 = std::max(0, -top);
    const int x1 = std::min(width, frame.width - left), y1 = std::min(height, frame.height - top);
    for (int y = y0; y < y1; ++y) {
        uint8_t* row = frame.pixels + size_t(top + y) * frame.stride;
        for (int x = x0; x < x1; ++x) {
            const uint32_t p = argb[size_t(y) * width + x];
            const uint32_t a = p >> 24;
            if (a == 0)
                continue;
            uint8_t* d = row + size_t(left + x) * 4;
            d[0] = Blend(d[0], p & 0xFF, a);
            d[1] = Blend(d[1], (p >> 8) & 0xFF, a);
            d[2] = Blend(d[2], (p >> 16) & 0xFF, a);
        }
    }
}

void DrawRing(const FrameView& frame, int cx, int cy, double alpha) {
    alpha = std::clamp(alpha, 0.0, 1.0);
    // 18 + 3 + 1 = 22 pixels each way, enough for the band and its soft edge, which ends 20 pixels
    // from the centre.
    const int reach = kRingRadius + int(kRingWidth) + 1;
    for (int y = std::max(0, cy - reach); y < std::min(frame.height, cy + reach + 1); ++y) {
        uint8_t* row = frame.pixels + size_t(y) * frame.stride;
        for (int x = std::max(0, cx - reach); x < std::min(frame.width, cx + reach + 1); ++x) {
            // Signed distance from the middle of the band: at 18 pixels from the centre it is 0
            // and cover is 1; at 19.5 it is 1.5 and cover is 0.5.
            const double d = std::hypot(x - cx, y - cy) - kRingRadius;
            // Full inside the band, a pixel of soft edge either side.
            const double cover = std::clamp(kRingWidth / 2 + 0.5 - std::abs(d), 0.0, 1.0);
            const uint32_t a = uint32_t(std::lround(255 * cover * alpha));
            if (a == 0)
                continue;
            uint8_t* p = row + size_t(x) * 4;
            // Blend wants premultiplied colour, so each channel is scaled by a first: green 216 at
            // a = 128 becomes 108.
            p[0] = Blend(p[0], (kRingColour & 0xFF) * a / 255, a);
            p[1] = Blend(p[1], ((kRingColour >> 8) & 0xFF) * a / 255, a);
            p[2] = Blend(p[2], ((kRingColour >> 16) & 0xFF) * a / 255, a);
        }
    }
}

} // namespace rf::capture
