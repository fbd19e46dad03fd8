// The preview's hardest common timeline, shared by its sanitizer loop and its benchmark (and,
// without the filter, by the produce benchmark): two video tracks over the whole length, the top
// clip under an exposure filter and cross-faded over the bottom one at both its ends; and a
// presenter that composes each frame the controller marks changed on the calling thread at the time
// of the last frame shown, as the canvas view does (the view moves the playhead on each shown
// frame), noting which frames it composed.
#pragma once

#include "canvas/RFLayerRenderer.h"
#include "document/ElementFactories.h"
#include "document/MediaInfo.h"
#include "document/TDocument.h"
#include "document/TTrack.h"
#include "document/TVideo.h"
#include "effects/AdjustmentLayerSettings.h"
#include "effects/Direct2DContextWrapper.h"
#include "effects/Direct2DManager.h"
#include "playback/FrameDeadlines.h"
#include "playback/PreviewPresenter.h"
#include "properties/FilterProperty.h"
#include "properties/PropertyController.h"
#include "properties/PropertyTypes.h"
#include "properties/TransitionProperty.h"
#include "properties/TransitionPropertyController.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <utility>

namespace rf::playbacktest {

constexpr int kExposureFilter = 2;
constexpr int kFadeTransition = 10;

// Puts `media` (bottom, then top) on two new tracks over [0, length], the top clip fading in
// and out over the bottom one for `fade` at both its ends. Returns the top clip.
inline std::shared_ptr<CTVideo> BuildCrossFadeTimeline(CTDocument& document, CMediaInfo* bottom,
                                                       CMediaInfo* top, const CTimeStamp& length,
                                                       const CTimeStamp& fade) {
    while (document.GetChildCount() < 3)
        document.AddChild(CreateTrackElement(&document, 0));
    std::shared_ptr<CTVideo> clips[2];
    CMediaInfo* const media[2] = {top, bottom};
    for (int n = 0; n < 2; ++n) {
        auto& track = *std::dynamic_pointer_cast<CTTrack>(document.GetChildAt(n + 1));
        clips[n] = std::make_shared<CTVideo>(&track, &document, media[n]);
        clips[n]->SetBegin(CTimeStamp());
        clips[n]->SetEnd(length);
        clips[n]->SetInPoint(CTimeStamp());
        clips[n]->SetInternalEnd(length);
        track.AddChild(clips[n]);
    }
    CPropertyController& controller = *clips[0]->GetPropertyController();
    for (const int direction : {CTransitionProperty::kBegin, CTransitionProperty::kEnd}) {
        auto half =
            std::dynamic_pointer_cast<CTransitionProperty>(CPropertyController::CreateProperty(
                &controller, kTransitionPropertyType, kFadeTransition));
        half->SetDirection(direction);
        half->SetPending(0);
        half->ApplyDuration(fade);
        if (direction == CTransitionProperty::kBegin)
            controller.GetTransitionController()->SetBegin(half);
        else
            controller.GetTransitionController()->SetEnd(half);
    }
    document.MoveTo(CTimeStamp());
    return clips[0];
}

// The cross-faded timeline with the top clip under an exposure filter of brightness and
// contrast 40 over its whole length. Returns the top clip, or null when no exposure filter could
// be made.
inline std::shared_ptr<CTVideo> BuildEffectTimeline(CTDocument& document, CMediaInfo* bottom,
                                                    CMediaInfo* top, const CTimeStamp& length,
                                                    const CTimeStamp& fade) {
    const std::shared_ptr<CTVideo> clip =
        BuildCrossFadeTimeline(document, bottom, top, length, fade);
    CPropertyController& controller = *clip->GetPropertyController();
    const std::shared_ptr<CFilterProperty> filter =
        CPropertyController::CreateFilterProperty(&controller, kExposureFilter);
    auto* exposure =
        filter ? dynamic_cast<CAdjustmentLayerExposureSettings*>(filter->GetSettings().get())
               : nullptr;
    if (!exposure)
        return nullptr;
    exposure->Brightness = 40;
    exposure->Contrast = 40;
    filter->SetRange(CTimeStamp(), length);
    controller.AddLayerProperty(filter, -1);
    document.MoveTo(CTimeStamp());
    return clip;
}

class ComposingPresenter final : public IPreviewPresenter {
public:
    explicit ComposingPresenter(SIZE size, double periodSeconds = 1.0 / 30)
        : m_size(size), m_deadlines(periodSeconds) {}

    void SetLayerRenderer(std::shared_ptr<CRFLayerRenderer> renderer) override {
        std::atomic_store(&m_renderer, std::move(renderer));
    }
    void SetReady(int ready) override { m_ready = ready; }
    void Invalidate(bool) override { m_dirty = true; }
    void PaintNow() override { m_dirty = true; }
    void SetDisplayTimeOverride(int, const CTimeStamp&) override {}
    void PostToolSync() override {}
    void PostLayoutView() override {}

    // The controller's position callback, with the presenter as its user.
    static void OnPosition(void* user, const CTimeStamp* time, int, int end) {
        auto* self = static_cast<ComposingPresenter*>(user);
        if (end) {
            ++self->ends;
            return;
        }
        // How long past its due time the frame was handed on, by the play clock it follows.
        const std::function<double()> playClock = self->PlayClock();
        const double pastDue =
            playClock ? playClock() - double(time->Key()) / 1000.0 / double(time->rate) : 0;
        {
            const std::lock_guard guard(self->m_shownLock);
            self->m_shown = *time;
            self->m_deadlines.NoteClock(time->ToFrameCount(), Now(), pastDue);
        }
        // The canvas paints again when the playhead moves.
        self->m_dirty = true;
    }

    // The play clock in timeline seconds (the controller's), by which the frames' slots begin;
    // without it a slot begins when the frame clock hands the frame on.
    void SetPlayClock(std::function<double()> clock) {
        const std::lock_guard guard(m_shownLock);
        m_playClock = std::move(clock);
    }

    // The calling thread is the UI thread. Returns whether it composed a frame.
    bool ComposeIfChanged() {
        const std::shared_ptr<CRFLayerRenderer> renderer = std::atomic_load(&m_renderer);
        if (!m_ready || !m_dirty.exchange(false) || !renderer)
            return false;
        if (!m_context) {
            D2DManagerRef manager = CDirect2DManager::GetInstance();
            ComPtr<ID3D11Device1> d3d;
            ComPtr<IDXGIDevice> dxgi;
            m_context =
                manager ? manager->CreateDirect2DDeviceContext(d3d, dxgi, false, false) : nullptr;
            if (!m_context)
                return false;
        }
        CTimeStamp time;
        {
            const std::lock_guard guard(m_shownLock);
            time = m_shown;
        }
        const auto start = std::chrono::steady_clock::now();
        m_context->BeginDraw();
        ComPtr<ID2D1Bitmap1> frame;
        renderer->RenderFrame(frame, m_context, RECT{0, 0, m_size.cx, m_size.cy}, POINT{0, 0}, 1.f,
                              m_size, time, 0);
        m_context->EndDraw();
        composeSeconds +=
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        ++composed;
        framesComposed.insert(time.ToFrameCount());
        if (frame) {
            const std::lock_guard guard(m_shownLock);
            m_deadlines.NoteShown(time.ToFrameCount(), Now());
        }
        return bool(frame);
    }

    // Forgets the clock and the frames shown so far but the one on the screen, which the play
    // starts from.
    void ResetDeadlines(double periodSeconds) {
        const std::lock_guard guard(m_shownLock);
        m_deadlines = CFrameDeadlines(periodSeconds);
        m_deadlines.NoteClock(m_shown.ToFrameCount(), Now());
        m_deadlines.NoteShown(m_shown.ToFrameCount(), Now());
    }
    // The frames shown after their slot or never, by the play's clock.
    CFrameDeadlines::Misses Missed(int frames) {
        const std::lock_guard guard(m_shownLock);
        return m_deadlines.Count(frames);
    }
    CFrameDeadlines::Trace TraceOf(int frame) {
        const std::lock_guard guard(m_shownLock);
        return m_deadlines.TraceOf(frame);
    }

    std::atomic<int> ends{0};
    double composeSeconds = 0;
    int composed = 0;
    // The timeline frames composed at least once.
    std::set<int> framesComposed;

private:
    const SIZE m_size;
    std::shared_ptr<CRFLayerRenderer> m_renderer;
    std::shared_ptr<CDirect2DContextWrapper> m_context;
    std::atomic<bool> m_dirty{false};
    std::atomic<int> m_ready{0};
    static double Now() {
        return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }

    std::function<double()> PlayClock() {
        const std::lock_guard guard(m_shownLock);
        return m_playClock;
    }

    std::mutex m_shownLock;
    std::function<double()> m_playClock;
    CTimeStamp m_shown;
    CFrameDeadlines m_deadlines;
};

} // namespace rf::playbacktest
