// The custom-effect framework: effect contexts, transform graphs, draw infos, resource textures
// and the kernel that evaluates a registered effect's graph.
#include "platform/d2d/ChannelTable.h"
#include "platform/d2d/DrawingInputs.h"
#include "platform/d2d/Factory.h"
#include "platform/d2d/FastRows.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <optional>

namespace rfd2d {

namespace {

class CResourceTexture final : public ComImpl<ID2D1ResourceTexture> {
public:
    static HRESULT Create(const D2D1_RESOURCE_TEXTURE_PROPERTIES& p, const BYTE* data,
                          const UINT32* strides, UINT32 dataSize, ID2D1ResourceTexture** out) {
        if (!p.extents || p.dimensions < 1 || p.dimensions > 2)
            return E_INVALIDARG;
        if (p.bufferPrecision != D2D1_BUFFER_PRECISION_8BPC_UNORM &&
            p.bufferPrecision != D2D1_BUFFER_PRECISION_32BPC_FLOAT)
            return E_INVALIDARG;
        const UINT32 channels = p.channelDepth == D2D1_CHANNEL_DEPTH_1 ? 1 : 4;
        const UINT32 w = p.extents[0], h = p.dimensions == 2 ? p.extents[1] : 1;
        if (w == 0 || h == 0)
            return E_INVALIDARG;
        auto t = ComPtr<CResourceTexture>::Adopt(new CResourceTexture(
            w, h, channels, p.bufferPrecision == D2D1_BUFFER_PRECISION_32BPC_FLOAT));
        if (data) {
            const UINT32 lo[2] = {0, 0}, hi[2] = {w, h};
            const HRESULT hr = t->Update(lo, hi, strides, p.dimensions, data, dataSize);
            if (FAILED(hr))
                return hr;
        }
        *out = t.Detach();
        return S_OK;
    }

    HRESULT QueryInterface(REFIID iid, void** out) override {
        return QueryFor<ID2D1ResourceTexture>(this, iid, out);
    }
    HRESULT Update(const UINT32* minimumExtents, const UINT32* maximumExtents,
                   const UINT32* strides, UINT32 dimensions, const BYTE* data,
                   UINT32 dataCount) override {
        if (!data || dimensions < 1 || dimensions > 2)
            return E_INVALIDARG;
        const UINT32 x0 = minimumExtents ? minimumExtents[0] : 0;
        const UINT32 y0 = minimumExtents && dimensions == 2 ? minimumExtents[1] : 0;
        const UINT32 x1 = maximumExtents ? maximumExtents[0] : width_;
        const UINT32 y1 = maximumExtents && dimensions == 2 ? maximumExtents[1] : height_;
        if (x1 > width_ || y1 > height_ || x0 >= x1 || y0 >= y1)
            return E_INVALIDARG;
        const UINT32 texel = channels_ * (float_ ? 4 : 1);
        const std::size_t rowBytes = std::size_t(x1 - x0) * texel;
        const std::size_t stride = dimensions == 2 && strides ? strides[0] : rowBytes;
        if (stride < rowBytes || std::size_t(dataCount) < stride * (y1 - y0 - 1) + rowBytes)
            return E_INVALIDARG;
        for (UINT32 y = y0; y < y1; ++y) {
            const BYTE* src = data + stride * (y - y0);
            float* dst = values_.data() + (std::size_t(y) * width_ + x0) * channels_;
            const std::size_t n = std::size_t(x1 - x0) * channels_;
            if (float_)
                std::memcpy(dst, src, n * 4);
            else
                for (std::size_t i = 0; i < n; ++i)
                    dst[i] = src[i] * (1.f / 255.f);
        }
        return S_OK;
    }
    D2D1ShaderTexture View() const { return {values_.data(), width_, height_, channels_}; }

private:
    CResourceTexture(UINT32 w, UINT32 h, UINT32 channels, bool isFloat)
        : width_(w), height_(h), channels_(channels), float_(isFloat),
          values_(std::size_t(w) * h * channels, 0.f) {}
    UINT32 width_, height_, channels_;
    bool float_;
    std::vector<float> values_;
};

class CDrawInfo final : public ComImpl<ID2D1DrawInfo> {
public:
    explicit CDrawInfo(CFactory* factory) : factory_(factory) {}
    HRESULT QueryInterface(REFIID iid, void** out) override {
        return QueryFor<ID2D1DrawInfo, ID2D1RenderInfo>(this, iid, out);
    }
    HRESULT SetInputDescription(UINT32, D2D1_INPUT_DESCRIPTION) override { return S_OK; }
    HRESULT SetOutputBuffer(D2D1_BUFFER_PRECISION, D2D1_CHANNEL_DEPTH) override { return S_OK; }
    void SetCached(BOOL isCached) override { cached_ = isCached != FALSE; }
    void SetInstructionCountHint(UINT32) override {}
    HRESULT SetPixelShaderConstantBuffer(const BYTE* buffer, UINT32 bufferCount) override {
        if (!buffer && bufferCount > 0)
            return E_INVALIDARG;
        constants_.assign(buffer, buffer + bufferCount);
        return S_OK;
    }
    HRESULT SetResourceTexture(UINT32 textureIndex, ID2D1ResourceTexture* texture) override {
        if (textureIndex >= D2D1_SHADER_MAX_TEXTURES)
            return E_INVALIDARG;
        textures_[textureIndex] = dynamic_cast<CResourceTexture*>(texture);
        if (texture && !textures_[textureIndex])
            return E_INVALIDARG;
        return S_OK;
    }
    HRESULT SetPixelShader(REFGUID shaderId, D2D1_PIXEL_OPTIONS) override {
        // Only a shader loaded on this factory can be selected.
        if (!factory_->FindShader(shaderId))
            return E_INVALIDARG;
        shader_ = shaderId;
        hasShader_ = true;
        return S_OK;
    }

    D2D1PixelShaderKernel Kernel() const {
        return hasShader_ ? factory_->FindShader(shader_) : nullptr;
    }
    const std::vector<BYTE>& Constants() const { return constants_; }
    const CResourceTexture* Texture(UINT32 i) const { return textures_[i].Get(); }
    bool Cached() const { return cached_; }

private:
    CFactory* factory_; // the factory outlives every effect made on it
    GUID shader_{};
    bool hasShader_ = false;
    bool cached_ = false;
    std::vector<BYTE> constants_;
    ComPtr<CResourceTexture> textures_[D2D1_SHADER_MAX_TEXTURES];
};

// A node that runs a whole effect inside another effect's graph.
class CEffectNode final : public ComImpl<ID2D1TransformNode> {
public:
    explicit CEffectNode(CEffect* effect) : effect_(effect) {}
    HRESULT QueryInterface(REFIID iid, void** out) override {
        return QueryFor<ID2D1TransformNode>(this, iid, out);
    }
    UINT32 GetInputCount() const override { return effect_->GetInputCount(); }
    CEffect* Effect() const { return effect_.Get(); }

private:
    ComPtr<CEffect> effect_;
};

class CTransformGraph;

// Where a node input reads from.
struct Source {
    enum Kind { None, EffectInput, Node } kind = None;
    UINT32 index = 0;
    ID2D1TransformNode* node = nullptr;
};

// Feeds a graph connection to an inner effect's input.
class CGraphSourceImage final : public ComImpl<ID2D1Image, IRfImageSource> {
public:
    CGraphSourceImage(CTransformGraph* graph, Source source) : graph_(graph), source_(source) {}
    HRESULT QueryInterface(REFIID iid, void** out) override {
        return QueryFor<ID2D1Image, ID2D1Resource, IRfImageSource>(this, iid, out);
    }
    void GetFactory(ID2D1Factory1** f) const override {
        if (f)
            *f = nullptr;
    }
    RectL Bounds() override;
    void Render(FloatImage& out) override;
    const FloatImage* Kept(const RectL& rect) override;

private:
    CTransformGraph* graph_; // the graph holds the node whose effect holds this image
    Source source_;
};

class CTransformGraph final : public ComImpl<ID2D1TransformGraph> {
public:
    CTransformGraph(CFactory* factory, UINT32 inputCount)
        : factory_(factory), inputCount_(inputCount) {}
    HRESULT QueryInterface(REFIID iid, void** out) override {
        return QueryFor<ID2D1TransformGraph>(this, iid, out);
    }
    void SetOwner(CEffect* owner) { owner_ = owner; }

    UINT32 GetInputCount() const override { return inputCount_; }
    HRESULT SetSingleTransformNode(ID2D1TransformNode* node) override {
        Clear();
        HRESULT hr = AddNode(node);
        if (FAILED(hr))
            return hr;
        const UINT32 n = std::min(inputCount_, node->GetInputCount());
        for (UINT32 i = 0; i < n; ++i)
            ConnectToEffectInput(i, node, i);
        return SetOutputNode(node);
    }
    HRESULT AddNode(ID2D1TransformNode* node) override {
        if (!node || Find(node))
            return E_INVALIDARG;
        Entry e;
        e.node = node;
        e.inputs.resize(node->GetInputCount());
        if (auto* effectNode = dynamic_cast<CEffectNode*>(node)) {
            e.effect = effectNode;
        } else if (SUCCEEDED(node->QueryInterface(rf_uuidof<ID2D1DrawTransform>(),
                                                  reinterpret_cast<void**>(&e.draw)))) {
            e.drawInfo = MakeCom<CDrawInfo>(factory_);
            // The engine hands a draw transform its draw info as soon as it joins a graph, so
            // that the effect can select its shader and constants before the first rendering.
            // A transform whose draw info fails (its shader file was missing) reports that
            // itself and still takes its place in the graph; it draws transparent black.
            e.drawFailed = FAILED(e.draw->SetDrawInfo(e.drawInfo.Get()));
        }
        entries_.push_back(std::move(e));
        return S_OK;
    }
    HRESULT RemoveNode(ID2D1TransformNode* node) override {
        const auto it = std::find_if(entries_.begin(), entries_.end(),
                                     [&](const Entry& e) { return e.node.Get() == node; });
        if (it == entries_.end())
            return E_INVALIDARG;
        entries_.erase(it);
        for (Entry& e : entries_)
            for (Source& s : e.inputs)
                if (s.kind == Source::Node && s.node == node)
                    s = Source{};
        if (output_ == node)
            output_ = nullptr;
        return S_OK;
    }
    HRESULT SetOutputNode(ID2D1TransformNode* node) override {
        if (!Find(node))
            return E_INVALIDARG;
        output_ = node;
        passthrough_ = -1;
        return S_OK;
    }
    HRESULT ConnectNode(ID2D1TransformNode* fromNode, ID2D1TransformNode* toNode,
                        UINT32 toNodeInputIndex) override {
        Entry* to = Find(toNode);
        if (!Find(fromNode) || !to || toNodeInputIndex >= to->inputs.size())
            return E_INVALIDARG;
        to->inputs[toNodeInputIndex] = {Source::Node, 0, fromNode};
        to->bound = false;
        return S_OK;
    }
    HRESULT ConnectToEffectInput(UINT32 toEffectInputIndex, ID2D1TransformNode* node,
                                 UINT32 toNodeInputIndex) override {
        Entry* to = Find(node);
        if (toEffectInputIndex >= inputCount_ || !to || toNodeInputIndex >= to->inputs.size())
            return E_INVALIDARG;
        to->inputs[toNodeInputIndex] = {Source::EffectInput, toEffectInputIndex, nullptr};
        to->bound = false;
        return S_OK;
    }
    void Clear() override {
        entries_.clear();
        output_ = nullptr;
        passthrough_ = -1;
    }
    HRESULT SetPassthroughGraph(UINT32 effectInputIndex) override {
        if (effectInputIndex >= inputCount_)
            return E_INVALIDARG;
        Clear();
        passthrough_ = LONG(effectInputIndex);
        return S_OK;
    }

    RectL Bounds() {
        if (passthrough_ >= 0)
            return owner_->InputBounds(UINT32(passthrough_));
        Entry* out = Find(output_);
        return out ? NodeBounds(*out, 0) : RectL{};
    }
    void Render(FloatImage& out) {
        if (passthrough_ >= 0)
            return owner_->RenderInput(UINT32(passthrough_), out);
        Entry* e = Find(output_);
        if (!e)
            return out.Clear();
        const MemoScope scope(*this);
        // Cached nodes keep their output for the rest of the drawing; a rendering outside any
        // drawing keeps it for this one.
        std::optional<DrawingInputs> own;
        std::optional<DrawingInputs::Use> use;
        if (!DrawingInputs::Current())
            use.emplace(&own.emplace());
        RenderNode(*e, out, 0);
    }
    // The output's rows over area straight from an 8-bit bitmap on effect input 0 that covers
    // the area, when the graph is one pixel-wise draw node fed from it, mapped pixel for pixel:
    // a channel-wise kernel as lookups in its table, any other a row at a time through the
    // kernel. False (sink never called) otherwise.
    bool RenderRows(const RectL& area, const RowSink& sink) {
        Entry* const e = PixelDrawOverInput0(area);
        if (!e)
            return false;
        const D2D1PixelShaderKernel kernel = e->drawInfo->Kernel();
        bool places = false;
        // A twin that writes stored pixels serves stored rows; other rows take the kernel's ways.
        const D2D1PixelPlacingKernel twin = FindD2DPixelShaderPlacing(kernel, &places);
        if (twin && (places || sink.bytes))
            return RenderPlacedRows(*e, twin, area, sink);
        const bool samePlace = IsD2DPixelShaderSamePlace(kernel);
        if (!samePlace && !IsD2DPixelShaderPixelWise(kernel))
            return false;
        RectL bounds8, inRect;
        IRfBitmap* const bits = BitmapPixelForPixel(*e, area, samePlace, &bounds8, &inRect);
        if (!bits)
            return false;
        const std::vector<BYTE>& constants = e->drawInfo->Constants();
        const std::shared_ptr<const ChannelTable> table =
            IsD2DPixelShaderChannelWise(kernel) ? ChannelTable::Of(kernel, constants) : nullptr;
        const std::size_t values = std::size_t(area.Width()) * 4;
        const std::size_t offset = std::size_t(area.l - inRect.l) * 4;
        std::vector<float> in(table       ? 0
                              : samePlace ? std::size_t(inRect.Width()) * 4
                                          : values),
            row(table && sink.bytes ? 0 : values);
        D2D1ShaderImage view{in.data(), ToRectL(inRect), samePlace ? 0 : values,
                             samePlace ? ToRectL(owner_->InputBounds(0)) : ToRectL(bounds8)};
        D2D1ShaderArgs args;
        args.inputs = &view;
        args.inputCount = 1;
        args.constants = constants.data();
        args.constantSize = UINT32(constants.size());
        for (LONG y = area.t; y < area.b; ++y) {
            const BYTE* const bytes = bits->ReadPixels() +
                                      std::size_t(y - bounds8.t) * bits->Pitch() +
                                      std::size_t(area.l - bounds8.l) * 4;
            if (table && sink.bytes) {
                table->ApplyBgra8(bytes, area.Width(), sink.bytes(y));
                if (sink.written)
                    sink.written(y);
                continue;
            }
            if (table) {
                table->ApplyToFloats(bytes, area.Width(), row.data());
            } else {
                LoadRow(DXGI_FORMAT_B8G8R8A8_UNORM, D2D1_ALPHA_MODE_PREMULTIPLIED, bytes,
                        area.Width(), in.data() + (samePlace ? offset : 0));
                args.output = {area.l, y, area.r, y + 1};
                if (!samePlace)
                    view.rect = args.output;
                kernel(args, y, row.data());
                // Storing to bytes clamps the same way (NaN to 0) on its own.
                if (!sink.bytes)
                    ClampToUnit(row.data(), row.size());
            }
            if (sink.bytes) {
                StoreRow(DXGI_FORMAT_B8G8R8A8_UNORM, row.data(), area.Width(), sink.bytes(y));
                if (sink.written)
                    sink.written(y);
            } else {
                sink.rows(y, row.data());
            }
        }
        return true;
    }
    // The table RenderRows looks the rows over area up in; null where it would not.
    std::shared_ptr<const ChannelTable> ChannelTableOver(const RectL& area) {
        Entry* const e = PixelDrawOverInput0(area);
        if (!e || !IsD2DPixelShaderChannelWise(e->drawInfo->Kernel()) ||
            FindD2DPixelShaderPlacing(e->drawInfo->Kernel()))
            return nullptr;
        RectL bounds8, inRect;
        if (!BitmapPixelForPixel(*e, area, false, &bounds8, &inRect))
            return nullptr;
        return ChannelTable::Of(e->drawInfo->Kernel(), e->drawInfo->Constants());
    }
    RectL SourceBounds(const Source& s, int depth) {
        if (s.kind == Source::EffectInput)
            return owner_->InputBounds(s.index);
        Entry* e = s.kind == Source::Node ? Find(s.node) : nullptr;
        return e && depth < kMaxDepth ? NodeBounds(*e, depth + 1) : RectL{};
    }
    // A node or an effect input that several node inputs read is rendered once per rendering
    // of the graph and kept for its other readers.
    void RenderSource(const Source& s, FloatImage& out, int depth) {
        Entry* e;
        if (!Renderable(s, depth, &e))
            return out.Clear();
        const Shared shared = SharedSource(s, e);
        if (shared.readers < 2)
            return RenderOnce(s, e, out, depth);
        if (shared.memo->Take(shared.key, out))
            return;
        RenderOnce(s, e, out, depth);
        shared.memo->Keep(shared.key, out, shared.readers - 1);
    }
    // What RenderSource would give over rect, to read in place: the kept whole output of a
    // cached node, or a rendering the memo keeps for the source's other readers.
    const FloatImage* KeptSource(const Source& s, const RectL& rect) {
        if (const FloatImage* const cached = CachedSource(s, rect, 1))
            return cached;
        return BorrowSource(s, rect, 1);
    }
    // The source over rect for a draw node's kernel to read in place: a rendering the memo
    // keeps for this source's other readers (made now when none covers rect yet), alive until
    // the graph's rendering ends; null when the source has one reader. An effect input that
    // the enclosing drawing keeps (IRfImageSource::Kept) is read where that keeps it.
    const FloatImage* BorrowSource(const Source& s, const RectL& rect, int depth) {
        Entry* e;
        if (!Renderable(s, depth, &e))
            return nullptr;
        const Shared shared = SharedSource(s, e);
        if (shared.readers < 2)
            return e ? nullptr : owner_->KeptInput(s.index, rect);
        if (const FloatImage* kept = shared.memo->Borrow(shared.key, rect))
            return kept;
        if (!e)
            if (const FloatImage* outer = owner_->KeptInput(s.index, rect))
                return shared.memo->KeepElsewhere(shared.key, outer, shared.readers - 1);
        FloatImage made(rect);
        RenderOnce(s, e, made, depth);
        return shared.memo->KeepBorrowed(shared.key, std::move(made), shared.readers - 1);
    }

private:
    static constexpr int kMaxDepth = 64; // a graph deeper than this has a cycle
    struct Entry;
    class NodeMemo;
    // The node a source names (null for an effect input); false when the source has nothing to
    // render: a node missing from the graph, or one past the depth limit.
    bool Renderable(const Source& s, int depth, Entry** e) {
        *e = s.kind == Source::Node ? Find(s.node) : nullptr;
        return s.kind == Source::EffectInput || (*e && depth < kMaxDepth);
    }
    // How a source is shared within the graph's rendering on this thread.
    struct Shared {
        NodeMemo* memo = nullptr;
        const void* key = nullptr;
        int readers = 0;
    };
    Shared SharedSource(const Source& s, Entry* e) {
        // A cached node serves every reader from its one rendering already; a bitmap loads its
        // pixels again for less than a copy of their floats costs.
        const bool again =
            e ? e->drawInfo && e->drawInfo->Cached() : owner_->InputIsBitmap(s.index);
        Shared shared;
        shared.memo = again ? nullptr : NodeMemo::Of(*this);
        // Effect inputs are keyed by small numbers, which no entry's address can be.
        shared.key = e ? static_cast<const void*>(e)
                       : reinterpret_cast<const void*>(std::uintptr_t(s.index) + 1);
        shared.readers = shared.memo ? shared.memo->Readers(shared.key, s) : 0;
        return shared;
    }
    void RenderOnce(const Source& s, Entry* e, FloatImage& out, int depth) {
        if (e)
            RenderNode(*e, out, depth + 1);
        else
            owner_->RenderInput(s.index, out);
    }
    struct Entry {
        ComPtr<ID2D1TransformNode> node;
        std::vector<Source> inputs;
        CEffectNode* effect = nullptr;
        ComPtr<ID2D1DrawTransform> draw;
        ComPtr<CDrawInfo> drawInfo;
        bool bound = false; // an effect node's inputs are fed from its connections
        bool drawFailed = false;
    };
    class MemoScope;
    // While one rendering of the graph's output lasts on a thread: the renderings of nodes that
    // several others read, each kept until its other readers have taken it. Without them a node
    // is rendered once for each reader, and levels that each read the level before twice (as a
    // source and through a blur) render the first level 2^n times.
    class NodeMemo {
    public:
        // The memo of the graph's rendering in progress on this thread, or null.
        static NodeMemo* Of(const CTransformGraph& graph) {
            for (NodeMemo* m = current_; m; m = m->outer_)
                if (m->graph_ == &graph)
                    return m;
            return nullptr;
        }
        // How many node inputs of the graph read what source reads (its node or effect input).
        int Readers(const void* key, const Source& source) {
            for (const auto& [k, count] : readers_)
                if (k == key)
                    return count;
            int count = 0;
            for (const Entry& other : graph_->entries_)
                for (const Source& s : other.inputs)
                    count +=
                        s.kind == source.kind &&
                        (s.kind == Source::Node ? s.node == source.node : s.index == source.index);
            readers_.emplace_back(key, count);
            return count;
        }
        // Fills out from a kept rendering of the key that covers it; false when none does.
        bool Take(const void* key, FloatImage& out) {
            const RectL want = out.Rect();
            for (auto it = kept_.begin(); it != kept_.end(); ++it) {
                if (it->key != key || !(want.Intersect(it->image->Rect()) == want))
                    continue;
                CopyKept(*it->image, out);
                if (--it->readersLeft <= 0)
                    Spend(it);
                return true;
            }
            return false;
        }
        // A kept rendering of the key that covers rect, counted as one reader's; null when none
        // does. It stays alive until the memo ends.
        const FloatImage* Borrow(const void* key, const RectL& rect) {
            for (auto it = kept_.begin(); it != kept_.end(); ++it) {
                if (it->key != key || !(rect.Intersect(it->image->Rect()) == rect))
                    continue;
                const FloatImage* const image = it->image;
                it->lent = true;
                if (--it->readersLeft <= 0)
                    Spend(it);
                return image;
            }
            return nullptr;
        }
        // Keeps a rendering made for a reader that reads it in place.
        const FloatImage* KeepBorrowed(const void* key, FloatImage&& rendered, int readersLeft) {
            auto owned = std::make_unique<FloatImage>(std::move(rendered));
            const FloatImage* const image = owned.get();
            return Lend({key, image, std::move(owned), readersLeft, true});
        }
        // Serves the key's other readers from a rendering that outlives the memo (kept by the
        // drawing that encloses this graph's rendering).
        const FloatImage* KeepElsewhere(const void* key, const FloatImage* image, int readersLeft) {
            return Lend({key, image, nullptr, readersLeft, true});
        }
        void Keep(const void* key, const FloatImage& rendered, int readersLeft) {
            auto owned = std::make_unique<FloatImage>(rendered.Rect());
            // Whole inputs of a large picture are kept here: copied on every thread.
            CopyKept(rendered, *owned);
            const FloatImage* const image = owned.get();
            kept_.push_back({key, image, std::move(owned), readersLeft});
        }

    private:
        friend class MemoScope;
        NodeMemo(const CTransformGraph* graph, NodeMemo* outer) : graph_(graph), outer_(outer) {}
        struct Kept {
            const void* key;
            const FloatImage* image;
            // Held apart so that kernels reading it in place outlive the list's growth; null
            // when the image is kept elsewhere.
            std::unique_ptr<FloatImage> owned;
            int readersLeft;
            // Read in place by a kernel: it must outlive the reader, to the memo's end.
            bool lent = false;
        };
        const FloatImage* Lend(Kept&& k) {
            kept_.push_back(std::move(k));
            const FloatImage* const image = kept_.back().image;
            if (kept_.back().readersLeft <= 0)
                Spend(kept_.end() - 1);
            return image;
        }
        // Every reader has had the rendering: one read in place is kept to the memo's end,
        // where its kernels are done; one only copied from goes now.
        void Spend(std::vector<Kept>::iterator it) {
            if (it->lent && it->owned)
                spent_.push_back(std::move(it->owned));
            kept_.erase(it);
        }
        const CTransformGraph* graph_;
        NodeMemo* outer_;
        std::vector<std::pair<const void*, int>> readers_;
        std::vector<Kept> kept_;
        std::vector<std::unique_ptr<FloatImage>> spent_;
        static inline thread_local NodeMemo* current_ = nullptr;
    };
    // Makes a memo current on this thread for as long as it lives.
    class MemoScope {
    public:
        explicit MemoScope(const CTransformGraph& graph) : memo_{&graph, NodeMemo::current_} {
            NodeMemo::current_ = &memo_;
        }
        ~MemoScope() { NodeMemo::current_ = memo_.outer_; }
        MemoScope(const MemoScope&) = delete;
        MemoScope& operator=(const MemoScope&) = delete;

    private:
        NodeMemo memo_;
    };
    // The graph's one draw node with a kernel, fed from effect input 0 alone, when the fast
    // rows may serve area; null otherwise.
    Entry* PixelDrawOverInput0(const RectL& area) {
        if (passthrough_ >= 0 || !FastRowsActive() || area.Empty())
            return nullptr;
        Entry* e = Find(output_);
        if (!e || e->effect || !e->draw || !e->drawInfo || e->drawFailed || e->inputs.size() != 1 ||
            e->inputs[0].kind != Source::EffectInput || e->inputs[0].index != 0 ||
            !e->drawInfo->Kernel())
            return nullptr;
        return e;
    }
    // The 8-bit bitmap on effect input 0 when it covers area and the node maps area to itself
    // (a same-place kernel: to a rectangle holding it, *inRect); null otherwise.
    IRfBitmap* BitmapPixelForPixel(Entry& e, const RectL& area, bool samePlace, RectL* bounds8,
                                   RectL* inRect) {
        IRfBitmap* const bits = owner_->InputBitmap8(0, bounds8);
        D2D1_RECT_L outRect;
        if (!bits || !(area.Intersect(*bounds8) == area) || !MapBounds(e, 0, &outRect) ||
            !(area.Intersect(FromRectL(outRect)) == area))
            return nullptr;
        // A same-place kernel sees the input rectangle the float rendering gives it, with the
        // one row it reads: every row of that view is the row loaded (stride 0).
        const D2D1_RECT_L want = ToRectL(area);
        D2D1_RECT_L in;
        std::lock_guard lock(mutex_);
        if (FAILED(e.draw->MapOutputRectToInputRects(&want, &in, 1)))
            return nullptr;
        *inRect = FromRectL(in);
        if (samePlace ? !(inRect->Intersect(area) == area) : !(*inRect == area))
            return nullptr;
        return bits;
    }
    Entry* Find(ID2D1TransformNode* node) {
        for (Entry& e : entries_)
            if (node && e.node.Get() == node)
                return &e;
        return nullptr;
    }
    // Bands of one drawing render on several threads: the effect's own callbacks and the
    // graph's wiring are reached one thread at a time; the kernels run in parallel.
    void BindEffectInputs(Entry& e) {
        std::lock_guard lock(mutex_);
        if (e.bound)
            return;
        e.bound = true;
        for (UINT32 i = 0; i < e.inputs.size(); ++i) {
            auto img = MakeCom<CGraphSourceImage>(this, e.inputs[i]);
            e.effect->Effect()->SetInput(i, img.Get(), TRUE);
        }
    }
    RectL NodeBounds(Entry& e, int depth) {
        if (e.effect) {
            BindEffectInputs(e);
            return e.effect->Effect()->OutputBounds();
        }
        if (!e.draw)
            return {};
        D2D1_RECT_L outRect;
        return MapBounds(e, depth, &outRect) ? FromRectL(outRect) : RectL{};
    }
    bool MapBounds(Entry& e, int depth, D2D1_RECT_L* outRect) {
        const UINT32 n = UINT32(e.inputs.size());
        std::vector<D2D1_RECT_L> in(n), opaque(n, D2D1_RECT_L{0, 0, 0, 0});
        // The inputs' bounds are found before the lock: an input's effect may be a graph whose
        // own effect input reads this graph, and holding both locks in turn from either side
        // would let two bands wait for each other.
        for (UINT32 i = 0; i < n; ++i)
            in[i] = ToRectL(SourceBounds(e.inputs[i], depth));
        std::lock_guard lock(mutex_);
        D2D1_RECT_L opaqueOut{};
        return SUCCEEDED(
            e.draw->MapInputRectsToOutputRect(in.data(), opaque.data(), n, outRect, &opaqueOut));
    }
    void RenderNode(Entry& e, FloatImage& out, int depth) {
        if (e.effect) {
            BindEffectInputs(e);
            e.effect->Effect()->RenderOutput(out);
            return;
        }
        if (e.drawInfo && e.drawInfo->Cached() && RenderCached(e, out, depth))
            return;
        RenderDraw(e, out, depth);
    }
    // A cached draw node is rendered once per drawing over its whole output, which every
    // request of that drawing is cut from: levels that each read the one before through a
    // blur would otherwise render it again for every band and for every wider reader. False
    // when the output has no edges or the node is already being rendered on this thread (a
    // cycle, ended by the depth limit).
    bool RenderCached(Entry& e, FloatImage& out, int depth) {
        const FloatImage* const kept = CachedOutput(e, depth);
        if (!kept)
            return false;
        CopyKept(*kept, out);
        return true;
    }
    // The whole output of a cached draw node, kept for the rest of the drawing; null where
    // RenderCached would not keep it.
    const FloatImage* CachedOutput(Entry& e, int depth) {
        DrawingInputs* const drawing = DrawingInputs::Current();
        D2D1_RECT_L outRect;
        if (!drawing || !MapBounds(e, depth, &outRect))
            return nullptr;
        const RectL whole = FromRectL(outRect);
        if (whole.Empty() || whole.Width() > kMaximumSide || whole.Height() > kMaximumSide)
            return nullptr;
        thread_local std::vector<const Entry*> rendering;
        if (std::find(rendering.begin(), rendering.end(), &e) != rendering.end())
            return nullptr;
        return &drawing->Find(e.node.Get(), kCachedOutput, whole, [&](FloatImage& image) {
            rendering.push_back(&e);
            RenderDraw(e, image, depth);
            rendering.pop_back();
        });
    }
    // A cached node's kept output when it holds all of rect, for a kernel to read in place.
    const FloatImage* CachedSource(const Source& s, const RectL& rect, int depth) {
        Entry* const e = s.kind == Source::Node ? Find(s.node) : nullptr;
        if (!e || depth >= kMaxDepth || e->effect || !e->drawInfo || !e->drawInfo->Cached())
            return nullptr;
        const FloatImage* const kept = CachedOutput(*e, depth + 1);
        return kept && rect.Intersect(kept->Rect()) == rect ? kept : nullptr;
    }
    void RenderDraw(Entry& e, FloatImage& out, int depth) {
        D2D1_RECT_L outRect;
        const D2D1PixelShaderKernel kernel =
            e.drawInfo && !e.drawFailed ? e.drawInfo->Kernel() : nullptr;
        if (!e.draw || !kernel || !MapBounds(e, depth, &outRect))
            return out.Clear();
        const RectL valid = FromRectL(outRect).Intersect(out.Rect());
        if (valid.Empty())
            return out.Clear();
        const UINT32 n = UINT32(e.inputs.size());
        std::vector<D2D1_RECT_L> inRects(n);
        const D2D1_RECT_L want = ToRectL(valid);
        {
            std::lock_guard lock(mutex_);
            if (FAILED(e.draw->MapOutputRectToInputRects(&want, inRects.data(), n)))
                return out.Clear();
        }
        std::vector<FloatImage> inputs;
        inputs.reserve(n);
        std::vector<D2D1ShaderImage> views(n);
        DrawingInputs* const drawing = DrawingInputs::Current();
        // Last input first: a guide read through a blur, which reaches further than the source
        // it guides, usually comes after that source, and a shared node rendered for the wider
        // reader first serves the narrower one from the memo.
        for (UINT32 i = n; i-- > 0;) {
            RectL r = FromRectL(inRects[i]);
            const RectL bounds = SourceBounds(e.inputs[i], depth);
            // An input rectangle without edges is cut to what the source has, and at most to
            // a generous margin around the output.
            if (r.Width() > 4 * kMaximumSide || r.Height() > 4 * kMaximumSide)
                r = r.Intersect(bounds).Intersect(valid.Inflate(kMaximumSide, kMaximumSide));
            if (r.Empty())
                r = {valid.l, valid.t, valid.l + 1, valid.t + 1};
            const FloatImage* image;
            if (drawing && r == bounds && !(r == valid)) {
                // The whole input for a part of the output: every band of the drawing asks
                // the same, so it is rendered once for all of them.
                image = &drawing->Find(e.node.Get(), i, r, [&](FloatImage& whole) {
                    RenderSource(e.inputs[i], whole, depth);
                });
            } else if (const FloatImage* cached = CachedSource(e.inputs[i], r, depth)) {
                image = cached;
            } else if (const FloatImage* kept = BorrowSource(e.inputs[i], r, depth)) {
                // Read where the memo keeps it for the source's other readers: no copy.
                image = kept;
            } else {
                inputs.emplace_back(r);
                RenderSource(e.inputs[i], inputs.back(), depth);
                image = &inputs.back();
            }
            views[i] = {image->At(r.l, r.t), ToRectL(r), image->Stride(), ToRectL(bounds)};
        }
        D2D1ShaderArgs args;
        args.inputs = views.data();
        args.inputCount = n;
        args.constants = e.drawInfo->Constants().data();
        args.constantSize = UINT32(e.drawInfo->Constants().size());
        D2D1ShaderTexture textures[D2D1_SHADER_MAX_TEXTURES];
        for (UINT32 t = 0; t < D2D1_SHADER_MAX_TEXTURES; ++t)
            if (const CResourceTexture* tex = e.drawInfo->Texture(t)) {
                textures[t] = tex->View();
                args.textures[t] = &textures[t];
            }
        args.output = want;
        args.pass = NextD2DShaderPass();
        if (!(valid == out.Rect()))
            out.ClearOutside(valid);
        ForRows(valid.t, valid.b, [&](LONG y) {
            float* row = out.At(valid.l, y);
            kernel(args, y, row);
            ClampToUnit(row, std::size_t(valid.Width()) * 4);
        });
    }

    // RenderRows for a placing kernel: its twin reads the 8-bit input's pixels where they lie,
    // over the input rectangle the float rendering would give it, when the bitmap holds all of
    // that rectangle.
    bool RenderPlacedRows(Entry& e, D2D1PixelPlacingKernel twin, const RectL& area,
                          const RowSink& sink) {
        RectL bounds8;
        IRfBitmap* const bits = owner_->InputBitmap8(0, &bounds8);
        D2D1_RECT_L outRect;
        if (!bits || bits->Pitch() % 4 != 0 || !MapBounds(e, 0, &outRect) ||
            !(area.Intersect(FromRectL(outRect)) == area))
            return false;
        const D2D1_RECT_L want = ToRectL(area);
        RectL r;
        {
            D2D1_RECT_L in;
            std::lock_guard lock(mutex_);
            if (FAILED(e.draw->MapOutputRectToInputRects(&want, &in, 1)))
                return false;
            r = FromRectL(in);
        }
        if (r.Width() > 4 * kMaximumSide || r.Height() > 4 * kMaximumSide)
            r = r.Intersect(owner_->InputBounds(0))
                    .Intersect(area.Inflate(kMaximumSide, kMaximumSide));
        if (r.Empty() || !(r.Intersect(bounds8) == r))
            return false;
        const std::size_t stride = bits->Pitch() / 4;
        const D2D1ShaderWords input{reinterpret_cast<const std::uint32_t*>(bits->ReadPixels()) +
                                        std::size_t(r.t - bounds8.t) * stride +
                                        std::size_t(r.l - bounds8.l),
                                    ToRectL(r), stride};
        const std::vector<BYTE>& constants = e.drawInfo->Constants();
        D2D1ShaderArgs args;
        args.constants = constants.data();
        args.constantSize = UINT32(constants.size());
        args.output = want;
        args.pass = NextD2DShaderPass();
        std::vector<std::uint32_t> words(sink.bytes ? 0 : std::size_t(area.Width()));
        std::vector<float> row(sink.bytes ? 0 : std::size_t(area.Width()) * 4);
        for (LONG y = area.t; y < area.b; ++y) {
            if (sink.bytes) {
                twin(args, input, y, reinterpret_cast<std::uint32_t*>(sink.bytes(y)));
                if (sink.written)
                    sink.written(y);
                continue;
            }
            twin(args, input, y, words.data());
            LoadRow(DXGI_FORMAT_B8G8R8A8_UNORM, D2D1_ALPHA_MODE_PREMULTIPLIED,
                    reinterpret_cast<const BYTE*>(words.data()), area.Width(), row.data());
            sink.rows(y, row.data());
        }
        return true;
    }
    static constexpr LONG kMaximumSide = 16384;
    // The drawing's key of a cached node's output, beside the keys of its inputs.
    static constexpr unsigned kCachedOutput = ~0u;
    std::recursive_mutex mutex_;
    CFactory* factory_;
    CEffect* owner_ = nullptr; // the effect owns the kernel that owns this graph
    UINT32 inputCount_;
    std::vector<Entry> entries_;
    ID2D1TransformNode* output_ = nullptr;
    LONG passthrough_ = -1;
};

RectL CGraphSourceImage::Bounds() {
    return graph_->SourceBounds(source_, 1);
}
void CGraphSourceImage::Render(FloatImage& out) {
    graph_->RenderSource(source_, out, 1);
}
const FloatImage* CGraphSourceImage::Kept(const RectL& rect) {
    return graph_->KeptSource(source_, rect);
}

class CEffectContext final : public ComImpl<ID2D1EffectContext> {
public:
    CEffectContext(CFactory* factory, const ID2D1DeviceContext* context)
        : factory_(factory), context_(const_cast<ID2D1DeviceContext*>(context)),
          precision16_(context &&
                       context->IsBufferPrecisionSupported(D2D1_BUFFER_PRECISION_16BPC_UNORM)) {}
    HRESULT QueryInterface(REFIID iid, void** out) override {
        return QueryFor<ID2D1EffectContext>(this, iid, out);
    }
    HRESULT CreateEffect(REFCLSID effectId, ID2D1Effect** effect) override {
        return factory_->CreateEffect(effectId, context_.Get(), effect);
    }
    // The bytes of a compiled shader name the kernel; empty or unknown bytes are refused.
    HRESULT LoadPixelShader(REFGUID shaderId, const BYTE* buffer, UINT32 count) override {
        if (!buffer || count == 0)
            return E_INVALIDARG;
        std::string name(reinterpret_cast<const char*>(buffer), count);
        while (!name.empty() && (name.back() == '\0' || name.back() == '\n' ||
                                 name.back() == '\r' || name.back() == ' '))
            name.pop_back();
        const D2D1PixelShaderKernel kernel = FindD2DPixelShader(name);
        if (!kernel)
            return E_INVALIDARG;
        return factory_->BindShader(shaderId, kernel);
    }
    BOOL IsShaderLoaded(REFGUID shaderId) override {
        return factory_->FindShader(shaderId) ? TRUE : FALSE;
    }
    HRESULT CreateResourceTexture(const GUID*, const D2D1_RESOURCE_TEXTURE_PROPERTIES* properties,
                                  const BYTE* data, const UINT32* strides, UINT32 dataSize,
                                  ID2D1ResourceTexture** texture) override {
        if (!texture)
            return E_POINTER;
        *texture = nullptr;
        if (!properties)
            return E_INVALIDARG;
        return CResourceTexture::Create(*properties, data, strides, dataSize, texture);
    }
    HRESULT CreateTransformNodeFromEffect(ID2D1Effect* effect,
                                          ID2D1TransformNode** transformNode) override {
        if (!transformNode)
            return E_POINTER;
        *transformNode = nullptr;
        auto* e = dynamic_cast<CEffect*>(effect);
        if (!e)
            return E_INVALIDARG;
        *transformNode = MakeCom<CEffectNode>(e).Detach();
        return S_OK;
    }
    BOOL IsBufferPrecisionSupported(D2D1_BUFFER_PRECISION precision) const override {
        if (precision == D2D1_BUFFER_PRECISION_16BPC_UNORM)
            return precision16_ ? TRUE : FALSE;
        return precision == D2D1_BUFFER_PRECISION_8BPC_UNORM ||
                       precision == D2D1_BUFFER_PRECISION_32BPC_FLOAT
                   ? TRUE
                   : FALSE;
    }

private:
    ComPtr<CFactory> factory_;
    ComPtr<ID2D1DeviceContext> context_;
    bool precision16_;
};

class CustomEffectKernel final : public EffectKernel {
public:
    CustomEffectKernel(ComPtr<IUnknown> object, ComPtr<ID2D1EffectImpl> impl,
                       ComPtr<CTransformGraph> graph, ComPtr<CEffectContext> context)
        : object_(std::move(object)), impl_(std::move(impl)), graph_(std::move(graph)),
          context_(std::move(context)) {}
    ~CustomEffectKernel() override {
        // The graph goes first: its nodes may be faces of the implementation.
        graph_->Clear();
    }
    HRESULT Prepare(CEffect&, bool changed) override {
        return impl_->PrepareForRender(changed ? D2D1_CHANGE_TYPE_PROPERTIES
                                               : D2D1_CHANGE_TYPE_NONE);
    }
    RectL Bounds(CEffect&) override { return graph_->Bounds(); }
    void Render(CEffect&, FloatImage& out) override { graph_->Render(out); }
    bool RenderRows(CEffect&, const RectL& area, const RowSink& sink) override {
        return graph_->RenderRows(area, sink);
    }
    std::shared_ptr<const ChannelTable> ChannelTableOver(CEffect&, const RectL& area) override {
        return graph_->ChannelTableOver(area);
    }
    ID2D1EffectImpl* Impl() const { return impl_.Get(); }
    CTransformGraph* Graph() const { return graph_.Get(); }
    CEffectContext* Context() const { return context_.Get(); }

private:
    ComPtr<IUnknown> object_;
    ComPtr<ID2D1EffectImpl> impl_;
    ComPtr<CTransformGraph> graph_;
    ComPtr<CEffectContext> context_;
};

} // namespace

HRESULT CreateCustomEffect(CFactory* factory, const ID2D1DeviceContext* context,
                           const CustomEffectClass& cls, ID2D1Effect** effect) {
    IUnknown* raw = nullptr;
    const HRESULT created = cls.create(&raw);
    if (FAILED(created))
        return created;
    if (!raw)
        return E_FAIL;
    auto object = ComPtr<IUnknown>::Adopt(raw);
    ComPtr<ID2D1EffectImpl> impl;
    if (FAILED(object.As(&impl)))
        return E_NOINTERFACE;
    auto graph = MakeCom<CTransformGraph>(factory, cls.inputCount);
    auto ctx = MakeCom<CEffectContext>(factory, context);
    auto made = MakeCom<CEffect>(factory, cls.properties, cls.inputCount,
                                 std::make_unique<CustomEffectKernel>(object, impl, graph, ctx));
    made->SetBindingTarget(object.Get());
    graph->SetOwner(made.Get());
    const HRESULT init = impl->Initialize(ctx.Get(), graph.Get());
    if (FAILED(init))
        return init;
    *effect = made.Detach();
    return S_OK;
}

} // namespace rfd2d
