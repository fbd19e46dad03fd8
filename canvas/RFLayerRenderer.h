// CRFLayerRenderer: the scene of one moment composed into one frame, layer by layer, with the
// layers' filters, the transitions between clips, the captions above every picture and the
// watermark last. The view, snapshots and produce all draw through it.
#pragma once

#include "canvas/FrameComposeRequest.h"
#include "canvas/LayerAddress.h"
#include "canvas/LayerRenderContext.h"
#include "document/TimeStamp.h"
#include "effects/AdjustmentLayerSettings.h"
#include "effects/D2DTransition.h"
#include "effects/LayerEffectGraph.h"
#include "imaging/DIBPtr.h"
#include "platform/d2d/DWrite.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

class CRFMultiLayerManager;
class CTransitionProperty;

// What one compose step receives.
using LayerComposeRequest = LayerCompositeParams;

// A layer's filter chains: those drawn on a second copy beneath the layer, and all others.
struct LayerFilterChains {
    std::shared_ptr<CAdjustmentLayerEffectChainList> fill;
    std::shared_ptr<CAdjustmentLayerEffectChainList> ordinary;
};

// Made per transition draw.
struct TransitionDrawState {
    std::shared_ptr<CAdjustmentLayerEffectChain> currentChain;
    D2D1_MATRIX_3X2_F currentTransform = D2D1::IdentityMatrix();
    D2D1_MATRIX_3X2_F partnerTransform = D2D1::IdentityMatrix();
    int partnerGroup = -1;
    int partnerLayer = -1;
    std::shared_ptr<CAdjustmentLayerEffectChain> partnerChain;
    CDIBPtr partnerFrame;
    int currentOpacity = 100; // percent
    int partnerOpacity = 100;
    int out = 1;           // the property lies at the end of the current clip
    int incomingBelow = 1; // the incoming clip is placed first
    int background = 0;    // the outgoing side is drawn over a copy of what lies beneath
    int summed = 0;        // both sides drawn over nothing and added (weights summing to one)
    RECT incomingRect{0, 0, 0, 0};
    RECT outgoingRect{0, 0, 0, 0};
    // The objects whose chains the two sides got: A on the current clip, B on the partner.
    std::shared_ptr<CD2DTransition> objectA;
    std::shared_ptr<CD2DTransition> objectB;
};

// One clip's drawing in a transition.
struct TransitionClipParams {
    std::shared_ptr<CDirect2DContextWrapper> context;
    CDIBPtr image;
    std::shared_ptr<CAdjustmentLayerEffectChain> chain;
    D2D1_MATRIX_3X2_F transform = D2D1::IdentityMatrix();
    RECT outputRect{0, 0, 0, 0};
    POINT canvasOffset{0, 0};
    float viewScale = 1.f;
    SIZE canvasSize{0, 0};
    int background = 0;
    POINT otherOffset{0, 0};
    int blendMode = 0;
    int opacity = 100;
    CTimeStamp time{0, 0, 0, 30};
};

class CRFLayerRenderer {
public:
    CRFLayerRenderer() = default;
    virtual ~CRFLayerRenderer();
    CRFLayerRenderer(const CRFLayerRenderer&) = delete;
    CRFLayerRenderer& operator=(const CRFLayerRenderer&) = delete;

    std::shared_ptr<CRFMultiLayerManager> GetScene() const;
    void SetScene(std::shared_ptr<CRFMultiLayerManager> scene);

    // One frame of the output rectangle's size, the canvas origin at the offset; empty when
    // there is no scene or context, the size is empty, or a compose step failed. The caller
    // begins and ends the drawing.
    void RenderFrame(ComPtr<ID2D1Bitmap1>& result,
                     const std::shared_ptr<CDirect2DContextWrapper>& context, const RECT& output,
                     POINT canvasOffset, float viewScale, SIZE canvasSize, const CTimeStamp& time,
                     int watermark);

    // Whether the group's layer at the time, given a picture of that size (opaque or not) in
    // place of its own, would hide every group below it in a frame of the canvas's size drawn at
    // scale 1 from the canvas origin: true only where that is certain (an upright picture at
    // full opacity with the plain blend, no mask, filter or transition, whose surely set pixels
    // take in the whole frame). A still image's layer is judged by the picture it keeps. May be
    // called on any thread while frames are drawn (it reads the scene under its lock).
    bool HidesGroupsBelow(int group, const CTimeStamp& time, SIZE canvasSize, SIZE picture,
                          bool opaque) const;

    // The request of the last RenderFrame call; false before the first.
    bool GetLastRequest(FrameComposeRequest& request) const;
    // A frame composed elsewhere for this scene's state: the next RenderFrame whose request is
    // the same hands it out in place of composing, once. A newer offer replaces it.
    void OfferComposedFrame(ComPtr<ID2D1Bitmap1> frame, const FrameComposeRequest& request);
    void WithdrawComposedFrame();
    // RenderFrame calls answered by an offered frame, since construction.
    std::uint64_t GetOfferedFramesUsed() const;

    // The chains of the layer's filters active at the time, the element's last filter first.
    LayerFilterChains
    BuildLayerFilterChains(const std::shared_ptr<CDirect2DContextWrapper>& context,
                           LayerAddress address, const AdjustmentRenderParams& input,
                           float viewScale, const CTimeStamp& time);

    // --- transitions ----------------------------------------------------------------------------
    void DrawTransitionLayer(const std::shared_ptr<CDirect2DContextWrapper>& context,
                             LayerAddress address, const CTransitionProperty& transition,
                             ComPtr<ID2D1Bitmap1>& frame, const RECT& output, POINT canvasOffset,
                             float viewScale, SIZE canvasSize, const CTimeStamp& time);
    void BuildTransitionState(const std::shared_ptr<CDirect2DContextWrapper>& context,
                              LayerAddress address, const CTransitionProperty& transition,
                              float viewScale, SIZE canvasSize, const CTimeStamp& time,
                              TransitionDrawState& state);
    // The outgoing clip drawn and cut to the area it can cover, with the area's top-left; the
    // other clip's finished bitmap (or none) goes on the frame first when the base is a copy
    // of the frame.
    ComPtr<ID2D1Bitmap1> DrawTransitionClipA(ComPtr<ID2D1Bitmap1>& frame, LayerAddress address,
                                             const RECT& keep, const TransitionClipParams& params,
                                             ID2D1Bitmap1* other, POINT& offset);
    // The incoming clip, drawn over transparency (both clips, for the types whose sides are
    // added).
    ComPtr<ID2D1Bitmap1> DrawTransitionClipB(ComPtr<ID2D1Bitmap1>& frame, LayerAddress address,
                                             const RECT& keep, const TransitionClipParams& params,
                                             POINT& offset);
    // The outgoing side without a partner: what lies beneath, or transparency, through the
    // partner chain.
    ComPtr<ID2D1Bitmap1> DrawTransitionOverBackground(ComPtr<ID2D1Bitmap1>& frame,
                                                      ID2D1Bitmap1* incoming,
                                                      const TransitionClipParams& params,
                                                      POINT& offset);

private:
    struct FrameRequest;
    void DrawGroupLayer(const FrameRequest& request, int group, ComPtr<ID2D1Bitmap1>& frame,
                        int captionPass);
    // Per group, 1 where its picture would land wholly outside the frame or under an opaque
    // picture of a group drawn later: such a group is neither uploaded nor drawn, and the
    // frame's pixels are the same without it.
    std::vector<char> FindUnseenGroups(const FrameRequest& request) const;
    void DrawMediaLayer(const FrameRequest& request, LayerAddress address,
                        ComPtr<ID2D1Bitmap1>& frame);
    void DrawCaptionLayer(const FrameRequest& request, LayerAddress address,
                          ComPtr<ID2D1Bitmap1>& frame);
    void DrawWatermark(const FrameRequest& request, ComPtr<ID2D1Bitmap1>& frame);
    // The clip's drawing of one side, shared by A and B.
    ComPtr<ID2D1Bitmap1> DrawTransitionClip(ComPtr<ID2D1Bitmap1>& frame, LayerAddress address,
                                            const RECT& keep, const TransitionClipParams& params,
                                            bool outgoing, ID2D1Bitmap1* other, POINT& offset);
    // Made on first use; null when it cannot be made (the next caption tries again).
    IDWriteFactory* WriteFactory();
    // True the first time a transition partner frame of the media cannot be had.
    bool FirstMissingPartnerFrame(int mediaId);

    // Takes the offered frame when it was made for the request, and records the request.
    bool TakeOfferFor(const FrameComposeRequest& request, ComPtr<ID2D1Bitmap1>& result);

    std::shared_ptr<CRFMultiLayerManager> m_scene;
    mutable std::mutex m_offerLock;
    FrameComposeRequest m_lastRequest;
    bool m_hasLastRequest = false;
    ComPtr<ID2D1Bitmap1> m_offered;
    FrameComposeRequest m_offeredFor;
    std::uint64_t m_offersUsed = 0;
    ComPtr<IDWriteFactory> m_writeFactory;
    std::mutex m_writeFactoryLock;
    std::set<int> m_missingPartnerFrames;
    std::mutex m_missingPartnerLock;
};

std::shared_ptr<CRFLayerRenderer> MakeSharedLayerRenderer();

// The compose step: the request's background with the layer placed on it becomes the frame
// composed so far; the previous frame is let go, also when the result is empty.
void ComposeLayer(const LayerComposeRequest& request, ComPtr<ID2D1Bitmap1>& frame);
// The bitmap placed on the frame at the offset, both premultiplied, at full opacity.
void ComposeBitmapOntoFrame(const std::shared_ptr<CDirect2DContextWrapper>& context,
                            ComPtr<ID2D1Bitmap1>& frame, ID2D1Bitmap1* bitmap, POINT offset,
                            int blendMode);
// A new target bitmap of the rectangle's size holding that part of the bitmap; what lies
// outside the bitmap stays transparent.
ComPtr<ID2D1Bitmap1> CopyBitmapRegion(const std::shared_ptr<CDirect2DContextWrapper>& context,
                                      ID2D1Bitmap1* bitmap, const RECT& rect);
// The progress of a timed filter at its local time t, for a frequency F: the position in the
// current period of 1000 / F seconds, 0 for F of 0 or below.
double TimedFilterProgress(const CTimeStamp& localTime, int frequency);
