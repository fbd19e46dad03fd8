// The panel's arithmetic apart from its windows: the rows of the region choice, where the panel
// goes beside the region frame, and how a typed or stepped region size is kept within the
// frame's bounds and aspect ratio.
#pragma once

#include "platform/win/Rect.h"
#include "platform/win/String.h"

#include <optional>
#include <vector>

namespace recorder {

enum RegionKind : int {
    kRegionNone = 0,
    kRegionFullScreen = 1,
    kRegion1440x900 = 2,
    kRegion1280x720 = 3,
    kRegion854x480 = 4,
    kRegion1024x768 = 5,
    kRegion640x480 = 6,
    kRegionCustom = 7,
};

// One row of the region-choice combo.
struct RegionChoice {
    RegionKind kind = kRegionNone;
    UINT commandId = 0;
    CString text;
    int width = 0;
    int height = 0;
};

struct RegionChoiceTexts {
    CString fullScreen;
    CString custom;
    CString wideScreen;
    CString standardScreen;
};

// Full screen and custom at the screen's size, then the presets that fit the screen, in order.
std::vector<RegionChoice> BuildRegionChoices(int screenWidth, int screenHeight,
                                             const RegionChoiceTexts& texts);

// The first row of that size gives its kind; none gives custom.
RegionKind KindOfSize(const std::vector<RegionChoice>& rows, int width, int height);

// Where the expanded panel rectangle goes with one monitor P and the region frame R, tried below,
// above, right and left of R; unchanged when the centred panel does not overlap R or nothing fits.
// size is the scaled client size of the expanded panel, gap the scaled one-pixel gap.
CRect PlacePanelBesideRegion(const CRect& expanded, const CRect& primary, const CRect& region,
                             CSize size, int gap, int extraWidth, int extraHeight);
// The rectangle centred on the monitor (halves truncated toward zero).
CRect CentreOn(const CRect& rect, const CRect& monitor);

// Where a restored panel of size goes so that it does not cover the recorded region: centred on
// the first monitor apart from the region, else below, above, right or left of the region on the
// first monitor (in list order) where that fits; nothing when no place fits.
std::optional<CPoint> FindPlaceOutsideRegion(const std::vector<CRect>& monitors,
                                             const CRect& region, CSize size, int gap);

// What a typed or stepped size becomes (ApplyRegionSize's rules): within the bounds and the
// minimum, at the ratio when locked, the previous size when a locked size would leave the
// bounds.
struct RegionSizeRules {
    int maxWidth = 0;
    int maxHeight = 0;
    int minimum = 0;
    double ratio = 1.0;
    bool aspectLocked = false;
    bool widthEdited = true;
    int previousWidth = 0;
    int previousHeight = 0;
};
CSize ConstrainRegionSize(int width, int height, const RegionSizeRules& rules);

// A frame rectangle of the size at the frame's place, moved to the bounds' start where it would
// pass their end.
CRect FitRegionRectToBounds(const CRect& frame, int width, int height, const CRect& bounds);
// A preset's rectangle at the frame's place, moved back to end at the bounds' end where it would
// pass it.
CRect FitPresetRectToBounds(const CRect& frame, int width, int height, const CRect& bounds);

} // namespace recorder
