// CBehaviorItem: one behaviour preset as a tile of the "Behaviors" library grid, with the
// preset's preview clip and thumbnail; dragged onto a clip as [9, 1, preset id]. UI thread only.
#pragma once

#include "document/BehaviorData.h"
#include "document/RFMiniVideoPreviewCtrl.h"
#include "settings/DragDropWnd.h"

#include <memory>

class CDC;
class COleDataSourceEx;

class CBehaviorItem : public CRFMiniVideoPreviewCtrl, public IDragDropRender {
public:
    // index counts the presets loaded before this one, over every list.
    CBehaviorItem(LibraryPreviewPlayer* player, int index, std::shared_ptr<CBehaviorData> data);

    const std::shared_ptr<CBehaviorData>& GetData() const { return m_data; }
    // 12 bytes [9, 1, preset id] under "RF_DRAGDROP"; null when memory is short.
    std::unique_ptr<COleDataSourceEx> CreateDataSource() const;
    // The drag of this item; returns when the drag has ended.
    void StartDrag() const;
    // The drag picture at the cell's size: the cell colour, the thumbnail stretched over all but
    // a bottom band, the caption in the band and a yellow frame.
    void RenderDragImage(CDC* dc, int width, int height) const;
    void DrawDragImage(CDC* dc, BOOL single, int count) override;

private:
    std::shared_ptr<CBehaviorData> m_data;
};
