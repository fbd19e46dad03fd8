/*
 * Keeps a pen's drawing attributes and checks those that can be refused. A brush, once set, takes
 * precedence over the plain colour: SetColor drops it, and GetColor looks at it first. A refused
 * value leaves the attribute as it was and is noted in m_status, which later successful calls do
 * not clear.
 */
#include "platform/gdiplus/Pen.h"

#include "platform/gdiplus/Brush.h"
#include "platform/gdiplus/detail/QtBridge.h"

namespace Gdiplus {

Pen::Pen(const Color& color, REAL width) : m_color(color), m_width(width) {}

Pen::Pen(const Brush* brush, REAL width) : m_width(width) {
    if (brush)
        m_brush = brush->Data();
    else
        m_status = InvalidParameter;
}

Pen::~Pen() = default;

Status Pen::SetWidth(REAL width) {
    m_width = width;
    return Ok;
}

Status Pen::SetColor(const Color& color) {
    m_color = color;
    m_brush.reset();
    return Ok;
}

Status Pen::GetColor(Color* color) const {
    if (!color)
        return InvalidParameter;
    // A solid brush still has one colour to report; other brush types have none.
    if (m_brush && m_brush->type != BrushTypeSolidColor)
        return WrongState;
    *color = m_brush ? Color(m_brush->color) : m_color;
    return Ok;
}

Status Pen::SetBrush(const Brush* brush) {
    if (!brush)
        return m_status = InvalidParameter;
    m_brush = brush->Data();
    return Ok;
}

Status Pen::SetDashStyle(DashStyle style) {
    if (style < DashStyleSolid || style > DashStyleCustom)
        return m_status = InvalidParameter;
    m_dashStyle = style;
    return Ok;
}

Status Pen::SetDashPattern(const REAL* pattern, INT count) {
    // Dashes and gaps come in pairs, so an odd count is refused.
    if (!pattern || count <= 0 || count % 2 != 0)
        return m_status = InvalidParameter;
    // The negated test also refuses NaN. All entries are checked before the assignment, so a bad
    // one leaves the old pattern intact.
    for (INT i = 0; i < count; ++i)
        if (!(pattern[i] > 0))
            return m_status = InvalidParameter;
    m_customDashes.assign(pattern, pattern + count);
    m_dashStyle = DashStyleCustom;
    return Ok;
}

Status Pen::SetDashOffset(REAL offset) {
    m_dashOffset = offset;
    return Ok;
}

Status Pen::SetLineJoin(LineJoin join) {
    m_lineJoin = join;
    return Ok;
}

Status Pen::SetMiterLimit(REAL limit) {
    // A limit of 0.5 is stored as 1.
    m_miterLimit = std::max(limit, 1.0f);
    return Ok;
}

Status Pen::SetStartCap(LineCap cap) {
    m_startCap = cap;
    return Ok;
}

Status Pen::SetEndCap(LineCap cap) {
    m_endCap = cap;
    return Ok;
}

Status Pen::SetLineCap(LineCap startCap, LineCap endCap, INT) {
    m_startCap = startCap;
    m_endCap = endCap;
    return Ok;
}

// Lengths scale with the pen: {3, 1} at width 2 draws 6 units and skips 2. A custom style without
// a pattern yields an empty list, which ToQPen draws solid.
std::vector<REAL> Pen::DashLengths() const {
    switch (m_dashStyle) {
    case DashStyleDash:
        return {3, 1};
    case DashStyleDot:
        return {1, 1};
    case DashStyleDashDot:
        return {3, 1, 1, 1};
    case DashStyleDashDotDot:
        return {3, 1, 1, 1, 1, 1};
    case DashStyleCustom:
        return m_customDashes;
    default:
        return {};
    }
}

} // namespace Gdiplus
