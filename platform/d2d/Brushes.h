// Brushes: solid colour, bitmap, image, linear and radial gradient, each a shader of device
// pixels.
#pragma once

#include "platform/d2d/DCRenderTarget.h"
#include "platform/d2d/Object.h"

#include <optional>
#include <vector>

namespace rfd2d {

// What every brush keeps: factory, opacity and brush transform.
class BrushState {
public:
    explicit BrushState(ID2D1Factory1* factory) : factory_(factory) {}
    void GetFactory(ID2D1Factory1** f) const { factory_.CopyTo(f); }
    // Stored as set, with no range check, and GetOpacity returns it so. Shade and the gradient
    // rows clamp it to 0..1 when they use it.
    FLOAT opacity = 1.f;
    // Takes brush space to the space that the world matrix of Prepare starts from.
    D2D1_MATRIX_3X2_F transform = D2D1::IdentityMatrix();
    // Device pixel centre -> brush space, set up by Prepare.
    Projective deviceToBrush;
    // Refreshes deviceToBrush from the current transform and the given world. Setting the
    // transform does not do this, so a new transform shows only after the next Prepare.
    void PrepareMapping(const D2D1_MATRIX_3X2_F& world);

private:
    // The reference held here keeps the factory alive as long as the brush.
    ComPtr<ID2D1Factory1> factory_;
};

// The methods shared by the brush classes, written as a macro because each class must override
// them in its own interface. A class using it needs a BrushState member called state_. Null
// matrices are ignored in both directions. The macro is undefined at the end of the header.
#define RF_BRUSH_COMMON                                                                            \
    void GetFactory(ID2D1Factory1** f) const override {                                            \
        state_.GetFactory(f);                                                                      \
    }                                                                                              \
    void SetOpacity(FLOAT o) override {                                                            \
        state_.opacity = o;                                                                        \
    }                                                                                              \
    FLOAT GetOpacity() const override {                                                            \
        return state_.opacity;                                                                     \
    }                                                                                              \
    void SetTransform(const D2D1_MATRIX_3X2_F* m) override {                                       \
        if (m)                                                                                     \
            state_.transform = *m;                                                                 \
    }                                                                                              \
    void GetTransform(D2D1_MATRIX_3X2_F* m) const override {                                       \
        if (m)                                                                                     \
            *m = state_.transform;                                                                 \
    }

// One colour for every pixel. Prepare multiplies alpha and opacity in once, so a later SetColor or
// SetOpacity has no effect on rows until Prepare runs again.
class CSolidColorBrush final : public ComImpl<ID2D1SolidColorBrush, IRfBrushShader> {
public:
    CSolidColorBrush(ID2D1Factory1* factory, const D2D1_COLOR_F& c) : state_(factory), color_(c) {}
    // The bases ID2D1Brush and ID2D1Resource are listed too, since a caller may ask for any level
    // of the interface. IRfBrushShader is how drawing code reaches Prepare and ShadeRow.
    HRESULT QueryInterface(REFIID iid, void** out) override {
        return QueryFor<ID2D1SolidColorBrush, ID2D1Brush, ID2D1Resource, IRfBrushShader>(this, iid,
                                                                                         out);
    }
    RF_BRUSH_COMMON
    void SetColor(const D2D1_COLOR_F* c) override {
        // A null colour leaves the current one in place.
        if (c)
            color_ = *c;
    }
    D2D1_COLOR_F GetColor() const override { return color_; }
    void Prepare(const D2D1_MATRIX_3X2_F&, const RectL&) override;
    void ShadeRow(LONG y, LONG x0, LONG x1, float* out) override;

private:
    BrushState state_;
    D2D1_COLOR_F color_;
    // Filled by Prepare; until then rows come out transparent black.
    float premultiplied_[4] = {};
};

// Samples a float image through the brush mapping with extend modes over a tile rectangle.
class TiledSampler {
public:
    // CBitmapBrush starts with these defaults, while CImageBrush replaces them in its constructor.
    D2D1_EXTEND_MODE extendX = D2D1_EXTEND_MODE_CLAMP, extendY = D2D1_EXTEND_MODE_CLAMP;
    D2D1_INTERPOLATION_MODE interpolation = D2D1_INTERPOLATION_MODE_LINEAR;
    // Writes x1 - x0 pixels, the one at x0 to out[0..3]. The state's mapping must be prepared, and
    // image must hold the pixels of tile, in whose coordinates the sampling is done.
    void Shade(const BrushState& state, const FloatImage& image, const RectL& tile, LONG y, LONG x0,
               LONG x1, float* out) const;
};

// Paints with a whole bitmap, its bounds serving as the tile. The brush holds a reference to the
// bitmap but samples a float copy, so pixels written to the bitmap after Prepare are not seen
// until the next one.
class CBitmapBrush final : public ComImpl<ID2D1BitmapBrush, IRfBrushShader> {
public:
    // A null bitmap is accepted here; Prepare checks for it.
    CBitmapBrush(ID2D1Factory1* factory, ID2D1Bitmap* bitmap) : state_(factory), bitmap_(bitmap) {}
    HRESULT QueryInterface(REFIID iid, void** out) override {
        return QueryFor<ID2D1BitmapBrush, ID2D1Brush, ID2D1Resource, IRfBrushShader>(this, iid,
                                                                                     out);
    }
    RF_BRUSH_COMMON
    void SetExtendModeX(D2D1_EXTEND_MODE m) override { sampler_.extendX = m; }
    // Extend and interpolation modes go straight to the sampler, which reads them at each row, so
    // unlike the transform they need no new Prepare.
    void SetExtendModeY(D2D1_EXTEND_MODE m) override { sampler_.extendY = m; }
    void SetInterpolationMode1(D2D1_INTERPOLATION_MODE m) override { sampler_.interpolation = m; }
    D2D1_EXTEND_MODE GetExtendModeX() const override { return sampler_.extendX; }
    D2D1_EXTEND_MODE GetExtendModeY() const override { return sampler_.extendY; }
    void Prepare(const D2D1_MATRIX_3X2_F& world, const RectL&) override;
    void ShadeRow(LONG y, LONG x0, LONG x1, float* out) override;

private:
    BrushState state_;
    ComPtr<ID2D1Bitmap> bitmap_;
    TiledSampler sampler_;
    // Rendered anew by each Prepare, at the size of the bitmap whatever area is being drawn.
    FloatImage pixels_;
};

// Paints with a rectangle cut from any image that offers IRfImageSource. Only that rectangle is
// rendered, so its size, not the image's, sets the cost in memory.
class CImageBrush final : public ComImpl<ID2D1ImageBrush, IRfBrushShader> {
public:
    // Copies the rectangle and the modes out of p; the image itself is not touched until Prepare.
    CImageBrush(ID2D1Factory1* factory, ID2D1Image* image, const D2D1_IMAGE_BRUSH_PROPERTIES& p);
    HRESULT QueryInterface(REFIID iid, void** out) override {
        return QueryFor<ID2D1ImageBrush, ID2D1Brush, ID2D1Resource, IRfBrushShader>(this, iid, out);
    }
    RF_BRUSH_COMMON
    void SetSourceRectangle(const D2D1_RECT_F* r) override {
        // A new rectangle counts from the next Prepare, which derives tile_ from it; rows shaded
        // before that still use the old tile.
        if (r)
            source_ = *r;
    }
    void SetExtendModeX(D2D1_EXTEND_MODE m) override { sampler_.extendX = m; }
    void SetExtendModeY(D2D1_EXTEND_MODE m) override { sampler_.extendY = m; }
    void SetInterpolationMode(D2D1_INTERPOLATION_MODE m) override { sampler_.interpolation = m; }
    void Prepare(const D2D1_MATRIX_3X2_F& world, const RectL&) override;
    void ShadeRow(LONG y, LONG x0, LONG x1, float* out) override;

private:
    BrushState state_;
    ComPtr<ID2D1Image> image_;
    // In the coordinates of the image and possibly fractional; tile_ is its version in whole
    // pixels.
    D2D1_RECT_F source_;
    TiledSampler sampler_;
    FloatImage pixels_;
    // Changes together with pixels_ in Prepare: either both describe the same rectangle or both
    // are reset.
    RectL tile_;
};

// A sorted list of stops and the rule for positions outside 0..1. It has no setters, so brushes
// can share one collection without seeing it change.
class CGradientStopCollection final : public ComImpl<ID2D1GradientStopCollection> {
public:
    // Copies the stops, which the caller may release afterwards. A null array counts as no stops
    // whatever count says, and ColorAt then gives transparent black.
    CGradientStopCollection(ID2D1Factory1* factory, const D2D1_GRADIENT_STOP* stops, UINT32 count,
                            D2D1_EXTEND_MODE extend);
    HRESULT QueryInterface(REFIID iid, void** out) override {
        return QueryFor<ID2D1GradientStopCollection, ID2D1Resource>(this, iid, out);
    }
    void GetFactory(ID2D1Factory1** f) const override { factory_.CopyTo(f); }
    UINT32 GetGradientStopCount() const override { return UINT32(stops_.size()); }
    // The premultiplied colour at position t (extend mode applied).
    void ColorAt(float t, float* out) const;

private:
    ComPtr<ID2D1Factory1> factory_;
    // In ascending order of position, which ColorAt relies on for its end tests and its search;
    // colours have straight alpha.
    std::vector<D2D1_GRADIENT_STOP> stops_;
    D2D1_EXTEND_MODE extend_;
};

// Colours vary along the line from start to end point and are constant across it. Both points are
// in brush space, so the brush transform moves them too.
class CLinearGradientBrush final : public ComImpl<ID2D1LinearGradientBrush, IRfBrushShader> {
public:
    CLinearGradientBrush(ID2D1Factory1* factory, const D2D1_LINEAR_GRADIENT_BRUSH_PROPERTIES& p,
                         CGradientStopCollection* stops)
        : state_(factory), properties_(p), stops_(stops) {}
    HRESULT QueryInterface(REFIID iid, void** out) override {
        return QueryFor<ID2D1LinearGradientBrush, ID2D1Brush, ID2D1Resource, IRfBrushShader>(
            this, iid, out);
    }
    RF_BRUSH_COMMON
    void SetStartPoint(D2D1_POINT_2F p) override { properties_.startPoint = p; }
    void SetEndPoint(D2D1_POINT_2F p) override { properties_.endPoint = p; }
    // Only the mapping needs preparing: ShadeRow reads points, stops and opacity directly, and
    // changes to them show in the next row.
    void Prepare(const D2D1_MATRIX_3X2_F& world, const RectL&) override {
        state_.PrepareMapping(world);
    }
    void ShadeRow(LONG y, LONG x0, LONG x1, float* out) override;

private:
    BrushState state_;
    D2D1_LINEAR_GRADIENT_BRUSH_PROPERTIES properties_;
    // Held as the concrete class because ColorAt is not part of the COM interface.
    ComPtr<CGradientStopCollection> stops_;
};

// The gradient runs from the origin (centre + offset, position 0) out to the ellipse of the
// radii around the centre (position 1). An origin on or outside the ellipse is pulled just inside.
class CRadialGradientBrush final : public ComImpl<ID2D1RadialGradientBrush, IRfBrushShader> {
public:
    CRadialGradientBrush(ID2D1Factory1* factory, const D2D1_RADIAL_GRADIENT_BRUSH_PROPERTIES& p,
                         CGradientStopCollection* stops)
        : state_(factory), properties_(p), stops_(stops) {}
    HRESULT QueryInterface(REFIID iid, void** out) override {
        return QueryFor<ID2D1RadialGradientBrush, ID2D1Brush, ID2D1Resource, IRfBrushShader>(
            this, iid, out);
    }
    RF_BRUSH_COMMON
    void SetCenter(D2D1_POINT_2F p) override { properties_.center = p; }
    // Relative to the centre, not a point of its own: moving the centre moves the origin with it.
    void SetGradientOriginOffset(D2D1_POINT_2F p) override { properties_.gradientOriginOffset = p; }
    // Any value is stored; with a radius that is not above zero, PositionAt answers 1 for every
    // point.
    void SetRadiusX(FLOAT r) override { properties_.radiusX = r; }
    void SetRadiusY(FLOAT r) override { properties_.radiusY = r; }
    void Prepare(const D2D1_MATRIX_3X2_F& world, const RectL&) override {
        state_.PrepareMapping(world);
    }
    // Maps each pixel centre to brush space, then chains PositionAt and ColorAt. Points beyond the
    // ellipse get positions above 1, which the extend mode of the stops resolves.
    void ShadeRow(LONG y, LONG x0, LONG x1, float* out) override;
    // The gradient position of a point of brush space.
    float PositionAt(float x, float y) const;

private:
    BrushState state_;
    // Kept as given. The origin's pull towards the inside is worked out on each call of
    // PositionAt, so radii and offset can be set in either order.
    D2D1_RADIAL_GRADIENT_BRUSH_PROPERTIES properties_;
    ComPtr<CGradientStopCollection> stops_;
};

#undef RF_BRUSH_COMMON

} // namespace rfd2d
