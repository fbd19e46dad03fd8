/*
 * Opens generated media files through the engine and compares the reported streams with the values
 * they were encoded from. Files come either ready-made from the fixture by name or from MakeFile,
 * which writes a special one to the scratch folder. Both kinds arrive as a path that is empty,
 * with a reason beside it, when the file could not be made, so the tests check the file before
 * ProbeWithFlag opens it. The frame rate choice is also tested without a file, on hand-filled
 * AVStream values, and one test looks only at the engine instances.
 */
#include "engine/MediaFile.h"
#include "engine_api/ComPtr.h"
#include "engine_api/Engine.h"
#include "engine_api/FormatIds.h"
#include "tests/engine/MediaFixture.h"

#include <gtest/gtest.h>

namespace {

using namespace QorVE;
using rf::testmedia::SharedMedia;

// Adopting takes over the reference that OpenMediaInfo returns instead of adding one, so the info
// goes when the holder does. A refused file gives an empty holder, which callers must test before
// use.
ComPtr<QorVEMediaInfo> ProbeWithFlag(const std::string& path, int flag) {
    // Kept in a local so that the pointer passed to the engine stays valid for the whole call.
    const std::wstring wide = impl::Utf8ToWideText(path.c_str());
    return ComPtr<QorVEMediaInfo>(
        GetQorVedioEngine(kEngineModelMain)->OpenMediaInfo(wide.c_str(), flag), kAdopt);
}

TEST(ProbeTest, VideoFilesReportTheirPictureAndSound) {
    struct Case {
        const char* name;
        const wchar_t* videoCodec;
        int codecId;
        double seconds; // frames / 30
        const wchar_t* soundCodec;
    };
    // 60 pictures last 2.0 s and 45 last 1.5 s. The decimal point matters: 45 / 30 in integers
    // would give 1.
    const Case cases[] = {
        {"mp4", L"h264", kCodecH264, 60.0 / 30, L"aac"},
        {"webm", L"vp8", kCodecVp8, 45.0 / 30, L"vorbis"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto& file = SharedMedia(c.name);
        // A file that could not be made fails its own case and the loop goes on; an ASSERT here
        // would return from the test and leave the later cases unrun.
        if (file.path.empty()) {
            ADD_FAILURE() << "not made: " << file.reason;
            continue;
        }
        ComPtr<QorVEMediaInfo> info = ProbeWithFlag(file.path, 0);
        ASSERT_TRUE(info);
        const auto* video = info->GetVideoStreamInfo();
        ASSERT_NE(video, nullptr);
        EXPECT_EQ(video->GetWidth(), 160);
        EXPECT_EQ(video->GetHeight(), 120);
        // 160 x 120 square pixels: 4:3.
        EXPECT_EQ(video->GetAspectNumerator(), 4);
        EXPECT_EQ(video->GetAspectDenominator(), 3);
        EXPECT_NEAR(video->GetFrameRate(), 30.0, 0.01);
        EXPECT_NEAR(video->GetDuration(), c.seconds, 0.05);
        EXPECT_STREQ(video->GetFormatName(), c.videoCodec);
        EXPECT_EQ(video->GetCodecId(), c.codecId);
        EXPECT_EQ(video->GetRotation(), 0);
        EXPECT_EQ(video->GetFirstFrame(), nullptr); // flag 0 decodes nothing
        const auto* sound = info->GetAudioStreamInfo();
        ASSERT_NE(sound, nullptr);
        EXPECT_EQ(sound->GetChannels(), 2);
        EXPECT_EQ(sound->GetSampleRate(), 48000);
        EXPECT_STREQ(sound->GetFormatName(), c.soundCodec);
        // The tolerance is twice that of the video because sound is coded in whole frames: 1024
        // samples of AAC at 48000 Hz already last about 21 ms.
        EXPECT_NEAR(sound->GetDuration(), c.seconds, 0.1);
    }
}

TEST(ProbeTest, SoundFilesHaveNoVideo) {
    struct Case {
        const char* name;
        int rate;
        const wchar_t* codec;
    };
    const Case cases[] = {{"mp3", 44100, L"mp3"}, {"wav", 48000, L"pcm_s16le"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto& file = SharedMedia(c.name);
        if (file.path.empty()) {
            ADD_FAILURE() << "not made: " << file.reason;
            continue;
        }
        // Flag 1 asks for the first picture too, so this also shows that a file without pictures
        // still opens with it.
        ComPtr<QorVEMediaInfo> info = ProbeWithFlag(file.path, 1);
        ASSERT_TRUE(info);
        EXPECT_EQ(info->GetVideoStreamInfo(), nullptr);
        ASSERT_NE(info->GetAudioStreamInfo(), nullptr);
        EXPECT_EQ(info->GetAudioStreamInfo()->GetSampleRate(), c.rate);
        EXPECT_STREQ(info->GetAudioStreamInfo()->GetFormatName(), c.codec);
        // 60 pictures' worth at 30 per second: 2 s.
        EXPECT_NEAR(info->GetAudioStreamInfo()->GetDuration(), 2.0, 0.1);
    }
}

TEST(ProbeTest, LoadFlagDecodesTheFirstPicture) {
    const auto& file = SharedMedia("mp4");
    RF_REQUIRE_MEDIA(file);
    ComPtr<QorVEMediaInfo> info = ProbeWithFlag(file.path, 1);
    ASSERT_TRUE(info);
    QorVEMediaSample* first = info->GetVideoStreamInfo()->GetFirstFrame();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->Kind(), kSampleKindPicture);
    // ReadFrameNumber turns the drawn grid of light and dark cells back into a number, so 0 means
    // the first picture in display order. The next one would read 1, and a cell of middling
    // brightness gives -1.
    EXPECT_EQ(rf::testmedia::ReadFrameNumber(first->Pixels(), first->Width(), first->Height(),
                                             first->Pitch()),
              0);
}

TEST(ProbeTest, RotationIsReportedAndOfferedAsRotateMetadata) {
    const auto& file = SharedMedia("mp4rotated");
    RF_REQUIRE_MEDIA(file);
    ComPtr<QorVEMediaInfo> info = ProbeWithFlag(file.path, 0);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->GetVideoStreamInfo()->GetRotation(), 90);
    // The size passed along with this buffer is its length in characters, not in bytes.
    WCHAR buffer[255] = {};
    const std::wstring wide = impl::Utf8ToWideText(file.path.c_str());
    ASSERT_TRUE(
        GetQorVedioEngine(kEngineModelMain)->GetFileMetadata(wide.c_str(), L"rotate", buffer, 255));
    EXPECT_STREQ(buffer, L"90");
    const std::wstring plain = impl::Utf8ToWideText(SharedMedia("mp4").path.c_str());
    // An unrotated file has no such entry: the call returns false rather than reporting a rotation
    // of 0.
    EXPECT_FALSE(GetQorVedioEngine(kEngineModelMain)
                     ->GetFileMetadata(plain.c_str(), L"rotate", buffer, 255));
}

// Models 0 to 2 have an engine, and asking again for the same model gives the same pointer. The
// values 3 and -1 lie just outside the range and give null.
TEST(ProbeTest, EngineInstancesExistPerModelOnly) {
    EXPECT_NE(GetQorVedioEngine(0), nullptr);
    EXPECT_EQ(GetQorVedioEngine(1), GetQorVedioEngine(1));
    EXPECT_NE(GetQorVedioEngine(1), GetQorVedioEngine(2));
    EXPECT_EQ(GetQorVedioEngine(3), nullptr);
    EXPECT_EQ(GetQorVedioEngine(-1), nullptr);
    EXPECT_EQ(GetQorVedioEngine(2)->GetModel(), 2);
}

} // namespace

namespace {

// A file made to `spec` in the scratch folder; empty path with a reason when it could not be.
rf::testmedia::MediaFile MakeFile(const std::string& name, const rf::testmedia::MediaSpec& spec) {
    rf::testmedia::MediaFile file{spec, rf::testmedia::ScratchFolder() + "/" + name, {}};
    // The write needs the path, so it is cleared only after a failure; the reason was filled in by
    // then.
    if (!rf::testmedia::WriteMedia(file.path, spec, &file.reason))
        file.path.clear();
    return file;
}

TEST(ProbeTest, DisplaySizeHonoursThePixelAspect) {
    struct Case {
        const char* name;
        int width, height, sarNum, sarDen;
        int displayWidth, displayHeight, aspectNum, aspectDen;
    };
    // The display size stretches one side and never shrinks the other. 720 x 64 / 45 = 1024 with
    // the height kept, and 1024:576 is 16:9. For pixels of 1:2 the width stays at 320 and the
    // height doubles to 480, giving 2:3, instead of the width dropping to 160.
    const Case cases[] = {
        {"pal169.mp4", 720, 576, 64, 45, 1024, 576, 16, 9},
        {"pal43.mkv", 720, 576, 16, 15, 768, 576, 4, 3},
        {"tall.mp4", 320, 240, 1, 2, 320, 480, 2, 3},
        {"square.mp4", 320, 240, 1, 1, 320, 240, 4, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        rf::testmedia::MediaSpec spec;
        // The container chooses the encoders, while the muxer follows the extension of the path,
        // so the two have to agree.
        spec.container = std::string(c.name).ends_with(".mkv")
                             ? rf::testmedia::Container::MkvH264Aac
                             : rf::testmedia::Container::Mp4H264Aac;
        spec.width = c.width;
        spec.height = c.height;
        spec.frameCount = 6;
        spec.withSound = false;
        spec.sampleAspectNum = c.sarNum;
        spec.sampleAspectDen = c.sarDen;
        const auto file = MakeFile(c.name, spec);
        RF_REQUIRE_MEDIA(file);
        ComPtr<QorVEMediaInfo> info = ProbeWithFlag(file.path, 0);
        ASSERT_TRUE(info);
        const auto* video = info->GetVideoStreamInfo();
        ASSERT_NE(video, nullptr);
        EXPECT_EQ(video->GetWidth(), c.width);
        EXPECT_EQ(video->GetHeight(), c.height);
        EXPECT_EQ(video->GetDisplayWidth(), c.displayWidth);
        EXPECT_EQ(video->GetDisplayHeight(), c.displayHeight);
        EXPECT_EQ(video->GetAspectNumerator(), c.aspectNum);
        EXPECT_EQ(video->GetAspectDenominator(), c.aspectDen);
    }
}

TEST(ProbeTest, AnImplausibleRealRateGivesWayToTheAverage) {
    struct Case {
        AVRational real, average, timeBase;
        double expected;
    };
    // The real rate wins while it is believable beside the average: 29.97 against 23.98 stays.
    // 90000 against 30.06 and 300 against 27.5 are far off, so the average is used. 240 equals the
    // time base too, but the average confirms it. A rate of 0/0 is unknown, and two unknown rates
    // give 0.
    const Case cases[] = {
        {{90000, 1}, {3006, 100}, {1, 90000}, 30.06}, // variable rate: the time base
        {{1000, 1}, {24, 1}, {1, 1000}, 24.0},        // a millisecond time base
        {{300, 1}, {2750, 100}, {1, 90000}, 27.5},    // a multiple of uneven intervals
        {{30000, 1001}, {24000, 1001}, {1, 90000}, 30000.0 / 1001}, // telecined: the nominal
        {{30000, 1001}, {2997, 100}, {1, 30000}, 30000.0 / 1001},
        {{240, 1}, {240, 1}, {1, 240}, 240.0}, // a real high rate the average confirms
        {{25, 1}, {24, 1}, {1, 25}, 25.0},     // the nominal rate when it is plausible
        {{0, 0}, {30, 1}, {1, 90000}, 30.0},
        {{0, 0}, {0, 0}, {1, 90000}, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.real.num << "/" << c.real.den);
        // A zeroed stream outside any file will do, as the three values under test are set by
        // hand.
        AVStream stream{};
        stream.r_frame_rate = c.real;
        stream.avg_frame_rate = c.average;
        stream.time_base = c.timeBase;
        EXPECT_NEAR(impl::PlausibleFrameRate(&stream), c.expected, 0.001);
    }
}

TEST(ProbeTest, AVariableRateFileReportsItsAverageRate) {
    rf::testmedia::MediaSpec spec;
    spec.variableRate = true;
    spec.frameCount = 90;
    spec.withSound = false;
    // The 90 kHz time bases of MP4 and QuickTime; Matroska reports no average of its own.
    for (const char* name : {"variable.mp4", "variable.mov"}) {
        SCOPED_TRACE(name);
        // This value selects the encoders for both files; the .mov extension alone is what makes
        // the second one QuickTime.
        spec.container = rf::testmedia::Container::Mp4H264Aac;
        const auto file = MakeFile(name, spec);
        RF_REQUIRE_MEDIA(file);
        ComPtr<QorVEMediaInfo> info = ProbeWithFlag(file.path, 0);
        ASSERT_TRUE(info);
        const auto* video = info->GetVideoStreamInfo();
        ASSERT_NE(video, nullptr);
        // Every third interval is 10 ms long: about 27.5 pictures a second, never 90000.
        EXPECT_GT(video->GetFrameRate(), 25.0);
        EXPECT_LE(video->GetFrameRate(), 30.5);
    }
}

} // namespace
