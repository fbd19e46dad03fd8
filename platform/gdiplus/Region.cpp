/*
 * Combines rectangles, paths and other regions into one area for clipping and hit tests, held as a
 * path or as an infinite flag. When an infinite area must be cut, AreaOf turns it into a huge
 * finite rectangle and the flag is cleared; unions leave an infinite region alone. Caller paths
 * pass through WindingOf first, so that the operands share a fill rule. A null argument is noted
 * in the status, which GetLastStatus hands out once.
 */
#include "platform/gdiplus/Region.h"

#include "platform/gdiplus/GraphicsPath.h"
#include "platform/gdiplus/detail/QtBridge.h"
#include "platform/mfc/DC.h"
#include "platform/mfc/GdiObject.h"
#include "platform/mfc/detail/Gdi.h"

namespace Gdiplus {

using detail::RegionData;

namespace {

// What GDI+ means by an infinite region.
const QRectF kInfinite(-4194304.0, -4194304.0, 8388608.0, 8388608.0);

QPainterPath RectPath(const RectF& r) {
    QPainterPath p;
    p.addRect(r.X, r.Y, r.Width, r.Height);
    return p;
}

QPainterPath WindingOf(const QPainterPath& path) {
    // Boolean operations need one fill rule; simplifying keeps the path's own rule's area.
    QPainterPath p = path.simplified();
    // The rule changes only after simplifying; on the raw path it would fill areas that odd-even
    // leaves empty, such as the middle of a star.
    p.setFillRule(Qt::WindingFill);
    return p;
}

// Gives path operations something finite to work on: an infinite region becomes the square from
// -4194304 to 4194304 on both axes.
QPainterPath AreaOf(const RegionData& d) {
    if (d.infinite) {
        QPainterPath p;
        p.addRect(kInfinite);
        return p;
    }
    return d.path;
}

} // namespace

// Only this constructor starts out infinite; the path stays empty while the flag is set.
Region::Region() : m_data(std::make_unique<RegionData>()) {
    m_data->infinite = true;
}

Region::Region(const RectF& rect) : m_data(std::make_unique<RegionData>()) {
    m_data->path = RectPath(rect);
}

Region::Region(const Rect& rect) : Region(RectF(rect)) {}

Region::Region(const GraphicsPath* path) : m_data(std::make_unique<RegionData>()) {
    if (path)
        m_data->path = WindingOf(path->Data().path);
    else
        m_data->status = InvalidParameter;
}

Region::Region(HRGN region) : m_data(std::make_unique<RegionData>()) {
    using namespace rf::mfc::detail;
    // The GDI layer has a RegionData of its own, so the name is spelled in full.
    auto* r = FindGdi<rf::mfc::detail::RegionData>(region, GdiKind::Region);
    if (!r) {
        m_data->status = InvalidParameter;
        return;
    }
    // addRegion adds the region's rectangles as separate subpaths; WindingOf then merges them into
    // one area.
    m_data->path.addRegion(r->region);
    m_data->path = WindingOf(m_data->path);
}

// A deep copy, status included: later changes to one region do not reach the other.
Region::Region(const Region& other) : m_data(std::make_unique<RegionData>(*other.m_data)) {}

Region& Region::operator=(const Region& other) {
    *m_data = *other.m_data;
    return *this;
}

Region::~Region() = default;

// Turns the constructor's recorded failure into a null pointer.
std::unique_ptr<Region> Region::FromHRGN(HRGN region) {
    auto r = std::make_unique<Region>(region);
    if (r->GetLastStatus() != Ok)
        return nullptr;
    return r;
}

Status Region::MakeInfinite() {
    m_data->path = QPainterPath();
    m_data->infinite = true;
    return Ok;
}

Status Region::MakeEmpty() {
    m_data->path = QPainterPath();
    m_data->infinite = false;
    return Ok;
}

Status Region::Intersect(const RectF& rect) {
    m_data->path = AreaOf(*m_data).intersected(RectPath(rect));
    m_data->infinite = false;
    return Ok;
}

Status Region::Intersect(const GraphicsPath* path) {
    if (!path)
        return m_data->status = InvalidParameter;
    m_data->path = AreaOf(*m_data).intersected(WindingOf(path->Data().path));
    m_data->infinite = false;
    return Ok;
}

Status Region::Intersect(const Region* region) {
    if (!region)
        return m_data->status = InvalidParameter;
    // Intersecting with everything changes nothing, and an infinite region keeps its flag.
    if (region->m_data->infinite)
        return Ok;
    m_data->path = AreaOf(*m_data).intersected(region->m_data->path);
    m_data->infinite = false;
    return Ok;
}

Status Region::Union(const RectF& rect) {
    // An infinite region already covers whatever is added.
    if (!m_data->infinite)
        m_data->path = m_data->path.united(RectPath(rect));
    return Ok;
}

Status Region::Union(const GraphicsPath* path) {
    if (!path)
        return m_data->status = InvalidParameter;
    if (!m_data->infinite)
        m_data->path = m_data->path.united(WindingOf(path->Data().path));
    return Ok;
}

Status Region::Union(const Region* region) {
    if (!region)
        return m_data->status = InvalidParameter;
    if (region->m_data->infinite)
        return MakeInfinite();
    if (!m_data->infinite)
        m_data->path = m_data->path.united(region->m_data->path);
    return Ok;
}

// Cutting a hole in an infinite region leaves the huge square minus the rectangle, which from then
// on counts as finite.
Status Region::Exclude(const RectF& rect) {
    m_data->path = AreaOf(*m_data).subtracted(RectPath(rect));
    m_data->infinite = false;
    return Ok;
}

Status Region::Exclude(const GraphicsPath* path) {
    if (!path)
        return m_data->status = InvalidParameter;
    m_data->path = AreaOf(*m_data).subtracted(WindingOf(path->Data().path));
    m_data->infinite = false;
    return Ok;
}

Status Region::Exclude(const Region* region) {
    if (!region)
        return m_data->status = InvalidParameter;
    // Excluding an infinite region removes the whole square, so ordinary areas inside it become
    // empty.
    m_data->path = AreaOf(*m_data).subtracted(AreaOf(*region->m_data));
    m_data->infinite = false;
    return Ok;
}

Status Region::Xor(const Region* region) {
    if (!region)
        return m_data->status = InvalidParameter;
    // Both areas are copied before m_data changes, so a region may be combined with itself, which
    // leaves it empty.
    const QPainterPath a = AreaOf(*m_data), b = AreaOf(*region->m_data);
    // The union less the overlap: spans 0 to 10 and 5 to 15 leave 0 to 5 and 10 to 15.
    m_data->path = a.united(b).subtracted(a.intersected(b));
    m_data->infinite = false;
    return Ok;
}

Status Region::Translate(REAL dx, REAL dy) {
    // An infinite region has no edges to move.
    if (!m_data->infinite)
        m_data->path.translate(dx, dy);
    return Ok;
}

BOOL Region::IsVisible(REAL x, REAL y, const Graphics*) const {
    return m_data->infinite || m_data->path.contains(QPointF(x, y)) ? TRUE : FALSE;
}

BOOL Region::IsEmpty(const Graphics*) const {
    // Bounds without width or height count as empty, so a path collapsed to a line does too.
    return !m_data->infinite && m_data->path.boundingRect().isEmpty() ? TRUE : FALSE;
}

BOOL Region::IsInfinite(const Graphics*) const {
    return m_data->infinite ? TRUE : FALSE;
}

Status Region::GetBounds(RectF* rect, const Graphics*) const {
    if (!rect)
        return m_data->status = InvalidParameter;
    // An infinite region reports X and Y of -4194304 and a size of 8388608, values a float holds
    // exactly.
    const QRectF r = m_data->infinite ? kInfinite : m_data->path.boundingRect();
    *rect = RectF(REAL(r.x()), REAL(r.y()), REAL(r.width()), REAL(r.height()));
    return Ok;
}

Status Region::GetLastStatus() const {
    // Reading resets the status, so a second call gives Ok. Being const does not prevent this, as
    // the data sits behind a pointer.
    return std::exchange(m_data->status, Ok);
}

} // namespace Gdiplus
