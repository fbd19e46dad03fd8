/*
 * Writes the start, kind and item index of a media drag into the shared CDragDropWndManager; the
 * end resets the index to -1 and the rest to 0.
 */
#include "document/MediaDragFeedback.h"

#include "settings/DragDropWnd.h"

void CMediaDragFeedback::BeginDrag(int kind, int index) {
    CDragDropWndManager* manager = CDragDropWndManager::GetInstance();
    manager->m_bDragging = 1;
    manager->m_nKind = kind;
    manager->m_nItemId = index;
}

void CMediaDragFeedback::EndDrag() {
    CDragDropWndManager* manager = CDragDropWndManager::GetInstance();
    manager->m_bDragging = 0;
    manager->m_nItemId = -1;
    manager->m_nKind = 0;
}
