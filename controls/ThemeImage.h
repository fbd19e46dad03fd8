// CThemeImage: one image slot of the theme, a strip of state frames in one bitmap (premultiplied
// alpha for PNG strips) that the slot owns. Frame k starts at x = k * (width / stateCount) when
// the frames lie side by side, at y = k * (height / stateCount) when they are stacked.
#pragma once

#include "platform/mfc/WinGdi.h"
#include "platform/win/Rect.h"

class CThemeImage {
public:
    CThemeImage() = default;
    ~CThemeImage();
    CThemeImage(const CThemeImage&) = delete;
    CThemeImage& operator=(const CThemeImage&) = delete;

    // Deletes the bitmap, if any, and clears the handle.
    void Release();
    // Takes ownership of the bitmap; a bitmap held before is deleted.
    void SetBitmap(HBITMAP bitmap);

    // Writes {width, height} into size and returns it.
    CSize& GetSize(CSize& size) const;
    CSize GetSize() const { return CSize(m_width, m_height); }
    void SetSize(int width, int height);
    void SetStateCount(int count) { m_stateCount = count; }
    void SetHorizontal(int horizontal) { m_horizontal = horizontal; }

    // Owned by the slot: callers draw with it and never delete it.
    HBITMAP GetBitmap() const { return m_bitmap; }
    int GetStateCount() const { return m_stateCount; }
    int IsHorizontal() const { return m_horizontal; }

private:
    HBITMAP m_bitmap = nullptr;
    int m_width = 0;
    int m_height = 0;
    int m_stateCount = 1;
    int m_horizontal = 1;
};
