// Three real tracks at a zoom where a second is 300 pixels (a frame 10), for the tests of the
// effect drags and drops and of the animation, behaviour and freeze-frame edits.
#pragma once

#include "TimedCommandTestSupport.h"
#include "controls/DpiScale.h"
#include "document/BehaviorPresetManager.h"
#include "document/Timeline.h"
#include "document/TimelineItems.h"
#include "document/TransitionLibraryStore.h"

#include <string>
#include <vector>

class EffectEditTest : public ThreeTrackCommandTest {
protected:
    static constexpr int kPixelsPerSecond = 300;

    void SetUp() override {
        ThreeTrackCommandTest::SetUp();
        CTimeline::GetInstance().SetZoomLevel(48);
        // The transition tiles a drag position names, as the library's list window makes them.
        CTransitionLibraryStore::Instance()->Build(nullptr);
    }
    void TearDown() override {
        CTransitionLibraryStore::DestroyInstance();
        CBehaviorPresetManager::Instance().RemoveAll();
        CTimeline::GetInstance().SetZoomLevel(40);
        ThreeTrackCommandTest::TearDown();
    }

    static size_t UndoCount() { return CCommandHistory::Instance().GetUndoCount(); }
    // One property row of the timeline, in pixels.
    static int Row() { return CDpiScale::ScaleYByStep(17); }
    static int Px(int seconds, int frames = 0) {
        return seconds * kPixelsPerSecond + frames * kPixelsPerSecond / 30;
    }
    // The clip, named for the observer and the target lists, selected or not.
    template <typename Clip>
    std::shared_ptr<Clip> Named(std::shared_ptr<Clip> clip, const std::string& name,
                                int selected = 0) {
        observer.Name(clip.get(), name);
        clip->SetSelected(selected);
        return clip;
    }
    // A still on another track, laid out on that track's row.
    std::shared_ptr<CTImage> AddOn(CTTrack& on, CTimeStamp from, CTimeStamp to) {
        auto clip = std::make_shared<CTImage>(&on, &document, item.get());
        clip->SetBegin(from);
        clip->SetEnd(to);
        on.AddChild(clip);
        clip->LayoutOnTrack(CRect(0, 0, 100000, 55));
        return clip;
    }
    std::vector<std::string> NamesOf(const CTContainer::ElementList& elements) const {
        std::vector<std::string> names;
        for (const auto& element : elements)
            names.push_back(observer.NameOf(element.get()));
        return names;
    }
    static void StorePreset(int id, int type) {
        auto preset = MakeSharedBehaviorData();
        preset->id = id;
        preset->type = type;
        preset->easingId = 3;
        preset->speed = 0.5f;
        preset->duration = 2.0f;
        CBehaviorPresetManager::Instance().AddPreset(preset);
    }
    // Marks the document unmodified and forgets what was sent and posted so far.
    void Quiet() {
        document.SetModified(0);
        rf::mfc::test::PumpMessages();
        main.log.clear();
        observer.Take();
    }
    // Nothing was recorded since Quiet: no undo entry beyond count, no mark, no post.
    void ExpectNoEdit(size_t undoCount) {
        EXPECT_EQ(CCommandHistory::Instance().GetUndoCount(), undoCount);
        EXPECT_EQ(document.IsModified(), 0);
        rf::mfc::test::PumpMessages();
        EXPECT_EQ(main.Count(kMsgDocumentChanged), 0);
    }
};
