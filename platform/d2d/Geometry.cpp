/*
 * Builds the outlines of rectangles, ellipses and rounded rectangles as lines and cubic curves,
 * and records free-form paths through a sink. CPathGeometry::Open hands out the one sink a path
 * can have; the sink gathers figures privately, and its Close moves them into the path together
 * with the fill mode. Until a Close succeeds the path holds no figures, so its bounds and hit
 * tests work on an empty outline.
 */
#include "platform/d2d/Geometry.h"

#include <cmath>

namespace rfd2d {

std::vector<Figure> RectangleFigures(const D2D1_RECT_F& r) {
    Figure f;
    f.start = {r.left, r.top};
    // Three segments are enough, because the closed flag stands for the left edge back to the
    // start.
    f.segments = {
        {false, {{r.right, r.top}}}, {false, {{r.right, r.bottom}}}, {false, {{r.left, r.bottom}}}};
    f.closed = true;
    return {f};
}

namespace {
// Quarter-ellipse arcs as cubic Beziers (the usual 0.5523 handle length).
constexpr float kArc = 0.5522847f;
// Stores only p1, p2 and p3, so the figure must already have reached p0 or the curve is misshapen.
// Quadrant 0 about (0, 0) with radii 10 runs from (0, -10) through handles near (5.52, -10) and
// (10, -5.52) to (10, 0).
void AddArc(Figure& f, D2D1_POINT_2F c, float rx, float ry, int quadrant) {
    // Quadrants clockwise in y-down space, starting from the top: top->right->bottom->left.
    const float sx[4] = {0, 1, 0, -1}, sy[4] = {-1, 0, 1, 0};
    const int a = quadrant, b = (quadrant + 1) % 4;
    const D2D1_POINT_2F p0{c.x + sx[a] * rx, c.y + sy[a] * ry};
    const D2D1_POINT_2F p3{c.x + sx[b] * rx, c.y + sy[b] * ry};
    const D2D1_POINT_2F p1{p0.x + sx[b] * rx * kArc, p0.y + sy[b] * ry * kArc};
    const D2D1_POINT_2F p2{p3.x + sx[a] * rx * kArc, p3.y + sy[a] * ry * kArc};
    f.segments.push_back({true, {p1, p2, p3}});
}
} // namespace

std::vector<Figure> EllipseFigures(const D2D1_ELLIPSE& e) {
    Figure f;
    // The top of the ellipse, which is p0 of quadrant 0; quadrant 3 ends here again.
    f.start = {e.point.x, e.point.y - e.radiusY};
    for (int q = 0; q < 4; ++q)
        AddArc(f, e.point, e.radiusX, e.radiusY, q);
    f.closed = true;
    return {f};
}

std::vector<Figure> RoundedRectangleFigures(const D2D1_ROUNDED_RECT& rr) {
    const D2D1_RECT_F& r = rr.rect;
    // Half a side is the limit, so neighbouring corners never overlap: a 100 by 20 rectangle with
    // radii of 30 gets rx 30 and ry 10, and its vertical edges shrink to zero length.
    const float rx = std::min(std::fabs(rr.radiusX), std::fabs(r.right - r.left) / 2);
    const float ry = std::min(std::fabs(rr.radiusY), std::fabs(r.bottom - r.top) / 2);
    if (rx <= 0 || ry <= 0)
        return RectangleFigures(r);
    Figure f;
    f.start = {r.left + rx, r.top};
    f.segments.push_back({false, {{r.right - rx, r.top}}});
    // Each line ends exactly where the following arc begins, so lines and arcs must keep this
    // clockwise order.
    AddArc(f, {r.right - rx, r.top + ry}, rx, ry, 0);
    f.segments.push_back({false, {{r.right, r.bottom - ry}}});
    AddArc(f, {r.right - rx, r.bottom - ry}, rx, ry, 1);
    f.segments.push_back({false, {{r.left + rx, r.bottom}}});
    AddArc(f, {r.left + rx, r.bottom - ry}, rx, ry, 2);
    f.segments.push_back({false, {{r.left, r.top + ry}}});
    AddArc(f, {r.left + rx, r.top + ry}, rx, ry, 3);
    f.closed = true;
    return {f};
}

namespace {

// A call out of order returns nothing to its caller; it sets failed_, which is never cleared, and
// Close then reports it for the whole recording.
class CGeometrySink final : public ComImpl<ID2D1GeometrySink> {
public:
    explicit CGeometrySink(CPathGeometry* path) : path_(path) {}
    HRESULT QueryInterface(REFIID iid, void** out) override {
        return QueryFor<ID2D1GeometrySink>(this, iid, out);
    }
    void SetFillMode(D2D1_FILL_MODE mode) override { mode_ = mode; }
    void BeginFigure(D2D1_POINT_2F start, D2D1_FIGURE_BEGIN begin) override {
        if (inFigure_ || closed_) {
            failed_ = true;
            return;
        }
        current_ = Figure{};
        current_.start = start;
        current_.filled = begin == D2D1_FIGURE_BEGIN_FILLED;
        inFigure_ = true;
    }
    void AddLine(D2D1_POINT_2F p) override {
        if (!inFigure_) {
            failed_ = true;
            return;
        }
        current_.segments.push_back({false, {p}});
    }
    void AddLines(const D2D1_POINT_2F* points, UINT32 count) override {
        // A null array or a zero count adds nothing and does not mark the sink as failed, even
        // outside a figure.
        for (UINT32 i = 0; points && i < count; ++i)
            AddLine(points[i]);
    }
    void AddBezier(D2D1_POINT_2F p1, D2D1_POINT_2F p2, D2D1_POINT_2F p3) override {
        if (!inFigure_) {
            failed_ = true;
            return;
        }
        current_.segments.push_back({true, {p1, p2, p3}});
    }
    void EndFigure(D2D1_FIGURE_END end) override {
        if (!inFigure_) {
            failed_ = true;
            return;
        }
        current_.closed = end == D2D1_FIGURE_END_CLOSED;
        // current_ is left moved from, which is harmless because BeginFigure replaces it before
        // any segment is added.
        figures_.push_back(std::move(current_));
        inFigure_ = false;
    }
    HRESULT Close() override {
        if (closed_ || failed_ || inFigure_)
            return D2DERR_WRONG_STATE;
        closed_ = true;
        // figures_ is emptied here; closed_ keeps a second Close from overwriting the path with
        // that empty list.
        path_->TakeFigures(std::move(figures_), mode_);
        return S_OK;
    }

private:
    ComPtr<CPathGeometry> path_;
    std::vector<Figure> figures_;
    Figure current_;
    D2D1_FILL_MODE mode_ = D2D1_FILL_MODE_ALTERNATE;
    bool inFigure_ = false, closed_ = false, failed_ = false;
};

} // namespace

HRESULT CPathGeometry::GetBounds(const D2D1_MATRIX_3X2_F* world, D2D1_RECT_F* bounds) const {
    if (!bounds)
        return E_POINTER;
    *bounds = FiguresBounds(*this, world ? *world : D2D1::IdentityMatrix(), 0.f);
    return S_OK;
}

// The unnamed FLOAT argument has no effect on the result, and a null world counts as the identity.
HRESULT CPathGeometry::FillContainsPoint(D2D1_POINT_2F point, const D2D1_MATRIX_3X2_F* world, FLOAT,
                                         BOOL* contains) const {
    if (!contains)
        return E_POINTER;
    *contains = FiguresContain(*this, world ? *world : D2D1::IdentityMatrix(), point);
    return S_OK;
}

HRESULT CPathGeometry::Open(ID2D1GeometrySink** sink) {
    if (!sink)
        return E_POINTER;
    *sink = nullptr;
    if (opened_)
        return D2DERR_WRONG_STATE;
    // Never reset, so a path whose sink failed or was released unclosed stays empty for good.
    opened_ = true;
    *sink = MakeCom<CGeometrySink>(this).Detach();
    return S_OK;
}

} // namespace rfd2d
