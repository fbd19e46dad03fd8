// The colour look-up effect: a three-dimensional table that arrives as a second input, a float
// bitmap of the table's blue slices laid out in a grid of tiles, and the functions that make
// such bitmaps.
#pragma once

#include "effects/D2DGraphEffectBase.h"

#include <utility>

class CDirect2DContextWrapper;

// Tiles across and down of a table of n points per axis.
using LUTTileGrid = std::pair<UINT32, UINT32>;

LUTTileGrid ComputeLUTTileGrid(UINT32 n);
// The bitmap of the identity table of n points per axis (n at least 2).
ComPtr<ID2D1Bitmap1> CreateIdentityLUTBitmap(CDirect2DContextWrapper& wrapper, UINT32 n,
                                             LUTTileGrid grid);
// The bitmap of a table of n^3 (red, green, blue) float entries, blue index fastest.
ComPtr<ID2D1Bitmap1> CreateLUTBitmapFromTable(CDirect2DContextWrapper& wrapper, const float* table,
                                              UINT32 n, LUTTileGrid grid);

class CD2DEffect3DLUT final : public CD2DGraphEffectBase {
public:
    static constexpr CLSID kClassId = MakeGuid("9C708038-E137-4A9E-B34F-E455A55EDE08");
    static constexpr GUID kShaderId = MakeGuid("AFF12F61-5A90-42FD-86F4-4BD3FB1D575F");
    static constexpr const wchar_t* kShaderFile = L"D2DEffect3DLUT.cso";
    static const wchar_t* const kXml;
    enum : UINT32 { PropDims = 0 };

    static HRESULT Register(ID2D1Factory1* factory);
    static HRESULT CreateInstance(IUnknown** out);

    HRESULT Initialize(ID2D1EffectContext* context, ID2D1TransformGraph* graph) override;
    HRESULT PrepareForRender(D2D1_CHANGE_TYPE) override;
    HRESULT SetGraph(ID2D1TransformGraph* graph) override;

    UINT32 GetInputCount() const override { return 2; }
    HRESULT MapOutputRectToInputRects(const D2D1_RECT_L* outputRect, D2D1_RECT_L* inputRects,
                                      UINT32 inputRectsCount) const override;
    HRESULT MapInputRectsToOutputRect(const D2D1_RECT_L* inputRects, const D2D1_RECT_L*,
                                      UINT32 inputRectCount, D2D1_RECT_L* outputRect,
                                      D2D1_RECT_L* outputOpaqueSubRect) override;
    HRESULT MapInvalidRect(UINT32, D2D1_RECT_L, D2D1_RECT_L* invalidOutputRect) const override;
    HRESULT SetDrawInfo(ID2D1DrawInfo* drawInfo) override;

    static HRESULT SetDims(IUnknown* effect, const BYTE* data, UINT32 dataSize);
    static HRESULT GetDims(const IUnknown* effect, BYTE* data, UINT32 dataSize, UINT32* actualSize);

private:
    friend HRESULT CreateGraphEffectInstance<CD2DEffect3DLUT>(IUnknown**);
    CD2DEffect3DLUT() = default;

    D2D1_VECTOR_2F m_dims{0.f, 0.f}; // tiles across, tiles down
    D2D1_RECT_L m_lastLUTRect{0, 0, 0, 0};
};
