// The clips' thumbnail bitmaps, made once per cached frame and shared by every clip that shows
// that frame (the clips of one media item at one in-point), so that thousands of clips of one
// item keep one bitmap between them.
#pragma once

#include "document/FrameCacheKey.h"
#include "platform/win/WinTypes.h"

#include <cstddef>
#include <functional>
#include <memory>

// Owns its bitmap.
class CThumbnailBitmap {
public:
    explicit CThumbnailBitmap(HBITMAP bitmap) : m_bitmap(bitmap) {}
    ~CThumbnailBitmap();
    CThumbnailBitmap(const CThumbnailBitmap&) = delete;
    CThumbnailBitmap& operator=(const CThumbnailBitmap&) = delete;
    HBITMAP Get() const { return m_bitmap; }

private:
    HBITMAP m_bitmap;
};

// The bitmap some clip holds for the frame of the key, else the one make gives (null when it
// gives none). Any thread.
std::shared_ptr<const CThumbnailBitmap> ShareThumbnailBitmap(const CFrameKey& key,
                                                             const std::function<HBITMAP()>& make);
// Bitmaps some clip still holds (tests).
std::size_t CountThumbnailBitmaps();
