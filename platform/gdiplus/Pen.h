// A pen: width in world units, a colour or a brush, dashes, joins and caps.
#pragma once

#include "platform/gdiplus/GdiplusTypes.h"

#include <memory>
#include <vector>

namespace Gdiplus {

namespace detail {
struct BrushData;
}
class Brush;

class Pen {
public:
    explicit Pen(const Color& color, REAL width = 1.0f);
    explicit Pen(const Brush* brush, REAL width = 1.0f);
    // Copies share the brush data and duplicate the rest, the recorded status included.
    Pen(const Pen& other) = default;
    Pen& operator=(const Pen& other) = default;
    ~Pen();

    Status SetWidth(REAL width);
    REAL GetWidth() const { return m_width; }
    Status SetColor(const Color& color);
    // Gives WrongState when the brush is not a solid colour.
    Status GetColor(Color* color) const;
    Status SetBrush(const Brush* brush);
    Status SetDashStyle(DashStyle style);
    DashStyle GetDashStyle() const { return m_dashStyle; }
    // Lengths in pen widths, dash first; the style becomes custom.
    Status SetDashPattern(const REAL* pattern, INT count);
    Status SetDashOffset(REAL offset);
    Status SetLineJoin(LineJoin join);
    LineJoin GetLineJoin() const { return m_lineJoin; }
    Status SetMiterLimit(REAL limit);
    Status SetStartCap(LineCap cap);
    Status SetEndCap(LineCap cap);
    Status SetLineCap(LineCap startCap, LineCap endCap, INT dashCap);
    Status GetLastStatus() const { return m_status; }

    // The dash lengths in pen widths; empty when solid.
    std::vector<REAL> DashLengths() const;
    REAL DashOffset() const { return m_dashOffset; }
    REAL MiterLimit() const { return m_miterLimit; }
    LineCap StartCap() const { return m_startCap; }
    LineCap EndCap() const { return m_endCap; }
    // Null while the plain colour is in use. The pen owns the data, so SetColor or SetBrush may
    // end the pointer's life.
    const detail::BrushData* BrushFill() const { return m_brush.get(); }

private:
    // Counts only while m_brush is null.
    Color m_color;
    // Const because several pens may share it; a change of brush replaces the pointer, not the
    // data.
    std::shared_ptr<const detail::BrushData> m_brush;
    REAL m_width;
    DashStyle m_dashStyle = DashStyleSolid;
    // Read only in the custom style; choosing another style keeps it for a later return.
    std::vector<REAL> m_customDashes;
    // In pen widths, like the dash lengths.
    REAL m_dashOffset = 0;
    LineJoin m_lineJoin = LineJoinMiter;
    // At least 1 after SetMiterLimit; ToQPen passes it on for miter joins only.
    REAL m_miterLimit = 10.0f;
    LineCap m_startCap = LineCapFlat;
    LineCap m_endCap = LineCapFlat;
    // Reading it does not reset it, unlike Region's status.
    Status m_status = Ok;
};

} // namespace Gdiplus
