/*
 * Shows one behaviour preset as a library tile and lets it be dragged out. The constructor hands
 * the preset's preview path, length and caption to the base control. A drag carries only the
 * preset's id, and its picture is painted afresh from the tile's thumbnail and caption.
 */
#include "document/BehaviorItem.h"

#include "controls/DpiScale.h"
#include "controls/UITheme.h"
#include "document/DragKinds.h"
#include "document/LibraryItemStore.h"
#include "imaging/DrawDIB.h"
#include "platform/mfc/DC.h"
#include "settings/OleDataSourceEx.h"

// The data must not be null. The body reads m_data because the parameter has been moved from by
// then.
CBehaviorItem::CBehaviorItem(LibraryPreviewPlayer* player, int index,
                             std::shared_ptr<CBehaviorData> data)
    : CRFMiniVideoPreviewCtrl(player, nullptr, index, kCategoryBehavior), m_data(std::move(data)) {
    SetPreviewPath(m_data->previewVideo);
    SetPreviewLength(m_data->previewDuration);
    SetCaption(m_data->GetDisplayName());
}

std::unique_ptr<COleDataSourceEx> CBehaviorItem::CreateDataSource() const {
    return CreateLibraryDataSource(kDragKindBehavior, m_data->id);
}

void CBehaviorItem::StartDrag() const {
    if (const std::unique_ptr<COleDataSourceEx> source = CreateDataSource())
        RunLibraryItemDrag(*source, kDragKindBehavior, m_data->id);
}

// The fill comes first, so a tile without a thumbnail still shows the cell colour, and the frame
// comes last to lie on top. If the band scales to 30 pixels, a cell 140 high leaves 110 for the
// thumbnail.
void CBehaviorItem::RenderDragImage(CDC* dc, int width, int height) const {
    dc->FillSolidRect(0, 0, width, height, CUITheme::GetColor067());
    const int band = CDpiScale::ScaleY(20);
    if (const CDIBPtr& thumbnail = GetThumbnail()) {
        const COLORREF background = 255;
        DrawDIBToDC(thumbnail, dc->GetSafeHdc(), CRect(0, 0, width, height - band), COLORONCOLOR,
                    &background);
    }
    DrawLibraryCaption(dc, GetCaption(), CRect(0, height - band, width, height));
    DrawLibraryFrame(dc, CRect(0, 0, width, height), 1);
}

// The picture is the same however many items are dragged, so both arguments are ignored.
void CBehaviorItem::DrawDragImage(CDC* dc, BOOL, int) {
    RenderDragImage(dc, GetItemRect().Width(), GetItemRect().Height());
}
