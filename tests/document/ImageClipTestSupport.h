// Still-image clips on a track of a fresh document shown by a recording view, with the timing
// settings at hand and the program's element factories installed for the clone family.
#pragma once

#include "CaptionTestSupport.h"
#include "MediaTestSupport.h"
#include "document/ElementFactories.h"
#include "document/TImage.h"
#include "properties/AnimationProperty.h"
#include "properties/TransitionProperty.h"
#include "tests/timeline_view/RecordingTrackView.h"

#include <memory>
#include <ostream>

// Readable failures: "2s 15f 0t @30".
inline void PrintTo(const CTimeStamp& t, std::ostream* os) {
    *os << t.seconds << "s " << t.frames << "f " << t.thousandths << "t @" << t.rate;
}

// Every file probes as a picture of the size set on the prober.
class PictureProber : public IMediaProber {
public:
    bool Probe(const CMediaInfo&, CMediaProbeResult& out) override {
        out.width = width;
        out.height = height;
        out.thumbnail = thumbnail;
        return true;
    }
    int width = 640;
    int height = 360;
    CDIBPtr thumbnail;
};

class ImageClipTest : public CaptionSettingsTest {
protected:
    void SetUp() override {
        CaptionSettingsTest::SetUp();
        InstallElementFactories();
        document.NewDocument();
        document.SetView(&view);
        track = std::static_pointer_cast<CTTrack>(document.GetChildAt(1));
        item = std::make_unique<CImageInfo>(folder.File("still.png"));
        item->ProbeWith(prober);
    }
    void TearDown() override {
        document.SetView(nullptr);
        SetTrackElementFactory(nullptr);
        CaptionSettingsTest::TearDown();
    }

    void SetTiming(double imageSeconds, double animationSeconds) {
        LockedHolderGuard<CTimingOptions> guard(timing);
        guard.LockOptionsGroup()->imageDuration = imageSeconds;
        guard.LockOptionsGroup()->animationDuration = animationSeconds;
    }
    // A clip of the item over [from, to] on the track, laid out on a 55-pixel row at the top.
    std::shared_ptr<CTImage> Add(CTimeStamp from, CTimeStamp to, CMediaInfo* of = nullptr) {
        auto clip = std::make_shared<CTImage>(track.get(), &document, of ? of : item.get());
        clip->SetBegin(from);
        clip->SetEnd(to);
        track->AddChild(clip);
        clip->LayoutOnTrack(CRect(0, 0, 100000, 55));
        return clip;
    }
    // A committed transition of that duration on the clip's side.
    static std::shared_ptr<CTransitionProperty> AddTransition(CTElement& clip, int direction,
                                                              CTimeStamp duration) {
        CPropertyController& controller = *clip.GetPropertyController();
        auto half = std::dynamic_pointer_cast<CTransitionProperty>(
            CPropertyController::CreateProperty(&controller, kTransitionPropertyType, 10));
        half->SetDirection(direction);
        half->SetPending(0);
        half->ApplyDuration(duration);
        if (direction == CTransitionProperty::kBegin)
            controller.GetTransitionController()->SetBegin(half);
        else
            controller.GetTransitionController()->SetEnd(half);
        return half;
    }
    // An animation range of the clip over [from, to].
    static std::shared_ptr<CAnimationProperty> AddAnimation(CTElement& clip, CTimeStamp from,
                                                            CTimeStamp to) {
        CPropertyController& controller = *clip.GetPropertyController();
        auto range = std::make_shared<CAnimationProperty>(&controller, 0);
        range->SetRange(from, to);
        range->UpdateRelativeTimes();
        controller.AddAnimation(range);
        return range;
    }
    // A point of the range's drawn shape that is on no handle, or on a handle.
    static POINT FindAnimationPoint(CAnimationProperty& range, bool onHandle) {
        const CRect bar = range.GetBarRect();
        for (int x = bar.left; x < bar.right; ++x)
            for (int y = bar.top; y < bar.bottom; ++y)
                if (range.HitTestShape({x, y}) && range.HitTest({x, y}) == onHandle)
                    return {x, y};
        ADD_FAILURE() << "no such point on the range";
        return {};
    }
    static CTransitionProperty* TransitionAt(const CTElement& clip, int direction) {
        return clip.GetPropertyController()->GetTransitionAt(direction).get();
    }

    ScratchFolder folder;
    PictureProber prober;
    RecordingTrackView view;
    // The items outlive the document, whose clips point at them.
    std::unique_ptr<CImageInfo> item;
    CTDocument document;
    std::shared_ptr<CTTrack> track;
};
