// White balance: three channel gains computed on the CPU from a temperature and a tint offset
// before every render, multiplied into the source by the kernel.
#pragma once

#include "effects/D2DGraphEffectBase.h"

class CD2DEffectWhiteBalance final : public CD2DGraphEffectBase {
public:
    static constexpr CLSID kClassId = MakeGuid("1C53EE20-F664-494E-BA11-04C929671CC0");
    static constexpr GUID kShaderId = MakeGuid("39EF7043-42D1-43AD-B9E0-6C0A1EA55EDE");
    static constexpr const wchar_t* kShaderFile = L"D2DEffectWhiteBalance.cso";
    static const wchar_t* const kXml;
    enum : UINT32 { PropTemperatureOffset = 0, PropTintOffset };

    static HRESULT Register(ID2D1Factory1* factory);
    static HRESULT CreateInstance(IUnknown** out);

    HRESULT Initialize(ID2D1EffectContext* context, ID2D1TransformGraph* graph) override;
    HRESULT PrepareForRender(D2D1_CHANGE_TYPE) override;
    HRESULT SetGraph(ID2D1TransformGraph*) override { return E_NOTIMPL; }
    HRESULT SetDrawInfo(ID2D1DrawInfo* drawInfo) override {
        m_drawInfo = ComPtr<ID2D1DrawInfo>(drawInfo);
        return S_OK;
    }

    template <UINT32 Index>
    static HRESULT SetProperty(IUnknown* effect, const BYTE* data, UINT32 dataSize);
    template <UINT32 Index>
    static HRESULT GetProperty(const IUnknown* effect, BYTE* data, UINT32 dataSize,
                               UINT32* actualSize);

    // The gains of the last render: red, green, blue.
    const float* GetGains() const { return m_gains; }

private:
    friend HRESULT CreateGraphEffectInstance<CD2DEffectWhiteBalance>(IUnknown**);
    CD2DEffectWhiteBalance() = default;

    float m_gains[3] = {1.f, 1.f, 1.f};
    float m_temperatureOffset = 0.f;
    float m_tintOffset = 0.f;
};
