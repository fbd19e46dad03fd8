// Two flat pictures end to end on one track with a paired transition across the cut, drawn
// through the layer renderer over a black canvas: clip a over [0 s, 2 s), clip b over [2 s, 6 s),
// a one-second half at each side of the cut. Shared by the transition table test and the curve
// tool, so that both read the frames the same way.
#pragma once

#include "LayerTestSupport.h"
#include "canvas/RFLayer.h"
#include "canvas/RFLayerRenderer.h"
#include "canvas/RFMultiLayerManager.h"
#include "platform/d2d/BitmapRows.h"
#include "properties/PropertyTypes.h"
#include "properties/TransitionProperty.h"
#include "properties/TransitionPropertyController.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

class TransitionClipElement : public TestClip {
public:
    using TestClip::TestClip;
    int CanAddTransition() const override { return 1; }
};

// What one frame shows of the outgoing colour o and the incoming colour i.
struct TransitionReading {
    double red = 0, green = 0, blue = 0; // means, 0 to 255
    // The mean place of the pixels on the way from o (0) to i (1), each pixel projected onto
    // that line; 0 when the two are equal.
    double progress = 0;
    // The largest distance (in channel steps) of a pixel from the mixes w × o + (1 − w) × i,
    // and the part of the pixels more than one step from them (for equal pictures: from the
    // picture).
    double offMix = 0;
    double offShare = 0;
    // The part of the pixels darker than 40 in every channel.
    double dark = 0;
};

inline int ChannelOf(UINT32 argb, int shift) {
    return int((argb >> shift) & 0xFF);
}

inline TransitionReading ReadTransitionFrame(const std::vector<UINT32>& pixels, UINT32 outgoing,
                                             UINT32 incoming) {
    TransitionReading r;
    if (pixels.empty())
        return r;
    double o[3], d[3], length2 = 0;
    for (int c = 0; c < 3; ++c) {
        o[c] = ChannelOf(outgoing, 16 - 8 * c);
        d[c] = ChannelOf(incoming, 16 - 8 * c) - o[c];
        length2 += d[c] * d[c];
    }
    double sums[3] = {0, 0, 0}, progress = 0;
    std::size_t dark = 0, off = 0;
    for (const UINT32 p : pixels) {
        double v[3], along = 0;
        for (int c = 0; c < 3; ++c) {
            v[c] = ChannelOf(p, 16 - 8 * c);
            sums[c] += v[c];
            along += (v[c] - o[c]) * d[c];
        }
        const double w = length2 > 0 ? std::clamp(along / length2, 0.0, 1.0) : 0.0;
        progress += length2 > 0 ? along / length2 : 0.0;
        double distance = 0;
        for (int c = 0; c < 3; ++c)
            distance = std::max(distance, std::fabs(v[c] - (o[c] + w * d[c])));
        r.offMix = std::max(r.offMix, distance);
        off += distance > 1;
        dark += v[0] < 40 && v[1] < 40 && v[2] < 40;
    }
    const double n = double(pixels.size());
    r.red = sums[0] / n, r.green = sums[1] / n, r.blue = sums[2] / n;
    r.progress = progress / n;
    r.dark = double(dark) / n;
    r.offShare = double(off) / n;
    return r;
}

class TransitionCurveRig {
public:
    static constexpr int kSteps = 12; // frames at t = k / kSteps across both halves

    TransitionCurveRig(int width, int height) : m_width(width), m_height(height) {
        CreateDIBFactory();
        CDirect2DManager::CreateInstance();
        if (D2DManagerRef manager = CDirect2DManager::GetInstance()) {
            ComPtr<ID3D11Device1> d3d;
            ComPtr<IDXGIDevice> dxgi;
            m_wrapper = manager->CreateDirect2DDeviceContext(d3d, dxgi, false, false);
        }
        m_document.NewDocument();
        SetCurrentDocument(&m_document);
        m_document.GetCanvasSettings().width = width;
        m_document.GetCanvasSettings().height = height;
        m_document.GetCanvasSettings().backgroundColor = RGB(0, 0, 0);
        m_renderer.SetScene(m_scene);
    }
    ~TransitionCurveRig() {
        Clear();
        SetCurrentDocument(nullptr);
        m_wrapper.reset();
        CDirect2DManager::ReleaseInstance();
        DestroyDIBFactory();
    }
    TransitionCurveRig(const TransitionCurveRig&) = delete;
    TransitionCurveRig& operator=(const TransitionCurveRig&) = delete;

    bool Ready() const { return bool(m_wrapper); }

    // The two clips with the type's halves, paired.
    bool Build(int type, UINT32 outgoing, UINT32 incoming) {
        Clear();
        auto track = std::static_pointer_cast<CTTrack>(m_document.GetChildAt(1));
        if (!track)
            return false;
        m_a = std::make_shared<TransitionClipElement>(&m_document, kElementImage, CTimeStamp(0, 0),
                                                      CTimeStamp(2, 0));
        m_b = std::make_shared<TransitionClipElement>(&m_document, kElementImage, CTimeStamp(2, 0),
                                                      CTimeStamp(6, 0));
        track->AddChild(m_a);
        track->AddChild(m_b);
        m_out = Half(*m_a, 1, type, L"cut");
        m_in = Half(*m_b, 0, type, L"cut");
        return m_out && m_in && AddLayer(m_a, outgoing) && AddLayer(m_b, incoming);
    }
    const std::shared_ptr<CTransitionProperty>& OutgoingHalf() const { return m_out; }

    // The frame at t from 0 (the transition's start, 1 s) to 1 (its end, 3 s), in whole frames
    // at 30 per second; empty when it could not be drawn.
    std::vector<UINT32> Frame(double t) {
        const int frames = 30 + int(std::lround(60 * t));
        ComPtr<ID2D1Bitmap1> frame;
        m_wrapper->BeginDraw();
        m_renderer.RenderFrame(frame, m_wrapper, RECT{0, 0, m_width, m_height}, POINT{0, 0}, 1.f,
                               SIZE{m_width, m_height}, CTimeStamp(frames / 30, frames % 30), 0);
        m_wrapper->EndDraw();
        std::vector<UINT32> pixels;
        if (!frame)
            return pixels;
        const D2D1_SIZE_U size = frame->GetPixelSize();
        pixels.resize(std::size_t(size.width) * size.height);
        if (ReadD2DBitmapRows(frame.Get(), pixels.data(), size.width * 4, D2DRowOrder::Storage) !=
            S_OK)
            pixels.clear();
        return pixels;
    }

private:
    static std::shared_ptr<CTransitionProperty> Half(TestClip& clip, int direction, int type,
                                                     const wchar_t* key) {
        auto half = std::dynamic_pointer_cast<CTransitionProperty>(
            CPropertyController::CreateProperty(&clip.Controller(), kTransitionPropertyType, type));
        if (!half)
            return half;
        half->SetDirection(direction);
        half->SetPending(0);
        half->ApplyDuration(CTimeStamp(1, 0));
        half->SetConnectionKey(CString(key));
        if (direction == 0)
            clip.Controller().GetTransitionController()->SetBegin(half);
        else
            clip.Controller().GetTransitionController()->SetEnd(half);
        return half;
    }
    bool AddLayer(const std::shared_ptr<CTElement>& clip, UINT32 argb) {
        LayerDescription d;
        d.kind = kLayerKindImage;
        d.image = GetDIBFactory()->GetDIB(m_width, m_height, 32, 0, nullptr, nullptr, FALSE, 0);
        for (int y = 0; y < m_height; ++y) {
            auto* row = reinterpret_cast<UINT32*>(d.image->GetRow(y));
            std::fill(row, row + m_width, argb);
        }
        d.element = clip;
        return m_scene->AddLayer(d, 0, 0) >= 0;
    }
    void Clear() {
        m_scene->Clear();
        if (auto track = std::static_pointer_cast<CTTrack>(m_document.GetChildAt(1))) {
            if (m_a)
                track->RemoveChild(m_a);
            if (m_b)
                track->RemoveChild(m_b);
        }
        m_a.reset();
        m_b.reset();
        m_out.reset();
        m_in.reset();
    }

    const int m_width, m_height;
    std::shared_ptr<CDirect2DContextWrapper> m_wrapper;
    CTDocument m_document;
    std::shared_ptr<CRFMultiLayerManager> m_scene = MakeSharedMultiLayerManager();
    CRFLayerRenderer m_renderer;
    std::shared_ptr<TransitionClipElement> m_a, m_b;
    std::shared_ptr<CTransitionProperty> m_out, m_in;
};
