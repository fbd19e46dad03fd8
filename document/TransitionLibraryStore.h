// CTransitionLibraryStore: the 30 transitions of the library as grid tiles, narrowed by the
// category bar, and the display name of a transition type for the whole editor. A drag carries
// a tile's position in the visible list; the drop side turns it back into the tile's type
// through GetVisibleTransition. UI thread only.
#pragma once

#include "document/LibraryItemStore.h"
#include "document/RFMiniVideoPreviewCtrl.h"
#include "settings/DragDropWnd.h"

#include <cstdint>

struct TransitionItemInfo;

// One transition tile; its index is its catalogue row.
class CTransitionItemEx : public CRFMiniVideoPreviewCtrl, public IDragDropRender {
public:
    CTransitionItemEx(LibraryPreviewPlayer* player, CWnd* owner, int row,
                      const TransitionItemInfo& info);

    std::int32_t GetTransitionType() const { return m_transitionType; }
    std::int32_t GetCategoryId() const { return m_categoryId; }
    void DrawDragImage(CDC* dc, BOOL single, int count) override;

private:
    std::int32_t m_transitionType;
    std::int32_t m_categoryId;
};

class CTransitionLibraryStore : public CLibraryItemStore {
public:
    // The preview length of every transition clip: 2 s 12 frames.
    static constexpr CTimeStamp kPreviewLength{2, 12, 0, 30};

    // Made on first use, empty until Build.
    static CTransitionLibraryStore* Instance();
    // Shutdown: deletes the items, then the store; the next Instance makes a new one.
    static void DestroyInstance();

    // Remembers the list window and makes the 30 items in catalogue order, once; a later call
    // hands the items to the new window.
    void Build(CWnd* listWindow);
    // Rebuilds the visible list from the current category (0: every item), in catalogue order.
    void ApplyCategory();
    int GetCurrentCategory() const { return m_currentCategory; }
    void SetCurrentCategory(int category) { m_currentCategory = category; }
    // The display name of the first item of that type, hidden or not; empty when none has it.
    CString GetNameByType(int type) const;
    CString GetTransitionName(int type) const { return GetNameByType(type); }
    // The visible tile at a drag payload's position; null outside the visible list.
    CTransitionItemEx* GetVisibleTransition(int position) const;
    // The drag of the first highlighted visible tile as [3, 1, its visible position]; false
    // when no tile is highlighted.
    bool StartDrag(int index) override;

private:
    CTransitionLibraryStore() = default;

    int m_currentCategory = 0;
};

// The type's theme thumbnail as a picture; empty outside 0 to 29 or when the image is missing.
CDIBPtr GetTransitionThumbnail(int type);
