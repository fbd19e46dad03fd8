// Audio and video clips on a track of a fresh document shown by a recording view, with the
// program's element factories for the clone family and probers that describe the files as a
// test wants.
#pragma once

#include "ImageClipTestSupport.h"
#include "document/ElementHitRecord.h"
#include "document/TAudio.h"
#include "document/TVideo.h"
#include "properties/FreezeFrameProperty.h"
#include "properties/ImageProperty.h"
#include "properties/PropertyTypes.h"

// Every file probes as a video of the set size, rotation and length, with or without sound.
class VideoProber : public IMediaProber {
public:
    bool Probe(const CMediaInfo&, CMediaProbeResult& out) override {
        out.duration = seconds;
        out.width = width;
        out.height = height;
        out.rotation = rotation;
        out.hasAudio = sound;
        out.sound.duration = seconds;
        if (thumbnail)
            out.thumbnail = thumbnail;
        return true;
    }
    double seconds = 20.0;
    int width = 1920;
    int height = 1080;
    int rotation = 0;
    bool sound = true;
    CDIBPtr thumbnail;
};

class SoundClipTest : public ImageClipTest {
protected:
    void SetUp() override {
        ImageClipTest::SetUp();
        sound = std::make_unique<CAudioInfo>(folder.File("voice.wav"));
        CMediaProbeResult facts;
        facts.duration = 20.0;
        facts.hasAudio = true;
        sound->CMediaInfo::RefreshFileState();
        sound->TakeProbeResult(facts);
        video = MakeVideo("clip.mp4");
    }
    void TearDown() override {
        ClearTrack();
        ImageClipTest::TearDown();
    }
    void ClearTrack() {
        while (track->GetChildCount() > 0)
            track->RemoveChildAt(0);
    }
    std::unique_ptr<CVideoInfo> MakeVideo(const std::string& name) {
        auto item = std::make_unique<CVideoInfo>(folder.File(name));
        item->ProbeWith(videoProber);
        return item;
    }
    // A clip of the item over [from, to] playing the source from `in`, laid out on a 55-pixel
    // row at the top.
    template <class Clip>
    std::shared_ptr<Clip> Place(CMediaInfo* of, CTimeStamp from, CTimeStamp to,
                                CTimeStamp in = {}) {
        auto clip = std::make_shared<Clip>(track.get(), &document, of);
        clip->SetBegin(from);
        clip->SetEnd(to);
        clip->SetInPoint(in);
        clip->SetInternalEnd(in.Plus(to.Minus(from)));
        track->AddChild(clip);
        clip->LayoutOnTrack(CRect(0, 0, 100000, 55));
        return clip;
    }
    std::shared_ptr<CTAudio> AddAudio(CTimeStamp from, CTimeStamp to, CTimeStamp in = {}) {
        return Place<CTAudio>(sound.get(), from, to, in);
    }
    std::shared_ptr<CTVideo> AddVideo(CTimeStamp from, CTimeStamp to, CTimeStamp in = {},
                                      CMediaInfo* of = nullptr) {
        return Place<CTVideo>(of ? of : video.get(), from, to, in);
    }
    static std::shared_ptr<CFreezeFrameProperty> AddFreeze(CTElement& clip, CTimeStamp from,
                                                           CTimeStamp to) {
        CPropertyController& controller = *clip.GetPropertyController();
        auto freeze = std::dynamic_pointer_cast<CFreezeFrameProperty>(
            CPropertyController::CreateProperty(&controller, kFreezeFrameType, -1));
        freeze->SetRange(from, to);
        controller.m_freezeFrameController->AddFreezeFrame(freeze);
        return freeze;
    }

    VideoProber videoProber;
    std::unique_ptr<CAudioInfo> sound;
    std::unique_ptr<CVideoInfo> video;
};
