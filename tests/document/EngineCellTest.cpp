/*
 * Checks which calls a clip makes on an engine cell and its media, in what order and with what
 * values. A test builds a MediaClip through the fixture, lets it fill a FakeCell, then reads the
 * shared call list or the fields the fakes stored. The call list, the made media and the failure
 * switch live for the whole program, so SetUp puts them back before each test. The last test
 * leaves cells aside and calls the gain callback directly with a clip as its context.
 */
#include "document/EngineCell.h"

#include "FakeEngineCell.h"
#include "TestElements.h"
#include "properties/PropertyController.h"

#include <json/value.h>
#include <string>
#include <utility>

namespace {

// These are references to the fakes' own lists and switch, so a change made here is what the
// factory and the recording setters see.
std::vector<std::string>& g_cellCalls = FakeEngineCalls();
std::vector<std::unique_ptr<FakeCellMedia>>& g_cellMedia = FakeEngineMedia();
bool& g_cellMediaFails = FakeEngineMediaFails();

} // namespace

namespace {

// A clip of one media kind that fills its cell the way that kind does.
class MediaClip : public TestClip {
public:
    MediaClip(CTDocument* document, int type, CMediaCellRequest request, bool mediaClip = true)
        : TestClip(nullptr, document, type), m_request(std::move(request)), m_media(mediaClip) {}
    CMediaCellRequest& Request() { return m_request; }
    // Captions return before the media flag is looked at, so they touch nothing whatever the flag
    // says. Media clips go through FillMediaEngineCell, whose bool result is dropped here; a test
    // that needs it calls that function itself. The rest take the base class path.
    void FillEngineCell(QorVE::layer::QorVECell& cell) override {
        if (m_type == kElementCaption)
            return;
        if (m_media)
            FillMediaEngineCell(*this, cell, m_request);
        else
            CTElement::FillEngineCell(cell);
    }

private:
    // The clip's own copy, filled from a by-value parameter. Changing the caller's request after
    // construction has no effect here, so later changes go through Request().
    CMediaCellRequest m_request;
    bool m_media;
};

class EngineCellTest : public ModelTest {
protected:
    void SetUp() override {
        // The base fixture is set up first. Without the clearing below, calls and media from an
        // earlier test would still be in the lists and the exact comparisons would fail.
        ModelTest::SetUp();
        g_cellCalls.clear();
        g_cellMedia.clear();
        g_cellMediaFails = false;
    }

    // Places the clip at 2:00 to 5:15 on the timeline and 1:00 to 4:15 in its source. At 30 frames
    // a second both spans are 105 frames, which is the 3:15 the tests expect as cell duration and
    // as media duration.
    std::shared_ptr<MediaClip> Make(int type, CMediaCellRequest request, bool media = true) {
        auto clip = std::make_shared<MediaClip>(&document, type, std::move(request), media);
        clip->SetBegin({2, 0});
        clip->SetEnd({5, 15});
        clip->SetInPoint({1, 0});
        clip->SetInternalEnd({4, 15});
        return clip;
    }

    // A fixture member, so it outlives the clips that hold a pointer to it, which are locals of
    // the test bodies.
    CTDocument document;
};

TEST_F(EngineCellTest, AudioClipFillsKindThreeWithItsGainCallback) {
    CMediaCellRequest request;
    request.kind = QorVE::layer::kMediaKindAudio;
    request.path = L"/media/voice.wav";
    request.gainCallback = true;
    auto clip = Make(kElementAudio, request);
    FakeCell cell;
    clip->FillEngineCell(cell);
    // The whole list is compared, so a missing, extra or reordered call fails the test; a
    // cell.rotation or cell.freeze entry would too. The media is attached to the cell before its
    // kind, path and times are set.
    const std::vector<std::string> expected = {"cell.media",
                                               "media.kind 3",
                                               "cell.gain",
                                               "cell.context",
                                               "cell.speed 1.000000",
                                               "media.path",
                                               "media.in 1:0:0@30",
                                               "media.duration 3:15:0@30",
                                               "cell.id " + std::to_string(clip->GetID()),
                                               "cell.begin 2:0:0@30",
                                               "cell.duration 3:15:0@30"};
    EXPECT_EQ(g_cellCalls, expected);
    // The context has to be the clip, because AudioGainCallback is handed this pointer and reads
    // the volume envelope from it.
    EXPECT_EQ(cell.context, clip.get());
    // Stops the test here if no media was made, since the next lines index the list.
    ASSERT_EQ(g_cellMedia.size(), 1u);
    EXPECT_EQ(g_cellMedia[0]->path, L"/media/voice.wav");
    // The count starts at 1 for the creator, goes to 2 when the cell takes the media, and returns
    // to 1 once the filling code releases its own reference.
    EXPECT_EQ(g_cellMedia[0]->refs, 1u) << "only the cell's reference is left";
}

TEST_F(EngineCellTest, VideoClipFillsRotationSpeedAndFreezeFrames) {
    CMediaCellRequest request;
    request.kind = QorVE::layer::kMediaKindVideoWithGain;
    request.path = L"/media/clip.mp4";
    request.gainCallback = true;
    request.setRotation = true;
    request.rotation = 90;
    auto clip = Make(kElementVideo, request);
    auto controller = std::make_unique<CPropertyController>(clip.get());
    auto layer = std::make_shared<CPropertyLayer>(32);
    auto speed = std::make_shared<CClipSpeedProperty>();
    speed->m_speedFactor = 1.5;
    layer->m_properties.push_back(speed);
    controller->m_layers.push_back(layer);
    controller->m_freezeFrameController = std::make_unique<CFreezeFramePropertyController>();
    auto freeze = std::make_shared<CFreezeFrameProperty>();
    // The freeze runs from 3:00 to 4:10, frames 90 to 130, so the cell should get position 3:00
    // and a length of 40 frames, 1:10.
    freeze->m_begin = CTimeStamp(3, 0);
    freeze->m_end = CTimeStamp(4, 10);
    controller->m_freezeFrameController->m_freezeFrames.push_back(freeze);
    // Set through Request() because Make has already copied the request. The raw pointer stays
    // good after the next line: moving the unique_ptr hands over ownership but leaves the
    // controller, and the freeze frame controller inside it, at the same address.
    clip->Request().freezeFrames = controller->m_freezeFrameController.get();
    clip->Give(std::move(controller));

    FakeCell cell;
    clip->FillEngineCell(cell);
    EXPECT_EQ(g_cellMedia.at(0)->kind, QorVE::layer::kMediaKindVideoWithGain);
    EXPECT_EQ(cell.rotation, 90u);
    EXPECT_DOUBLE_EQ(cell.speed, 1.5);
    ASSERT_EQ(cell.freezeFrames.size(), 1u);
    EXPECT_EQ(ShowEngineTime(cell.freezeFrames[0].position), "3:0:0@30");
    EXPECT_EQ(ShowEngineTime(cell.freezeFrames[0].length), "1:10:0@30");
    EXPECT_NE(cell.gain, nullptr);
}

TEST_F(EngineCellTest, StillImageFillsKindSixWithoutGain) {
    CMediaCellRequest request;
    request.kind = QorVE::layer::kMediaKindStillImage;
    request.path = L"/media/photo.png";
    auto clip = Make(kElementImage, request);
    FakeCell cell;
    clip->FillEngineCell(cell);
    EXPECT_EQ(g_cellMedia.at(0)->kind, QorVE::layer::kMediaKindStillImage);
    // The request leaves gainCallback at its default, so neither the callback nor its context is
    // set and both keep the fake's null.
    EXPECT_EQ(cell.gain, nullptr);
    EXPECT_EQ(cell.context, nullptr);
    EXPECT_EQ(cell.media, g_cellMedia[0].get());
    EXPECT_EQ(ShowEngineTime(g_cellMedia[0]->duration), "3:15:0@30");
}

TEST_F(EngineCellTest, AnnotationPassesOnlyItsIdentifierAndTimes) {
    auto clip = Make(kElementAnnotation, {}, false);
    FakeCell cell;
    clip->FillEngineCell(cell);
    // No cell.media and no cell.speed: with the media flag off, the base class fill passes just
    // these three values.
    const std::vector<std::string> expected = {"cell.id " + std::to_string(clip->GetID()),
                                               "cell.begin 2:0:0@30", "cell.duration 3:15:0@30"};
    EXPECT_EQ(g_cellCalls, expected);
    EXPECT_TRUE(g_cellMedia.empty());
}

TEST_F(EngineCellTest, CaptionPassesNothing) {
    auto clip = Make(kElementCaption, {}, false);
    FakeCell cell;
    clip->FillEngineCell(cell);
    EXPECT_TRUE(g_cellCalls.empty());
}

TEST_F(EngineCellTest, MissingCellMediaStillGivesTheTimes) {
    g_cellMediaFails = true;
    CMediaCellRequest request;
    request.kind = QorVE::layer::kMediaKindAudio;
    auto clip = Make(kElementAudio, request);
    FakeCell cell;
    // Called directly to see the result: false reports the missing media, yet the begin time must
    // still reach the cell.
    EXPECT_FALSE(FillMediaEngineCell(*clip, cell, request));
    EXPECT_EQ(cell.media, nullptr);
    EXPECT_EQ(ShowEngineTime(cell.begin), "2:0:0@30");
}

TEST_F(EngineCellTest, GainFollowsTheVolumeEnvelope) {
    auto clip = Make(kElementAudio, {});
    // Both fallbacks give a gain of 1, which leaves the sound as it is. The second has to run
    // before Give, while the clip still has no controller.
    EXPECT_FLOAT_EQ(AudioGainCallback({}, nullptr), 1.0f);
    EXPECT_FLOAT_EQ(AudioGainCallback({}, clip.get()), 1.0f) << "no envelope";
    auto controller = std::make_unique<CPropertyController>(clip.get());
    controller->m_audioProperty = std::make_shared<CAudioProperty>();
    Json::Value points(Json::arrayValue);
    // Timestamps are frame numbers: at 30 a second, 30 is 1 s and 90 is 3 s. At 2 s, frame 60, the
    // gain is 100 + (60 - 30) / (90 - 30) * (50 - 100) = 75 percent. The clip begins at 2 s, so
    // the expected 0.75 also shows that its begin is not subtracted from the time.
    for (const auto& [frames, percent] : {std::pair{30, 100}, std::pair{90, 50}}) {
        Json::Value point(Json::objectValue);
        point["timestamp"] = frames;
        point["percent"] = percent;
        points.append(point);
    }
    controller->m_audioProperty->Load(points);
    clip->Give(std::move(controller));
    struct Case {
        QorVE::VETimeStamp t;
        float gain;
    } const cases[] = {
        {{0, 0, 0, 30}, 1.0f},  // before the first point: unchanged
        {{1, 0, 0, 30}, 1.0f},  // on the first point: 100 %
        {{2, 0, 0, 30}, 0.75f}, // half way: 75 %
        {{3, 0, 0, 30}, 0.5f},  // the last point from here on
        {{9, 0, 0, 30}, 0.5f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(ShowEngineTime(c.t));
        EXPECT_FLOAT_EQ(AudioGainCallback(c.t, clip.get()), c.gain);
    }
}

} // namespace
