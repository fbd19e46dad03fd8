// The render target that draws into a device context of the window layer: bound to a DC and a
// rectangle, it draws into the bitmap selected in that DC (or the window behind it) between
// BeginDraw and EndDraw. Made by the factory that D2D1CreateFactory answers for ID2D1Factory.
#pragma once

#include "platform/d2d/D2DInterfaces.h"
#include "platform/d2d/DWrite.h"
#include "platform/win/Rect.h"

enum D2D1_GAMMA : UINT32 { D2D1_GAMMA_2_2 = 0, D2D1_GAMMA_1_0 = 1 };
enum D2D1_RENDER_TARGET_TYPE : UINT32 {
    D2D1_RENDER_TARGET_TYPE_DEFAULT = 0,
    D2D1_RENDER_TARGET_TYPE_SOFTWARE = 1,
    D2D1_RENDER_TARGET_TYPE_HARDWARE = 2,
};
enum D2D1_RENDER_TARGET_USAGE : UINT32 { D2D1_RENDER_TARGET_USAGE_NONE = 0 };
enum D2D1_FEATURE_LEVEL : UINT32 { D2D1_FEATURE_LEVEL_DEFAULT = 0 };
enum D2D1_DRAW_TEXT_OPTIONS : UINT32 { D2D1_DRAW_TEXT_OPTIONS_NONE = 0 };
enum DWRITE_MEASURING_MODE : UINT32 { DWRITE_MEASURING_MODE_NATURAL = 0 };

struct D2D1_RENDER_TARGET_PROPERTIES {
    D2D1_RENDER_TARGET_TYPE type;
    D2D1_PIXEL_FORMAT pixelFormat;
    FLOAT dpiX, dpiY; // 0: the default, 96
    D2D1_RENDER_TARGET_USAGE usage;
    D2D1_FEATURE_LEVEL minLevel;
};
struct D2D1_RADIAL_GRADIENT_BRUSH_PROPERTIES {
    D2D1_POINT_2F center;
    D2D1_POINT_2F gradientOriginOffset;
    FLOAT radiusX, radiusY;
};

struct ID2D1RadialGradientBrush : ID2D1Brush {
    virtual void SetCenter(D2D1_POINT_2F center) = 0;
    virtual void SetGradientOriginOffset(D2D1_POINT_2F offset) = 0;
    virtual void SetRadiusX(FLOAT radius) = 0;
    virtual void SetRadiusY(FLOAT radius) = 0;
};

// The drawing calls of a target (a narrow set: what the window-drawn controls use).
struct ID2D1RenderTarget : ID2D1Resource {
    virtual HRESULT CreateSolidColorBrush(const D2D1_COLOR_F& color,
                                          const D2D1_BRUSH_PROPERTIES* properties,
                                          ID2D1SolidColorBrush** brush) = 0;
    // gamma 2.2 mixes the stops in their stored values; 1.0 is not supported (E_INVALIDARG).
    virtual HRESULT CreateGradientStopCollection(const D2D1_GRADIENT_STOP* stops, UINT32 count,
                                                 D2D1_GAMMA gamma, D2D1_EXTEND_MODE extendMode,
                                                 ID2D1GradientStopCollection** collection) = 0;
    virtual HRESULT
    CreateLinearGradientBrush(const D2D1_LINEAR_GRADIENT_BRUSH_PROPERTIES& properties,
                              ID2D1GradientStopCollection* stops,
                              ID2D1LinearGradientBrush** brush) = 0;
    virtual HRESULT
    CreateRadialGradientBrush(const D2D1_RADIAL_GRADIENT_BRUSH_PROPERTIES& properties,
                              ID2D1GradientStopCollection* stops,
                              ID2D1RadialGradientBrush** brush) = 0;

    virtual void BeginDraw() = 0;
    virtual HRESULT EndDraw(D2D1_TAG* tag1 = nullptr, D2D1_TAG* tag2 = nullptr) = 0;
    virtual void Clear(const D2D1_COLOR_F* color = nullptr) = 0;
    virtual void FillRectangle(const D2D1_RECT_F& rect, ID2D1Brush* brush) = 0;
    virtual void FillRoundedRectangle(const D2D1_ROUNDED_RECT& rect, ID2D1Brush* brush) = 0;
    virtual void FillEllipse(const D2D1_ELLIPSE& ellipse, ID2D1Brush* brush) = 0;
    virtual void DrawEllipse(const D2D1_ELLIPSE& ellipse, ID2D1Brush* brush,
                             FLOAT strokeWidth = 1.f, ID2D1StrokeStyle* strokeStyle = nullptr) = 0;
    // Laid out in the rectangle with the format's alignments.
    virtual void DrawText(const WCHAR* text, UINT32 length, IDWriteTextFormat* format,
                          const D2D1_RECT_F& layoutRect, ID2D1Brush* brush,
                          D2D1_DRAW_TEXT_OPTIONS options = D2D1_DRAW_TEXT_OPTIONS_NONE,
                          DWRITE_MEASURING_MODE measuring = DWRITE_MEASURING_MODE_NATURAL) = 0;
};

struct ID2D1DCRenderTarget : ID2D1RenderTarget {
    // Later drawing lands in rect (device coordinates of dc). E_INVALIDARG for a null DC or
    // rectangle, or an empty rectangle.
    virtual HRESULT BindDC(HDC dc, const RECT* rect) = 0;
};

struct ID2D1Factory : IUnknown {
    // B8G8R8A8_UNORM with alpha ignored (or UNKNOWN, meaning that); other formats are refused.
    virtual HRESULT CreateDCRenderTarget(const D2D1_RENDER_TARGET_PROPERTIES* properties,
                                         ID2D1DCRenderTarget** target) = 0;
};

RF_DECLARE_IID(ID2D1RadialGradientBrush, "4C1D2A00-7F3E-4C5A-9B61-0D2E5A7C1030");
RF_DECLARE_IID(ID2D1RenderTarget, "4C1D2A00-7F3E-4C5A-9B61-0D2E5A7C1031");
RF_DECLARE_IID(ID2D1DCRenderTarget, "4C1D2A00-7F3E-4C5A-9B61-0D2E5A7C1032");
RF_DECLARE_IID(ID2D1Factory, "4C1D2A00-7F3E-4C5A-9B61-0D2E5A7C1033");

namespace D2D1 {
constexpr D2D1_RENDER_TARGET_PROPERTIES
RenderTargetProperties(D2D1_RENDER_TARGET_TYPE type = D2D1_RENDER_TARGET_TYPE_DEFAULT,
                       D2D1_PIXEL_FORMAT format = {DXGI_FORMAT_UNKNOWN, D2D1_ALPHA_MODE_UNKNOWN},
                       FLOAT dpiX = 0.f, FLOAT dpiY = 0.f,
                       D2D1_RENDER_TARGET_USAGE usage = D2D1_RENDER_TARGET_USAGE_NONE) {
    return {type, format, dpiX, dpiY, usage, D2D1_FEATURE_LEVEL_DEFAULT};
}
} // namespace D2D1

namespace rfd2d {
// The factory D2D1CreateFactory hands out for ID2D1Factory.
HRESULT CreateDCTargetFactory(REFIID iid, void** factory);
} // namespace rfd2d
