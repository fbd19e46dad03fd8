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

} // namespace

namespace visual_clip_mouse {
INSTANTIATE_TYPED_TEST_SUITE_P(StillImage, VisualClipMouseCases, StillImageKind);
} // namespace visual_clip_mouse
