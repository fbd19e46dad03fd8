// Geometries (path, rectangle, rounded rectangle, ellipse), the path sink and stroke styles.
#pragma once

#include "platform/d2d/Coverage.h"
#include "platform/d2d/Object.h"

namespace rfd2d {

// The figures of the simple shapes.
std::vector<Figure> RectangleFigures(const D2D1_RECT_F& r);
// Radii count by magnitude and are limited to half the sides; if either comes out as zero, the
// result is the plain rectangle's figure.
std::vector<Figure> RoundedRectangleFigures(const D2D1_ROUNDED_RECT& r);
std::vector<Figure> EllipseFigures(const D2D1_ELLIPSE& e);

// A geometry of fixed figures, for the shape interface I.
template <class I>
class CShapeGeometry final : public ComImpl<I, IRfGeometry> {
public:
    // Takes the figures by value and moves them in, so the geometry owns its outline and later
    // changes to the caller's data cannot reach it.
    CShapeGeometry(ID2D1Factory1* factory, std::vector<Figure> figures)
        : factory_(factory), figures_(std::move(figures)) {}
    HRESULT QueryInterface(REFIID iid, void** out) override {
        return QueryFor<I, ID2D1Geometry, ID2D1Resource, IRfGeometry>(this, iid, out);
    }
    void GetFactory(ID2D1Factory1** factory) const override { factory_.CopyTo(factory); }
    HRESULT GetBounds(const D2D1_MATRIX_3X2_F* world, D2D1_RECT_F* bounds) const override {
        if (!bounds)
            return E_POINTER;
        *bounds = FiguresBounds(*this, world ? *world : D2D1::IdentityMatrix(), 0.f);
        return S_OK;
    }
    HRESULT FillContainsPoint(D2D1_POINT_2F point, const D2D1_MATRIX_3X2_F* world, FLOAT,
                              BOOL* contains) const override {
        if (!contains)
            return E_POINTER;
        *contains = FiguresContain(*this, world ? *world : D2D1::IdentityMatrix(), point);
        return S_OK;
    }
    // Refers to the member itself, so a caller must keep the geometry alive while reading it.
    const std::vector<Figure>& Figures() const override { return figures_; }
    // A single outline that does not cross itself encloses the same points under the winding and
    // alternate rules.
    D2D1_FILL_MODE FillMode() const override { return D2D1_FILL_MODE_WINDING; }

private:
    ComPtr<ID2D1Factory1> factory_;
    std::vector<Figure> figures_;
};

// A geometry that starts empty and receives its figures later from the sink Open returns. opened_
// limits it to one recording, so the figures are replaced at most once through that route.
class CPathGeometry final : public ComImpl<ID2D1PathGeometry, IRfGeometry> {
public:
    explicit CPathGeometry(ID2D1Factory1* factory) : factory_(factory) {}
    HRESULT QueryInterface(REFIID iid, void** out) override {
        return QueryFor<ID2D1PathGeometry, ID2D1Geometry, ID2D1Resource, IRfGeometry>(this, iid,
                                                                                      out);
    }
    void GetFactory(ID2D1Factory1** factory) const override { factory_.CopyTo(factory); }
    HRESULT GetBounds(const D2D1_MATRIX_3X2_F* world, D2D1_RECT_F* bounds) const override;
    HRESULT FillContainsPoint(D2D1_POINT_2F point, const D2D1_MATRIX_3X2_F* world, FLOAT,
                              BOOL* contains) const override;
    // A path is filled once, through one sink; a second Open is refused.
    HRESULT Open(ID2D1GeometrySink** sink) override;

    // The same vector is refilled by TakeFigures, so pointers to its elements taken before the
    // sink closes do not carry over.
    const std::vector<Figure>& Figures() const override { return figures_; }
    D2D1_FILL_MODE FillMode() const override { return fillMode_; }
    // Called by the sink's Close. Figures and mode are replaced together, so the outline is paired
    // with the fill rule it was recorded with.
    void TakeFigures(std::vector<Figure> figures, D2D1_FILL_MODE mode) {
        figures_ = std::move(figures);
        fillMode_ = mode;
    }

private:
    ComPtr<ID2D1Factory1> factory_;
    std::vector<Figure> figures_;
    // Matches the sink's own default, so a recording that never calls SetFillMode leaves the mode
    // unchanged.
    D2D1_FILL_MODE fillMode_ = D2D1_FILL_MODE_ALTERNATE;
    bool opened_ = false;
};

// Keeps copies of the stroke properties and dash lengths for readers that reach them through
// IRfStrokeStyle; nothing here changes them after construction.
class CStrokeStyle final : public ComImpl<ID2D1StrokeStyle, IRfStrokeStyle> {
public:
    // The dash array is copied, so the caller may free it afterwards. A null array gives an empty
    // list whatever count says; otherwise exactly count values must be readable.
    CStrokeStyle(ID2D1Factory1* factory, const D2D1_STROKE_STYLE_PROPERTIES& p, const FLOAT* dashes,
                 UINT32 count)
        : factory_(factory), properties_(p), dashes_(dashes, dashes + (dashes ? count : 0)) {}
    HRESULT QueryInterface(REFIID iid, void** out) override {
        return QueryFor<ID2D1StrokeStyle, ID2D1Resource, IRfStrokeStyle>(this, iid, out);
    }
    void GetFactory(ID2D1Factory1** factory) const override { factory_.CopyTo(factory); }
    const D2D1_STROKE_STYLE_PROPERTIES& Properties() const override { return properties_; }
    const std::vector<FLOAT>& Dashes() const override { return dashes_; }

private:
    ComPtr<ID2D1Factory1> factory_;
    D2D1_STROKE_STYLE_PROPERTIES properties_;
    std::vector<FLOAT> dashes_;
};

} // namespace rfd2d
