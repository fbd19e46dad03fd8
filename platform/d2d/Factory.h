// The factory: geometries, devices, the registry of custom effect classes and the pixel shaders
// loaded on it. Registrations and shaders last as long as the factory.
#pragma once

#include "platform/d2d/Effect.h"
#include "platform/d2d/PixelShader.h"

#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace rfd2d {

struct CustomEffectClass {
    std::wstring xml;
    std::vector<PropertySlot> properties; // in the order of the description's property elements
    UINT32 inputCount = 0;
    PD2D1_EFFECT_FACTORY create = nullptr;
};

class CFactory final : public ComImpl<ID2D1Factory1> {
public:
    CFactory() = default;
    HRESULT QueryInterface(REFIID iid, void** out) override {
        return QueryFor<ID2D1Factory1>(this, iid, out);
    }
    HRESULT CreateDevice(IDXGIDevice* dxgiDevice, ID2D1Device** device) override;
    HRESULT CreatePathGeometry(ID2D1PathGeometry** geometry) override;
    HRESULT CreateRectangleGeometry(const D2D1_RECT_F& rect,
                                    ID2D1RectangleGeometry** geometry) override;
    HRESULT CreateRoundedRectangleGeometry(const D2D1_ROUNDED_RECT& rect,
                                           ID2D1RoundedRectangleGeometry** geometry) override;
    HRESULT CreateEllipseGeometry(const D2D1_ELLIPSE& ellipse,
                                  ID2D1EllipseGeometry** geometry) override;
    HRESULT CreateStrokeStyle(const D2D1_STROKE_STYLE_PROPERTIES& properties, const FLOAT* dashes,
                              UINT32 dashesCount, ID2D1StrokeStyle** strokeStyle) override;
    HRESULT RegisterEffectFromString(REFCLSID classId, const wchar_t* propertyXml,
                                     const D2D1_PROPERTY_BINDING* bindings, UINT32 bindingsCount,
                                     PD2D1_EFFECT_FACTORY effectFactory) override;
    HRESULT UnregisterEffect(REFCLSID classId) override;

    // A built-in or registered effect; precision answers the effect context's questions.
    HRESULT CreateEffect(REFCLSID classId, const ID2D1DeviceContext* context, ID2D1Effect** effect);
    HRESULT BindShader(REFGUID shaderId, D2D1PixelShaderKernel kernel);
    D2D1PixelShaderKernel FindShader(REFGUID shaderId) const;

private:
    std::shared_ptr<const CustomEffectClass> FindClass(REFCLSID classId) const;

    mutable std::mutex mutex_;
    std::vector<std::pair<CLSID, std::shared_ptr<const CustomEffectClass>>> classes_;
    std::vector<std::pair<GUID, D2D1PixelShaderKernel>> shaders_;
};

// Parses an effect description: the custom properties (with their defaults) and the inputs.
HRESULT ParseEffectDescription(const std::wstring& xml, CustomEffectClass* out);

// Instantiates a registered class: the class factory, then Initialize with a new effect context
// and transform graph. A failing factory or Initialize fails the creation with its result.
HRESULT CreateCustomEffect(CFactory* factory, const ID2D1DeviceContext* context,
                           const CustomEffectClass& cls, ID2D1Effect** effect);

} // namespace rfd2d
