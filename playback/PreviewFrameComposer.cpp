/*
 * Keeps a second scene in step with the shown one and renders frame sets through it into bitmaps.
 * TakeComposeAheadScene builds that scene from the document and fills it from the shown scene;
 * SetScene installs it, and Compose then puts a frame's pictures into it and renders. Pictures
 * that were shown without passing through Compose are parked by NoteShownUncomposed and handed to
 * the scene at the next Compose. m_lock guards the scene, renderer and context, m_shownLock just
 * the parked pictures; where both are held, m_lock is taken first.
 */
#include "playback/PreviewFrameComposer.h"

#include "canvas/RFLayer.h"
#include "canvas/RFLayerRenderer.h"
#include "canvas/RFMultiLayerManager.h"
#include "effects/Direct2DContextWrapper.h"
#include "effects/Direct2DManager.h"
#include "platform/win/Log.h"
#include "playback/PreviewScene.h"

#include <chrono>

void SetPreviewFrameImages(CRFMultiLayerManager& scene, const PreviewFrameSet& frame) {
    for (std::size_t i = 0; i < frame.entries.size(); ++i) {
        const PreviewFrameSet::Entry& entry = frame.entries[i];
        // An entry without a picture is skipped along with its mask, so its group keeps what it
        // had. The group is the entry's index i, not entry.layer.
        if (entry.image)
            scene.SetLayerImages(entry.image, entry.mask, static_cast<int>(i), frame.time);
    }
}

std::shared_ptr<CRFMultiLayerManager>
TakeComposeAheadScene(const CTDocument& document, SIZE display, CRFMultiLayerManager& shown) {
    // Taken before the shown scene is locked, so that laying out the new scene does not keep that
    // lock held.
    const std::shared_ptr<ScenePlan> plan = TakeScenePlan(document, display);
    if (!plan || plan->empty)
        return nullptr;
    CRFMultiLayerManager& ahead = *plan->scene;
    CCriticalSectionLock lock(shown.GetLock());
    const int groups = ahead.GetGroupCount();
    if (groups != shown.GetGroupCount())
        return nullptr;
    for (int g = 0; g < groups; ++g) {
        const std::shared_ptr<CRFLayerContainer> mine = ahead.GetTrackGroup(g);
        const std::shared_ptr<CRFLayerContainer> theirs = shown.GetTrackGroup(g);
        if (!mine || !theirs || mine->layers.size() != theirs->layers.size())
            return nullptr;
        for (std::size_t i = 0; i < mine->layers.size(); ++i) {
            CRFLayer* layer = mine->layers[i].get();
            const CRFLayer* source = theirs->layers[i].get();
            if (!layer || !source || layer->GetElement() != source->GetElement())
                return nullptr;
            // A layer still waiting for its first frame has just a placeholder, so the new scene's
            // own blank stays. Text layers are copied whatever the flag says.
            if (!source->HasFrame() && !source->IsTextLayer())
                continue;
            // The stills the shown scene decoded, and the last frame of every video layer.
            if (const CDIBPtr image = source->GetImage(0))
                layer->SetImage(image, 0, 0);
            if (const CDIBPtr mask = source->GetSecondImage())
                layer->SetSecondImage(mask, 0);
            // The plan fitted a 1920 x 1080 placeholder; the copied picture may have another size,
            // so zoom and offset are worked out again from it.
            if (layer->IsOverlayLayer())
                FitOverlayLayer(*layer, display);
        }
    }
    return plan->scene;
}

CPreviewFrameComposer::CPreviewFrameComposer() = default;

CPreviewFrameComposer::~CPreviewFrameComposer() = default;

void CPreviewFrameComposer::SetScene(std::shared_ptr<CRFMultiLayerManager> scene) {
    // Declared outside both locked regions: if this was the last owner, the old scene is destroyed
    // after the locks are released.
    std::shared_ptr<CRFMultiLayerManager> released;
    {
        const std::lock_guard lock(m_lock);
        released = std::move(m_scene);
        m_scene = std::move(scene);
        m_hasScene = m_scene != nullptr;
        if (m_scene && !m_renderer)
            m_renderer = MakeSharedLayerRenderer();
        if (m_renderer)
            m_renderer->SetScene(m_scene);
    }
    // Parked pictures are known by group index alone, so those of the old scene could land on
    // unrelated layers of the new one.
    const std::lock_guard shown(m_shownLock);
    m_shownPictures.clear();
}

bool CPreviewFrameComposer::HasScene() const {
    return m_hasScene;
}

void CPreviewFrameComposer::NoteShownUncomposed(const PreviewFrameSet& frame) {
    if (!m_hasScene)
        return;
    // Only a group's latest picture can still show: its clips follow one another in time, so a
    // layer that gave way to another never shows again in this play. Keeping no more than that
    // also keeps a compose thread that falls behind from holding every frame it skipped.
    const std::lock_guard shown(m_shownLock);
    if (m_shownPictures.size() < frame.entries.size())
        m_shownPictures.resize(frame.entries.size());
    // Slots of groups without a picture in this frame are left alone: after one frame with
    // pictures in groups 0 and 1 and another with group 1 only, slot 0 still holds the first
    // frame's picture and time.
    for (std::size_t i = 0; i < frame.entries.size(); ++i)
        if (const PreviewFrameSet::Entry& entry = frame.entries[i]; entry.image)
            m_shownPictures[i] = {entry.image, entry.mask, frame.time};
}

ComPtr<ID2D1Bitmap1> CPreviewFrameComposer::Compose(const PreviewFrameSet& frame,
                                                    const FrameComposeRequest& request) {
    const std::lock_guard lock(m_lock);
    if (!m_scene)
        return {};
    // Made at the first compose and then kept. After a failure it stays null, so the next compose
    // tries again.
    if (!m_context) {
        const D2DManagerRef manager = CDirect2DManager::GetInstance();
        ComPtr<ID3D11Device1> d3d;
        ComPtr<IDXGIDevice> dxgi;
        m_context =
            manager ? manager->CreateDirect2DDeviceContext(d3d, dxgi, false, false) : nullptr;
        if (!m_context) {
            LogError("preview", "no drawing context to compose frames ahead");
            return {};
        }
    }
    // Setting the pictures is part of what a compose ahead costs.
    const auto start = std::chrono::steady_clock::now();
    // Swapped out under a brief lock: a thread in NoteShownUncomposed waits for the swap, not for
    // the rendering below.
    std::vector<ShownPicture> shown;
    {
        const std::lock_guard guard(m_shownLock);
        shown.swap(m_shownPictures);
    }
    for (std::size_t i = 0; i < shown.size(); ++i)
        if (shown[i].image)
            m_scene->SetLayerImages(shown[i].image, shown[i].mask, static_cast<int>(i),
                                    shown[i].time);
    // Comes after the parked pictures, so that in a group that has both, this frame's picture
    // wins.
    SetPreviewFrameImages(*m_scene, frame);

    ComPtr<ID2D1Bitmap1> result;
    m_context->BeginDraw();
    m_renderer->RenderFrame(result, m_context, request.output, request.offset, request.scale,
                            request.canvas, request.time, request.watermark);
    m_context->EndDraw();
    if (!result) {
        LogError("preview", "the frame at %d s %d could not be composed ahead", frame.time.seconds,
                 frame.time.frames);
        return {};
    }
    const double took =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    m_lastComposeSeconds = took;
    ++m_composed;
    // A separate load and store, which loses nothing because m_lock admits one compose at a time.
    // Failed composes return earlier and leave the three statistics unchanged.
    m_composeSeconds = m_composeSeconds + took;
    return result;
}
