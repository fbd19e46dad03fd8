// A drop target that writes down each library drag entering it: the "RF_DRAGDROP" words and
// what the drag manager holds meanwhile. Accepts every drop.
#pragma once

#include "platform/mfc/Clipboard.h"
#include "platform/mfc/DragDrop.h"
#include "platform/win/GlobalMemory.h"
#include "settings/DragDropWnd.h"

#include <cstdint>
#include <vector>

// One entering drag. The payload stays empty when the data lacks the library's format, but the
// drag is still recorded.
struct DragSeen {
    std::vector<int32_t> payload;
    int dragging = 0, kind = 0, id = 0;
};

class DragRecordingTarget : public COleDropTarget {
public:
    DROPEFFECT OnDragEnter(CWnd*, COleDataObject* data, DWORD, CPoint) override {
        DragSeen s;
        const auto format = static_cast<CLIPFORMAT>(RegisterClipboardFormat(L"RF_DRAGDROP"));
        if (HGLOBAL block = data->GetGlobalData(format)) {
            const auto* p = static_cast<const int32_t*>(GlobalLock(block));
            // The word count comes from the block's size: 12 bytes give three words.
            s.payload.assign(p, p + GlobalSize(block) / sizeof(int32_t));
            GlobalUnlock(block);
            // GetGlobalData hands over a block that the caller has to free.
            GlobalFree(block);
        }
        // Read during the enter call, because the manager goes back to its idle values once the
        // drag is over.
        const CDragDropWndManager* manager = CDragDropWndManager::GetInstance();
        s.dragging = manager->m_bDragging;
        s.kind = manager->m_nKind;
        s.id = manager->m_nItemId;
        seen.push_back(s);
        return DROPEFFECT_COPY;
    }
    DROPEFFECT OnDragOver(CWnd*, COleDataObject*, DWORD, CPoint) override {
        return DROPEFFECT_COPY;
    }
    BOOL OnDrop(CWnd*, COleDataObject*, DROPEFFECT, CPoint) override { return TRUE; }
    std::vector<DragSeen> seen;
};
