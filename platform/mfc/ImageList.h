// CImageList: a row of pictures of one size, each kept as an icon of its own at the list's size.
// Added icons are copied (scaled to the list's size), so the caller keeps its own; an extracted
// icon is a new handle the caller destroys. Main thread only.
#pragma once

#include "platform/mfc/WinUser.h"

#include <vector>

constexpr UINT ILC_MASK = 0x0001;
constexpr UINT ILC_COLOR32 = 0x0020;

class CImageList {
public:
    CImageList() = default;
    ~CImageList();
    CImageList(const CImageList&) = delete;
    CImageList& operator=(const CImageList&) = delete;

    // An empty list of cx x cy pictures; a list made before is emptied first. Our pictures
    // always carry 32 bits with their mask as alpha, whatever the flags; the initial size and
    // the growth only reserve room.
    BOOL Create(int cx, int cy, UINT flags, int initial, int grow);
    // The icon's copy appended; its index, or -1 before Create or for an unknown icon.
    int Add(HICON icon);
    // A new icon of the picture at index, null for an index outside the list.
    HICON ExtractIcon(int index) const;
    int GetImageCount() const { return static_cast<int>(m_icons.size()); }
    // The size given to Create (0 x 0 before).
    int GetImageWidth() const { return m_cx; }
    int GetImageHeight() const { return m_cy; }
    BOOL DeleteImageList();

private:
    int m_cx = 0;
    int m_cy = 0;
    bool m_created = false;
    std::vector<HICON> m_icons;
};
