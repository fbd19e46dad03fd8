/*
 * Moves, resizes, rotates, nudges and wheel-scales the selected picture layer and draws its
 * outline, handles and guides. SyncOutline reads the layer into two outlines in canvas pixels: the
 * placed one, which gestures edit, and the displayed one, which adds the x and y rotation and is
 * drawn and hit-tested. DrawTool stores the shapes that HitTestHandle reads, and OnSetCursor
 * stores the handle that BeginDrag uses, so a paint and a cursor update must come before a press
 * on a handle. Drag previews each step, and EndDrag recomputes the last one and commits it. Arrow
 * keys take the same path with a counted offset as the pointer.
 */
#include "canvas/RFMoveTool.h"

#include "canvas/LayerOutline.h"
#include "canvas/RFLayer.h"
#include "canvas/RFLayerView.h"
#include "canvas/RFMultiLayerManager.h"
#include "document/CanvasDimensionSettings.h"
#include "document/CurrentDocument.h"
#include "document/GeometryHelpers.h"
#include "document/TDocument.h"
#include "document/TElement.h"
#include "document/TimelineItems.h"
#include "effects/Direct2DContextWrapper.h"
#include "effects/Direct2DUtils.h"
#include "platform/mfc/Menu.h"
#include "platform/mfc/WinUser.h"
#include "platform/win/CriticalSection.h"
#include "platform/win/DebugOutput.h"
#include "properties/ImageProperty.h"
#include "properties/Matrix4x4.h"
#include "properties/PropertyController.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr float kDegreesToRadians = 0.017453292f;
// The smallest scale the wheel may leave; reaching it is refused.
constexpr float kMinimumWheelScale = 0.01f;
// This and the sizes below are window pixels, applied after ToView, so the handles keep their size
// on screen when the zoom changes. The hit square is 8 by 8, centred on the handle point.
constexpr float kHandleHitHalf = 4.0f;
constexpr float kHandleRadius = 5.0f;
constexpr float kKnobDistance = 30.0f;
// Larger than the drawn knob's radius of 5, so a press just beside the knob still grabs it.
// DrawTool paints this circle too, beneath the knob.
constexpr float kKnobHitRadius = 7.0f;
constexpr float kBoundsMargin = 4.0f;
// How far Direct2D's polygon may stray from a curve in a point test. It matters for the round
// knob; the other hit shapes have straight edges.
constexpr float kFlatteningTolerance = 0.25f;

constexpr D2D1_COLOR_F Rgb(int r, int g, int b) {
    return D2D1_COLOR_F{r / 255.0f, g / 255.0f, b / 255.0f, 1.0f};
}

// Laid out for row vectors: at 90 degrees the y axis turns onto z. RotationY, in the same layout,
// turns x onto -z.
D2D1_MATRIX_4X4_F RotationX(float degrees) {
    const float c = std::cos(degrees * kDegreesToRadians);
    const float s = std::sin(degrees * kDegreesToRadians);
    return {1, 0, 0, 0, 0, c, s, 0, 0, -s, c, 0, 0, 0, 0, 1};
}

D2D1_MATRIX_4X4_F RotationY(float degrees) {
    const float c = std::cos(degrees * kDegreesToRadians);
    const float s = std::sin(degrees * kDegreesToRadians);
    return {c, 0, -s, 0, 0, 1, 0, 0, s, 0, c, 0, 0, 0, 0, 1};
}

// A point goes through a first and b second, which is why the callers list their steps in the
// order they happen.
D2D1_MATRIX_4X4_F Multiply(const D2D1_MATRIX_4X4_F& a, const D2D1_MATRIX_4X4_F& b) {
    D2D1_MATRIX_4X4_F out;
    Matrix4x4Multiply(&out, &a, &b);
    return out;
}

// Compares bits, so a -0.0 or a rounding remainder counts as different; SyncOutline then takes its
// general mapping path.
bool IsIdentity(const D2D1_MATRIX_4X4_F& m) {
    const D2D1_MATRIX_4X4_F identity = D2D1::IdentityMatrix4x4();
    return std::memcmp(&m, &identity, sizeof m) == 0;
}

D2D1_POINT_2F Midpoint(D2D1_POINT_2F a, D2D1_POINT_2F b) {
    return D2D1_POINT_2F{(a.x + b.x) * 0.5f, (a.y + b.y) * 0.5f};
}

D2D1_RECT_F SquareAround(D2D1_POINT_2F p, float half) {
    return D2D1_RECT_F{p.x - half, p.y - half, p.x + half, p.y + half};
}

// Adds one window pixel to the offset for an arrow key. Another key leaves the offset alone, which
// OnKeyUp relies on when it ignores the answer.
int KeyStep(UINT key, CPoint& offset) {
    switch (key) {
    case VK_LEFT:
        offset.x -= 1;
        return 1;
    case VK_UP:
        offset.y -= 1;
        return 1;
    case VK_RIGHT:
        offset.x += 1;
        return 1;
    case VK_DOWN:
        offset.y += 1;
        return 1;
    default:
        return 0;
    }
}

} // namespace

CRFMoveTool::CRFMoveTool() : CRFMoveTool(kMoveTool) {}

// Makes an empty entry for each handle; DrawTool fills them, and until then HitTestHandle finds
// nothing. The handle values must stay consecutive from the top-left corner to the body for this
// loop and the one in HitTestHandle.
CRFMoveTool::CRFMoveTool(int kind) : CRFLayerViewTool(kind) {
    for (int handle = kHandleTopLeft; handle <= kHandleBody; ++handle)
        m_handleGeometries[handle];
}

CRFMoveTool::~CRFMoveTool() {
    ReleaseGeometries();
}

// Resets the pointers but keeps the map entries. Nothing can be hit afterwards until DrawTool
// stores new shapes.
void CRFMoveTool::ReleaseGeometries() {
    m_centreMarker.Reset();
    m_knob.Reset();
    m_knobHit.Reset();
    for (auto& entry : m_handleGeometries)
        entry.second.Reset();
}

bool CRFMoveTool::HasHandleGeometry(int handle) const {
    const auto it = m_handleGeometries.find(handle);
    return it != m_handleGeometries.end() && it->second;
}

// A null view is ignored and the former one stays in use. The tool does not delete the view.
void CRFMoveTool::Attach(CRFLayerView* view) {
    if (view)
        m_view = view;
}

// --- reading the document --------------------------------------------------------------------

std::shared_ptr<CRFMultiLayerManager> CRFMoveTool::Scene() const {
    return m_view ? m_view->GetScene() : nullptr;
}

CTimeStamp CRFMoveTool::Playhead() const {
    const CTDocument* document = GetCurrentDocument();
    const CTimelinePlayheadItem* playhead = document ? document->GetPlayhead() : nullptr;
    return playhead ? playhead->GetTime() : CTimeStamp();
}

SIZE CRFMoveTool::DisplaySize() const {
    const std::shared_ptr<CCanvasDimensionSettings> settings = GetCanvasScaleSetting();
    const CCanvasDimensionSettings canvas = settings ? *settings : CCanvasDimensionSettings{};
    return SIZE{canvas.width, canvas.height};
}

// Looks the property up at the present playhead on each call and keeps no copy. The result is null
// without a scene or a layer, so callers test it.
std::shared_ptr<CImageProperty> CRFMoveTool::PropertyAtPlayhead() const {
    const std::shared_ptr<CRFMultiLayerManager> scene = Scene();
    if (!scene || m_layer == LayerAddress::None())
        return nullptr;
    return scene->GetLayerImagePropertyAt(m_layer, Playhead());
}

// GetKeyState has its top bit set, and so is negative, while the key is down. It reflects the
// state as of the message being handled.
bool CRFMoveTool::ShiftDown() const {
    return GetKeyState(VK_SHIFT) < 0;
}

bool CRFMoveTool::CtrlDown() const {
    return GetKeyState(VK_CONTROL) < 0;
}

// --- coordinates -------------------------------------------------------------------------------

D2D1_POINT_2F CRFMoveTool::ToView(D2D1_POINT_2F canvas) const {
    return m_view ? m_view->CanvasToWindowF(canvas) : canvas;
}

D2DQuad CRFMoveTool::ToView(const D2DQuad& canvas) const {
    D2DQuad view;
    for (int i = 0; i < 4; ++i)
        view[i] = ToView(canvas[i]);
    return view;
}

CPoint CRFMoveTool::ToCanvas(CPoint view) const {
    return m_view ? m_view->WindowToCanvas(view) : view;
}

// --- reading the outline -----------------------------------------------------------------------

void CRFMoveTool::SyncWithSelection() {
    SyncOutline();
}

// Holds the outline for a move, resize or nudge, but not for a rotation: the view's sync before a
// paint then re-reads the outline, the angle and the drag-start angle from the scene.
bool CRFMoveTool::IsSynced() {
    return m_moving != 0;
}

void CRFMoveTool::OnDocumentNotify(CObservable*, CObserverNotificationData*) {
    SyncOutline();
}

void CRFMoveTool::SetAlignees(std::vector<std::shared_ptr<CRFImageAlignee>> alignees) {
    ReplaceAlignees(std::move(alignees));
}

// Replaces the layer, outlines, centre, angle and values with what the scene holds, dropping
// whatever a gesture had computed. m_centreAtSync and m_valuesAtSync belong together:
// ComputeTransformValues adds the centre's shift since the sync to the offsets in those values.
void CRFMoveTool::SyncOutline() {
    const std::shared_ptr<CRFMultiLayerManager> scene = Scene();
    if (!scene) {
        m_layer = LayerAddress::None();
        return;
    }
    // Held until the return, so that the selection, property, size and matrices are read under one
    // lock.
    CCriticalSectionLock lock(scene->GetLock());
    const LayerAddress address = scene->FindSelectedLayer();
    // Captions and overlays get no outline here. With m_layer at None, drawing, hit tests and
    // drags stop at their first check.
    if (address == LayerAddress::None() || scene->IsTextLayer(address) ||
        scene->IsOverlayLayer(address)) {
        m_layer = LayerAddress::None();
        return;
    }
    const CTimeStamp time = Playhead();
    // A clip selected on the timeline but not shown at the playhead has nothing to grab here.
    if (scene->IndexOfGroupLayerAt(address.Group(), time) != address.Layer()) {
        m_layer = LayerAddress::None();
        ReleaseGeometries();
        return;
    }
    m_layer = address;
    const std::shared_ptr<CImageProperty> property = scene->GetLayerImagePropertyAt(address, time);
    // Width and height come packed in one value, width in the low 32 bits: 1920 by 1080 is
    // 0x0000043800000780. The unsigned casts keep a sign bit from spreading into the other half.
    const std::int64_t size = scene->GetLayerImageSize(address);
    const int w = static_cast<int>(static_cast<std::uint32_t>(size));
    const int h =
        static_cast<int>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(size) >> 32));
    if (!property || w <= 0 || h <= 0) {
        // A layer whose first frame has not arrived has no size to outline: the tool keeps no
        // layer (nothing drawn, every gesture refused) and drops the last layer's hit areas.
        m_layer = LayerAddress::None();
        ReleaseGeometries();
        return;
    }

    const CImageTransform& t = property->m_transform;
    m_imageBounds = RECT{0, 0, w, h};
    // Crop values are fractions of the image, and right and bottom are edge positions, not widths,
    // so 0, 0, 1, 1 is uncropped. With h = 100, a top of 0 and a bottom of 0.75, the crop covers 0
    // to 75 and the flipped visible part 25 to 100.
    const RECT crop{static_cast<LONG>(w * t.cropleft), static_cast<LONG>(h * t.croptop),
                    static_cast<LONG>(w * t.cropright), static_cast<LONG>(h * t.cropbottom)};
    const bool cropped = !EqualRect(&crop, &m_imageBounds);
    // The image rows are stored bottom-up, so a crop's top and bottom are flipped.
    const RECT visible =
        cropped ? RECT{crop.left, h - crop.bottom, crop.right, h - crop.top} : m_imageBounds;
    m_visibleRect = QuadOfRect(visible);
    m_fullImageRect = QuadOfRect(m_imageBounds);

    const SIZE display = DisplaySize();
    m_shiftToBottom = Translation4x4(0.0f, -static_cast<float>(display.cy - h), 0.0f);
    const D2D1_MATRIX_4X4_F mt =
        Multiply(scene->GetLayerTransformMatrix(address, display, time), m_shiftToBottom);
    const D2D1_MATRIX_4X4_F mp =
        Multiply(scene->GetLayerPlacementMatrix(address, display, time), m_shiftToBottom);
    const float hf = static_cast<float>(h);
    // Outline rows count downwards but the layer matrices count upwards, so y is flipped before
    // and after the mapping. Take a display height of 1080, h = 100 and an identity layer matrix:
    // the top corner y = 0 becomes 100, the shift of -980 makes it -880, and flipping back gives
    // 980. The image thus rests on the bottom edge, from 980 to 1080.
    const auto map = [hf](const D2D1_MATRIX_4X4_F& m, const D2DQuad& corners) {
        D2DQuad out;
        for (int i = 0; i < 4; ++i) {
            const D2D1_POINT_2F p = TransformPointPerspective(m, corners[i].x, hf - corners[i].y);
            out[i] = D2D1_POINT_2F{p.x, hf - p.y};
        }
        return out;
    };
    // Only mt is tested; when it is the identity, the placed outlines take the image rectangles as
    // well.
    if (!IsIdentity(mt)) {
        m_displayedOutline = map(mt, m_visibleRect);
        m_placedOutline = map(mp, m_visibleRect);
        m_fullDisplayedOutline = map(mt, m_fullImageRect);
        m_fullPlacedOutline = map(mp, m_fullImageRect);
    } else {
        m_displayedOutline = m_placedOutline = m_visibleRect;
        m_fullDisplayedOutline = m_fullPlacedOutline = m_fullImageRect;
    }
    // The pivot is the centre of the whole image, crop ignored, so for a cropped layer it may lie
    // outside the visible outline.
    m_centre = m_centreAtSync = m_centreAtDragStart = QuadCentre(m_fullPlacedOutline);
    m_angle = m_angleAtDragStart = t.zrotatevalue;
    m_valuesAtSync = t;
}

// Adds the x and y rotation with perspective to a placed outline, turning it about m_centre.
// Without either rotation both outlines are the same.
D2DQuad CRFMoveTool::ComputeDisplayedOutline(const D2DQuad& placed) const {
    const std::shared_ptr<CImageProperty> property = PropertyAtPlayhead();
    if (!property)
        return placed;
    const CImageTransform& t = property->m_transform;
    if (t.xrotatevalue == 0.0f && t.yrotatevalue == 0.0f)
        return placed;
    const float zoom = property->m_internalZoomDen != 0
                           ? static_cast<float>(property->m_internalZoomNum) /
                                 static_cast<float>(property->m_internalZoomDen)
                           : 1.0f;
    // The viewing distance is twice the scaled image width. An image 200 wide at xscale 1.5 and
    // zoom 1 gives 600; at a y rotation of 30 degrees, its right edge 150 from the centre goes to
    // 129.9 / 1.125 = 115.5 and its left edge to 129.9 / 0.875 = 148.5. A depth of zero or less
    // leaves the perspective out and avoids the division.
    const float depth = 2.0f * static_cast<float>(m_imageBounds.right) * t.xscale * zoom;
    D2D1_MATRIX_4X4_F perspective = D2D1::IdentityMatrix4x4();
    if (depth > 0.0f)
        perspective._34 = -1.0f / depth;
    D2D1_MATRIX_4X4_F m = Translation4x4(-m_centre.x, -m_centre.y, 0.0f);
    // The x angle is negated because y points down in these coordinates: mirroring y reverses a
    // turn about the x axis but not one about the y axis.
    m = Multiply(m, RotationX(-t.xrotatevalue));
    m = Multiply(m, RotationY(t.yrotatevalue));
    m = Multiply(m, perspective);
    m = Multiply(m, Translation4x4(m_centre.x, m_centre.y, 0.0f));
    D2DQuad out;
    for (int i = 0; i < 4; ++i)
        out[i] = TransformPointPerspective(m, placed[i].x, placed[i].y);
    return out;
}

// --- hit testing and cursors -------------------------------------------------------------------

int CRFMoveTool::HitTestHandle(CPoint point) {
    if (m_layer == LayerAddress::None() || !m_view)
        return kHandleNone;
    const D2D1_POINT_2F p{static_cast<float>(point.x), static_cast<float>(point.y)};
    // The knob goes first: 30 pixels from the centre, it lies over the body of a large layer or
    // outside the bounds of a small one, and the tests below would miss it in both cases.
    // m_knobTransform is the matrix of the last paint.
    if (m_knobHit) {
        BOOL contains = FALSE;
        if (SUCCEEDED(m_knobHit->FillContainsPoint(p, &m_knobTransform, kFlatteningTolerance,
                                                   &contains)) &&
            contains)
            return kHandleKnob;
    }
    float left = m_displayedOutline[0].x, right = left;
    float top = m_displayedOutline[0].y, bottom = top;
    for (const D2D1_POINT_2F& c : m_displayedOutline) {
        left = std::min(left, c.x), right = std::max(right, c.x);
        top = std::min(top, c.y), bottom = std::max(bottom, c.y);
    }
    const D2D1_POINT_2F topLeft = ToView(D2D1_POINT_2F{std::trunc(left), std::trunc(top)});
    const D2D1_POINT_2F bottomRight = ToView(D2D1_POINT_2F{std::trunc(right), std::trunc(bottom)});
    // The margin equals half a hit square, so the outer half of a handle on the outline's edge
    // passes this early rejection.
    if (p.x < topLeft.x - kBoundsMargin || p.x > bottomRight.x + kBoundsMargin ||
        p.y < topLeft.y - kBoundsMargin || p.y > bottomRight.y + kBoundsMargin)
        return kHandleNone;

    int hit = kHandleNone;
    const D2D1_MATRIX_3X2_F identity = D2D1::IdentityMatrix();
    for (int handle = kHandleTopLeft; handle <= kHandleBody && hit == kHandleNone; ++handle) {
        const auto it = m_handleGeometries.find(handle);
        if (it == m_handleGeometries.end() || !it->second)
            continue;
        // The stored body shape is the bounding rectangle, so it only tells that the body was
        // drawn. The real test is against the outline itself, and a press in the empty corner
        // beside a turned layer misses. The body comes last so that handles lying over it win.
        if (handle == kHandleBody) {
            const D2D1_POINT_2F canvas = m_view->WindowToCanvasF(point);
            POINTF corners[4];
            for (int i = 0; i < 4; ++i)
                corners[i] = POINTF{m_displayedOutline[i].x, m_displayedOutline[i].y};
            if (IsPointInQuad(POINTF{canvas.x, canvas.y}, corners))
                hit = kHandleBody;
            continue;
        }
        BOOL contains = FALSE;
        if (SUCCEEDED(
                it->second->FillContainsPoint(p, &identity, kFlatteningTolerance, &contains)) &&
            contains)
            hit = handle;
    }
    // The handle was found on the displayed outline, while the drag changes the placed one, so the
    // x and y rotations have a say in which handle is used.
    if (IsResizeHandle(hit)) {
        const std::shared_ptr<CImageProperty> property = PropertyAtPlayhead();
        if (property)
            hit = MirrorHandle(hit, property->m_transform.xrotatevalue,
                               property->m_transform.yrotatevalue);
    }
    return hit;
}

int CRFMoveTool::OnSetCursor(CWnd*, UINT hitTest, UINT) {
    if (hitTest != static_cast<UINT>(HTCLIENT))
        return 0;
    // Keeps the cursor shape and m_handle fixed for the whole gesture, even when the pointer
    // passes over another handle.
    if (m_moving || m_rotating)
        return 1;
    POINT cursor{0, 0};
    GetCursorPos(&cursor);
    if (m_view)
        ::ScreenToClient(m_view->GetSafeHwnd(), &cursor);
    // This is the handle the next BeginDrag acts on; the press does not choose one itself.
    m_handle = HitTestHandle(CPoint(cursor));
    HCURSOR shape = nullptr;
    if (m_handle == kHandleBody) {
        shape = LoadCursor(nullptr, IDC_SIZEALL);
    } else if (m_handle == kHandleKnob) {
        shape = LoadCursor(nullptr, MAKEINTRESOURCE(IDC_CANVAS_ROTATE));
    } else if (IsResizeHandle(m_handle)) {
        static const LPCWSTR kResizeCursors[8] = {IDC_SIZENWSE, IDC_SIZENS,   IDC_SIZENESW,
                                                  IDC_SIZEWE,   IDC_SIZENWSE, IDC_SIZENS,
                                                  IDC_SIZENESW, IDC_SIZEWE};
        // Gives each handle its place in the cursor table, corners first and then edge middles:
        // the top-left corner takes entry 0 and the top edge entry 1.
        static constexpr int kSectorOffset[8] = {0, 2, 4, 6, 1, 3, 5, 7};
        // The angle is cut to one turn because GetResizeCursorSector adds 360 just once. At
        // m_angle = 450 the remainder is 90, turned is -90, which counts as 270, and the sector is
        // 2; the top-left corner then shows entry 2, the NE-SW arrows.
        const double turned = -(m_angle - 360.0 * std::trunc(m_angle / 360.0));
        const int sector = GetResizeCursorSector(turned);
        shape = LoadCursor(nullptr, kResizeCursors[(sector + kSectorOffset[m_handle]) % 8]);
    } else {
        shape = LoadCursor(nullptr, IDC_ARROW);
    }
    SetCursor(shape);
    return 1;
}

// --- gestures ----------------------------------------------------------------------------------

int CRFMoveTool::OnLButtonDown(UINT flags, CPoint point) {
    if (m_nudging)
        return 1;
    // Set even if BeginDrag refuses, so that OnLButtonUp still sees the press and ends it.
    m_pressed = 1;
    return BeginDrag(flags, point) ? 1 : 0;
}

int CRFMoveTool::OnLButtonUp(UINT flags, CPoint point) {
    if (m_nudging)
        return 1;
    if (!m_pressed)
        return 0;
    const bool result = EndDrag(flags, point);
    // Cleared before the immediate repaint, which therefore draws no guides. The gesture flags are
    // down by then too, so the view's sync before that paint can refresh the outline.
    m_pressed = 0;
    RepaintView(true);
    return result ? 1 : 0;
}

int CRFMoveTool::OnMouseMove(UINT flags, CPoint point) {
    if (m_nudging)
        return 1;
    if (m_pressed)
        return Drag(flags, point) ? 1 : 0;
    return 0;
}

// Takes the snapshots from which each later step is computed. The answer is true only for a press
// on a handle or the knob, or when a gesture runs already; a press on the body starts a move but
// reports false.
bool CRFMoveTool::BeginDrag(UINT, CPoint point) {
    if (m_layer == LayerAddress::None())
        return false;
    const std::shared_ptr<CRFMultiLayerManager> scene = Scene();
    const std::shared_ptr<CImageProperty> property = PropertyAtPlayhead();
    if (!scene || !property)
        return false;
    if (m_moving || m_rotating)
        return true;
    // A nudge is a move even if the pointer last rested on the knob.
    if (m_handle == kHandleKnob && !m_nudging) {
        m_rotating = 1;
        m_dragStart = CPoint(static_cast<int>(m_centre.x), static_cast<int>(m_centre.y));
    } else {
        m_moving = 1;
        m_dragStart = ToCanvas(point);
    }
    // A press off the outline records no layer here, and EndDrag then commits nothing, as it wants
    // m_layer and m_gestureLayer to be equal.
    if ((m_handle != kHandleNone || m_nudging) && !scene->IsTextLayer(m_layer))
        m_gestureLayer = m_layer;
    m_displayedAtDragStart = m_displayedOutline;
    m_placedAtDragStart = m_placedOutline;
    m_angleAtDragStart = m_angle;
    m_lastPointer = ToCanvas(point);
    // Values are read anew, so that a change since the last sync is the base of this gesture.
    m_valuesAtSync = property->m_transform;
    m_values = property->m_transform;
    m_centreAtDragStart = m_centre;
    const int hit = HitTestHandle(point);
    return hit != kHandleBody && hit != kHandleNone;
}

// Width over height as the gesture began, such as 2.0 for 200 by 100. An outline without width or
// height counts as square, which avoids a division by zero.
double CRFMoveTool::DragStartRatio() const {
    const double width = D2DRectDiagonal(m_displayedAtDragStart);
    const double height = QuadCornerDistance(m_displayedAtDragStart);
    return width > 0.0 && height > 0.0 ? width / height : 1.0;
}

// For a drag the dominance flag comes from the outline at the start, so it stays the same through
// the gesture. For a snap it follows the offset: (2, 5) gives true.
CPoint CRFMoveTool::ConstrainToAspect(double ratio, CPoint delta, bool fromSnap) const {
    const bool dominance = fromSnap ? std::abs(delta.x) < std::abs(delta.y)
                                    : D2DRectDiagonal(m_displayedAtDragStart) <
                                          QuadCornerDistance(m_displayedAtDragStart);
    return ::ConstrainToAspect(GestureHandle(), ratio, delta, m_angle, dominance);
}

// The delta is counted from the drag start, so the outline passed in must be the one saved there,
// not that of the previous step. The knob ignores the delta and uses the angle.
D2DQuad CRFMoveTool::ApplyHandleDelta(const D2DQuad& outline, CPoint delta) {
    const int handle = GestureHandle();
    if (m_nudging || handle == kHandleBody)
        return TranslateQuad(outline, static_cast<float>(delta.x), static_cast<float>(delta.y));
    if (handle == kHandleKnob)
        return RotateQuad(outline, m_angle - m_angleAtDragStart, m_centre);
    return MoveCornersForHandle(outline, handle, delta, m_angle);
}

// Picks the points that may snap, in window pixels, so the snapping distance does not depend on
// the zoom. For the handles listed, one corner stands for the edges being pulled; a body move
// offers all four corners and a middle point.
std::vector<D2D1_POINT_2F> CRFMoveTool::GetMovingPoints(const D2DQuad& displayed) const {
    const D2DQuad view = ToView(displayed);
    switch (GestureHandle()) {
    case kHandleTopRight:
    case kHandleRight:
        return {view[1]};
    case kHandleBottomRight:
    case kHandleBottom:
        return {view[2]};
    case kHandleBottomLeft:
    case kHandleLeft:
        return {view[3]};
    default:
        break;
    }
    int left = static_cast<int>(view[0].x), right = left;
    int top = static_cast<int>(view[0].y), bottom = top;
    for (const D2D1_POINT_2F& c : view) {
        left = std::min(left, static_cast<int>(c.x)),
        right = std::max(right, static_cast<int>(c.x));
        top = std::min(top, static_cast<int>(c.y)),
        bottom = std::max(bottom, static_cast<int>(c.y));
    }
    // The fifth point is the middle of the bounding box in whole pixels: 10 and 15 give 12.
    return {view[0], view[1], view[2], view[3],
            D2D1_POINT_2F{static_cast<float>((left + right) / 2),
                          static_cast<float>((top + bottom) / 2)}};
}

// Computes one step from the drag-start outline and the pointer in canvas pixels, so rounding does
// not add up over a long drag. It only updates the tool's own state; PreviewStep or CommitStep
// passes m_values to the scene.
void CRFMoveTool::ComputeStep(UINT, CPoint p) {
    const std::shared_ptr<CRFMultiLayerManager> scene = Scene();
    CPoint delta = p - m_dragStart;
    if (m_rotating)
        m_angle = TrackRotation(
            m_angle, p, POINT{static_cast<LONG>(m_centre.x), static_cast<LONG>(m_centre.y)});
    const int handle = GestureHandle();
    // Shift frees a resize from its proportions and snaps a rotation to steps of 45 degrees. It is
    // ignored for the body.
    const bool shift = ShiftDown() && handle != kHandleBody;
    if (m_rotating && shift)
        m_angle = SnapAngleTo45(m_angle);
    const double ratio = DragStartRatio();
    delta = ConstrainStepDelta(delta, shift, ratio);

    D2DQuad placed = ApplyHandleDelta(m_placedAtDragStart, delta);
    D2DQuad displayed = ComputeDisplayedOutline(placed);

    // Holding Ctrl switches snapping off. Rotations and nudges do not snap either, so an arrow key
    // is not pulled away from its exact step.
    if (!CtrlDown() && !m_rotating && !m_nudging && scene && m_view) {
        const std::shared_ptr<CRFLayer> layer = scene->GetLayerAt(m_layer);
        D2D1_POINT_2F offset{0, 0};
        if (layer && Snap(GetMovingPoints(displayed), offset, layer->GetAlignId())) {
            // Turns the window-pixel offset into canvas pixels: at 200 % an offset of 6 becomes 3,
            // and 5 becomes 2.5, rounded to 3.
            const double scale = static_cast<double>(m_view->GetZoomDenominator()) /
                                 static_cast<double>(m_view->GetZoomNumerator());
            CPoint s(RoundHalfAwayFromZero(offset.x * scale),
                     RoundHalfAwayFromZero(offset.y * scale));
            if (s != CPoint(0, 0)) {
                s = ConstrainSnapOffset(s, shift, ratio);
                if (s != CPoint(0, 0)) {
                    // After the constraint, (1, -1) is dropped for a resize handle while (2, 0) is
                    // applied. A body move accepts both.
                    if (IsResizeHandle(handle) && std::abs(s.x) <= 1 && std::abs(s.y) <= 1) {
                        OutputDebugString(
                            L"Snap correction of one unit ignored for a resize handle\n");
                    } else {
                        delta = LimitSnappedDelta(delta + s, shift);
                        placed = ApplyHandleDelta(m_placedAtDragStart, delta);
                        displayed = ComputeDisplayedOutline(placed);
                    }
                }
            }
        }
    }
    m_displayedOutline = displayed;
    m_placedOutline = placed;
    // A rotation leaves the pivot where it is. In other gestures the centre must be updated before
    // ComputeTransformValues, which derives the offsets from it.
    if (!m_rotating)
        m_centre = ComputeCentre(placed);
    m_values = ComputeTransformValues(placed);
}

// Applies to moves and resizes only; a rotation has m_moving at 0 and keeps its delta.
CPoint CRFMoveTool::ConstrainStepDelta(CPoint delta, bool shift, double ratio) const {
    if (m_moving && !shift && !MatchesRatio(ratio, delta))
        return ConstrainToAspect(ratio, delta, false);
    return delta;
}

CPoint CRFMoveTool::ConstrainSnapOffset(CPoint offset, bool shift, double ratio) const {
    if (!shift && !MatchesRatio(ratio, offset))
        return ConstrainToAspect(ratio, offset, true);
    return offset;
}

// Passes the delta through; ComputeStep calls it after adding a snap offset, the last point at
// which the delta can change.
CPoint CRFMoveTool::LimitSnappedDelta(CPoint delta, bool) const {
    return delta;
}

// No point is skipped here, so Drag and EndDrag go on to compute their step.
bool CRFMoveTool::SkipsStep(CPoint) const {
    return false;
}

// Shows the values without committing them. The tool hands itself over as well, which CommitStep
// does not.
void CRFMoveTool::PreviewStep() {
    if (const std::shared_ptr<CRFMultiLayerManager> scene = Scene())
        scene->PreviewLayerTransform(m_layer, m_values, Playhead(), this);
}

void CRFMoveTool::CommitStep() {
    if (const std::shared_ptr<CRFMultiLayerManager> scene = Scene())
        scene->CommitLayerTransform(m_layer, m_values, Playhead());
}

bool CRFMoveTool::Drag(UINT flags, CPoint point) {
    if (m_layer == LayerAddress::None())
        return false;
    // Exactly one of the two flags must be set. With neither, as after a refused BeginDrag, the
    // move is consumed without effect.
    if ((m_moving != 0) == (m_rotating != 0))
        return true;
    // Capture keeps the moves and the release coming while the pointer is outside the view.
    // EndDrag gives it up.
    if (m_view)
        m_view->SetCapture();
    const CPoint p = ToCanvas(point);
    if (SkipsStep(p))
        return true;
    ComputeStep(flags, p);
    // A selection that moved to another layer mid-gesture gets none of this gesture's values.
    const bool layerChanged = m_gestureLayer != LayerAddress::None() && m_gestureLayer != m_layer;
    if (!layerChanged)
        PreviewStep();
    RepaintView(false);
    return true;
}

bool CRFMoveTool::EndDrag(UINT flags, CPoint point) {
    if (m_layer == LayerAddress::None()) {
        // The layer went away mid-gesture (deselected or replaced): end it without a commit,
        // so that the tool does not stay in a drag that no button release will finish.
        m_moving = m_rotating = 0;
        m_gestureLayer = LayerAddress::None();
        return false;
    }
    if ((m_moving != 0) != (m_rotating != 0)) {
        ReleaseCapture();
        const CPoint p = ToCanvas(point);
        m_lastPointer = p;
        if (!SkipsStep(p)) {
            // The release point may differ from the last move, so the step is computed once more
            // before the commit.
            ComputeStep(flags, p);
            // Commits only to the layer the gesture began on. If a sync switched m_layer in
            // between, the values belong to the other layer and are dropped.
            if (m_layer == m_gestureLayer)
                CommitStep();
        }
    }
    m_gestureLayer = LayerAddress::None();
    StoreAlignPoints();
    m_moving = m_rotating = 0;
    return true;
}

// Finds where the pivot, the whole image's centre, goes when the visible part changes. The visible
// centre's offset from the old pivot is turned upright, scaled along the layer's axes and turned
// back. The pivot is then placed at that offset from the new visible centre. Take an unrotated
// visible part from x = 100 to 140 and a pivot at 100: pulled out to 180, its centre is 140 and
// the offset doubles from 20 to 40, so the pivot stays at 100.
D2D1_POINT_2F CRFMoveTool::ComputeCentre(const D2DQuad& placed) const {
    if (!PropertyAtPlayhead())
        return m_centreAtSync;
    const float startWidth = D2DRectDiagonal(m_placedAtDragStart);
    const float startHeight = QuadCornerDistance(m_placedAtDragStart);
    // An outline that began without width or height has no ratio to form and counts as unscaled on
    // that axis.
    const float a = startWidth > 0.0f ? D2DRectDiagonal(placed) / startWidth : 1.0f;
    const float e = startHeight > 0.0f ? QuadCornerDistance(placed) / startHeight : 1.0f;
    const D2D1_POINT_2F g = QuadCentre(m_placedAtDragStart);
    const D2D1_POINT_2F m = QuadCentre(placed);
    const D2D1_POINT_2F c0 = m_centreAtSync;
    const D2D1_POINT_2F g1 = RotatePoint(g, m_angle, c0);
    const D2D1_POINT_2F g2{c0.x + (g1.x - c0.x) * a, c0.y + (g1.y - c0.y) * e};
    const D2D1_POINT_2F g3 = RotatePoint(g2, -m_angle, c0);
    return D2D1_POINT_2F{m.x - g3.x + c0.x, m.y - g3.y + c0.y};
}

ImageTransformValues CRFMoveTool::ComputeTransformValues(const D2DQuad& placed) const {
    const std::shared_ptr<CImageProperty> property = PropertyAtPlayhead();
    if (!property)
        return ImageTransformValues{};
    // Starting from the saved values carries over the fields a gesture does not touch, such as the
    // crop.
    ImageTransformValues values = m_valuesAtSync;
    values.zrotatevalue = m_angle;
    values.xoffset = m_valuesAtSync.xoffset + (m_centre.x - m_centreAtSync.x);
    // Offsets count upwards and canvas rows downwards, hence the minus: a centre that goes from y
    // = 100 to 110 lowers yoffset by 10.
    values.yoffset = m_valuesAtSync.yoffset - (m_centre.y - m_centreAtSync.y);
    const float zoomNum = static_cast<float>(property->m_internalZoomNum);
    const float zoomDen = static_cast<float>(property->m_internalZoomDen);
    const float visibleWidth = D2DRectDiagonal(m_visibleRect);
    const float visibleHeight = QuadCornerDistance(m_visibleRect);
    // A visible part of no width or height has no scale to read; it keeps the one it had.
    if (visibleWidth > 0.0f && zoomNum != 0.0f)
        values.xscale = zoomDen * (D2DRectDiagonal(placed) / visibleWidth) / zoomNum;
    if (visibleHeight > 0.0f && zoomNum != 0.0f)
        values.yscale = zoomDen * (QuadCornerDistance(placed) / visibleHeight) / zoomNum;
    return values;
}

// Stores the displayed outline in window pixels, the same unit as the moving points that Snap
// receives.
void CRFMoveTool::StoreAlignPoints() {
    const std::shared_ptr<CRFMultiLayerManager> scene = Scene();
    if (!scene || m_layer == LayerAddress::None())
        return;
    const D2DQuad view = ToView(m_displayedOutline);
    scene->SetLayerAlignPoints(m_layer, OutlineAlignPoints(view.data()));
}

void CRFMoveTool::RepaintView(bool now) {
    if (!m_view || !m_view->GetSafeHwnd())
        return;
    // Invalidate waits for the next paint message, so several moves can share one frame;
    // UpdateWindow paints before the call returns.
    m_view->Invalidate(FALSE);
    if (now)
        m_view->UpdateWindow();
}

// --- keys and wheel ----------------------------------------------------------------------------

int CRFMoveTool::OnKeyDown(UINT key, UINT, UINT) {
    // Keys are refused while the mouse button is down, so a nudge cannot start inside a drag.
    if (m_pressed)
        return 0;
    if (!KeyStep(key, m_nudgeOffset))
        return 0;
    // The first key press only begins the gesture and clears the offset, discarding its own step;
    // the release adds the missing one. A tap thus moves by 0 and then 1, and a key with two
    // repeats by 0, 1, 2 and finally 3 window pixels.
    if (!m_nudging) {
        m_nudging = 1;
        m_nudgeOffset = CPoint(0, 0);
        BeginDrag(0, CPoint(0, 0));
    }
    Drag(0, m_nudgeOffset);
    return 1;
}

int CRFMoveTool::OnKeyUp(UINT key, UINT, UINT) {
    if (!m_nudging)
        return 0;
    // The release of an arrow key adds the last step before the commit. Another key reaching this
    // point ends the nudge without adding to it.
    KeyStep(key, m_nudgeOffset);
    EndDrag(0, m_nudgeOffset);
    m_nudging = 0;
    // Follows the end of the gesture, so the outline is read back from the scene and not kept from
    // the last step.
    SyncWithSelection();
    return 1;
}

int CRFMoveTool::OnMouseWheel(UINT, short delta, CPoint) {
    return WheelScale(delta);
}

int CRFMoveTool::WheelScale(short delta) {
    // Swallows the wheel during a gesture, whose next step would overwrite the scale with one from
    // its own snapshots.
    if (m_nudging || m_pressed)
        return 1;
    const std::shared_ptr<CRFMultiLayerManager> scene = Scene();
    const std::shared_ptr<CImageProperty> property = PropertyAtPlayhead();
    if (m_layer == LayerAddress::None() || !scene || !property)
        return 0;
    const std::shared_ptr<CTElement> element = scene->GetLayerElement(m_layer);
    // A snapshot that is already there is kept, so further wheel turns do not replace the first
    // one.
    CPropertyController* controller = element ? element->GetPropertyController() : nullptr;
    if (controller && !controller->GetImageSnapshot())
        controller->SetImageSnapshot(property);
    ImageTransformValues values = property->m_transform;
    const float s = values.xscale;
    // The step grows with the x scale. One wheel notch of 120 adds 0.03 below 1, 0.06 from 1, 0.12
    // from 2 and 0.24 from 5 upwards.
    const double step = s < 1.0f ? 0.25 : s < 2.0f ? 0.5 : s >= 5.0f ? 2.0 : 1.0;
    const float change = static_cast<float>(delta * step / 1000.0);
    // Both axes get the same amount, not the same factor: scales of 1.0 and 2.0 become 1.06 and
    // 2.06.
    const float x = values.xscale + change;
    const float y = values.yscale + change;
    // Refuses the whole step if either axis would get too small, so the two never change
    // separately.
    if (x <= kMinimumWheelScale || y <= kMinimumWheelScale)
        return 0;
    values.xscale = x;
    values.yscale = y;
    m_gestureLayer = m_layer;
    scene->CommitLayerTransform(m_layer, values, Playhead());
    m_gestureLayer = LayerAddress::None();
    StoreAlignPoints();
    // The commit changed the scene but not the tool's outline, so it is read again before the
    // repaint.
    SyncOutline();
    RepaintView(false);
    return 1;
}

// --- drawing -----------------------------------------------------------------------------------

void CRFMoveTool::DrawOverlay(const std::shared_ptr<CDirect2DContextWrapper>& context) {
    if (!context)
        return;
    const Palette palette{Rgb(142, 142, 142), Rgb(55, 113, 199), Rgb(32, 43, 50),
                          Rgb(55, 113, 199)};
    // Guides appear for mouse moves, resizes and nudges, but not while rotating.
    DrawTool(context->GetDeviceContext().Get(), context->GetFactory().Get(), palette, false, 2.0f,
             (m_pressed && !m_rotating) || m_nudging);
}

// Paints in window pixels and, on the way, rebuilds the shapes that HitTestHandle uses, so a hit
// matches what was last painted.
void CRFMoveTool::DrawTool(ID2D1DeviceContext* dc, ID2D1Factory1* factory, const Palette& palette,
                           bool squareHandles, float activeEdgeWidth, bool showGuides) {
    if (m_layer == LayerAddress::None() || !dc || !factory || !m_view)
        return;
    const std::shared_ptr<CRFMultiLayerManager> scene = Scene();
    if (!scene)
        return;
    ComPtr<ID2D1SolidColorBrush> outlineBrush, guideBrush, handleOutline, handleFill;
    dc->CreateSolidColorBrush(palette.outline, outlineBrush.GetAddressOf());
    dc->CreateSolidColorBrush(palette.guides, guideBrush.GetAddressOf());
    dc->CreateSolidColorBrush(palette.handleOutline, handleOutline.GetAddressOf());
    dc->CreateSolidColorBrush(palette.handleFill, handleFill.GetAddressOf());
    if (!outlineBrush || !guideBrush || !handleOutline || !handleFill)
        return;
    // The custom dash style goes with the dash arrays below. Their entries are multiples of the
    // line width, and at the width of 1 used here they are pixels.
    const D2D1_STROKE_STYLE_PROPERTIES strokeProperties{D2D1_CAP_STYLE_FLAT,
                                                        D2D1_CAP_STYLE_FLAT,
                                                        D2D1_CAP_STYLE_FLAT,
                                                        D2D1_LINE_JOIN_MITER,
                                                        10.0f,
                                                        D2D1_DASH_STYLE_CUSTOM,
                                                        0.0f};
    static constexpr FLOAT kLongDashes[2] = {5.0f, 10.0f};
    static constexpr FLOAT kShortDashes[2] = {2.0f, 2.0f};
    ComPtr<ID2D1StrokeStyle> longDashes, shortDashes;
    factory->CreateStrokeStyle(strokeProperties, kLongDashes, 2, longDashes.GetAddressOf());
    factory->CreateStrokeStyle(strokeProperties, kShortDashes, 2, shortDashes.GetAddressOf());

    const bool active = scene->IsLayerActiveAt(m_layer, Playhead()) != 0;
    const D2DQuad view = ToView(m_displayedOutline);
    const auto drawHandle = [&](D2D1_POINT_2F at) {
        if (squareHandles) {
            const D2D1_RECT_F square = SquareAround(at, kHandleHitHalf);
            dc->FillRectangle(square, handleFill.Get());
            dc->DrawRectangle(square, handleOutline.Get(), 1.0f);
        } else {
            const D2D1_ELLIPSE circle{at, kHandleRadius, kHandleRadius};
            dc->FillEllipse(circle, handleFill.Get());
            dc->DrawEllipse(circle, handleOutline.Get(), 1.0f);
        }
    };
    // The hit area is a square even where the handle is drawn as a circle.
    const auto storeHitSquare = [&](int handle, D2D1_POINT_2F at) {
        ComPtr<ID2D1RectangleGeometry> square;
        factory->CreateRectangleGeometry(SquareAround(at, kHandleHitHalf), square.GetAddressOf());
        m_handleGeometries[handle] = ComPtr<ID2D1Geometry>(square.Get());
    };
    for (int i = 0; i < 4; ++i) {
        const D2D1_POINT_2F a = view[i];
        const D2D1_POINT_2F b = view[(i + 1) % 4];
        if (active)
            dc->DrawLine(a, b, outlineBrush.Get(), activeEdgeWidth);
        else
            dc->DrawLine(a, b, outlineBrush.Get(), 1.0f, longDashes.Get());
        // Indices 0 to 3 are the corners clockwise from the top-left, 4 to 7 the middles of the
        // edges that start there: 4 is the top, 5 the right.
        storeHitSquare(i, a);
        drawHandle(a);
        const D2D1_POINT_2F middle = Midpoint(a, b);
        storeHitSquare(i + 4, middle);
        drawHandle(middle);
    }
    // The last edge ends at the first corner and was drawn over its handle, so that one is painted
    // again.
    drawHandle(view[0]);
    {
        float left = view[0].x, right = left, top = view[0].y, bottom = top;
        for (const D2D1_POINT_2F& c : view) {
            left = std::min(left, c.x), right = std::max(right, c.x);
            top = std::min(top, c.y), bottom = std::max(bottom, c.y);
        }
        ComPtr<ID2D1RectangleGeometry> body;
        factory->CreateRectangleGeometry(D2D1_RECT_F{left, top, right, bottom},
                                         body.GetAddressOf());
        m_handleGeometries[kHandleBody] = ComPtr<ID2D1Geometry>(body.Get());
    }

    const D2D1_POINT_2F k = ToView(m_centre);
    // The knob is placed to the right of the centre as if the layer were upright; the matrix below
    // turns it into position.
    const D2D1_POINT_2F knobAt{k.x + kKnobDistance, k.y};
    m_centreMarker.Reset();
    m_knob.Reset();
    m_knobHit.Reset();
    factory->CreateEllipseGeometry(D2D1_ELLIPSE{k, kHandleRadius, kHandleRadius},
                                   m_centreMarker.GetAddressOf());
    factory->CreateEllipseGeometry(D2D1_ELLIPSE{knobAt, kHandleRadius, kHandleRadius},
                                   m_knob.GetAddressOf());
    factory->CreateEllipseGeometry(D2D1_ELLIPSE{knobAt, kKnobHitRadius, kKnobHitRadius},
                                   m_knobHit.GetAddressOf());
    // A positive Direct2D angle turns clockwise, so the minus makes a positive m_angle turn the
    // other way: at 90 the knob stands above the centre. The matrix is kept because HitTestHandle
    // needs it with the unturned knob shape.
    m_knobTransform = D2D1::RotationMatrix(-m_angle, k);
    dc->SetTransform(&m_knobTransform);
    // Order counts: the wider hit circle must be painted before the knob, or it would cover it.
    for (ID2D1Geometry* g : {static_cast<ID2D1Geometry*>(m_centreMarker.Get()),
                             static_cast<ID2D1Geometry*>(m_knobHit.Get()),
                             static_cast<ID2D1Geometry*>(m_knob.Get())}) {
        if (!g)
            continue;
        dc->FillGeometry(g, handleFill.Get());
        dc->DrawGeometry(g, handleOutline.Get(), 1.0f);
    }
    dc->DrawLine(k, knobAt, handleFill.Get(), 1.0f, shortDashes.Get());
    const D2D1_MATRIX_3X2_F identity = D2D1::IdentityMatrix();
    // Back to plain window pixels; otherwise the guides and later drawing would turn with the
    // knob.
    dc->SetTransform(&identity);

    if (showGuides) {
        const std::shared_ptr<CRFLayer> layer = scene->GetLayerAt(m_layer);
        std::vector<AlignGuide> guides;
        if (layer &&
            ComputeGuides(GetMovingPoints(m_displayedOutline), guides, layer->GetAlignId())) {
            CRect client;
            m_view->GetClientRect(&client);
            const float cw = static_cast<float>(client.Width());
            const float ch = static_cast<float>(client.Height());
            for (const AlignGuide& g : guides) {
                // Each guide spans the client area from the moving point's coordinate to the
                // target's, so it is exactly level or upright only when the two agree.
                if (g.kind == kAlignGuideHorizontal)
                    dc->DrawLine({0.0f, g.movingY}, {cw, g.targetY}, guideBrush.Get(), 1.0f);
                else
                    dc->DrawLine({g.movingX, 0.0f}, {g.targetX, ch}, guideBrush.Get(), 1.0f);
            }
        }
    }
}
