/*
 * Fetches the pictures that transitions need from the neighbouring clip into the main frame cache.
 * For an element and a direction, a helper works out which frame that is and returns it by value
 * as a cache key and a box. The helper gives up the transition lock when it returns, so the slow
 * decode that follows does not hold it.
 */
#include "library/DecodeMediaThread.h"

#include "document/ElementTypes.h"
#include "document/FrameCacheKey.h"
#include "document/MainFrameCache.h"
#include "document/TMedia.h"
#include "platform/win/DebugOutput.h"
#include "properties/PropertyController.h"
#include "properties/TransitionLock.h"
#include "properties/TransitionProperty.h"

namespace {

struct BoundaryFrame {
    bool hasTransition = false;
    bool suitable = false; // the clip across the cut is a still or a video
    CFrameKey key;
    SIZE box{};
};

// The frame the transition of the element in that direction needs from the clip across the
// cut: the partner's last frame (begin transition) or first frame (end transition).
BoundaryFrame FrameAcrossCut(const CTElement& element, int direction) {
    BoundaryFrame frame;
    // Held until the function returns, because the partner and owner pointers below are followed
    // without references of their own.
    const auto held = LockTransitions();
    const CPropertyController* controller = element.GetPropertyController();
    const std::shared_ptr<CTransitionProperty> transition =
        controller ? controller->GetTransitionAt(direction) : nullptr;
    if (!transition)
        return frame;
    frame.hasTransition = true;
    const CTransitionProperty* partner = transition->FindPartnerTransition();
    const CTElement* owner =
        partner && partner->GetOwner() ? partner->GetOwner()->GetOwner() : nullptr;
    const auto* clip = dynamic_cast<const CTMedia*>(owner);
    // A transition without a partner ends here too: the cast of a null owner gives null, so
    // hasTransition is true and suitable stays false.
    if (!clip || (clip->GetType() != kElementImage && clip->GetType() != kElementVideo))
        return frame;
    frame.suitable = true;
    // A still keeps this default time in both directions.
    CTimeStamp time;
    if (clip->GetType() == kElementVideo) {
        if (direction == CTransitionProperty::kBegin) {
            CTimeStamp last = CTimeStamp().ConvertedToRateOf(clip->GetInternalEnd());
            // The internal end lies one frame past the last picture: an end at frame 100 gives
            // frame 99.
            last.Subtract(last, CTimeStamp::OneFrame());
            time = last;
        } else {
            time = clip->GetInPoint();
        }
    }
    const std::uint64_t working = clip->GetWorkingSize();
    frame.key = MakeFrameKey(clip->GetMediaId(), time);
    // The low 32 bits are the width and the high 32 the height: 1920 below and 1080 above give a
    // box of 1920 by 1080.
    frame.box = SIZE{int(std::uint32_t(working)), int(std::uint32_t(working >> 32))};
    return frame;
}

} // namespace

void DecodeMediaThread(std::vector<std::shared_ptr<CTElement>> elements) {
    const std::shared_ptr<CMediaFrameCacheManager> cache = GetMainFrameCache();
    for (auto it = elements.rbegin(); cache && it != elements.rend(); ++it) {
        if (!*it)
            continue;
        // The begin side goes first, so an unsuitable partner there also keeps the end side from
        // being decoded, while a side without a transition does not.
        for (const int direction : {CTransitionProperty::kBegin, CTransitionProperty::kEnd}) {
            BoundaryFrame frame = FrameAcrossCut(**it, direction);
            if (!frame.hasTransition)
                continue;
            // A partner that is no picture ends this element's turn.
            if (!frame.suitable)
                break;
            if (CMediaFrameCacheManager::DecodeAndCache(*cache, frame.key, frame.box) !=
                CMediaFrameCacheManager::kNotDecoded)
                InvalidateCanvas();
            else
                OutputDebugStringW(L"Transition frame decode: a boundary frame was not decoded.\n");
        }
    }
    // These may be the last references to elements removed from the timeline meanwhile; such
    // elements are destroyed here, on this thread.
    elements.clear();
    OutputDebugStringW(L"Transition frame decode: done.\n");
}
