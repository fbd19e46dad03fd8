/*
 * Turns drags on the resize handles into a new crop of the image, while the body, the knob and
 * nudges change the layer's transform. Each press reads the crop afresh as the starting point.
 * Pointer deltas are held to the image and the opposite edge, ApplyHandleDelta moves the outline's
 * corners, and ComputeCropRect measures the moved outline against the one at the press to get crop
 * pixels. PreviewStep and CommitStep then send the scene either the crop or the transform values.
 */
#include "canvas/RFCropTool.h"

#include "canvas/RFMultiLayerManager.h"
#include "effects/Direct2DContextWrapper.h"
#include "properties/ImageProperty.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr D2D1_COLOR_F Rgb(int r, int g, int b) {
    return D2D1_COLOR_F{r / 255.0f, g / 255.0f, b / 255.0f, 1.0f};
}

bool IsLeftSide(int handle) {
    return handle == kHandleTopLeft || handle == kHandleBottomLeft || handle == kHandleLeft;
}

bool IsTopSide(int handle) {
    return handle == kHandleTopLeft || handle == kHandleTopRight || handle == kHandleTop;
}

} // namespace

CRFCropTool::CRFCropTool() : CRFMoveTool(kCropTool) {}

CRFCropTool::~CRFCropTool() = default;

// The property stores crop edges as fractions of the image, so 0.25 of an 800 wide image gives
// 200. The step crop starts out equal, so a commit before any step would send the crop unchanged.
// Without a property both rectangles keep their earlier values.
void CRFCropTool::ReadCropRect() {
    const std::shared_ptr<CImageProperty> property = PropertyAtPlayhead();
    if (!property)
        return;
    const CImageTransform& t = property->m_transform;
    const int w = m_imageBounds.right;
    const int h = m_imageBounds.bottom;
    m_cropRect = RECT{static_cast<LONG>(w * t.cropleft), static_cast<LONG>(h * t.croptop),
                      static_cast<LONG>(w * t.cropright), static_cast<LONG>(h * t.cropbottom)};
    m_stepCrop = m_cropRect;
}

void CRFCropTool::SyncWithSelection() {
    SyncOutline();
    ReadCropRect();
}

bool CRFCropTool::BeginDrag(UINT flags, CPoint point) {
    const bool result = CRFMoveTool::BeginDrag(flags, point);
    // ComputeCropRect adds the whole movement since the press to m_cropRect, so the starting crop
    // has to be fresh at each press.
    ReadCropRect();
    return result;
}

bool CRFCropTool::IsMirroredHorizontally() const {
    const std::shared_ptr<CImageProperty> property = PropertyAtPlayhead();
    return property && IsMirroredRotation(property->m_transform.yrotatevalue);
}

bool CRFCropTool::IsMirroredVertically() const {
    const std::shared_ptr<CImageProperty> property = PropertyAtPlayhead();
    return property && IsMirroredRotation(property->m_transform.xrotatevalue);
}

bool CRFCropTool::EditsCrop() const {
    return !m_nudging && m_handle != kHandleBody && m_handle != kHandleKnob;
}

D2DQuad CRFCropTool::ApplyHandleDelta(const D2DQuad& outline, CPoint delta) {
    if (m_nudging || m_handle == kHandleBody || m_handle == kHandleKnob)
        return CRFMoveTool::ApplyHandleDelta(outline, delta);
    // The handles name screen positions; the crop works on the image's own edges.
    int handle = m_handle;
    // Mirroring swaps the handle for its counterpart and reverses the delta on that axis; doing
    // only one would move the wrong edge or move it the wrong way. With both mirrorings handle 0
    // becomes 1 and then 2. The tables have eight entries, hence the IsResizeHandle check before
    // indexing.
    if (IsMirroredHorizontally()) {
        static constexpr int kSwap[8] = {1, 0, 3, 2, 4, 7, 6, 5};
        if (IsResizeHandle(handle))
            handle = kSwap[handle];
        delta.x = -delta.x;
    }
    if (IsMirroredVertically()) {
        static constexpr int kSwap[8] = {3, 2, 1, 0, 6, 5, 4, 7};
        if (IsResizeHandle(handle))
            handle = kSwap[handle];
        delta.y = -delta.y;
    }
    return MoveCornersForHandle(outline, handle, delta, m_angle);
}

// The image's centre stays put during a crop, so the room for an edge is half the full scaled size
// less the edge's distance from the centre. An 800 wide image at zoom 1/2 and xscale 1 covers 400,
// so a left edge 150 from the centre has 200 - 150 = 50 left. Without a property, or with a zero
// denominator, the room is 0 and edges can only move inward.
void CRFCropTool::GetCropLimits(POINT& size, POINT& room) const {
    const D2DQuad u = RotateQuad(m_placedAtDragStart, m_angle, m_centreAtDragStart);
    size = POINT{static_cast<LONG>(D2DRectDiagonal(u)), static_cast<LONG>(QuadCornerDistance(u))};
    room = POINT{0, 0};
    const std::shared_ptr<CImageProperty> property = PropertyAtPlayhead();
    if (!property || property->m_internalZoomDen == 0)
        return;
    const float zoom = static_cast<float>(property->m_internalZoomNum) /
                       static_cast<float>(property->m_internalZoomDen);
    const float iw = static_cast<float>(m_imageBounds.right) * zoom * property->m_transform.xscale;
    const float ih = static_cast<float>(m_imageBounds.bottom) * zoom * property->m_transform.yscale;
    // The inequality flips the side when the image is mirrored: a left handle on screen then moves
    // the image's right edge, as in ApplyHandleDelta.
    const bool leftSide = IsLeftSide(m_handle) != IsMirroredHorizontally();
    const bool topSide = IsTopSide(m_handle) != IsMirroredVertically();
    const D2D1_POINT_2F c = m_centreAtDragStart;
    room.x = static_cast<LONG>(iw * 0.5f - (leftSide ? c.x - u[0].x : u[1].x - c.x));
    room.y = static_cast<LONG>(ih * 0.5f - (topSide ? c.y - u[0].y : u[2].y - c.y));
}

CPoint CRFCropTool::ConstrainCropDelta(double ratio, CPoint delta, bool free, bool fromSnap) const {
    const int handle = GestureHandle();
    double x = delta.x, y = delta.y;
    TurnVector(m_angle, x, y);
    const bool dominance = fromSnap ? std::abs(delta.x) < std::abs(delta.y)
                                    : D2DRectDiagonal(m_displayedAtDragStart) <
                                          QuadCornerDistance(m_displayedAtDragStart);
    // The ratio is applied before the limits, so the limits win: when one axis is cut back, the
    // delta may no longer keep the ratio.
    if (!free)
        KeepCornerAspect(handle, ratio, dominance, x, y);
    if (handle != kHandleBody) {
        POINT size{}, room{};
        GetCropLimits(size, room);
        // For a left edge negative x points outward and positive x inward. With room 50 and size
        // 300, -80 becomes -50 and 400 becomes 300. The other branch swaps the two limits because
        // its edge faces the other way.
        if (IsLeftSide(handle))
            x = x < 0.0 ? std::max(x, -static_cast<double>(room.x))
                        : std::min(x, static_cast<double>(size.x));
        else
            x = x < 0.0 ? std::max(x, -static_cast<double>(size.x))
                        : std::min(x, static_cast<double>(room.x));
        if (IsTopSide(handle))
            y = y < 0.0 ? std::max(y, -static_cast<double>(room.y))
                        : std::min(y, static_cast<double>(size.y));
        else
            y = y < 0.0 ? std::max(y, -static_cast<double>(size.y))
                        : std::min(y, static_cast<double>(room.y));
    }
    TurnVector(-m_angle, x, y);
    return CPoint(static_cast<LONG>(TruncateUnits(x)), static_cast<LONG>(TruncateUnits(y)));
}

CPoint CRFCropTool::ConstrainStepDelta(CPoint delta, bool shift, double ratio) const {
    if (m_rotating)
        return delta;
    // The 1.0 has no effect, since a free delta skips the ratio step.
    if (shift)
        return ConstrainCropDelta(1.0, delta, true, false);
    // A delta that already keeps the ratio still keeps the limits.
    return ConstrainCropDelta(ratio, delta, MatchesRatio(ratio, delta), false);
}

CPoint CRFCropTool::ConstrainSnapOffset(CPoint offset, bool shift, double ratio) const {
    // An offset returned here has not been held to the limits; without Shift, LimitSnappedDelta
    // does that for the sum.
    if (shift || MatchesRatio(ratio, offset))
        return offset;
    return ConstrainCropDelta(ratio, offset, false, true);
}

CPoint CRFCropTool::LimitSnappedDelta(CPoint delta, bool shift) const {
    // The snap is added to a delta already within the limits; without Shift the sum is held
    // within them too, so a snapped edge never leaves the image or passes the opposite edge.
    return shift ? delta : ConstrainCropDelta(1.0, delta, true, false);
}

bool CRFCropTool::SkipsStep(CPoint p) const {
    return p == m_dragStart;
}

void CRFCropTool::ComputeStep(UINT flags, CPoint p) {
    // The base step runs first so that the outline and centre read by ComputeCropRect belong to
    // this pointer position.
    CRFMoveTool::ComputeStep(flags, p);
    m_stepCrop = ComputeCropRect(m_placedOutline);
}

void CRFCropTool::PreviewStep() {
    const std::shared_ptr<CRFMultiLayerManager> scene = Scene();
    if (!scene)
        return;
    // Only one of the two is sent. CommitStep makes the same choice, so a change to EditsCrop
    // affects both, and a preview is always followed up by the same kind of edit as long as the
    // handle and nudge state stay the same.
    if (EditsCrop())
        scene->PreviewLayerCrop(m_layer, m_stepCrop,
                                SIZE{m_imageBounds.right, m_imageBounds.bottom}, Playhead(), this);
    else
        scene->PreviewLayerTransform(m_layer, m_values, Playhead(), this);
}

void CRFCropTool::CommitStep() {
    const std::shared_ptr<CRFMultiLayerManager> scene = Scene();
    if (!scene)
        return;
    if (EditsCrop())
        scene->CommitLayerCrop(m_layer, m_stepCrop, SIZE{m_imageBounds.right, m_imageBounds.bottom},
                               Playhead());
    else
        scene->CommitLayerTransform(m_layer, m_values, Playhead());
}

RECT CRFCropTool::ComputeCropRect(const D2DQuad& placed) const {
    const std::shared_ptr<CImageProperty> property = PropertyAtPlayhead();
    if (!property || property->m_internalZoomDen == 0)
        return m_cropRect;
    D2DQuad p0 = m_placedAtDragStart;
    D2DQuad p1 = placed;
    const D2D1_POINT_2F k0 = m_centreAtDragStart;
    const D2D1_POINT_2F k1 = m_centre;
    // Each outline is turned about its own centre, so that a single corner's x can stand for a
    // whole side.
    if (m_angle != 0.0f) {
        p0 = RotateQuad(p0, m_angle, k0);
        p1 = RotateQuad(p1, m_angle, k1);
    }
    const float zoom = static_cast<float>(property->m_internalZoomNum) /
                       static_cast<float>(property->m_internalZoomDen);
    const float fx = zoom * m_valuesAtSync.xscale;
    const float fy = zoom * m_valuesAtSync.yscale;
    // Dividing by a zero factor would give a value that cannot be converted to LONG.
    if (fx == 0.0f || fy == 0.0f)
        return m_cropRect;
    // Whole canvas units first, then whole image pixels.
    const auto pixels = [](float canvasUnits, float factor) {
        // With factor 0.5, 7.9 canvas units count as 7 and give 14 pixels, not 15.
        return static_cast<LONG>(std::trunc(canvasUnits) / factor);
    };
    RECT r = m_cropRect;
    // Edges are compared by their distance from the centre, so a shift of outline and centre
    // together cancels out. If the left edge was 150 from the centre and is now 130, at factor 0.5
    // the crop's left grows by 20 / 0.5 = 40 pixels.
    r.left = m_cropRect.left + pixels((k0.x - p0[0].x) - (k1.x - p1[0].x), fx);
    r.right = m_cropRect.right - pixels((p0[1].x - k0.x) - (p1[1].x - k1.x), fx);
    r.top = m_cropRect.top + pixels((p0[2].y - k0.y) - (p1[2].y - k1.y), fy);
    r.bottom = m_cropRect.bottom - pixels((k0.y - p0[0].y) - (k1.y - p1[0].y), fy);
    return r;
}

D2D1_POINT_2F CRFCropTool::ComputeCentre(const D2DQuad& placed) const {
    if (m_nudging || m_handle == kHandleBody) {
        const D2D1_POINT_2F now = QuadCentre(placed);
        const D2D1_POINT_2F start = QuadCentre(m_placedAtDragStart);
        return D2D1_POINT_2F{m_centreAtSync.x + (now.x - start.x),
                             m_centreAtSync.y + (now.y - start.y)};
    }
    // Cropping does not move the image.
    return m_centreAtSync;
}

ImageTransformValues CRFCropTool::ComputeTransformValues(const D2DQuad&) const {
    if (!PropertyAtPlayhead())
        return ImageTransformValues{};
    ImageTransformValues values = m_valuesAtSync;
    values.zrotatevalue = m_angle;
    values.xoffset = m_valuesAtSync.xoffset + (m_centre.x - m_centreAtSync.x);
    // Canvas y grows downward and yoffset upward, hence the minus: a centre moving from y 100 to
    // 95 raises yoffset by 5.
    values.yoffset = m_valuesAtSync.yoffset - (m_centre.y - m_centreAtSync.y);
    return values;
}

void CRFCropTool::DrawOverlay(const std::shared_ptr<CDirect2DContextWrapper>& context) {
    if (!context)
        return;
    const Palette palette{Rgb(97, 222, 208), Rgb(55, 113, 199), Rgb(32, 43, 50), Rgb(97, 222, 208)};
    DrawTool(context->GetDeviceContext().Get(), context->GetFactory().Get(), palette, true, 1.0f,
             m_moving != 0);
}
