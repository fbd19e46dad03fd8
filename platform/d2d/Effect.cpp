/*
 * Keeps an effect's property values and inputs, and drives its kernel to answer requests for the
 * output image. The object made by GetOutput forwards each request to the effect, which first
 * checks that it is not already being evaluated on this thread, then prepares the kernel if
 * needed, and then calls it. The kernel reads its inputs back through the effect, which may lead
 * into further effects in the same way. Setters only store the value and mark the effect as
 * changed; preparation waits for the next evaluation.
 */
#include "platform/d2d/Effect.h"

#include <algorithm>
#include <cstring>

namespace rfd2d {

// Sizes are in bytes, with 4 for each component: a 4x3 matrix has 12 floats and takes 48. A result
// of 0 means the type has no fixed size here.
UINT32 PropertyTypeSize(D2D1_PROPERTY_TYPE type) {
    switch (type) {
    case D2D1_PROPERTY_TYPE_BOOL:
    case D2D1_PROPERTY_TYPE_UINT32:
    case D2D1_PROPERTY_TYPE_INT32:
    case D2D1_PROPERTY_TYPE_FLOAT:
    case D2D1_PROPERTY_TYPE_ENUM:
        return 4;
    case D2D1_PROPERTY_TYPE_VECTOR2:
        return 8;
    case D2D1_PROPERTY_TYPE_VECTOR3:
        return 12;
    case D2D1_PROPERTY_TYPE_VECTOR4:
        return 16;
    case D2D1_PROPERTY_TYPE_MATRIX_3X2:
        return 24;
    case D2D1_PROPERTY_TYPE_MATRIX_4X3:
        return 48;
    case D2D1_PROPERTY_TYPE_MATRIX_4X4:
        return 64;
    case D2D1_PROPERTY_TYPE_MATRIX_5X4:
        return 80;
    case D2D1_PROPERTY_TYPE_CLSID:
        return 16;
    default:
        return 0;
    }
}

namespace {

// The image an effect hands out as its output; it keeps the effect alive.
class CEffectOutput final : public ComImpl<ID2D1Image, IRfImageSource> {
public:
    // The effect does not store its output object, so this reference back to it forms no loop.
    CEffectOutput(CEffect* effect, ID2D1Factory1* factory) : effect_(effect), factory_(factory) {}
    HRESULT QueryInterface(REFIID iid, void** out) override {
        return QueryFor<ID2D1Image, ID2D1Resource, IRfImageSource>(this, iid, out);
    }
    void GetFactory(ID2D1Factory1** f) const override { factory_.CopyTo(f); }
    RectL Bounds() override { return effect_->OutputBounds(); }
    void Render(FloatImage& out) override { effect_->RenderOutput(out); }
    bool CombinedBitmaps8(Combined8* c) override { return effect_->OutputCombined8(c); }
    bool RenderRows(const RectL& area, const RowSink& sink) override {
        return effect_->RenderOutputRows(area, sink);
    }

private:
    ComPtr<CEffect> effect_;
    ComPtr<ID2D1Factory1> factory_;
};

} // namespace

CEffect::CEffect(ID2D1Factory1* factory, std::vector<PropertySlot> properties, UINT32 inputCount,
                 std::unique_ptr<EffectKernel> kernel)
    : factory_(factory), properties_(std::move(properties)), inputs_(inputCount),
      kernel_(std::move(kernel)) {}

HRESULT CEffect::SetValue(UINT32 index, D2D1_PROPERTY_TYPE type, const BYTE* data,
                          UINT32 dataSize) {
    if (index >= properties_.size())
        return E_INVALIDARG;
    PropertySlot& slot = properties_[index];
    if (type != D2D1_PROPERTY_TYPE_UNKNOWN && type != slot.type)
        return E_INVALIDARG;
    // A bound property leaves the checks of data and size to its setter, and a refused value does
    // not mark the effect as changed.
    if (slot.set) {
        const HRESULT hr = slot.set(bindingTarget_, data, dataSize);
        if (SUCCEEDED(hr))
            changed_ = true;
        return hr;
    }
    if (!data || dataSize != slot.size)
        return E_INVALIDARG;
    // Checked before the assignment, so a refused value leaves the old one in place.
    if (slot.valid && !slot.valid(data))
        return E_INVALIDARG;
    slot.value.assign(data, data + dataSize);
    changed_ = true;
    return S_OK;
}

HRESULT CEffect::GetValue(UINT32 index, D2D1_PROPERTY_TYPE type, BYTE* data,
                          UINT32 dataSize) const {
    if (index >= properties_.size())
        return E_INVALIDARG;
    const PropertySlot& slot = properties_[index];
    if (type != D2D1_PROPERTY_TYPE_UNKNOWN && type != slot.type)
        return E_INVALIDARG;
    if (slot.get)
        return slot.get(bindingTarget_, data, dataSize, nullptr);
    if (!data)
        return E_INVALIDARG;
    // Too small and too large differ: for a 16-byte vector, 12 bytes gives the insufficient buffer
    // error and 20 gives E_INVALIDARG.
    if (dataSize < slot.size)
        return HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER);
    if (dataSize != slot.size)
        return E_INVALIDARG;
    std::memcpy(data, slot.value.data(), slot.size);
    return S_OK;
}

UINT32 CEffect::GetValueSize(UINT32 index) const {
    if (index >= properties_.size())
        return 0;
    const PropertySlot& slot = properties_[index];
    // A bound getter is asked for the size alone by passing no buffer; if it fails, the size reads
    // as 0.
    if (slot.get) {
        UINT32 actual = 0;
        if (FAILED(slot.get(bindingTarget_, nullptr, 0, &actual)))
            return 0;
        return actual;
    }
    return slot.size;
}

// There is no result to report an error with, so an index out of range is ignored. A null input is
// stored and later reads as empty.
void CEffect::SetInput(UINT32 index, ID2D1Image* input, BOOL) {
    if (index >= inputs_.size())
        return;
    inputs_[index] = input;
    changed_ = true;
}

HRESULT CEffect::SetInputCount(UINT32 count) {
    if (count == 0 || count > 64)
        return E_INVALIDARG;
    // Shrinking releases the inputs cut off; growing adds empty ones.
    inputs_.resize(count);
    changed_ = true;
    return S_OK;
}

void CEffect::GetInput(UINT32 index, ID2D1Image** input) const {
    if (!input)
        return;
    *input = nullptr;
    if (index < inputs_.size())
        inputs_[index].CopyTo(input);
}

// Each call makes a new output object. The const_cast is needed because evaluating the output may
// prepare the kernel and so change the effect.
void CEffect::GetOutput(ID2D1Image** output) const {
    if (!output)
        return;
    *output = MakeCom<CEffectOutput>(const_cast<CEffect*>(this), factory_.Get()).Detach();
}

// Null covers an index out of range, an unset input and an image without IRfImageSource, so
// callers treat all three as an empty input. The pointer carries no reference and must not be used
// after the input is replaced.
IRfImageSource* CEffect::SourceAt(UINT32 index) const {
    ComPtr<IRfImageSource> src;
    if (index >= inputs_.size() || !inputs_[index] || FAILED(inputs_[index].As(&src)))
        return nullptr;
    // The input keeps the source alive.
    return src.Get();
}

RectL CEffect::InputBounds(UINT32 index) {
    IRfImageSource* const src = SourceAt(index);
    return src ? src->Bounds() : RectL{};
}

void CEffect::RenderInput(UINT32 index, FloatImage& out) {
    if (IRfImageSource* const src = SourceAt(index))
        src->Render(out);
    else
        out.Clear();
}

namespace {
// The effects being evaluated on this thread: an effect met again is (indirectly) its own
// input, and that input reads as empty.
thread_local std::vector<const CEffect*> t_inProgress;
// Only the guard that added an effect removes it. If A reads B and B reads A, the second guard for
// A reports a cycle and leaves the list alone. An effect read twice in turn is no cycle, because
// its entry is gone before the second read.
class InProgress {
public:
    explicit InProgress(const CEffect* e)
        : cycle_(std::find(t_inProgress.begin(), t_inProgress.end(), e) != t_inProgress.end()) {
        if (!cycle_)
            t_inProgress.push_back(e);
    }
    ~InProgress() {
        if (!cycle_)
            t_inProgress.pop_back();
    }
    bool Cycle() const { return cycle_; }

private:
    bool cycle_;
};
} // namespace

// Prepares the kernel at most once for each change while other threads wait on the mutex. A
// failure is kept and returned again until something changes. The callers here make their cycle
// guard first, so a Prepare that reaches this effect again on the same thread stops there and does
// not lock the mutex twice.
HRESULT CEffect::EnsurePrepared() {
    std::lock_guard lock(prepareMutex_);
    if (changed_ || prepared_ == S_FALSE) {
        const bool changed = changed_;
        // Cleared before the call, so a change that Prepare itself makes through a setter is still
        // seen at the next evaluation.
        changed_ = false;
        prepared_ = kernel_->Prepare(*this, changed);
        // A stored S_FALSE asks for preparation, so a kernel's own S_FALSE is kept as S_OK;
        // otherwise every evaluation would prepare again.
        if (prepared_ == S_FALSE)
            prepared_ = S_OK;
    }
    return prepared_;
}

// The guard lives until the kernel returns, so it covers all the inputs the kernel visits. A cycle
// or a failed preparation gives an empty rectangle.
RectL CEffect::OutputBounds() {
    InProgress guard(this);
    if (guard.Cycle() || FAILED(EnsurePrepared()))
        return {};
    return kernel_->Bounds(*this);
}

void CEffect::RenderOutput(FloatImage& out) {
    InProgress guard(this);
    if (guard.Cycle() || FAILED(EnsurePrepared())) {
        // There is no result to carry the failure, so the caller's image is cleared and not left
        // with old pixels.
        out.Clear();
        return;
    }
    kernel_->Render(*this, out);
}

bool CEffect::OutputCombined8(Combined8* c) {
    InProgress guard(this);
    if (guard.Cycle() || FAILED(EnsurePrepared()))
        return false;
    return kernel_->Combined(*this, c);
}

// False also covers a cycle and a failed preparation, and in those cases the sink has not been
// called.
bool CEffect::RenderOutputRows(const RectL& area, const RowSink& sink) {
    InProgress guard(this);
    if (guard.Cycle() || FAILED(EnsurePrepared()))
        return false;
    return kernel_->RenderRows(*this, area, sink);
}

std::shared_ptr<const ChannelTable> CEffect::OutputChannelTable(const RectL& area) {
    InProgress guard(this);
    if (guard.Cycle() || FAILED(EnsurePrepared()))
        return nullptr;
    return kernel_->ChannelTableOver(*this, area);
}

bool CEffect::InputIsBitmap(UINT32 index) const {
    ComPtr<ID2D1Bitmap> bitmap;
    return index < inputs_.size() && inputs_[index] && SUCCEEDED(inputs_[index].As(&bitmap));
}

// Gives direct access to rows only for premultiplied B8G8R8A8 bitmaps, so a kernel can rely on
// that layout. On null, bounds is left unwritten.
IRfBitmap* CEffect::InputBitmap8(UINT32 index, RectL* bounds) {
    ComPtr<ID2D1Bitmap> bitmap;
    ComPtr<IRfBitmap> rows;
    ComPtr<IRfImageSource> src;
    if (index >= inputs_.size() || !inputs_[index] || FAILED(inputs_[index].As(&bitmap)) ||
        FAILED(inputs_[index].As(&rows)) || FAILED(inputs_[index].As(&src)))
        return nullptr;
    const D2D1_PIXEL_FORMAT f = bitmap->GetPixelFormat();
    if (f.format != DXGI_FORMAT_B8G8R8A8_UNORM || f.alphaMode != D2D1_ALPHA_MODE_PREMULTIPLIED)
        return nullptr;
    *bounds = src->Bounds();
    // The input keeps the bitmap alive.
    return rows.Get();
}

const FloatImage* CEffect::KeptInput(UINT32 index, const RectL& rect) {
    IRfImageSource* const src = SourceAt(index);
    return src ? src->Kept(rect) : nullptr;
}

// Bounds is written only when a source is returned, so callers must test the result first.
IRfImageSource* CEffect::InputSource(UINT32 index, RectL* bounds) {
    IRfImageSource* const src = SourceAt(index);
    if (src)
        *bounds = src->Bounds();
    return src;
}

} // namespace rfd2d
