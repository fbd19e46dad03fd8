// What the overlay and annotation clips share: both stand for a library item rather than a
// media file, show the item's picture and name on the track, and are selected, trimmed,
// cloned and split the same way.
#pragma once

#include "platform/mfc/WinGdi.h"
#include "platform/win/Rect.h"
#include "platform/win/String.h"

#include <memory>
#include <vector>

class CDC;
class CTElement;
struct CTimeStamp;
struct CElementHitRecord;

namespace library_clip {

// The picture fitted into a 16:9 box of the clip's thumbnail height (ScaleXByStep(55) -
// ScaleYByStep(15)), left in the clip by ScaleXByStep(6) and centred in its height; empty
// without a bitmap.
CRect LayoutThumbnail(const CTElement& clip, HBITMAP bitmap);
// From ScaleXByStep(10) right of the thumbnail (of the clip's left edge without one) to the
// clip's right edge, the body less ScaleYByStep(3) above and below.
CRect LayoutName(const CTElement& clip, const CRect& thumbnail);
// The whole bitmap stretched to the thumbnail with the stretch mode, only as far as the clip
// shows it (COLORONCOLOR for overlays, HALFTONE for annotations).
void DrawThumbnail(const CTElement& clip, CDC& dc, POINT origin, HBITMAP bitmap,
                   const CRect& thumbnail, int stretchMode);
// The name in light grey in the element label font, vertically centred on one line.
void DrawName(const CTElement& clip, CDC& dc, POINT origin, const CRect& nameRect,
              const CString& name);
// Name, start time, duration and media type, the labels padded to one width. The labels come
// from the editable language file: they are joined with the values, never used as formats.
CString TooltipText(const CTElement& clip, const CString& displayName);

// The mouse protocol of both clips. wasSelected is the clip's was-selected flag.
int OnLButtonDown(CTElement& clip, int& wasSelected, POINT point, unsigned keyFlags);
int OnLButtonUp(CTElement& clip, int wasSelected, unsigned keyFlags);
int OnRButtonDown(CTElement& clip, unsigned keyFlags);
int OnRButtonUp(CTElement& clip, POINT point, unsigned keyFlags);
void HitTest(CTElement& clip, POINT point, CElementHitRecord& record);

// The clone and split family over the clip's Clone; the copies are placed with SetBegin,
// SetEnd and MoveTo. Nothing (or empty) when Clone gives nothing.
std::shared_ptr<CTElement> ClonePart(CTElement& clip, int whole, const CTimeStamp& from,
                                     const CTimeStamp& to);
void PiecesOutside(CTElement& clip, std::vector<std::shared_ptr<CTElement>>& pieces,
                   const CTimeStamp& from, const CTimeStamp& to);
void PiecesOutsideRipple(CTElement& clip, std::vector<std::shared_ptr<CTElement>>& pieces,
                         const CTimeStamp& from, const CTimeStamp& to, int ripple);
void SplitAtAndMove(CTElement& clip, std::vector<std::shared_ptr<CTElement>>& pieces,
                    const CTimeStamp& at, const CTimeStamp& newBegin);

} // namespace library_clip
