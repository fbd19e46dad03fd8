/*
 * Keeps a filter range in step with its clip's speed and paints its bar on the timeline element.
 * Painting passes through three spaces: content coordinates for the stored rectangles, view
 * coordinates for the bar and its visible part, and an off-screen image whose top left is the
 * visible left edge and the bar's top. Shape, name and grips go into that image in this order, and
 * one copy brings it to the target.
 */
#include "properties/FilterProperty.h"

#include "controls/DpiScale.h"
#include "controls/UITheme.h"
#include "document/TElement.h"
#include "drawing/GdiplusHelpers.h"
#include "effects/AdjustmentLayerSettings.h"
#include "platform/mfc/DC.h"
#include "platform/mfc/MemoryCanvas.h"
#include "properties/PanelScale.h"
#include "properties/PropertyController.h"

#include <cwchar>

namespace {

using rfpanel::X;
using rfpanel::Y;

// A length scaled from the old speed factor to the new one, in thousandths truncated toward
// zero, split back at its own rate.
CTimeStamp Rescale(const CTimeStamp& t, double oldFactor, double newFactor) {
    // Both steps truncate: a key of 1001 going from factor 1.5 to 2 becomes 1501, then 750.
    const auto atOld = static_cast<std::int64_t>(static_cast<double>(t.Key()) * oldFactor);
    const auto atNew = static_cast<std::int64_t>(static_cast<double>(atOld) / newFactor);
    return CTimeStamp::FromKey(atNew, t.rate);
}

} // namespace

// The record stays shared, so edits made through another holder show here at once, while the clone
// keeps its values until the next commit. Without commit the committed copy is untouched, even
// when the new record is null.
void CFilterProperty::SetSettings(std::shared_ptr<CAdjustmentLayerSettings> settings, int commit) {
    m_settings = std::move(settings);
    if (commit)
        m_committed = m_settings ? m_settings->Clone() : nullptr;
}

void CFilterProperty::OnRangeChanged(const CTimeStamp& oldBegin, const CTimeStamp& /*oldEnd*/,
                                     const CTimeStamp& newBegin, const CTimeStamp& newEnd,
                                     double oldFactor, double newFactor) {
    const CTimeStamp scaledBegin =
        newBegin.Plus(Rescale(m_begin.Minus(oldBegin), oldFactor, newFactor));
    const CTimeStamp scaledEnd =
        newBegin.Plus(Rescale(m_end.Minus(oldBegin), oldFactor, newFactor));
    // Bit 1 ties the begin to the clip's begin and bit 2 the end to its end, so a docked edge
    // takes no truncation error. A free edge 30000 past the old begin, going from factor 1 to 2,
    // lands 15000 past the new one.
    m_begin = (m_dockState & 1) ? newBegin : scaledBegin;
    m_end = (m_dockState & 2) ? newEnd : scaledEnd;
}

bool CFilterProperty::Draw(CDC& dc, POINT origin) {
    if (!CLayerProperty::Draw(dc, origin))
        return false;
    const CTElement* element = Element();
    if (!element)
        return false;
    const CRect visible = element->GetClientRect();
    if (visible.IsRectEmpty())
        return false;

    const CRect bar = element->ContentToClient(m_barRect);
    CRect clip;
    if (!clip.IntersectRect(&bar, &visible))
        return false;

    const int radius = X(3);
    const CRect shape = BarShape(bar, clip);

    CMemoryCanvas canvas(dc, clip.Width(), bar.Height());
    CDC& image = canvas.DC();
    const CPoint corner(clip.left, bar.top);
    // Rounded corners leave pixels uncovered, so the image needs a background first.
    image.FillSolidRect(0, 0, clip.Width(), bar.Height(), CUITheme::GetColor118());
    const COLORREF colour = GetBarColor();
    CRect clipInImage = clip;
    clipInImage.OffsetRect(-corner.x, -corner.y);
    if (bar.Width() < 2 * radius) {
        image.FillSolidRect(&clipInImage, colour);
    } else {
        CRect shapeInImage = shape;
        shapeInImage.OffsetRect(-corner.x, -corner.y);
        GdiplusFillRoundRectSolid(image, shapeInImage, radius, radius, colour, 255);
    }

    const bool selected = IsSelected() != 0;
    CRect text = bar;
    // Placed from the bar's own left edge, not the visible one, so the name scrolls with the bar.
    text.OffsetRect(-corner.x, -corner.y);
    text.DeflateRect(X(24), Y(1));
    LOGFONTW face{};
    face.lfHeight = X(13);
    face.lfWeight = FW_NORMAL;
    std::wcsncpy(face.lfFaceName, L"Tahoma", LF_FACESIZE - 1);
    CFont font;
    font.CreateFontIndirect(&face);
    CFont* previousFont = image.SelectObject(&font);
    image.SetTextColor(selected ? kFilterBarSelectedInk : kFilterBarTextInk);
    image.SetBkMode(TRANSPARENT);
    image.DrawText(GetName(), &text, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    // The font has to leave the device context before its object is destroyed at the end of the
    // function.
    image.SelectObject(previousFont);

    DrawGrips(dc, image, bar, clip, colour);

    dc.BitBlt(clip.left - origin.x, bar.top - origin.y, clip.Width(), bar.Height(), &image, 0, 0,
              SRCCOPY);
    return true;
}

// A cut side moves outward by up to a radius, which puts its rounding outside the image. With
// radius 3 and a bar starting at 0, a view starting at 10 gives 7, and one starting at 2 gives 0.
CRect CFilterProperty::BarShape(const CRect& bar, const CRect& clip) const {
    // Rounded ends cut by the view's edge stay out of sight.
    const int radius = X(3);
    CRect shape = clip;
    if (bar.Width() >= 2 * radius) {
        if (clip.left != bar.left)
            shape.left = clip.left - bar.left < radius ? bar.left : clip.left - radius;
        if (clip.right != bar.right)
            shape.right = bar.right - clip.right < radius ? bar.right : clip.right + radius;
    }
    return shape;
}

void CFilterProperty::DrawGrips(CDC& target, CDC& image, const CRect& bar, const CRect& clip,
                                COLORREF colour) const {
    if (bar.Width() < X(14))
        return;
    const CPoint corner(clip.left, bar.top);
    const COLORREF grip = IsSelected() ? kFilterBarSelectedInk : kFilterBarGripInk;
    for (const CRect* handle : {&m_leftHandleRect, &m_rightHandleRect}) {
        CRect moved = *handle;
        // The handles are in content coordinates and take the same shift that brought the bar into
        // the view.
        moved.OffsetRect(bar.left - m_barRect.left, bar.top - m_barRect.top);
        CRect shown;
        if (!shown.IntersectRect(&moved, &clip))
            continue;
        const int gripHeight = moved.Height() - 2 * Y(3);
        if (gripHeight <= 0)
            continue;
        CMemoryCanvas gripCanvas(target, moved.Width(), gripHeight);
        CDC& gripImage = gripCanvas.DC();
        gripImage.FillSolidRect(0, 0, moved.Width(), gripHeight, colour);
        CPen pen(PS_SOLID, X(1), grip);
        CPen* previousPen = gripImage.SelectObject(&pen);
        for (int x : {X(5), X(7), X(9)}) {
            gripImage.MoveTo(x, 0);
            gripImage.LineTo(x, gripHeight);
        }
        gripImage.SelectObject(previousPen);
        int left = shown.left;
        // A grip cut on the left is anchored by its right edge. With a width of 14, a handle at 95
        // to 109 and a view from 100, it starts at 95, so its first 5 columns fall outside the
        // image.
        if (shown.Width() < X(14) && shown.left == clip.left)
            left = shown.right - X(14);
        const int top = (clip.top - corner.y) + (clip.Height() - gripHeight) / 2;
        image.BitBlt(left - corner.x, top, moved.Width(), gripHeight, &gripImage, 0, 0, SRCCOPY);
    }
}
