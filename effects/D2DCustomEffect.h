// The one base of the program's custom effects. A class CD2DEffect<Name> derives from
// CD2DCustomEffect<CD2DEffect<Name>> and declares its constants only:
//
//   static constexpr CLSID kClassId;            under which it is registered and created
//   static constexpr GUID kShaderId;            under which its kernel is loaded and selected
//   static constexpr const wchar_t* kShaderFile; "D2DEffect<Name>.cso"
//   static constexpr const wchar_t* kXml;       its description
//   static constexpr D2DEffectSlot kSlots[];    one per property, in the description's order
//   static constexpr D2DShaderReader kReader;   (optional) how Initialize reads the shader
//
// The object answers both faces (the effect and its single draw transform); the properties are
// 32-bit floats in a constant block handed whole to the kernel before every rendering.
#pragma once

#include "effects/Direct2DContextWrapper.h"
#include "effects/Direct2DUtils.h"
#include "platform/d2d/D2DInterfaces.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <utility>

// One bound property: its name in the description, its slot in the constant block and the
// rule of its set function: a clamp to [low, high] with NaN stored as low, or the class's own.
struct D2DEffectSlot {
    const wchar_t* name;
    UINT32 slot;
    float low = 0.f;
    float high = 1.f;
    float (*rule)(float) = nullptr;

    float Apply(float v) const {
        if (rule)
            return rule(v);
        if (std::isnan(v))
            return low;
        return v < low ? low : v > high ? high : v;
    }
};

enum class D2DShaderReader {
    Loud,   // LoadEffectFromFile: a debugger line when the file cannot be sized or read
    Silent, // the same without any line
    Folder, // LoadPixelShaderFromCustomEffectsFolder, which reports LoadPixelShader failures
};

// The silent form of LoadEffectFromFile.
bool LoadEffectFromFileQuietly(const wchar_t* path, std::unique_ptr<BYTE[]>* bytes, DWORD* count);

template <class Derived>
class CD2DCustomEffect : public ID2D1EffectImpl, public ID2D1DrawTransform {
public:
    // The largest constant block a class may have, in floats.
    static constexpr UINT32 kMaxSlots = 32;
    static constexpr UINT32 SlotCount() { return UINT32(std::size(Derived::kSlots)); }

    // --- class functions
    static HRESULT CreateInstance(IUnknown** out) {
        static_assert(SlotCount() <= kMaxSlots, "too many properties for one constant block");
        if (!out)
            return E_POINTER;
        Derived* made = new (std::nothrow) Derived();
        if (!made) {
            *out = nullptr;
            return E_OUTOFMEMORY;
        }
        *out = static_cast<ID2D1EffectImpl*>(made);
        return S_OK;
    }
    static HRESULT Register(ID2D1Factory1* factory) {
        if (!factory)
            return E_POINTER;
        return RegisterWith(factory, std::make_index_sequence<SlotCount()>());
    }

    // --- IUnknown (both faces)
    HRESULT QueryInterface(REFIID iid, void** out) override {
        if (!out)
            return E_POINTER;
        if (iid == rf_uuidof<IUnknown>() || iid == rf_uuidof<ID2D1EffectImpl>())
            *out = static_cast<ID2D1EffectImpl*>(this);
        else if (iid == rf_uuidof<ID2D1DrawTransform>() || iid == rf_uuidof<ID2D1Transform>() ||
                 iid == rf_uuidof<ID2D1TransformNode>())
            *out = static_cast<ID2D1DrawTransform*>(this);
        else {
            *out = nullptr;
            return E_NOINTERFACE;
        }
        AddRef();
        return S_OK;
    }
    ULONG AddRef() override { return ++m_refCount; }
    ULONG Release() override {
        if (--m_refCount == 0) {
            m_effectContext.Reset();
            m_drawInfo.Reset();
            delete static_cast<Derived*>(this);
            return 0;
        }
        return m_refCount;
    }

    // --- effect face
    HRESULT Initialize(ID2D1EffectContext* context, ID2D1TransformGraph* graph) override {
        m_effectContext = ComPtr<ID2D1EffectContext>(context);
        if (!context || !graph)
            return E_POINTER;
        HRESULT hr = S_OK;
        if constexpr (ReaderOf() == D2DShaderReader::Folder) {
            hr = LoadPixelShaderFromCustomEffectsFolder(context, Derived::kShaderId,
                                                        Derived::kShaderFile);
        } else {
            const std::wstring path = CustomEffectFilePath(Derived::kShaderFile);
            std::unique_ptr<BYTE[]> bytes;
            DWORD count = 0;
            const bool read = ReaderOf() == D2DShaderReader::Silent
                                  ? LoadEffectFromFileQuietly(path.c_str(), &bytes, &count)
                                  : LoadEffectFromFile(path.c_str(), &bytes, &count);
            if (!read)
                return E_FAIL;
            hr = context->LoadPixelShader(Derived::kShaderId, bytes.get(), count);
        }
        if (FAILED(hr))
            return hr;
        return graph->SetSingleTransformNode(static_cast<ID2D1DrawTransform*>(this));
    }
    HRESULT PrepareForRender(D2D1_CHANGE_TYPE) override {
        if (!m_drawInfo)
            return E_POINTER;
        return m_drawInfo->SetPixelShaderConstantBuffer(reinterpret_cast<const BYTE*>(m_constants),
                                                        SlotCount() * UINT32(sizeof(float)));
    }
    HRESULT SetGraph(ID2D1TransformGraph*) override { return E_NOTIMPL; }

    // --- transform face
    UINT32 GetInputCount() const override { return 1; }
    HRESULT MapOutputRectToInputRects(const D2D1_RECT_L* outputRect, D2D1_RECT_L* inputRects,
                                      UINT32 inputRectsCount) const override {
        if (inputRectsCount != 1)
            return E_INVALIDARG;
        inputRects[0] = *outputRect;
        // A kernel that moves the picture may read any of it for any output pixel.
        if constexpr (ReadsWholeInput())
            if (m_lastInputRect.right > m_lastInputRect.left &&
                m_lastInputRect.bottom > m_lastInputRect.top)
                inputRects[0] = m_lastInputRect;
        return S_OK;
    }
    HRESULT MapInputRectsToOutputRect(const D2D1_RECT_L* inputRects, const D2D1_RECT_L*,
                                      UINT32 inputRectCount, D2D1_RECT_L* outputRect,
                                      D2D1_RECT_L* outputOpaqueSubRect) override {
        if (inputRectCount != 1)
            return E_INVALIDARG;
        *outputRect = inputRects[0];
        m_lastInputRect = inputRects[0];
        *outputOpaqueSubRect = {0, 0, 0, 0};
        return S_OK;
    }
    HRESULT MapInvalidRect(UINT32, D2D1_RECT_L, D2D1_RECT_L* invalidOutputRect) const override {
        *invalidOutputRect = m_lastInputRect;
        return S_OK;
    }
    HRESULT SetDrawInfo(ID2D1DrawInfo* drawInfo) override {
        m_drawInfo = ComPtr<ID2D1DrawInfo>(drawInfo);
        if (!drawInfo)
            return E_POINTER;
        return drawInfo->SetPixelShader(Derived::kShaderId, D2D1_PIXEL_OPTIONS_NONE);
    }

    // --- property functions of slot index I of kSlots
    template <UINT32 I>
    static HRESULT SetProperty(IUnknown* effect, const BYTE* data, UINT32 dataSize) {
        if (!effect || !data || dataSize != sizeof(float))
            return E_INVALIDARG;
        float v;
        std::memcpy(&v, data, sizeof v);
        constexpr D2DEffectSlot slot = Derived::kSlots[I];
        From(effect)->m_constants[slot.slot] = slot.Apply(v);
        return S_OK;
    }
    template <UINT32 I>
    static HRESULT GetProperty(const IUnknown* effect, BYTE* data, UINT32 dataSize,
                               UINT32* actualSize) {
        if (actualSize)
            *actualSize = sizeof(float);
        if (data && dataSize != 0) {
            if (dataSize < sizeof(float))
                return HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER);
            if (!effect)
                return E_INVALIDARG;
            constexpr D2DEffectSlot slot = Derived::kSlots[I];
            std::memcpy(data, &From(effect)->m_constants[slot.slot], sizeof(float));
        }
        return S_OK;
    }

    // For tests: the constant block as the kernel receives it.
    const float* GetConstants() const { return m_constants; }

protected:
    CD2DCustomEffect() = default;
    virtual ~CD2DCustomEffect() = default;

private:
    static constexpr bool ReadsWholeInput() {
        if constexpr (requires { Derived::kReadsWholeInput; })
            return Derived::kReadsWholeInput;
        else
            return false;
    }
    static constexpr D2DShaderReader ReaderOf() {
        if constexpr (requires { Derived::kReader; })
            return Derived::kReader;
        else
            return D2DShaderReader::Loud;
    }
    static CD2DCustomEffect* From(IUnknown* effect) {
        return static_cast<CD2DCustomEffect*>(static_cast<ID2D1EffectImpl*>(effect));
    }
    static const CD2DCustomEffect* From(const IUnknown* effect) {
        return static_cast<const CD2DCustomEffect*>(static_cast<const ID2D1EffectImpl*>(effect));
    }
    template <std::size_t... I>
    static HRESULT RegisterWith(ID2D1Factory1* factory, std::index_sequence<I...>) {
        const D2D1_PROPERTY_BINDING bindings[] = {
            {Derived::kSlots[I].name, &SetProperty<UINT32(I)>, &GetProperty<UINT32(I)>}...};
        return factory->RegisterEffectFromString(Derived::kClassId, Derived::kXml, bindings,
                                                 SlotCount(), &Derived::CreateInstance);
    }

    // Slots beyond the class's count stay 0 and never reach the kernel.
    float m_constants[kMaxSlots] = {};
    ComPtr<ID2D1DrawInfo> m_drawInfo;
    ComPtr<ID2D1EffectContext> m_effectContext;
    // Direct2D uses an instance on one thread only.
    ULONG m_refCount = 1;
    D2D1_RECT_L m_lastInputRect{0, 0, 0, 0};
};

// The steps every builder of effect chains takes for a custom effect: register the class on
// the wrapper's factory, create an instance on its device context. Null on any failure.
template <class Effect>
ComPtr<ID2D1Effect> CreateCustomD2DEffect(CDirect2DContextWrapper& wrapper) {
    ComPtr<ID2D1Factory1> factory = wrapper.GetFactory();
    if (!factory || Effect::Register(factory.Get()) != S_OK)
        return {};
    ComPtr<ID2D1DeviceContext> context = wrapper.GetDeviceContext();
    ComPtr<ID2D1Effect> effect;
    if (!context || context->CreateEffect(Effect::kClassId, &effect) != S_OK)
        return {};
    return effect;
}
