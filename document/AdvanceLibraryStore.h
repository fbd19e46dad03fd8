// CAdvanceLibraryStore: the items of the "Advanced Effects" library (remove colour, colour
// LUTs, clip speed and the mosaic annotation) as grid items of the library's items window, and
// the names and annotation kinds other parts take from them. The items are made with the store
// and never rebuilt, so the annotation elements may keep pointers to them.
#pragma once

#include "document/LibraryItemStore.h"
#include "document/RFMiniVideoPreviewCtrl.h"
#include "platform/win/String.h"
#include "platform/win/WinTypes.h"
#include "settings/DragDropWnd.h"

#include <cstdint>
#include <memory>

class CAnnotationItem;
class CDC;

// One advance item: its row in the item table is its index, with its type id.
class CAdvanceItem : public CRFMiniVideoPreviewCtrl, public IDragDropRender {
public:
    CAdvanceItem(LibraryPreviewPlayer* player, CWnd* owner, int index, std::int32_t typeId);

    std::int32_t GetTypeId() const { return m_typeId; }
    virtual const CAnnotationItem* AsAnnotation() const { return nullptr; }
    // The drag picture at the cell's size: the cell colour, the thumbnail at its own size, the
    // category strip, the caption under it and a yellow frame.
    void RenderDragImage(CDC* dc, int width, int height) const;
    void DrawDragImage(CDC* dc, BOOL single, int count) override;

private:
    std::int32_t m_typeId;
};

// An annotation kind of the library (types 4 to 7). The track reader matches "annotationtype"
// against the type id; elements write the annotation type, which equals it.
class CAnnotationItem final : public CAdvanceItem {
public:
    static constexpr std::int32_t kMosaicType = 6;

    CAnnotationItem(LibraryPreviewPlayer* player, CWnd* owner, int index, std::int32_t typeId)
        : CAdvanceItem(player, owner, index, typeId), m_annotationType(typeId) {}

    std::int32_t GetAnnotationType() const { return m_annotationType; }
    std::uint32_t GetStyle() const { return m_style; }
    // The theme's mosaic picture for the mosaic, null otherwise; owned by the theme.
    HBITMAP GetImage() const;
    const CAnnotationItem* AsAnnotation() const override { return this; }

private:
    std::int32_t m_annotationType;
    std::uint32_t m_style = 0; // the store never sets it
};

// The drag payload of an advance type: false for a type outside the payload table.
bool GetAdvanceDragPayload(int typeId, int* kind, int* id);

// The process-wide store, made on first use from the advance item table.
class CAdvanceLibraryStore : public CLibraryItemStore {
public:
    // The type ids of the remove-colour and colour-LUT items.
    static constexpr int kRemoveColorType = 1;
    static constexpr int kColorLUTType = 3;

    static CAdvanceLibraryStore* Instance();
    // Deletes the items, then the store, at shutdown; the next Instance makes a new one.
    static void DestroyInstance();

    // The display name of the first item with that type id; empty when there is none.
    CString GetItemText(int type) const;
    // The first item with that type id, or null.
    const CAdvanceItem* FindItem(int type) const;
    // The first annotation item of that annotation type, or null.
    const CAnnotationItem* FindAnnotationItem(int annotationType) const;
    // Hands the items to the items window that shows them now, with the thumbnails that the
    // picture factory could not make when the store was made.
    void AttachItemsToWindow(CWnd* owner);

    // Drags the highlighted item, whatever index the window names: nothing with none
    // highlighted or for a type outside the payload table.
    bool StartDrag(int index) override;

protected:
    // A clip of its own plays; the rows without one, or the bare folder, never do.
    bool CanPreview(const CRFMiniVideoPreviewCtrl& item) const override;

private:
    CAdvanceLibraryStore();
};

// Appends one item per row of the advance table, built for the items window owner, with their
// captions, thumbnails, preview clips in the theme's advance folder and preview lengths.
void BuildItems(CAdvanceLibraryStore& store, CWnd* owner);
