// The animation library: nine ready-made animations as grid items, each with its preview clip
// and thumbnail, dragged onto a clip as [8, 1, animation id]. The store is the process-wide
// CLibraryItemStore of the "Animations" tab. UI thread only.
#pragma once

#include "document/LibraryItemStore.h"
#include "document/RFMiniVideoPreviewCtrl.h"
#include "settings/DragDropWnd.h"

#include <cstdint>
#include <memory>

class CDC;
class COleDataSourceEx;

// One animation of the library; its index equals its animation id.
class CAnimationItem : public CRFMiniVideoPreviewCtrl, public IDragDropRender {
public:
    CAnimationItem(LibraryPreviewPlayer* player, CWnd* owner, int index, std::int32_t animationId);

    std::int32_t GetAnimationId() const { return m_animationId; }
    // 12 bytes [8, 1, animation id] under "RF_DRAGDROP"; null when memory is short.
    std::unique_ptr<COleDataSourceEx> CreateDataSource() const;
    // The drag of this item; returns when the drag has ended.
    void StartDrag() const;
    // The drag picture at the cell's size: the cell colour, the thumbnail at its own size, the
    // caption under it and a yellow frame.
    void RenderDragImage(CDC* dc, int width, int height) const;
    void DrawDragImage(CDC* dc, BOOL single, int count) override;

private:
    std::int32_t m_animationId;
};

class CAnimationLibraryStore : public CLibraryItemStore {
public:
    // Made on first use, empty until an items window builds its items.
    static CLibraryItemStore* Instance();
    // Whether the store exists now (without making it).
    static bool Exists();
    // Shutdown: deletes the items, then the store; the next Instance makes a new one.
    static void DestroyInstance();

    // The items drag from the item under the cursor.
    bool StartDrag(int index) override;

private:
    CAnimationLibraryStore() = default;
};

// Appends one item per row of the animation table, built for the items window owner, with
// their captions, thumbnails and preview clips in the theme's animation folder.
void BuildItems(CLibraryItemStore& store, CWnd* owner);
