// CPreviewFrameComposer: composes the preview's frame sets ahead of their showing, on a thread
// of the playback controller, so that a frame that takes longer than a frame period to compose
// is absorbed by the queue instead of being dropped. It composes through a scene, a renderer and
// a drawing context of its own; its scene is taken from the document when play starts, with the
// shown scene's pictures, so both scenes show the same.
#pragma once

#include "canvas/FrameComposeRequest.h"
#include "playback/PreviewEngine.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

class CDirect2DContextWrapper;
class CRFLayerRenderer;
class CRFMultiLayerManager;
class CTDocument;

// Each picture of the frame set goes to its group's layer (the frame's entry order is the
// group order).
void SetPreviewFrameImages(CRFMultiLayerManager& scene, const PreviewFrameSet& frame);

// A scene of the document laid out as the shown one, holding the shown scene's pictures; null
// when the two do not have the same groups and layers (the shown one is being rebuilt).
std::shared_ptr<CRFMultiLayerManager>
TakeComposeAheadScene(const CTDocument& document, SIZE display, CRFMultiLayerManager& shown);

class CPreviewFrameComposer {
public:
    CPreviewFrameComposer();
    ~CPreviewFrameComposer();
    CPreviewFrameComposer(const CPreviewFrameComposer&) = delete;
    CPreviewFrameComposer& operator=(const CPreviewFrameComposer&) = delete;

    // Any thread; waits for a compose in progress. Null stops composing.
    void SetScene(std::shared_ptr<CRFMultiLayerManager> scene);
    bool HasScene() const;
    // A frame set shown without being composed here: its pictures reach this scene before the
    // next compose, so that the layers it gave a picture show the same in both scenes.
    void NoteShownUncomposed(const PreviewFrameSet& frame);
    // The frame set composed for the request; null without a scene or a context, or when the
    // compose failed (logged).
    ComPtr<ID2D1Bitmap1> Compose(const PreviewFrameSet& frame, const FrameComposeRequest& request);

    std::uint64_t GetComposedCount() const { return m_composed; }
    double GetComposeSeconds() const { return m_composeSeconds; }
    // The last successful compose, 0 before the first.
    double GetLastComposeSeconds() const { return m_lastComposeSeconds; }

private:
    // Held for a whole compose.
    mutable std::mutex m_lock;
    std::shared_ptr<CRFMultiLayerManager> m_scene;
    std::shared_ptr<CRFLayerRenderer> m_renderer;
    std::shared_ptr<CDirect2DContextWrapper> m_context;
    std::atomic<bool> m_hasScene{false};

    std::mutex m_shownLock;
    // Per group, the latest picture shown without being composed here, at its frame's time.
    struct ShownPicture {
        CDIBPtr image, mask;
        CTimeStamp time;
    };
    std::vector<ShownPicture> m_shownPictures;

    std::atomic<std::uint64_t> m_composed{0};
    std::atomic<double> m_composeSeconds{0};
    std::atomic<double> m_lastComposeSeconds{0};
};
