// The video item's sound part and thumbnail, probed through the engine from files the engine's
// test-media writer makes.
#include "MediaTestSupport.h"
#include "document/EngineMediaProber.h"
#include "document/FrameCacheKey.h"
#include "document/MediaFrameCacheManager.h"
#include "document/MediaInfoManager.h"
#include "engine_api/Engine.h"
#include "imaging/DIB.h"
#include "imaging/DIBFactory.h"
#include "platform/win/TextConversion.h"
#include "tests/engine/TestMediaWriter.h"

#include <fstream>

namespace {

// These tests run real engine probes on small media files. Write makes a file in the fixture's
// folder, Probe turns it into an item with an id from the document's list and probes it on the
// spot, and the tests then read the item's state, sound part and thumbnail. Probe does not put the
// item in the bin, so a test that looks ids up in the document must call AddItems itself. The
// import test uses neither Probe nor a document: it gives a bin its own prober and follows the
// items from import to Load.
class VideoItemTest : public MediaTest {
protected:
    void SetUp() override {
        MediaTest::SetUp();
        // The DIB factory is made before each test body, ahead of the thumbnails that the probes
        // produce.
        CreateDIBFactory();
    }
    // The file, or empty when its encoders are missing.
    std::string Write(const std::string& name, bool sound, int rotation = 0, bool video = true) {
        rf::testmedia::MediaSpec spec;
        spec.withVideo = video;
        // 30 frames at the rate of 30.0 that the import test expects make one second, which agrees
        // with the sound durations of 1.0 s checked below.
        spec.frameCount = 30;
        spec.withSound = sound;
        spec.rotation = rotation;
        const std::string path = folder.path + "/" + name;
        std::string reason;
        // The reason for a failure goes no further than this method; a caller sees only the empty
        // path, which RF_REQUIRE_PATH turns into a skip.
        return rf::testmedia::WriteMedia(path, spec, &reason) ? path : std::string();
    }
    // Made in the document's media bin and probed through the main engine instance.
    std::shared_ptr<CVideoInfo> Probe(CTDocument& document, const std::string& path) {
        CMediaInfoManager::ItemList items;
        std::vector<CString> rejected;
        document.GetMediaInfoManager()->CreateItemsForFiles({CString(Utf8ToWide(path).c_str())}, 0,
                                                            items, rejected);
        // A refused file leaves the list empty. The null pointer returned then, like the one from
        // a failed cast below, stops the caller at its ASSERT_TRUE.
        if (items.empty())
            return {};
        auto video = std::dynamic_pointer_cast<CVideoInfo>(items[0]);
        // The result is not passed on: the tests read the load state right after this call, so the
        // probe has to be finished when it returns.
        if (video)
            video->ProbeWith(engineProber);
        return video;
    }
    // Built with the fixture object, so before SetUp runs, and new for each test. The same prober
    // serves the first probe and the repeated one.
    CEngineMediaProber engineProber{QorVE::GetQorVedioEngine(QorVE::kEngineModelMain), nullptr};
};

// This has to be a macro: GTEST_SKIP returns from the function it stands in, so inside a helper it
// would leave only the helper and the test would go on with an empty path. In a loop it ends the
// whole test, not just the current case.
#define RF_REQUIRE_PATH(path)                                                                      \
    do {                                                                                           \
        if ((path).empty())                                                                        \
            GTEST_SKIP() << "test media could not be written (encoder missing)";                   \
    } while (0)

TEST_F(VideoItemTest, AFileWithSoundGetsASoundPartWithTheNextIdOfTheList) {
    const std::string path = Write("with-sound.mp4", true);
    RF_REQUIRE_PATH(path);
    CTDocument document;
    const std::shared_ptr<CVideoInfo> video = Probe(document, path);
    ASSERT_TRUE(video);
    ASSERT_EQ(video->GetLoadState(), MediaLoadState::Loaded);
    const std::shared_ptr<CAudioInfo> sound = video->GetAudioInfo();
    ASSERT_TRUE(sound);
    // The ids run on without a gap: a video with id n has its sound part at n + 1, and the item
    // made further down gets n + 2.
    EXPECT_EQ(sound->GetId(), video->GetId() + 1);
    EXPECT_EQ(sound->GetPath(), video->GetPath());
    EXPECT_EQ(sound->GetLoadState(), MediaLoadState::Loaded);
    EXPECT_NEAR(sound->GetDuration(), 1.0, 0.1);
    // Its waveform has room for a second of peaks, as a sound file probed on its own would.
    CAudioInfo alone(sound->GetPath());
    // The lone item is never probed. Its peak count comes from the duration alone, so equal counts
    // show that the sound part was sized by the same rule.
    alone.SetPeakCountFromDuration(sound->GetDuration());
    EXPECT_GT(sound->GetPeakCount(), 0);
    EXPECT_EQ(sound->GetPeakCount(), alone.GetPeakCount());
    // The document finds the sound part by its id.
    EXPECT_EQ(document.GetMediaTypeById(sound->GetId()), kMediaKindNone) << "not yet in the bin";
    // Only the video is handed over, yet from here on the sound part's id is found too, with the
    // kind of a sound and the path of the video.
    document.GetMediaInfoManager()->AddItems({video});
    EXPECT_EQ(document.GetMediaTypeById(sound->GetId()), kMediaKindAudio);
    EXPECT_EQ(document.GetMediaPathById(sound->GetId()), video->GetPath());
    EXPECT_EQ(document.GetMediaTypeById(video->GetId()), kMediaKindVideo);
    // The next item of the list comes after the sound part.
    CMediaInfoManager::ItemList more;
    std::vector<CString> rejected;
    document.GetMediaInfoManager()->CreateItemsForFiles({folder.File("next.png")}, 0, more,
                                                        rejected);
    ASSERT_EQ(more.size(), 1u);
    EXPECT_EQ(more[0]->GetId(), sound->GetId() + 1);
    // Probed again, the item keeps the sound part that clips may hold.
    video->SetProbed(0);
    // The first probe left the state at Loaded; it goes back to NotProbed so that the second probe
    // starts as it would on a new item.
    video->SetLoadState(MediaLoadState::NotProbed);
    ASSERT_TRUE(video->ProbeWith(engineProber));
    // This compares pointers, so a new sound part with the same id would not pass.
    EXPECT_EQ(video->GetAudioInfo(), sound);
    // The workers are stopped while the document and its items still exist.
    document.GetMediaInfoManager()->StopWorkers();
}

TEST_F(VideoItemTest, AFileWithoutSoundHasNoSoundPart) {
    const std::string path = Write("silent.mp4", false);
    RF_REQUIRE_PATH(path);
    CTDocument document;
    const std::shared_ptr<CVideoInfo> video = Probe(document, path);
    ASSERT_TRUE(video);
    // Missing sound is no failure: the item still ends as Loaded, only without the part.
    EXPECT_EQ(video->GetLoadState(), MediaLoadState::Loaded);
    EXPECT_FALSE(video->GetAudioInfo());
    document.GetMediaInfoManager()->StopWorkers();
}

TEST_F(VideoItemTest, TheThumbnailIsTheFirstPictureFittedTurnedAndFiledInTheCache) {
    // The smaller ratio decides the fit, and results are rounded to the nearest pixel. Upright: 70
    // / 120 is less than 120 / 160, and 160 * 70 / 120 = 93.3 gives 93. Turned: 70 x 93 is too
    // high for 70, and 70 * 70 / 93 = 52.7 gives 53.
    const struct {
        const char* name;
        int rotation;
        int width;
        int height;
    } cases[] = {
        // 160 x 120 into 120 x 70: 93 x 70.
        {"upright.mp4", 0, 93, 70},
        // Turned to 70 x 93, then fitted again: 53 x 70.
        {"turned.mp4", 90, 53, 70},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = Write(c.name, true, c.rotation);
        RF_REQUIRE_PATH(path);
        CTDocument document;
        const std::shared_ptr<CVideoInfo> video = Probe(document, path);
        ASSERT_TRUE(video);
        EXPECT_EQ(video->GetRotation(), c.rotation);
        EXPECT_EQ(video->GetWidth(), 160) << "the stream's size stays";
        const CDIBPtr thumbnail = video->GetThumbnail();
        ASSERT_TRUE(thumbnail);
        EXPECT_EQ(thumbnail->GetWidth(), c.width);
        EXPECT_EQ(thumbnail->GetHeight(), c.height);
        EXPECT_NE(video->GetThumbnailBitmap(), nullptr);
        CDIBPtr cached;
        // The first picture is filed under the item's id and a default time stamp; a change to
        // either part of the key would make this lookup fail.
        ASSERT_TRUE(document.GetMediaInfoManager()->GetThumbnailCache()->GetFrame(
            MakeFrameKey(video->GetId(), CTimeStamp()), cached, 1));
        EXPECT_TRUE(cached.IsSame(thumbnail));
        document.GetMediaInfoManager()->StopWorkers();
    }
}

TEST_F(VideoItemTest, ImportsThroughTheEngineWithTheFactsAndRefusesWhatItCannotRead) {
    const std::string withSound = Write("with-sound.mp4", true);
    const std::string silent = Write("silent.mp4", false);
    const std::string tone = Write("tone.m4a", true, 0, false);
    const std::string gone = Write("gone.mp4", false);
    RF_REQUIRE_PATH(withSound);
    RF_REQUIRE_PATH(tone);
    const std::string fake = folder.path + "/fake.mp4";
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before the import reads it. The name ends in .mp4 like the real ones, so the refusal has to
    // come from the content.
    std::ofstream(fake, std::ios::binary) << "not a movie at all";
    CMediaBinServices services;
    services.prober = std::make_shared<CEngineMediaProber>(
        QorVE::GetQorVedioEngine(QorVE::kEngineModelMain), nullptr);
    CMediaInfoManager bin(nullptr, services);
    CMediaInfoManager::ItemList items;
    std::vector<CString> rejected;
    const auto wide = [](const std::string& path) { return CString(Utf8ToWide(path).c_str()); };
    // Five paths go in and the fake one drops out, so the items are 0 with sound, 1 silent, 2 tone
    // and 3 gone. The indexes below rely on this order.
    bin.CreateItemsForFiles({wide(withSound), wide(fake), wide(silent), wide(tone), wide(gone)}, 0,
                            items, rejected);
    EXPECT_EQ(rejected, std::vector<CString>{wide(fake)});
    ASSERT_EQ(items.size(), 4u);
    // The header read gave the facts already, in the order of the paths.
    const auto video = std::dynamic_pointer_cast<CVideoInfo>(items[0]);
    ASSERT_TRUE(video);
    EXPECT_EQ(video->GetLoadState(), MediaLoadState::NotProbed);
    EXPECT_EQ(video->GetWidth(), 160);
    EXPECT_NEAR(video->GetFrameRate(), 30.0, 0.01);
    EXPECT_FALSE(video->GetFormatText().IsEmpty());
    ASSERT_TRUE(video->GetAudioInfo());
    // The sound part and its id exist before Load is called, so the header read alone must have
    // made them.
    EXPECT_EQ(video->GetAudioInfo()->GetId(), video->GetId() + 1);
    EXPECT_EQ(video->GetAudioInfo()->GetSampleRate(), 48000);
    EXPECT_GT(video->GetAudioInfo()->GetChannels(), 0);
    EXPECT_EQ(video->GetAudioFormatText(), video->GetAudioInfo()->GetFormatText());
    EXPECT_FALSE(std::dynamic_pointer_cast<CVideoInfo>(items[1])->GetAudioInfo());
    const auto sound = std::dynamic_pointer_cast<CAudioInfo>(items[2]);
    ASSERT_TRUE(sound);
    EXPECT_EQ(sound->GetSampleRate(), 48000);
    EXPECT_GT(sound->GetBitRate(), 0);
    EXPECT_GT(sound->GetPeakCount(), 0);
    EXPECT_NEAR(sound->GetDuration(), 1.0, 0.1);
    // Deleted between the import and its probe.
    ::unlink(gone.c_str());
    // The import accepted this file while it was there; Load must notice that it has gone and
    // report Missing.
    EXPECT_FALSE(items[3]->Load(0));
    EXPECT_EQ(items[3]->GetLoadState(), MediaLoadState::Missing);
    // Item 3 is left out, as its file was just deleted.
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(items[i]->Load(0));
        EXPECT_EQ(items[i]->GetLoadState(), MediaLoadState::Loaded);
    }
    EXPECT_GT(video->GetThumbnailWidth(), 0);
    // The sound part is not in the item list and is never loaded by itself; loading its video has
    // to bring it to Loaded as well.
    EXPECT_EQ(video->GetAudioInfo()->GetLoadState(), MediaLoadState::Loaded);
    bin.StopWorkers();
}

} // namespace

#undef RF_REQUIRE_PATH
