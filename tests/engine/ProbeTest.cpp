#include "engine/MediaFile.h"
#include "engine_api/ComPtr.h"
#include "engine_api/Engine.h"
#include "engine_api/FormatIds.h"
#include "tests/engine/MediaFixture.h"

#include <gtest/gtest.h>

namespace {

using namespace QorVE;
using rf::testmedia::SharedMedia;

ComPtr<QorVEMediaInfo> Probe(const std::string& path, int flag) {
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
    const Case cases[] = {
        {"mp4", L"h264", kCodecH264, 60.0 / 30, L"aac"},
        {"webm", L"vp8", kCodecVp8, 45.0 / 30, L"vorbis"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto& file = SharedMedia(c.name);
        if (file.path.empty()) {
            ADD_FAILURE() << "not made: " << file.reason;
            continue;
        }
        ComPtr<QorVEMediaInfo> info = Probe(file.path, 0);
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
        ComPtr<QorVEMediaInfo> info = Probe(file.path, 1);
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
    ComPtr<QorVEMediaInfo> info = Probe(file.path, 1);
    ASSERT_TRUE(info);
    QorVEMediaSample* first = info->GetVideoStreamInfo()->GetFirstFrame();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->Kind(), kSampleKindPicture);
    EXPECT_EQ(rf::testmedia::ReadFrameNumber(first->Pixels(), first->Width(), first->Height(),
                                             first->Pitch()),
              0);
}

TEST(ProbeTest, RotationIsReportedAndOfferedAsRotateMetadata) {
    const auto& file = SharedMedia("mp4rotated");
    RF_REQUIRE_MEDIA(file);
    ComPtr<QorVEMediaInfo> info = Probe(file.path, 0);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->GetVideoStreamInfo()->GetRotation(), 90);
    WCHAR buffer[255] = {};
    const std::wstring wide = impl::Utf8ToWideText(file.path.c_str());
    ASSERT_TRUE(
        GetQorVedioEngine(kEngineModelMain)->GetFileMetadata(wide.c_str(), L"rotate", buffer, 255));
    EXPECT_STREQ(buffer, L"90");
    const std::wstring plain = impl::Utf8ToWideText(SharedMedia("mp4").path.c_str());
    EXPECT_FALSE(GetQorVedioEngine(kEngineModelMain)
                     ->GetFileMetadata(plain.c_str(), L"rotate", buffer, 255));
}

TEST(ProbeTest, EngineInstancesExistPerModelOnly) {
    EXPECT_NE(GetQorVedioEngine(0), nullptr);
    EXPECT_EQ(GetQorVedioEngine(1), GetQorVedioEngine(1));
    EXPECT_NE(GetQorVedioEngine(1), GetQorVedioEngine(2));
    EXPECT_EQ(GetQorVedioEngine(3), nullptr);
    EXPECT_EQ(GetQorVedioEngine(-1), nullptr);
    EXPECT_EQ(GetQorVedioEngine(2)->GetModel(), 2);
}

} // namespace
