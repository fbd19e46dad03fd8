// An effect instance: properties, inputs and the kernel that renders its output on demand.
// Outputs are evaluated lazily, for the rectangle a drawing actually needs.
#pragma once

#include "platform/d2d/Object.h"
#include "platform/win/ParallelRows.h"

#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace rfd2d {

// One property: its storage, or the set and get functions an effect bound to it.
struct PropertySlot {
    std::wstring name;
    D2D1_PROPERTY_TYPE type = D2D1_PROPERTY_TYPE_FLOAT;
    UINT32 size = 4;
    std::vector<BYTE> value;
    bool (*valid)(const BYTE* data) = nullptr; // range check of built-in properties
    PD2D1_PROPERTY_SET_FUNCTION set = nullptr;
    PD2D1_PROPERTY_GET_FUNCTION get = nullptr;
};
UINT32 PropertyTypeSize(D2D1_PROPERTY_TYPE type);

template <class T>
PropertySlot MakeSlot(const wchar_t* name, D2D1_PROPERTY_TYPE type, const T& initial,
                      bool (*valid)(const BYTE*) = nullptr) {
    PropertySlot s;
    s.name = name;
    s.type = type;
    s.size = sizeof(T);
    s.value.assign(reinterpret_cast<const BYTE*>(&initial),
                   reinterpret_cast<const BYTE*>(&initial) + sizeof(T));
    s.valid = valid;
    return s;
}

class CEffect;
class ChannelTable;

// What a kernel may ask of the effect it renders.
class EffectKernel {
public:
    virtual ~EffectKernel() = default;
    virtual RectL Bounds(CEffect& effect) = 0;
    // Fills out (sized to the area wanted) completely.
    virtual void Render(CEffect& effect, FloatImage& out) = 0;
    // Called before a rendering pass when properties or inputs changed since the last one.
    virtual HRESULT Prepare(CEffect&, bool /*changed*/) { return S_OK; }
    // Fills c when the output is a pixel-wise combination of two 8-bit bitmaps.
    virtual bool Combined(CEffect&, Combined8* /*c*/) { return false; }
    // Streams the output's rows over area when the kernel can (see IRfImageSource::RenderRows).
    virtual bool RenderRows(CEffect&, const RectL& /*area*/, const RowSink& /*sink*/) {
        return false;
    }
    // The table the output's rows over area are looked up in, from the 8-bit bitmap on input
    // 0, when RenderRows makes them so (a channel-wise kernel); null otherwise.
    virtual std::shared_ptr<const ChannelTable> ChannelTableOver(CEffect&, const RectL& /*area*/) {
        return nullptr;
    }
};

class CEffect final : public ComImpl<ID2D1Effect> {
public:
    CEffect(ID2D1Factory1* factory, std::vector<PropertySlot> properties, UINT32 inputCount,
            std::unique_ptr<EffectKernel> kernel);

    HRESULT QueryInterface(REFIID iid, void** out) override {
        return QueryFor<ID2D1Effect, ID2D1Properties>(this, iid, out);
    }
    UINT32 GetPropertyCount() const override { return UINT32(properties_.size()); }
    HRESULT SetValue(UINT32 index, D2D1_PROPERTY_TYPE type, const BYTE* data,
                     UINT32 dataSize) override;
    HRESULT GetValue(UINT32 index, D2D1_PROPERTY_TYPE type, BYTE* data,
                     UINT32 dataSize) const override;
    UINT32 GetValueSize(UINT32 index) const override;
    using ID2D1Properties::GetValue;
    using ID2D1Properties::SetValue;

    void SetInput(UINT32 index, ID2D1Image* input, BOOL invalidate) override;
    HRESULT SetInputCount(UINT32 count) override;
    void GetInput(UINT32 index, ID2D1Image** input) const override;
    UINT32 GetInputCount() const override { return UINT32(inputs_.size()); }
    void GetOutput(ID2D1Image** output) const override;

    // For kernels.
    template <class T>
    T Value(UINT32 index) const {
        T v{};
        if (index < properties_.size() && properties_[index].value.size() == sizeof(T))
            std::memcpy(&v, properties_[index].value.data(), sizeof(T));
        return v;
    }
    RectL InputBounds(UINT32 index);
    // Renders input index over out's rectangle (transparent where there is no input).
    void RenderInput(UINT32 index, FloatImage& out);
    // Input index over rect to read in place, when the drawing keeps a rendering of it that
    // holds all of rect (IRfImageSource::Kept); null otherwise.
    const FloatImage* KeptInput(UINT32 index, const RectL& rect);
    // The object that bound property functions receive.
    void SetBindingTarget(IUnknown* target) { bindingTarget_ = target; }
    EffectKernel& Kernel() { return *kernel_; }

    // The output as an image source.
    RectL OutputBounds();
    void RenderOutput(FloatImage& out);
    bool OutputCombined8(Combined8* c);
    bool RenderOutputRows(const RectL& area, const RowSink& sink);
    std::shared_ptr<const ChannelTable> OutputChannelTable(const RectL& area);
    // Whether input index is a bitmap (whose rows are cheap to make one at a time).
    bool InputIsBitmap(UINT32 index) const;
    // Input index when it is an 8-bit premultiplied bitmap, with its bounds.
    IRfBitmap* InputBitmap8(UINT32 index, RectL* bounds);
    // Input index as an image source, with its bounds; null without one.
    IRfImageSource* InputSource(UINT32 index, RectL* bounds);

private:
    // Input index as an image source; null without one.
    IRfImageSource* SourceAt(UINT32 index) const;

    ComPtr<ID2D1Factory1> factory_;
    std::vector<PropertySlot> properties_;
    std::vector<ComPtr<ID2D1Image>> inputs_;
    std::unique_ptr<EffectKernel> kernel_;
    IUnknown* bindingTarget_ = nullptr;
    // Preparation runs once per change, before rendering; rendering may then run on several
    // threads at once (bands of one drawing).
    std::mutex prepareMutex_;
    bool changed_ = true;
    HRESULT prepared_ = S_FALSE; // S_FALSE: not prepared since the last change
    HRESULT EnsurePrepared();
};

// Rows in parallel: fn(y) for y in [t, b); serial when already inside a parallel band.
template <class Fn>
void ForRows(LONG t, LONG b, Fn&& fn) {
    rfpar::ForEach(t, b, LONG(16), fn);
}

} // namespace rfd2d
