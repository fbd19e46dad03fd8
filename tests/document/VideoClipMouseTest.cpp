/*
 * Runs the mouse cases shared by visual clips on video clips and adds two that concern video
 * alone: the sound envelope's editing state and the thumbnail taken from the frame cache.
 * VideoKind tells the shared cases which clip type to use and how to add one, and the last lines
 * of the file instantiate them for it.
 */
#include "SoundClipTestSupport.h"
#include "VisualClipMouseCases.h"
#include "document/CurrentDocument.h"
#include "document/ElementHitRecord.h"
#include "document/FrameCacheKey.h"
#include "document/MediaFrameCacheManager.h"
#include "document/MediaInfoManager.h"
#include "document/TimelineItems.h"
#include "imaging/DIBFactory.h"
#include "properties/FilterProperty.h"
#include "properties/LayerProperty.h"

namespace {

using visual_clip_mouse::kNone;

class VideoKind : public SoundClipTest {
protected:
    using Clip = CTVideo;
    static constexpr bool kBeginTipAtLeft = false;
    std::shared_ptr<CTVideo> AddClip(CTimeStamp from, CTimeStamp to) { return AddVideo(from, to); }
};

// The presses of the cases every visual clip answers alike, with the envelope's editing in front
// of them.
class VideoMouseTest : public visual_clip_mouse::VisualClipMouseCases<VideoKind> {};

TEST_F(VideoMouseTest, SelectingLeavesTheEnvelopeClosedAndDeselectingClosesIt) {
    clip->SetSelected(1);
    EXPECT_EQ(clip->IsEnvelopeEditing(), 0);
    // Selecting did not open the envelope, so it is opened here through the audio property.
    clip->GetAudioProperty()->SetEnvelopeEditing(1);
    // A plain release keeps the editing as it was.
    view.buttonDownPoint = body;
    // The press and release are at one point, so no drag takes place between them.
    EXPECT_EQ(clip->OnLButtonDown({1250, 45}, kNone), 1);
    EXPECT_EQ(clip->OnLButtonUp({1250, 45}, kNone), 1);
    EXPECT_EQ(clip->IsEnvelopeEditing(), 1);
    clip->SetSelected(0);
    EXPECT_EQ(clip->IsEnvelopeEditing(), 0);
}

TEST_F(VideoMouseTest, InTheCurrentDocumentTheClipTakesItsCachedThumbnail) {
    // The clip's thumbnail box follows the item's thumbnail: one of the video's proportions.
    CreateDIBFactory();
    CMediaProbeResult facts = video->GetProbeResult();
    facts.thumbnail = GetDIBFactory()->GetDIB(160, 90, 32, 0, nullptr, nullptr, FALSE, 0);
    video->TakeProbeResult(std::move(facts));
    // The item's thumbnail has just changed its proportions, and the clip's box is computed from
    // it.
    clip->LayoutThumbnailRect();
    const HBITMAP own = clip->GetThumbnail();
    video->SetId(3);
    // The cache is looked up by item id and in-point, so these two values have to match the key
    // inserted below.
    clip->SetInPoint({1, 0});
    CreateDIBFactory();
    document.GetMediaInfoManager()->GetThumbnailCache()->Insert(
        MakeFrameKey(3, {1, 0}),
        GetDIBFactory()->GetDIB(80, 45, 32, 0, nullptr, nullptr, FALSE, 0));
    // The frame is already in the cache, but outside the current document the clip keeps showing
    // the item's own thumbnail.
    SetCurrentDocument(nullptr);
    EXPECT_EQ(clip->IsInCurrentDocument(), 0);
    EXPECT_EQ(clip->GetThumbnail(), own);
    SetCurrentDocument(&document);
    EXPECT_EQ(clip->IsInCurrentDocument(), 1);
    // The bitmap taken while the document was current stays with the clip afterwards.
    SetCurrentDocument(nullptr);
    EXPECT_NE(clip->GetThumbnail(), nullptr);
    EXPECT_NE(clip->GetThumbnail(), own);

    view.view = CRect(0, 46, 2000, 300);
    view.ClearRecord();
    clip->RepaintThumbnail();
    ASSERT_EQ(view.invalidated.size(), 1u);
    EXPECT_EQ(view.invalidated[0], clip->ContentToClient(clip->GetThumbnailRect()));
    // Scrolls the clip far out of the view, where a repaint request must invalidate nothing.
    document.SetScroll(100000, 0);
    view.ClearRecord();
    clip->RepaintThumbnail();
    EXPECT_TRUE(view.invalidated.empty()) << "out of the view";
    document.GetMediaInfoManager()->StopWorkers();
}

} // namespace

namespace visual_clip_mouse {
// The macro refers to names that the suite's registration generates in this namespace, so it has
// to be expanded here.
INSTANTIATE_TYPED_TEST_SUITE_P(Video, VisualClipMouseCases, VideoKind);
} // namespace visual_clip_mouse
