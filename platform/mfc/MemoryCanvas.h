// CMemoryCanvas: an off-screen device context with a bitmap of its own, for drawing without
// flicker before one copy to the screen.
#pragma once

#include "platform/mfc/DC.h"
#include "platform/mfc/GdiObject.h"

// The bitmap is selected out again before both go.
class CMemoryCanvas {
public:
    CMemoryCanvas(CDC& target, int width, int height) {
        m_dc.CreateCompatibleDC(&target);
        m_bitmap.CreateCompatibleBitmap(&target, width, height);
        m_previous = m_dc.SelectObject(&m_bitmap);
    }
    ~CMemoryCanvas() { m_dc.SelectObject(m_previous); }
    CMemoryCanvas(const CMemoryCanvas&) = delete;
    CMemoryCanvas& operator=(const CMemoryCanvas&) = delete;
    CDC& DC() { return m_dc; }

private:
    CDC m_dc;
    CBitmap m_bitmap;
    CBitmap* m_previous = nullptr;
};
