// The common faces of the custom effects whose graphs hold more than their own draw transform
// or whose properties are not all floats: each answers both faces on one object and keeps its
// effect context, transform graph and draw info; the class writes its own operations.
#pragma once

#include "effects/Direct2DUtils.h"
#include "platform/d2d/D2DInterfaces.h"

#include <cmath>
#include <cstring>
#include <new>

class CD2DGraphEffectBase : public ID2D1EffectImpl, public ID2D1DrawTransform {
public:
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
            delete this;
            return 0;
        }
        return m_refCount;
    }

    // The transform face of a one-input effect; the classes with more inputs replace it.
    UINT32 GetInputCount() const override { return 1; }
    HRESULT MapOutputRectToInputRects(const D2D1_RECT_L* outputRect, D2D1_RECT_L* inputRects,
                                      UINT32 inputRectsCount) const override {
        if (inputRectsCount != 1)
            return E_INVALIDARG;
        inputRects[0] = *outputRect;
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

    // The transform face as the graph sees it.
    ID2D1DrawTransform* TransformFace() { return static_cast<ID2D1DrawTransform*>(this); }

protected:
    CD2DGraphEffectBase() = default;
    virtual ~CD2DGraphEffectBase() = default;

    // The object behind a property function's effect pointer.
    template <class T>
    static T* From(IUnknown* effect) {
        return static_cast<T*>(static_cast<ID2D1EffectImpl*>(effect));
    }
    template <class T>
    static const T* From(const IUnknown* effect) {
        return static_cast<const T*>(static_cast<const ID2D1EffectImpl*>(effect));
    }
    // The set and get rules of a property of `size` bytes.
    static HRESULT SetBytes(void* field, const BYTE* data, UINT32 dataSize, UINT32 size) {
        if (!data || dataSize != size)
            return E_INVALIDARG;
        std::memcpy(field, data, size);
        return S_OK;
    }
    static HRESULT GetBytes(const void* field, BYTE* data, UINT32 dataSize, UINT32* actualSize,
                            UINT32 size) {
        if (actualSize)
            *actualSize = size;
        if (data && dataSize != 0) {
            if (dataSize < size)
                return HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER);
            std::memcpy(data, field, size);
        }
        return S_OK;
    }
    // clamp(v, lo, hi) with NaN stored as lo.
    static float Clamp(float v, float lo, float hi) {
        if (std::isnan(v))
            return lo;
        return v < lo ? lo : v > hi ? hi : v;
    }
    static HRESULT SetClamped(float* field, const BYTE* data, UINT32 dataSize, float lo, float hi) {
        float v;
        const HRESULT hr = SetBytes(&v, data, dataSize, 4);
        if (SUCCEEDED(hr))
            *field = Clamp(v, lo, hi);
        return hr;
    }

    ComPtr<ID2D1DrawInfo> m_drawInfo;
    ComPtr<ID2D1EffectContext> m_effectContext;
    ComPtr<ID2D1TransformGraph> m_transformGraph;
    D2D1_RECT_L m_lastInputRect{0, 0, 0, 0};

private:
    // Direct2D uses an instance on one thread only.
    ULONG m_refCount = 1;
};

// Makes a new object of an effect class for the factory.
template <class T>
HRESULT CreateGraphEffectInstance(IUnknown** out) {
    if (!out)
        return E_POINTER;
    T* made = new (std::nothrow) T();
    if (!made) {
        *out = nullptr;
        return E_OUTOFMEMORY;
    }
    *out = static_cast<ID2D1EffectImpl*>(made);
    return S_OK;
}
