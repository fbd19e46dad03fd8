// The filter library's tiles and the display names of filter types for the whole editor. The
// list lives while a holder keeps it (the filter library's list window); GetFilterName answers
// from it and is empty when no list exists. UI thread only.
#pragma once

#include "imaging/DIBPtr.h"
#include "platform/win/Rect.h"
#include "platform/win/String.h"
#include "settings/DragDropWnd.h"

#include <memory>
#include <vector>

class CFont;

// One filter tile.
struct FILTER_ITEM : public IDragDropRender {
    FILTER_ITEM(int index, int type, const CString& name, CDIBPtr thumbnail = CDIBPtr());

    // The tile-sized drag picture: thumbnail at its own size, the name with prefix processing.
    void DrawDragImage(CDC* dc, BOOL single, int count) override;

    int index;    // the table row
    int type;     // the filter property's sub-id
    CString name; // in the current language
    CRect rect;   // list-window client coordinates after scrolling
    CDIBPtr thumbnail;
    int highlighted = 0; // 1: under the mouse or pressed
};

struct CFilterItemList {
    std::vector<FILTER_ITEM> items; // the tiles in table order
    // Names of filter types that the grid does not offer but GetFilterName finds.
    std::vector<FILTER_ITEM> hidden;
    CFont* font = nullptr; // the theme's Tahoma 15; not owned
};

// The list, made from the filter table (thumbnails from the theme, names from the language
// file, the trademark sign on row 5) when none is held; it goes with its last holder.
std::shared_ptr<CFilterItemList> AcquireFilterItemList();
// The list while some holder keeps it; null otherwise.
std::shared_ptr<CFilterItemList> GetFilterItemList();
// The name of the first entry with that filter type; empty without a list or such an entry.
CString GetFilterName(int type);
