// Watching what a whole-process program shows on the X server the benchmark runs it on: the
// pixels of a screen area, grabbed from the server itself, so that the time from an input to
// the moment its repaint reaches the screen can be taken from outside the program.
#pragma once

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace rfbench {

struct ScreenArea {
    int x = 0, y = 0, width = 0, height = 0;
    bool Empty() const { return width <= 0 || height <= 0; }
};

class ScreenWatch {
public:
    ScreenWatch() : m_display(XOpenDisplay(nullptr)) {}
    ~ScreenWatch() {
        if (m_display)
            XCloseDisplay(m_display);
    }
    ScreenWatch(const ScreenWatch&) = delete;
    ScreenWatch& operator=(const ScreenWatch&) = delete;

    bool IsOpen() const { return m_display != nullptr; }

    // The window's area on the screen; empty when the window is not known.
    ScreenArea AreaOf(unsigned long window) const {
        XWindowAttributes attributes{};
        if (!m_display || !XGetWindowAttributes(m_display, window, &attributes))
            return {};
        int x = 0, y = 0;
        Window child = 0;
        XTranslateCoordinates(m_display, window, DefaultRootWindow(m_display), 0, 0, &x, &y,
                              &child);
        return {x, y, attributes.width, attributes.height};
    }

    // The area's pixels as 32-bit values, row by row; empty when the grab failed.
    std::vector<std::uint32_t> Grab(const ScreenArea& area) const {
        std::vector<std::uint32_t> pixels;
        if (!m_display || area.Empty())
            return pixels;
        XImage* image = XGetImage(m_display, DefaultRootWindow(m_display), area.x, area.y,
                                  static_cast<unsigned>(area.width),
                                  static_cast<unsigned>(area.height), AllPlanes, ZPixmap);
        if (!image)
            return pixels;
        const size_t width = static_cast<size_t>(area.width);
        pixels.resize(width * static_cast<size_t>(area.height));
        for (int row = 0; row < area.height; ++row) {
            std::uint32_t* out = pixels.data() + static_cast<size_t>(row) * width;
            if (image->bits_per_pixel == 32) {
                std::memcpy(out, image->data + static_cast<size_t>(row) * image->bytes_per_line,
                            width * 4);
                continue;
            }
            for (int col = 0; col < area.width; ++col)
                out[col] = static_cast<std::uint32_t>(XGetPixel(image, col, row));
        }
        XDestroyImage(image);
        return pixels;
    }

    // The smallest area of `within` holding every pixel that differs between two grabs of it.
    static ScreenArea Changed(const ScreenArea& within, const std::vector<std::uint32_t>& a,
                              const std::vector<std::uint32_t>& b) {
        if (a.size() != b.size() || a.empty())
            return {};
        int left = within.width, right = -1, top = within.height, bottom = -1;
        for (int row = 0; row < within.height; ++row)
            for (int col = 0; col < within.width; ++col) {
                const size_t i = static_cast<size_t>(row) * static_cast<size_t>(within.width) +
                                 static_cast<size_t>(col);
                if (a[i] == b[i])
                    continue;
                left = std::min(left, col);
                right = std::max(right, col);
                top = std::min(top, row);
                bottom = std::max(bottom, row);
            }
        if (right < 0)
            return {};
        return {within.x + left, within.y + top, right - left + 1, bottom - top + 1};
    }

private:
    Display* m_display;
};

} // namespace rfbench
