/*
 * Builds figures in one QPainterPath held by PathData, next to figureOpen, which says whether the
 * next segment joins the current figure, and lastFailure. Lines, arcs and Beziers continue an open
 * figure and leave it open, while rectangles, ellipses, pies and polygons stand alone and leave
 * none open. Arguments are checked before the path is touched, so a rejected call changes only the
 * status. Integer overloads convert their input and hand over to the floating-point ones.
 */
#include "platform/gdiplus/GraphicsPath.h"

#include "platform/gdiplus/Pen.h"
#include "platform/gdiplus/detail/QtBridge.h"

#include <QPainterPathStroker>
#include <cmath>

namespace Gdiplus {

using detail::PathData;

GraphicsPath::GraphicsPath(FillMode fillMode) : m_data(std::make_unique<PathData>()) {
    SetFillMode(fillMode);
}

// Copies the whole PathData into a new allocation, so figures added later to one path do not show
// in the other.
GraphicsPath::GraphicsPath(const GraphicsPath& other)
    : m_data(std::make_unique<PathData>(*other.m_data)) {}

// Copies into the existing PathData, so a reference taken earlier through Data() stays valid and
// sees the new contents.
GraphicsPath& GraphicsPath::operator=(const GraphicsPath& other) {
    *m_data = *other.m_data;
    return *this;
}

// Defaulted here because the header only forward-declares PathData, and unique_ptr needs the full
// type to delete it.
GraphicsPath::~GraphicsPath() = default;

// Const so that queries such as GetBounds can record a failure too; the write goes through the
// pointer, which const does not reach into.
Status GraphicsPath::Fail(Status s) const {
    m_data->lastFailure = s;
    return s;
}

Status GraphicsPath::AddLine(REAL x1, REAL y1, REAL x2, REAL y2) {
    QPainterPath& p = m_data->path;
    // An open figure gets a connecting line: after (0,0)-(10,0), adding (10,5)-(20,5) also draws
    // (10,0)-(10,5). With no open figure the move starts a separate one.
    if (m_data->figureOpen)
        p.lineTo(x1, y1);
    else
        p.moveTo(x1, y1);
    p.lineTo(x2, y2);
    m_data->figureOpen = true;
    return Ok;
}

Status GraphicsPath::AddLine(INT x1, INT y1, INT x2, INT y2) {
    return AddLine(REAL(x1), REAL(y1), REAL(x2), REAL(y2));
}

Status GraphicsPath::AddLines(const PointF* points, INT count) {
    if (!points || count < 2)
        return Fail(InvalidParameter);
    QPainterPath& p = m_data->path;
    if (m_data->figureOpen)
        p.lineTo(points[0].X, points[0].Y);
    else
        p.moveTo(points[0].X, points[0].Y);
    for (INT i = 1; i < count; ++i)
        p.lineTo(points[i].X, points[i].Y);
    m_data->figureOpen = true;
    return Ok;
}

Status GraphicsPath::AddLines(const Point* points, INT count) {
    // Checked before the conversion as well, because points + count must not be formed from a null
    // pointer or a negative count.
    if (!points || count < 2)
        return Fail(InvalidParameter);
    std::vector<PointF> f(points, points + count);
    return AddLines(f.data(), count);
}

Status GraphicsPath::AddArc(REAL x, REAL y, REAL width, REAL height, REAL startAngle,
                            REAL sweepAngle) {
    // The negated comparison rejects NaN along with zero and negative sizes.
    if (!(width > 0) || !(height > 0))
        return Fail(InvalidParameter);
    const QRectF box(x, y, width, height);
    // A sweep of 450 degrees becomes 360, one full turn.
    const REAL sweep = std::clamp(sweepAngle, -360.0f, 360.0f);
    QPainterPath& p = m_data->path;
    // arcTo draws a line from the current point to the start of the arc. That joins an open
    // figure, but a new one must first move to the arc's start or it would be tied to the figure
    // before it.
    if (!m_data->figureOpen) {
        p.arcMoveTo(box, detail::QtAngle(startAngle));
    }
    p.arcTo(box, detail::QtAngle(startAngle), detail::QtAngle(sweep));
    m_data->figureOpen = true;
    return Ok;
}

Status GraphicsPath::AddArc(INT x, INT y, INT width, INT height, REAL startAngle, REAL sweepAngle) {
    return AddArc(REAL(x), REAL(y), REAL(width), REAL(height), startAngle, sweepAngle);
}

Status GraphicsPath::AddBezier(REAL x1, REAL y1, REAL x2, REAL y2, REAL x3, REAL y3, REAL x4,
                               REAL y4) {
    QPainterPath& p = m_data->path;
    if (m_data->figureOpen)
        p.lineTo(x1, y1);
    else
        p.moveTo(x1, y1);
    p.cubicTo(x2, y2, x3, y3, x4, y4);
    m_data->figureOpen = true;
    return Ok;
}

Status GraphicsPath::AddRectangle(const RectF& rect) {
    if (rect.Width < 0 || rect.Height < 0)
        return Fail(InvalidParameter);
    m_data->path.addRect(rect.X, rect.Y, rect.Width, rect.Height);
    m_data->figureOpen = false;
    return Ok;
}

Status GraphicsPath::AddEllipse(REAL x, REAL y, REAL width, REAL height) {
    m_data->path.addEllipse(QRectF(x, y, width, height));
    m_data->figureOpen = false;
    return Ok;
}

Status GraphicsPath::AddPie(REAL x, REAL y, REAL width, REAL height, REAL startAngle,
                            REAL sweepAngle) {
    if (!(width > 0) || !(height > 0))
        return Fail(InvalidParameter);
    const QRectF box(x, y, width, height);
    QPainterPath& p = m_data->path;
    // Starting at the centre makes arcTo draw the first straight edge of the slice, and
    // closeSubpath draws the second one back to the centre.
    p.moveTo(box.center());
    p.arcTo(box, detail::QtAngle(startAngle),
            detail::QtAngle(std::clamp(sweepAngle, -360.0f, 360.0f)));
    p.closeSubpath();
    m_data->figureOpen = false;
    return Ok;
}

Status GraphicsPath::AddPolygon(const PointF* points, INT count) {
    if (!points || count < 3)
        return Fail(InvalidParameter);
    QPainterPath& p = m_data->path;
    p.moveTo(points[0].X, points[0].Y);
    for (INT i = 1; i < count; ++i)
        p.lineTo(points[i].X, points[i].Y);
    p.closeSubpath();
    m_data->figureOpen = false;
    return Ok;
}

Status GraphicsPath::AddPolygon(const Point* points, INT count) {
    if (!points || count < 3)
        return Fail(InvalidParameter);
    std::vector<PointF> f(points, points + count);
    return AddPolygon(f.data(), count);
}

Status GraphicsPath::AddPath(const GraphicsPath* path, BOOL connect) {
    if (!path)
        return Fail(InvalidParameter);
    // connectPath draws a line from the last point here to the first point of the other path,
    // which makes sense only while a figure is open. Otherwise the other figures are added
    // unconnected.
    if (connect && m_data->figureOpen)
        m_data->path.connectPath(path->m_data->path);
    else
        m_data->path.addPath(path->m_data->path);
    m_data->figureOpen = path->m_data->figureOpen;
    return Ok;
}

Status GraphicsPath::StartFigure() {
    m_data->figureOpen = false;
    return Ok;
}

Status GraphicsPath::CloseFigure() {
    if (m_data->figureOpen)
        m_data->path.closeSubpath();
    // With the flag cleared, the next segment begins with its own move, whatever point Qt keeps as
    // current after the close.
    m_data->figureOpen = false;
    return Ok;
}

Status GraphicsPath::CloseAllFigures() {
    return CloseFigure();
}

Status GraphicsPath::Reset() {
    // The fill rule lives inside the QPainterPath, so it is read before the path is replaced and
    // then put back.
    const FillMode mode = GetFillMode();
    m_data->path = QPainterPath();
    m_data->figureOpen = false;
    return SetFillMode(mode);
}

FillMode GraphicsPath::GetFillMode() const {
    return m_data->path.fillRule() == Qt::WindingFill ? FillModeWinding : FillModeAlternate;
}

Status GraphicsPath::SetFillMode(FillMode mode) {
    m_data->path.setFillRule(mode == FillModeWinding ? Qt::WindingFill : Qt::OddEvenFill);
    return Ok;
}

Status GraphicsPath::Transform(const Matrix* matrix) {
    if (!matrix)
        return Fail(InvalidParameter);
    // figureOpen is kept, so an open figure continues from the transformed position of its last
    // point.
    m_data->path = detail::ToQTransform(*matrix).map(m_data->path);
    return Ok;
}

Status GraphicsPath::Widen(const Pen* pen, const Matrix* matrix, REAL flatness) {
    if (!pen)
        return Fail(InvalidParameter);
    (void)flatness;
    const QPen q = detail::ToQPen(*pen);
    QPainterPathStroker stroker(q);
    // The stroke is made before the matrix is applied, so a scaling matrix scales the pen's width
    // as well.
    QPainterPath outline = stroker.createStroke(m_data->path);
    if (matrix)
        outline = detail::ToQTransform(*matrix).map(outline);
    // A stroke's outline can overlap itself, and the odd-even rule would leave holes there. The
    // path keeps the winding mode after this call.
    outline.setFillRule(Qt::WindingFill);
    m_data->path = outline;
    m_data->figureOpen = false;
    return Ok;
}

Status GraphicsPath::GetBounds(RectF* bounds, const Matrix* matrix, const Pen* pen) const {
    if (!bounds)
        return Fail(InvalidParameter);
    QPainterPath p = m_data->path;
    if (matrix)
        p = detail::ToQTransform(*matrix).map(p);
    QRectF r = p.boundingRect();
    if (pen) {
        // Added after the matrix, so the matrix does not scale it. With a pen of width 4, a 20 x
        // 20 box at (10,10) becomes 24 x 24 at (8,8).
        const qreal half = pen->GetWidth() / 2;
        r.adjust(-half, -half, half, half);
    }
    *bounds = RectF(REAL(r.x()), REAL(r.y()), REAL(r.width()), REAL(r.height()));
    return Ok;
}

BOOL GraphicsPath::IsVisible(REAL x, REAL y, const Graphics*) const {
    return m_data->path.contains(QPointF(x, y)) ? TRUE : FALSE;
}

INT GraphicsPath::GetPointCount() const {
    // A move or a line counts as one element and a curve as three, so a single Bezier in an empty
    // path gives 4.
    return m_data->path.elementCount();
}

Status GraphicsPath::GetLastStatus() const {
    // Reading the status also resets it, so a second call returns Ok unless something failed in
    // between.
    return std::exchange(m_data->lastFailure, Ok);
}

} // namespace Gdiplus
