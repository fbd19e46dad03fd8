// The built-in photo looks: a colour cube held by a 512 x 512 look-up picture (an 8 x 8 grid of
// 64 x 64 tiles, one per blue level; red across and green down within a tile), uploaded as a
// resource texture and applied to every pixel.
#pragma once

#include "effects/D2DGraphEffectBase.h"

#include <memory>

class CDIB;

class CD2DEffectPhotoEffect final : public CD2DGraphEffectBase {
public:
    static constexpr CLSID kClassId = MakeGuid("5DABBA1E-2702-4B76-9404-1DE84837F2B1");
    static constexpr GUID kShaderId = MakeGuid("1BCD84D9-7698-42DC-A1BF-CA45A7135BA2");
    static constexpr const wchar_t* kShaderFile = L"D2DEffectPhotoEffect.cso";
    static const wchar_t* const kXml;
    enum : UINT32 { PropColorLUTID = 0 };

    // Where the look-up pictures come from.
    class IResourceSource {
    public:
        // A new picture (24 or 32 bits, bottom row first) that the caller owns, or null.
        virtual std::unique_ptr<CDIB> GetLUT(UINT32 resourceId) = 0;

    protected:
        ~IResourceSource() = default;
    };

    static HRESULT Register(ID2D1Factory1* factory);
    static HRESULT CreateInstance(IUnknown** out);

    HRESULT Initialize(ID2D1EffectContext* context, ID2D1TransformGraph* graph) override;
    HRESULT PrepareForRender(D2D1_CHANGE_TYPE) override;
    HRESULT SetGraph(ID2D1TransformGraph* graph) override;
    HRESULT SetDrawInfo(ID2D1DrawInfo* drawInfo) override;

    static HRESULT SetColorLUTID(IUnknown* effect, const BYTE* data, UINT32 dataSize);
    static HRESULT GetColorLUTID(const IUnknown* effect, BYTE* data, UINT32 dataSize,
                                 UINT32* actualSize);

    // Replaces the catalogue the pictures are asked from.
    void SetResourceSource(std::shared_ptr<IResourceSource> source) {
        m_resourceSource = std::move(source);
    }
    // The picture as the texture holds it: rows top first, bytes R, G, B, A. Empty when the
    // picture is missing or neither 24 nor 32 bits.
    static std::unique_ptr<BYTE[]> TextureBytes(const CDIB& picture);

private:
    friend HRESULT CreateGraphEffectInstance<CD2DEffectPhotoEffect>(IUnknown**);
    CD2DEffectPhotoEffect();
    HRESULT UpdateLUTResourceTexture();

    std::shared_ptr<IResourceSource> m_resourceSource;
    UINT32 m_colorLUTID = 0;
    ComPtr<ID2D1ResourceTexture> m_lutTexture;
};
