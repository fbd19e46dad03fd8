// A picture buffer that a player fills from any thread and presents into a window of the window
// layer: 32-bit pixels (B, G, R, A in memory) with bottom-up rows, stretched with linear
// filtering into a rectangle of the window's client area. Stands in for a streaming texture
// drawn flipped.
#pragma once

#include "platform/win/Rect.h"
#include "platform/win/WinTypes.h"

#include <cstdint>
#include <mutex>
#include <vector>

namespace rf::mfc {

class CVideoSurface {
public:
    // Replaces the buffer with a black one of width x height; false for an empty size.
    bool Create(int width, int height);
    void Destroy();
    bool IsCreated() const;
    int Width() const;
    int Height() const;

    // Exclusive access to the pixels until Unlock; pitch is width x 4. False without a buffer
    // (nothing is locked then).
    bool Lock(std::uint8_t** pixels, int* pitch, int* height);
    void Unlock();

    // Main thread. Draws the whole buffer into dest of hwnd's client area, the buffer's first
    // row at the bottom. False when there is no buffer or no window.
    bool Present(HWND hwnd, const RECT& dest);

private:
    mutable std::mutex m_lock;
    std::vector<std::uint8_t> m_pixels;
    int m_width = 0;
    int m_height = 0;
};

} // namespace rf::mfc
