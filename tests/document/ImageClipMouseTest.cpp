// The still-image clip's answers to the track view's mouse: the cases every visual clip answers
// alike.
#include "ImageClipTestSupport.h"
#include "VisualClipMouseCases.h"

namespace {

class StillImageKind : public ImageClipTest {
protected:
    using Clip = CTImage;
    static constexpr bool kBeginTipAtLeft = true;
    std::shared_ptr<CTImage> AddClip(CTimeStamp from, CTimeStamp to) { return Add(from, to); }
};

class ImageMouseTest : public visual_clip_mouse::VisualClipMouseCases<StillImageKind> {};

// The key frame at the playhead is marked whenever the press selects the clip.
TEST_F(ImageMouseTest, APressThatSelectsTheClipMarksTheKeyFrameAtThePlayhead) {
    const struct {
        const char* what;
        int selectedBefore;
        unsigned flags;
        int marked;
    } cases[] = {
        {"a plain press on an unselected clip", 0, visual_clip_mouse::kNone, 1},
        {"a plain press on a selected clip", 1, visual_clip_mouse::kNone, 0},
        {"a Ctrl press on an unselected clip", 0, visual_clip_mouse::kCtrl, 1},
    };
    auto range = AddAnimation(*clip, {11, 0}, {12, 0});
    Relayout();
    document.GetPlayhead()->SetTime({13, 0});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        document.SetSelected(0);
        clip->SetSelected(c.selectedBefore);
        range->SetKeyMarked(0);
        EXPECT_EQ(clip->OnLButtonDown(body, c.flags), 1);
        EXPECT_EQ(range->IsKeyMarked(), c.marked);
    }
}

} // namespace

namespace visual_clip_mouse {
INSTANTIATE_TYPED_TEST_SUITE_P(StillImage, VisualClipMouseCases, StillImageKind);
} // namespace visual_clip_mouse
