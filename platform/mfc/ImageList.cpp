/*
 * Keeps its own copies of icons, scaled to the size given to Create. Add works only between Create
 * and DeleteImageList, which destroys the copies; Create also starts by calling it, so an old list
 * is emptied even if the new size is refused.
 */
#include "platform/mfc/ImageList.h"

#include "platform/mfc/ResourcePictures.h"

CImageList::~CImageList() {
    DeleteImageList();
}

BOOL CImageList::Create(int cx, int cy, UINT, int initial, int) {
    DeleteImageList();
    if (cx <= 0 || cy <= 0)
        return FALSE;
    m_cx = cx;
    m_cy = cy;
    m_created = true;
    m_icons.reserve(initial > 0 ? static_cast<size_t>(initial) : 0);
    return TRUE;
}

int CImageList::Add(HICON icon) {
    if (!m_created || !icon)
        return -1;
    const auto copy = static_cast<HICON>(CopyImage(icon, IMAGE_ICON, m_cx, m_cy, 0));
    if (!copy)
        return -1;
    m_icons.push_back(copy);
    return GetImageCount() - 1;
}

HICON CImageList::ExtractIcon(int index) const {
    if (index < 0 || index >= GetImageCount())
        return nullptr;
    // A size of 0 by 0 keeps the stored size. The caller owns this copy.
    return static_cast<HICON>(CopyImage(m_icons[static_cast<size_t>(index)], IMAGE_ICON, 0, 0, 0));
}

BOOL CImageList::DeleteImageList() {
    for (HICON icon : m_icons)
        DestroyIcon(icon);
    m_icons.clear();
    const bool was = m_created;
    m_created = false;
    m_cx = m_cy = 0;
    return was ? TRUE : FALSE;
}
