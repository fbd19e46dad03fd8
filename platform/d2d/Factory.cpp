/*
 * Makes devices, geometries, stroke styles and effects, and keeps two registries: custom effect
 * classes by class id and pixel shader kernels by shader id. A class enters through
 * RegisterEffectFromString, which parses and binds it in full before publishing it, and comes back
 * out through FindClass when CreateEffect meets an id that is not built in. One mutex guards both
 * registries and is held only while they are searched or changed. D2D1CreateFactory is the entry
 * point that picks which kind of factory a caller gets.
 */
#include "platform/d2d/Factory.h"

#include "platform/d2d/BuiltinEffects.h"
#include "platform/d2d/DCRenderTarget.h"
#include "platform/d2d/DeviceContext.h"
#include "platform/d2d/Dxgi.h"
#include "platform/d2d/FailureHooks.h"
#include "platform/d2d/Geometry.h"

namespace rfd2d {

HRESULT CFactory::CreateDevice(IDXGIDevice* dxgiDevice, ID2D1Device** device) {
    if (!device)
        return E_POINTER;
    *device = nullptr;
    if (!dxgiDevice)
        return E_INVALIDARG;
    // Stays true for a WARP device and for one that does not answer to ID3D11Device; only another
    // driver type takes the switchable setting from HardwarePrecision16Supported.
    bool precision16 = true;
    ComPtr<ID3D11Device> d3d;
    if (SUCCEEDED(dxgiDevice->QueryInterface(rf_uuidof<ID3D11Device>(),
                                             reinterpret_cast<void**>(&d3d))) &&
        d3d->GetDriverType() != D3D_DRIVER_TYPE_WARP)
        precision16 = HardwarePrecision16Supported();
    *device = MakeCom<CDevice>(this, precision16).Detach();
    return S_OK;
}

HRESULT CFactory::CreatePathGeometry(ID2D1PathGeometry** geometry) {
    if (!geometry)
        return E_POINTER;
    *geometry = MakeCom<CPathGeometry>(this).Detach();
    return S_OK;
}

HRESULT CFactory::CreateRectangleGeometry(const D2D1_RECT_F& rect,
                                          ID2D1RectangleGeometry** geometry) {
    if (!geometry)
        return E_POINTER;
    *geometry =
        MakeCom<CShapeGeometry<ID2D1RectangleGeometry>>(this, RectangleFigures(rect)).Detach();
    return S_OK;
}

HRESULT CFactory::CreateRoundedRectangleGeometry(const D2D1_ROUNDED_RECT& rect,
                                                 ID2D1RoundedRectangleGeometry** geometry) {
    if (!geometry)
        return E_POINTER;
    *geometry =
        MakeCom<CShapeGeometry<ID2D1RoundedRectangleGeometry>>(this, RoundedRectangleFigures(rect))
            .Detach();
    return S_OK;
}

HRESULT CFactory::CreateEllipseGeometry(const D2D1_ELLIPSE& ellipse,
                                        ID2D1EllipseGeometry** geometry) {
    if (!geometry)
        return E_POINTER;
    *geometry =
        MakeCom<CShapeGeometry<ID2D1EllipseGeometry>>(this, EllipseFigures(ellipse)).Detach();
    return S_OK;
}

HRESULT CFactory::CreateStrokeStyle(const D2D1_STROKE_STYLE_PROPERTIES& properties,
                                    const FLOAT* dashes, UINT32 dashesCount,
                                    ID2D1StrokeStyle** strokeStyle) {
    if (!strokeStyle)
        return E_POINTER;
    // Only the custom style needs a dash array; for the others dashes may be null.
    if (properties.dashStyle == D2D1_DASH_STYLE_CUSTOM && (!dashes || dashesCount == 0))
        return E_INVALIDARG;
    *strokeStyle = MakeCom<CStrokeStyle>(this, properties, dashes, dashesCount).Detach();
    return S_OK;
}

HRESULT CFactory::RegisterEffectFromString(REFCLSID classId, const wchar_t* propertyXml,
                                           const D2D1_PROPERTY_BINDING* bindings,
                                           UINT32 bindingsCount,
                                           PD2D1_EFFECT_FACTORY effectFactory) {
    if (!propertyXml || !effectFactory || (bindingsCount > 0 && !bindings))
        return E_INVALIDARG;
    // Built privately and without the lock: a bad description or binding returns early and leaves
    // the registry untouched.
    auto cls = std::make_shared<CustomEffectClass>();
    const HRESULT parsed = ParseEffectDescription(propertyXml, cls.get());
    if (FAILED(parsed))
        return parsed;
    for (UINT32 i = 0; i < bindingsCount; ++i) {
        const D2D1_PROPERTY_BINDING& b = bindings[i];
        if (!b.propertyName)
            return E_INVALIDARG;
        PropertySlot* slot = nullptr;
        // There is no break, so if two properties share a name the last one receives the binding.
        for (PropertySlot& p : cls->properties)
            if (p.name == b.propertyName)
                slot = &p;
        // A binding must name a property of the description and give a getter.
        if (!slot || !b.getFunction)
            return E_INVALIDARG;
        slot->set = b.setFunction;
        slot->get = b.getFunction;
    }
    cls->create = effectFactory;

    std::lock_guard lock(mutex_);
    // Only the XML text is compared, so a repeat that returns S_OK keeps the first registration's
    // bindings and effect factory.
    for (auto& [id, existing] : classes_) {
        if (id == classId) {
            // Registering again with the same description is harmless; another description
            // under a class id in use is refused rather than silently ignored.
            return existing->xml == cls->xml ? S_OK : E_INVALIDARG;
        }
    }
    classes_.emplace_back(classId, std::move(cls));
    return S_OK;
}

HRESULT CFactory::UnregisterEffect(REFCLSID classId) {
    std::lock_guard lock(mutex_);
    for (auto it = classes_.begin(); it != classes_.end(); ++it) {
        if (it->first == classId) {
            // This drops the registry's reference only; a CreateEffect call already holding the
            // class from FindClass keeps it alive until it finishes.
            classes_.erase(it);
            return S_OK;
        }
    }
    // 1168 is 0x490, so callers see 0x80070490.
    return HRESULT_FROM_WIN32(1168); // ERROR_NOT_FOUND
}

// Returns shared ownership rather than a reference into classes_, since another thread may erase
// or move the entry once the lock is released.
std::shared_ptr<const CustomEffectClass> CFactory::FindClass(REFCLSID classId) const {
    std::lock_guard lock(mutex_);
    for (const auto& [id, cls] : classes_)
        if (id == classId)
            return cls;
    return nullptr;
}

HRESULT CFactory::CreateEffect(REFCLSID classId, const ID2D1DeviceContext* context,
                               ID2D1Effect** effect) {
    if (!effect)
        return E_POINTER;
    *effect = nullptr;
    ComPtr<CEffect> builtin;
    // Built-in ids are tried first, so a class registered under one of them is not reached.
    if (MakeBuiltinEffect(classId, this, &builtin)) {
        *effect = builtin.Detach();
        return S_OK;
    }
    const auto cls = FindClass(classId);
    if (!cls)
        return HRESULT_FROM_WIN32(1168); // ERROR_NOT_FOUND: no such class on this factory
    // Runs after FindClass has released mutex_. The mutex is not recursive, so effect code that
    // called back into FindShader or the registry under the lock would deadlock.
    return CreateCustomEffect(this, context, *cls, effect);
}

HRESULT CFactory::BindShader(REFGUID shaderId, D2D1PixelShaderKernel kernel) {
    if (!kernel)
        return E_INVALIDARG;
    std::lock_guard lock(mutex_);
    // Unlike effect classes, a shader id already in use takes the new kernel; later FindShader
    // calls return it.
    for (auto& [id, k] : shaders_)
        if (id == shaderId) {
            k = kernel;
            return S_OK;
        }
    shaders_.emplace_back(shaderId, kernel);
    return S_OK;
}

D2D1PixelShaderKernel CFactory::FindShader(REFGUID shaderId) const {
    std::lock_guard lock(mutex_);
    for (const auto& [id, k] : shaders_)
        if (id == shaderId)
            return k;
    return nullptr;
}

} // namespace rfd2d

HRESULT D2D1CreateFactory(D2D1_FACTORY_TYPE, REFIID iid, const D2D1_FACTORY_OPTIONS*,
                          void** factory) {
    if (!factory)
        return E_POINTER;
    *factory = nullptr;
    // Exactly ID2D1Factory selects the DC target factory; any other interface id goes to a
    // CFactory, whose QueryInterface decides whether it is supported. The factory type and options
    // are ignored.
    if (iid == rf_uuidof<ID2D1Factory>())
        return rfd2d::CreateDCTargetFactory(iid, factory);
    auto made = rfd2d::MakeCom<rfd2d::CFactory>();
    return made->QueryInterface(iid, factory);
}
