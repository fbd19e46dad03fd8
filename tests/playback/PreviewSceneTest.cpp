// The preview's scene: the fit of pictures on the display area and the groups and layers taken
// from the document.
#include "playback/PreviewScene.h"

#include "canvas/RFLayer.h"
#include "canvas/RFMultiLayerManager.h"
#include "document/CurrentDocument.h"
#include "document/ElementFactories.h"
#include "document/TCaption.h"
#include "document/TDocument.h"
#include "document/TTrack.h"
#include "imaging/DIB.h"
#include "imaging/DIBFactory.h"
#include "tests/document/MediaTestSupport.h"

#include <gtest/gtest.h>
#include <set>

namespace {

// The scale is a whole number of ten-thousandths, rounded down, and the offset centres the scaled
// picture. For 640 x 360 in a box of 1280 x 720 the scale is 20000, and on 1920 x 1080 the rest is
// (1920 - 1280) / 2 = 320 and (1080 - 720) / 2 = 180.
TEST(ComputeFitScale, FitsGrowsCoversAndCentres) {
    const struct {
        const char* name;
        SIZE image, box;
        // In these cases 1 fits the picture into the box and 0 covers the display, where the box
        // is left at 0 x 0.
        int mode;
        SIZE display;
        int numerator;
        // Negative where the picture is larger than the display. Covering 1080 x 1920 with 1920 x
        // 1080 takes 1920 / 1080 = 1.7777; the width becomes 3413, and (1080 - 3413) / 2 is -1166
        // when cut towards zero.
        POINT offset;
    } cases[] = {
        {"a 4K photo reduced to the working size fits 1:1",
         {1920, 1080},
         {3840, 2160},
         1,
         {1920, 1080},
         10000,
         {0, 0}},
        {"a 720p photo stays 1:1, centred",
         {1280, 720},
         {1280, 720},
         1,
         {1920, 1080},
         10000,
         {320, 180}},
        {"a small image grows to its box",
         {640, 360},
         {1280, 720},
         1,
         {1920, 1080},
         20000,
         {320, 180}},
        {"a box reaching the display fits inside it",
         {1000, 500},
         {1920, 500},
         1,
         {1920, 1080},
         19200,
         {0, 60}},
        {"cover takes the larger ratio", {1920, 1080}, {0, 0}, 0, {1080, 1920}, 17777, {-1166, 0}},
        {"cover of an overlay on 1280 x 720", {1920, 1080}, {0, 0}, 0, {1280, 720}, 6666, {0, 0}},
        {"an empty image keeps 1:1", {0, 0}, {100, 100}, 1, {1920, 1080}, 10000, {960, 540}},
    };
    // The box that reaches the display's width is fitted to the display instead: 1000 x 500 takes
    // the smaller of 1920 / 1000 and 1080 / 500, so 19200, and its height of 960 leaves 60 above.
    // The 500 of the box's height sets no limit there.
    for (const auto& c : cases) {
        const FitScale fit = ComputeFitScale(c.image, c.box, c.mode, c.display);
        EXPECT_EQ(fit.numerator, c.numerator) << c.name;
        EXPECT_EQ(fit.denominator, 10000) << c.name;
        EXPECT_EQ(fit.offset.x, c.offset.x) << c.name;
        EXPECT_EQ(fit.offset.y, c.offset.y) << c.name;
    }
}

class ScenePlanTest : public ::testing::Test {
protected:
    void SetUp() override {
        CreateDIBFactory();
        InstallElementFactories();
        // The current document is a plain pointer to the fixture's member, so TearDown clears it
        // before that member is destroyed.
        SetCurrentDocument(&document);
        // The tracks the document starts with are removed, so that group numbers depend just on
        // what a test adds. The one track added afterwards takes the first place, which gives no
        // group.
        while (document.GetChildCount() > 0)
            document.RemoveChildAt(0);
        document.AddChild(CreateTrackElement(&document, 1));
    }
    void TearDown() override { SetCurrentDocument(nullptr); }
    // Appends, so each further track lies lower in the picture and moves the groups of the earlier
    // ones up by one.
    std::shared_ptr<CTTrack> AddTrack() {
        auto track = CreateTrackElement(&document, 0);
        document.AddChild(track);
        return track;
    }
    // All captions cover the same two seconds. Two on one track therefore overlap, and each still
    // gets a layer of its own.
    void AddCaption(CTTrack& track) {
        auto caption = std::make_shared<CTCaption>(&track, &document);
        caption->SetBegin(CTimeStamp(0, 0));
        caption->SetEnd(CTimeStamp(2, 0));
        track.AddChild(caption);
    }
    CTDocument document;
};

TEST_F(ScenePlanTest, GroupsFollowTheTracksFromTheLastAndDisabledTracksStayEmpty) {
    const auto top = AddTrack();
    const auto middle = AddTrack();
    const auto bottom = AddTrack();
    AddCaption(*top);
    AddCaption(*top);
    AddCaption(*middle);
    AddCaption(*bottom);
    // Disabled after its caption was added, so the empty group below comes from the switch and not
    // from an empty track.
    middle->SetEnabled(0);
    const std::shared_ptr<ScenePlan> plan = TakeScenePlan(document, SIZE{1920, 1080});
    ASSERT_TRUE(plan);
    EXPECT_FALSE(plan->empty);
    // The groups count from the last track: bottom is 0, middle 1, top 2.
    CRFMultiLayerManager& scene = *plan->scene;
    ASSERT_EQ(scene.GetGroupCount(), 3);
    EXPECT_EQ(scene.GetTrackGroup(0)->layers.size(), 1u) << "the last track is group 0";
    EXPECT_EQ(scene.GetTrackGroup(1)->layers.size(), 0u) << "disabled: a group, no layers";
    EXPECT_EQ(scene.GetTrackGroup(2)->layers.size(), 2u);
    EXPECT_TRUE(scene.GetTrackGroup(2)->layers[0]->IsTextLayer());
    EXPECT_TRUE(plan->stills.empty());
}

TEST_F(ScenePlanTest, LayersWaitingForTheirPicturesShareOneBlankOfEachSize) {
    // 600 clips of 1920 x 1080 placeholders held about 5 GB when each had its own.
    constexpr int kClips = 600;
    // Three tracks of 200 clips, each clip a second long and starting where the one before ends.
    for (int t = 0; t < 3; ++t) {
        const auto track = AddTrack();
        for (int i = 0; i < kClips / 3; ++i) {
            auto clip = std::make_shared<TestKeyedClip>(track.get(), &document, kElementOverlay,
                                                        nullptr, 0);
            clip->SetBegin(CTimeStamp(i, 0));
            clip->SetEnd(CTimeStamp(i + 1, 0));
            track->AddChild(clip);
        }
    }
    const std::shared_ptr<ScenePlan> plan = TakeScenePlan(document, SIZE{1920, 1080});
    ASSERT_TRUE(plan);
    // Collects the addresses of the pictures, so layers that share one image add a single entry.
    std::set<const void*> pictures;
    std::size_t layers = 0;
    for (const auto& layer : plan->scene->GetAllLayers()) {
        const CDIBPtr image = layer->GetImage(0);
        ASSERT_TRUE(image);
        EXPECT_EQ(image->GetSize().cx, 1920);
        pictures.insert(image.Get());
        ++layers;
    }
    // The layer count is checked too, because one shared picture would prove little if layers were
    // missing.
    EXPECT_EQ(layers, std::size_t{kClips});
    EXPECT_EQ(pictures.size(), 1u);
}

// With nothing to show, the caller still gets a plan and a scene, marked empty, and not a null
// pointer.
TEST_F(ScenePlanTest, OnlyTheFirstTrackGivesAnEmptyScene) {
    const std::shared_ptr<ScenePlan> plan = TakeScenePlan(document, SIZE{1920, 1080});
    ASSERT_TRUE(plan);
    EXPECT_TRUE(plan->empty);
    EXPECT_EQ(plan->scene->GetGroupCount(), 0);
}

} // namespace
