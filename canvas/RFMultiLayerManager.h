// CRFMultiLayerManager: the scene of one moment: a track group per contributing track, in
// drawing order (group 0 at the bottom), each holding the layers of that track's clips.
#pragma once

#include "canvas/LayerAddress.h"
#include "canvas/LayerDescription.h"
#include "canvas/LayerRenderContext.h"
#include "canvas/RFLayerContainer.h"
#include "document/ImageTransform.h"
#include "document/TimeStamp.h"
#include "imaging/DIBPtr.h"
#include "platform/d2d/ComBase.h"
#include "platform/d2d/D2DInterfaces.h"
#include "platform/win/CriticalSection.h"
#include "platform/win/String.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

class CRFLayer;
class CTElement;
class CImageProperty;
class CFilterProperty;
class CTransitionProperty;

// The eleven transform values of an image property, written as one record by the tools.
using ImageTransformValues = CImageTransform;

// Every operation runs under the scene's one re-entrant lock, layer calls included; the
// playback threads, the snapshot and produce paths and the window thread all call it. Layers
// and groups are handed out as shared pointers, so they outlive a later Clear. Invalid group
// indexes and addresses give the documented empty answers and change nothing.
class CRFMultiLayerManager {
public:
    CRFMultiLayerManager();
    virtual ~CRFMultiLayerManager();
    CRFMultiLayerManager(const CRFMultiLayerManager&) = delete;
    CRFMultiLayerManager& operator=(const CRFMultiLayerManager&) = delete;

    // Held by callers that make several calls as one step (the tools' gestures).
    CRITICAL_SECTION& GetLock() { return m_lock; }

    // --- building -------------------------------------------------------------------------------
    void Clear();
    // Replaces every group with those of the other scene, which is left empty: a scene built
    // apart, then shown. This scene's lock is taken first.
    void AdoptGroups(CRFMultiLayerManager& other);
    // Appends a group for a track position not yet taken (t < 0 or t >= the group count) and
    // returns its index; -1 and no change otherwise.
    int AddTrackGroup(int trackPosition);
    // Makes, lays out and appends one layer; a group index outside the scene appends a new
    // group. Returns the group used, or -1 for a kind outside 1 to 5 (nothing is added).
    int AddLayer(const LayerDescription& description, int group, int awaitingFrame);
    // The new frame (and second image) for the group's layer that covers the time; a still
    // image's layer keeps its own picture. Takes the handles: they are released in every case.
    void SetLayerImages(CDIBPtr image, CDIBPtr secondImage, int group, const CTimeStamp& time);
    // The group's layer that covers the time lets its frame and second image go and waits for
    // a new frame, as before its first; a still image's layer keeps its own picture.
    void DropLayerImages(int group, const CTimeStamp& time);
    // "Reelforge Layer N" with N one above the largest number a layer name carries.
    CString MakeUniqueLayerName();

    // --- groups ---------------------------------------------------------------------------------
    int GetGroupCount();
    std::shared_ptr<CRFLayerContainer> GetTrackGroup(int group);
    int CountVisibleGroups();
    int IsGroupVisible(int group);
    std::shared_ptr<CRFLayer> GetGroupLayerAt(int group, const CTimeStamp& time);
    std::shared_ptr<CRFLayer> GetGroupLayerAtPlayhead(int group);
    int IndexOfGroupLayerAt(int group, const CTimeStamp& time);
    int IndexOfGroupLayerAtPlayhead(int group);

    // --- lists ----------------------------------------------------------------------------------
    std::shared_ptr<CRFLayer> GetLayerAt(LayerAddress address);
    std::vector<std::shared_ptr<CRFLayer>> GetAllLayers();
    // For each group in order every layer covering the playhead, or one empty entry.
    std::vector<std::shared_ptr<CRFLayer>> GetLayersAtPlayhead();

    // --- forwards to one layer ------------------------------------------------------------------
    ComPtr<ID2D1Bitmap1> GetLayerBitmap(LayerAddress address, LayerRenderContext& context);
    ComPtr<ID2D1Bitmap1> GetLayerSecondBitmap(LayerAddress address, LayerRenderContext& context);
    CDIBPtr GetLayerImage(LayerAddress address);
    CDIBPtr GetLayerSecondImage(LayerAddress address);
    // Width in the low and height in the high 32 bits; 0 without layer or image.
    std::int64_t GetLayerImageSize(LayerAddress address);
    std::shared_ptr<CImageProperty> GetLayerImagePropertyAt(LayerAddress address,
                                                            const CTimeStamp& time);
    int GetLayerBlendMode(LayerAddress address);
    D2D1_MATRIX_4X4_F GetLayerPlacementMatrix(LayerAddress address, SIZE outputSize,
                                              const CTimeStamp& time);
    D2D1_MATRIX_4X4_F GetLayerTransformMatrix(LayerAddress address, SIZE outputSize,
                                              const CTimeStamp& time);
    D2D1_MATRIX_4X4_F GetLayerCoverMatrix(LayerAddress address, SIZE outputSize,
                                          const CTimeStamp& time);
    LayerRenderState GetLayerRenderState(LayerAddress address, SIZE outputSize,
                                         const CTimeStamp& time);
    // As GetLayerRenderState with a picture of that size in place of the layer's own.
    LayerRenderState GetLayerRenderStateFor(LayerAddress address, SIZE image, SIZE outputSize,
                                            const CTimeStamp& time);
    int HasLayerFrame(LayerAddress address);
    int IsTextLayer(LayerAddress address);
    int IsOverlayLayer(LayerAddress address);
    int IsAnnotationLayer(LayerAddress address);
    std::shared_ptr<CTElement> GetLayerElement(LayerAddress address);
    void SetLayerAlignPoints(LayerAddress address, std::vector<D2D1_POINT_2F> points);
    int IsLayerActiveAt(LayerAddress address, const CTimeStamp& time);

    // --- time-dependent queries for the renderer ------------------------------------------------
    // Per filter layer, the first filter with begin <= time < end.
    std::vector<std::shared_ptr<CFilterProperty>> GetActiveFiltersAt(LayerAddress address,
                                                                     const CTimeStamp& time);
    // 1 and the in- (else out-) transition that covers the time; the element keeps it alive.
    int GetActiveTransition(LayerAddress address, CTransitionProperty*& transition,
                            const CTimeStamp& time);
    int IsTopmostTextLayerAt(LayerAddress address, const CTimeStamp& time);

    // --- selection ------------------------------------------------------------------------------
    void DeselectAllLayers();
    void SelectLayerOfElement(const std::shared_ptr<CTElement>& element);
    LayerAddress FindSelectedLayer();
    LayerAddress FindLayerOfElement(const std::shared_ptr<CTElement>& element);

    // --- edits from the canvas tools ------------------------------------------------------------
    // Each does nothing for an invalid address, a layer without element or controller, or no
    // image property at the time. The edits go to the element's document.
    void PreviewLayerTransform(LayerAddress address, const ImageTransformValues& values,
                               const CTimeStamp& time, const void* tool);
    void CommitLayerTransform(LayerAddress address, const ImageTransformValues& values,
                              const CTimeStamp& time);
    // The crop changes only when the rectangle fits the image; the edit runs in either case.
    void PreviewLayerCrop(LayerAddress address, const RECT& crop, SIZE imageSize,
                          const CTimeStamp& time, const void* tool);
    void CommitLayerCrop(LayerAddress address, const RECT& crop, SIZE imageSize,
                         const CTimeStamp& time);

    // True when begin <= time < begin + duration, compared at the rate of the first operand of
    // each comparison.
    static bool CoversTime(const CRFLayer& layer, const CTimeStamp& time);

private:
    std::int64_t ScanLargestLayerNumber() const;
    static CString NameAfter(std::int64_t largest);
    // Both under the lock.
    std::shared_ptr<CRFLayer> LayerAtLocked(LayerAddress address) const;
    int IndexOfCoveringLayer(const CRFLayerContainer& group, const CTimeStamp& time) const;
    // The first layout of a new layer's element property, or its re-centring after the
    // display area changed.
    void LayOutImageProperty(CRFLayer& layer, const LayerDescription& description,
                             const CImageProperty& current, SIZE media);
    // The image values to edit, with the snapshot made first; empty when the edit cannot run.
    struct EditTarget;
    bool BeginEdit(LayerAddress address, const CTimeStamp& time, EditTarget& target);
    void FinishEdit(EditTarget& target, const CTimeStamp& time, const void* tool, bool commit);

    std::vector<std::shared_ptr<CRFLayerContainer>> m_groups;
    // The largest number the layer names carry, as of the last scan and the layers AddLayer has
    // named since: a scene of many clips is built without a scan of every name per layer.
    std::optional<std::int64_t> m_largestLayerNumber;
    CRITICAL_SECTION m_lock;
};

// The scene and its parts, each made with make_shared.
std::shared_ptr<CRFMultiLayerManager> MakeSharedMultiLayerManager();
std::shared_ptr<CRFLayerContainer> MakeSharedTrackGroup();
std::shared_ptr<class CRFImageLayer> MakeSharedImageLayer();
std::shared_ptr<class CRFMovingImageLayer> MakeSharedMovingImageLayer();
std::shared_ptr<class CRFOverlayLayer> MakeSharedOverlayLayer();
std::shared_ptr<class CRFTextLayer> MakeSharedTextLayer();
std::shared_ptr<class CRFAnnotationLayer> MakeSharedAnnotationLayer();
