/*
 * Runs produce, mix and mux jobs through the engine's transcoder and judges them by the files they
 * leave. A produce test builds an option from a small case record, lets a callback paint the
 * frames in one flat colour, then probes the output and, in the parameterised test, decodes a
 * picture to find that colour again. Counters passed to the composition as its context show how
 * often it ran and was released. Other tests stop a job part way, or give it a bad path, a missing
 * input or the wrong kind of option, and expect a failed run with the matching status.
 */
#include "engine/PlayerService.h"
#include "engine_api/Engine.h"
#include "engine_api/FormatIds.h"
#include "engine_api/JobOptions.h"
#include "engine_api/PlayOptions.h"
#include "tests/engine/GraphTestSupport.h"
#include "tests/engine/MediaFixture.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>

namespace {

using namespace QorVE;
using namespace rf::testmedia;
namespace fs = std::filesystem;

// The colour the composition below paints every frame with (B, G, R).
constexpr BYTE kBlue = 40;
constexpr BYTE kGreen = 160;
constexpr BYTE kRed = 220;

// Filled in by PaintFrame and ReleaseLog through the context pointer, so it has to outlive the
// option that holds the pointer.
struct ComposeLog {
    int calls = 0;
    int framesWithPicture = 0;
    int releases = 0;
};

// Stands in for the composition: it ignores the layer's picture apart from counting that one
// arrived, and hands back a new flat sample. It keeps no reference, so the sample belongs to the
// caller. Returns 0 on success and -1 when no sample could be made, leaving the outputs untouched.
int PaintFrame(int engineModel, QorVEMediaSample** out, const EngineFrameSetRecord* set,
               INT32* width, INT32* height, void* context) {
    auto* log = static_cast<ComposeLog*>(context);
    ++log->calls;
    if (!set->images.empty() && set->images[0])
        ++log->framesWithPicture;
    QorVEMediaSample* sample = CreateVideoSample(176, 144, 32, engineModel);
    if (!sample)
        return -1;
    // Walks the buffer as one run of 4-byte pixels. With one colour everywhere, neither row order
    // nor pitch matters.
    for (UINT i = 0; i < sample->ByteLength(); i += 4) {
        sample->Pixels()[i] = kBlue;
        sample->Pixels()[i + 1] = kGreen;
        sample->Pixels()[i + 2] = kRed;
        sample->Pixels()[i + 3] = 255;
    }
    *out = sample;
    *width = 176;
    *height = 144;
    return 0;
}

void ReleaseLog(void* context, void*, void*, void*) {
    ++static_cast<ComposeLog*>(context)->releases;
}

// Records what the job reports and asks it to stop once progress reaches stopAt, a fraction of the
// whole. The default of 2.0 means 200 percent, which a job ending at 100 does not reach, so it
// runs to its end. With 0.5, Continue turns false at 50 percent.
class RecordingCallback : public QorVETranscoderCallback {
public:
    explicit RecordingCallback(double stopAt = 2.0) : stopAt_(stopAt) {}
    void Progress(double done, double total) override {
        // A total of zero counts as no progress instead of dividing by it.
        lastPercent = total > 0 ? done * 100 / total : 0;
    }
    void Finished(int s) override {
        ++finishedCalls;
        status = s;
    }
    bool Continue() override { return lastPercent < stopAt_ * 100; }

    double lastPercent = 0;
    // Stays -1 until Finished is called, so a job that never reports can be told from one that
    // does.
    int status = -1;
    int finishedCalls = 0;

private:
    double stopAt_;
};

// Gives the first name that this FFmpeg build has no encoder for, or an empty string when they are
// all there. Tests skip on a name, since builds differ in the encoders they include.
std::string MissingEncoder(const std::vector<const char*>& names) {
    for (const char* name : names) {
        if (!avcodec_find_encoder_by_name(name))
            return name;
    }
    return {};
}

struct ProduceCase {
    const char* name;
    int container;
    int videoCodec; // 0: sound only
    int audioCodec; // 0: no sound
    const char* extension;
    // FFmpeg encoder names the case depends on; used only to decide whether to skip.
    std::vector<const char*> encoders;
};

// One second of the test clip on one layer, produced at 176 x 144 and 15 frames per second.
ComPtr<options::QorVELayerMergeOption> MakeMergeOption(const ProduceCase& c,
                                                       const std::string& output, ComposeLog* log) {
    ComPtr<options::QorVELayerMergeOption> option(CreateLayerMergeOption(), kAdopt);
    option->SetJobKind(options::kJobProduce);
    option->SetJobValue(0);
    const std::wstring wide = impl::Utf8ToWideText(output.c_str());
    option->SetOutputPath(wide.c_str());
    // Frames(30) is one second at the clip's 30 frames per second; at 15 per second the output has
    // 15 pictures.
    option->SetTimeRange({Frames(0), {}, Frames(30)});
    option->SetDuration(Frames(30));
    option->SetOutputWidth(176);
    option->SetOutputHeight(144);
    option->SetContainerId(c.container);
    // A codec of 0 leaves the stream's settings out of the option altogether, which is how a case
    // asks for no picture; sound below works the same way.
    if (c.videoCodec) {
        ComPtr<codecs::QorVEVideoStreamInfo> video(CreateVideoStreamInfo(), kAdopt);
        video->SetCodecId(c.videoCodec);
        video->SetBitRate(400000);
        video->SetWidth(176);
        video->SetHeight(144);
        video->SetFrameRate(15);
        video->SetFormatCode(kPixelFormatBgra32);
        option->SetVideoStreamInfo(video.Get());
    }
    if (c.audioCodec) {
        ComPtr<codecs::QorVEAudioStreamInfo> audio(CreateAudioStreamInfo(), kAdopt);
        audio->SetCodecId(c.audioCodec);
        audio->SetBitRate(128000);
        audio->SetChannels(2);
        audio->SetSampleRate(44100);
        option->SetAudioStreamInfo(audio.Get());
    }
    const auto& clip = SharedMedia("mp4");
    auto layer = MakeLayer({MakeCell({.path = clip.path, .begin = 0, .duration = 30})});
    option->SetLayers({layer.Get()});
    // Without a log no composition callback is set, for tests that don't look at the drawn frames.
    if (log)
        option->SetCompositionCallback({PaintFrame, log, 1, ReleaseLog});
    return option;
}

// Runs the job to its end and returns whether it succeeded. The engine hands out the same
// transcoder on every fetch, so the callback set here replaces the one from the job before, and a
// null one clears it.
bool RunJob(IQorVEUnknown* option, QorVETranscoderCallback* callback) {
    IQorVideoEngine* engine = GetQorVedioEngine(kEngineModelMain);
    ComPtr<QorVETranscoder> transcoder(engine->GetTranscoder(), kAdopt);
    transcoder->SetCallback(callback);
    return transcoder->Run(option);
}

// Runs the test below once for each output format in the list further down.
class ProduceTest : public testing::TestWithParam<ProduceCase> {};

TEST_P(ProduceTest, TheFileProbesBackAsAskedAndShowsWhatTheCompositionDrew) {
    const ProduceCase& c = GetParam();
    RF_REQUIRE_MEDIA(SharedMedia("mp4"));
    if (const std::string missing = MissingEncoder(c.encoders); !missing.empty())
        GTEST_SKIP() << "encoder missing: " << missing;
    // Each case has a folder of its own, because the last check accepts no file there but the
    // output.
    const fs::path folder = FreshFolder(std::string("produce-") + c.name);
    const std::string output = (folder / (std::string("out") + c.extension)).string();
    ComposeLog log;
    {
        // The inner block drops the option before the log is read: the release of the composition
        // context is counted only once its holders have let go.
        auto option = MakeMergeOption(c, output, &log);
        RecordingCallback callback;
        ASSERT_TRUE(RunJob(option.Get(), &callback));
        EXPECT_EQ(callback.status, kJobDone);
        EXPECT_EQ(callback.finishedCalls, 1);
        EXPECT_DOUBLE_EQ(callback.lastPercent, 100.0);
    }
    EXPECT_EQ(log.releases, 1);
    // One second at 15 per second makes 15 calls. This holds for the GIF too, so its two passes
    // compose each frame only once.
    EXPECT_EQ(log.calls, 15);
    EXPECT_EQ(log.framesWithPicture, 15);

    ComPtr<QorVEMediaInfo> info = Probe(output);
    ASSERT_TRUE(info);
    codecs::QorVEVideoStreamInfo* video = info->GetVideoStreamInfo();
    ASSERT_NE(video, nullptr);
    EXPECT_EQ(video->GetWidth(), 176);
    EXPECT_EQ(video->GetHeight(), 144);
    EXPECT_NEAR(video->GetFrameRate(), 15.0, 0.01);
    EXPECT_NEAR(video->GetDuration(), 1.0, 0.1);
    // Sound must be there exactly when the case asked for it, so a stray stream fails as well as a
    // missing one.
    EXPECT_EQ(info->GetAudioStreamInfo() != nullptr, c.audioCodec != 0);
    if (c.audioCodec) {
        EXPECT_NEAR(info->GetAudioStreamInfo()->GetDuration(), 1.0, 0.1);
    }

    impl::PlayerService player;
    const std::wstring wide = impl::Utf8ToWideText(output.c_str());
    QorVEMediaSample* raw = nullptr;
    SIZE size{0, 0};
    // Frames(15) is half a second in, the middle of the one-second file, whatever its own frame
    // rate.
    ASSERT_TRUE(player.DecodeSingleFrame(wide.c_str(), Frames(15), 21, &size, &raw));
    ComPtr<QorVEMediaSample> frame(raw, kAdopt);
    // The middle pixel of 176 x 144: row 72, column 88, at 4 bytes a pixel.
    const BYTE* centre = frame->Pixels() + 72 * frame->Pitch() + 88 * 4;
    // Lossy coding, the trip through YUV and a GIF's palette all shift colours a little, hence the
    // margin of 25.
    EXPECT_NEAR(centre[0], kBlue, 25);
    EXPECT_NEAR(centre[1], kGreen, 25);
    EXPECT_NEAR(centre[2], kRed, 25);
    // Finds temporary files that a finished job left next to its output.
    for (const auto& entry : fs::directory_iterator(folder))
        EXPECT_EQ(entry.path().filename(), fs::path(output).filename());
}

// The name becomes part of the test's name, so it must be unique and made of letters and digits.
// The Gif case needs only the gif encoder; its nonzero video codec makes MakeMergeOption set the
// picture's size and rate.
INSTANTIATE_TEST_SUITE_P(
    Outputs, ProduceTest,
    testing::Values(
        ProduceCase{"Mp4", kContainerMp4, kCodecH264, kCodecAac, ".mp4", {"libx264", "aac"}},
        ProduceCase{
            "Webm", kContainerWebm, kCodecVp8, kCodecVorbis, ".webm", {"libvpx", "libvorbis"}},
        ProduceCase{"Gif", kOutputAnimatedGif, kCodecH264, 0, ".gif", {"gif"}},
        ProduceCase{
            "Mp4H265Mp3", kContainerMp4, kCodecH265, kCodecMp3, ".mp4", {"libx265", "libmp3lame"}},
        ProduceCase{"Mpeg4Ac3", kContainerMp4, kCodecMpeg4, kCodecAc3, ".mp4", {"mpeg4", "ac3"}}),
    [](const testing::TestParamInfo<ProduceCase>& info) { return info.param.name; });

// A cancelled run returns false like a failed one; only the status tells them apart. Progress must
// have reached the stopping point but not the end, and the partly written file must be gone.
TEST(ProduceJobTest, CancelAtHalfWayLeavesNoFileBehind) {
    RF_REQUIRE_MEDIA(SharedMedia("mp4"));
    const ProduceCase c{"Mp4", kContainerMp4, kCodecH264, kCodecAac, ".mp4", {"libx264", "aac"}};
    if (const std::string missing = MissingEncoder(c.encoders); !missing.empty())
        GTEST_SKIP() << "encoder missing: " << missing;
    const fs::path folder = FreshFolder("cancel");
    const std::string output = (folder / "out.mp4").string();
    ComposeLog log;
    auto option = MakeMergeOption(c, output, &log);
    RecordingCallback callback(0.5);
    EXPECT_FALSE(RunJob(option.Get(), &callback));
    EXPECT_EQ(callback.status, kJobCancelled);
    EXPECT_EQ(callback.finishedCalls, 1);
    EXPECT_GE(callback.lastPercent, 50.0);
    EXPECT_LT(callback.lastPercent, 100.0);
    EXPECT_TRUE(fs::is_empty(folder));
}

TEST(ProduceJobTest, AGifCancelledInEitherPassLeavesNoFileBehind) {
    RF_REQUIRE_MEDIA(SharedMedia("mp4"));
    const ProduceCase c{"Gif", kOutputAnimatedGif, kCodecH264, 0, ".gif", {"gif"}};
    // Progress covers both passes: a quarter is in the first, three quarters in the second.
    for (const double stopAt : {0.25, 0.75}) {
        SCOPED_TRACE(stopAt);
        const fs::path folder = FreshFolder("cancel-gif");
        ComposeLog log;
        auto option = MakeMergeOption(c, (folder / "out.gif").string(), &log);
        RecordingCallback callback(stopAt);
        EXPECT_FALSE(RunJob(option.Get(), &callback));
        EXPECT_EQ(callback.status, kJobCancelled);
        EXPECT_GE(callback.lastPercent, stopAt * 100);
        // One of 15 frames in a pass worth half the work is about 3.3 percent, so stopping within
        // 10 leaves room for a few frames of delay.
        EXPECT_LT(callback.lastPercent, stopAt * 100 + 10);
        // In the first pass 7 frames give 23.3 percent and 8 give 26.7, so a stop at 25 comes
        // after the eighth. By 75 percent the first pass has composed all 15.
        EXPECT_EQ(log.calls, stopAt < 0.5 ? 8 : 15) << "frames composed";
        EXPECT_TRUE(fs::is_empty(folder));
    }
}

// The video codec of 0 keeps picture settings out of the option, although the layer still holds a
// clip with pictures. The null log and null callback also show that a job runs without either.
TEST(ProduceJobTest, AnAudioOutputHasOnlyTheSound) {
    RF_REQUIRE_MEDIA(SharedMedia("mp4"));
    if (const std::string missing = MissingEncoder({"libmp3lame"}); !missing.empty())
        GTEST_SKIP() << "encoder missing: " << missing;
    const fs::path folder = FreshFolder("audio-only");
    const std::string output = (folder / "out.mp3").string();
    auto option =
        MakeMergeOption({"Mp3", kContainerMp3, 0, kCodecMp3, ".mp3", {}}, output, nullptr);
    ASSERT_TRUE(RunJob(option.Get(), nullptr));
    ComPtr<QorVEMediaInfo> info = Probe(output);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->GetVideoStreamInfo(), nullptr);
    ASSERT_NE(info->GetAudioStreamInfo(), nullptr);
    EXPECT_NEAR(info->GetAudioStreamInfo()->GetDuration(), 1.0, 0.1);
}

TEST(ProduceJobTest, AFolderThatDoesNotExistFailsAndReportsFailure) {
    RF_REQUIRE_MEDIA(SharedMedia("mp4"));
    const std::string output = ScratchFolder() + "/no-such-folder/out.mp4";
    auto option =
        MakeMergeOption({"Mp4", kContainerMp4, kCodecH264, kCodecAac, ".mp4", {}}, output, nullptr);
    RecordingCallback callback;
    EXPECT_FALSE(RunJob(option.Get(), &callback));
    EXPECT_EQ(callback.status, kJobFailed);
    // The job must not create the missing folder to make room for its output.
    EXPECT_FALSE(fs::exists(output));
}

// Follows a recording's two steps: mix two sound files into one, then join that with the video.
// The order matters, as the mux reads the file the mix wrote.
TEST(RecorderJobTest, MixThenMuxGivesOneVideoAndOneSoundStreamWithTheVideoCopied) {
    const auto& video = SharedMedia("mp4");
    const auto& system = SharedMedia("wav");
    const auto& microphone = SharedMedia("mp3");
    RF_REQUIRE_MEDIA(video);
    RF_REQUIRE_MEDIA(system);
    RF_REQUIRE_MEDIA(microphone);
    const fs::path folder = FreshFolder("recorder");
    const std::string mixed = (folder / "_1234.aac").string();
    const std::string target = (folder / "talk.mp4").string();
    // The temporary string lives until the end of the statement that calls this, long enough for a
    // setter taking its c_str().
    auto wide = [](const std::string& s) { return impl::Utf8ToWideText(s.c_str()); };

    ComPtr<options::QorVEMixAudioOption> mix(CreateMixAudioOption(), kAdopt);
    mix->SetJobKind(options::kJobMixAudio);
    mix->SetInputPaths({wide(system.path), wide(microphone.path)});
    ComPtr<codecs::QorVEAudioStreamInfo> aac(CreateAudioStreamInfo(), kAdopt);
    aac->SetCodecId(kCodecAac);
    aac->SetBitRate(128000);
    aac->SetSampleRate(48000);
    mix->SetAudioStreamInfo(aac.Get());
    mix->SetContainerId(kContainerMp3);
    mix->SetOutputPath(wide(mixed).c_str());
    RecordingCallback mixCallback;
    ASSERT_TRUE(RunJob(mix.Get(), &mixCallback));
    EXPECT_EQ(mixCallback.status, kJobDone);
    ComPtr<QorVEMediaInfo> mixedInfo = Probe(mixed);
    ASSERT_TRUE(mixedInfo);
    ASSERT_NE(mixedInfo->GetAudioStreamInfo(), nullptr);
    // The inputs are laid over each other, not joined end to end, so the mix stays about 2 seconds
    // long.
    EXPECT_NEAR(mixedInfo->GetAudioStreamInfo()->GetDuration(), 2.0, 0.15);

    ComPtr<options::QorVEMuxVideoAudioOption> mux(CreateMuxVideoAudioOption(), kAdopt);
    mux->SetVideoInputPath(wide(video.path).c_str());
    mux->SetVideoFormat(kCodecH264);
    mux->SetAudioInputPath(wide(mixed).c_str());
    mux->SetAudioFormat(kCodecAac);
    mux->SetJobKind(options::kJobMuxVideoAudio);
    mux->SetContainerId(kContainerMp4);
    mux->SetOutputPath(wide(target).c_str());
    RecordingCallback muxCallback;
    ASSERT_TRUE(RunJob(mux.Get(), &muxCallback));
    EXPECT_EQ(muxCallback.status, kJobDone);

    ComPtr<QorVEMediaInfo> info = Probe(target);
    ASSERT_TRUE(info);
    ASSERT_NE(info->GetVideoStreamInfo(), nullptr);
    ASSERT_NE(info->GetAudioStreamInfo(), nullptr);
    ComPtr<QorVEMediaInfo> source = Probe(video.path);
    // Equal counts show that no picture was dropped or repeated on the way.
    EXPECT_EQ(info->GetVideoStreamInfo()->GetFrameCount(),
              source->GetVideoStreamInfo()->GetFrameCount());
    // A copied stream keeps the pictures bit for bit: the burnt-in numbers read back exactly.
    impl::PlayerService player;
    QorVEMediaSample* raw = nullptr;
    SIZE size{0, 0};
    ASSERT_TRUE(player.DecodeSingleFrame(wide(target).c_str(), Frames(37), 21, &size, &raw));
    ComPtr<QorVEMediaSample> frame(raw, kAdopt);
    EXPECT_EQ(NumberOf(frame.Get()), 37);
}

// The video is there but the sound file is not. The job must fail as a whole and leave no silent
// video behind.
TEST(RecorderJobTest, AMuxWithAMissingInputFails) {
    const auto& video = SharedMedia("mp4");
    RF_REQUIRE_MEDIA(video);
    const fs::path folder = FreshFolder("recorder-missing");
    ComPtr<options::QorVEMuxVideoAudioOption> mux(CreateMuxVideoAudioOption(), kAdopt);
    const std::wstring videoPath = impl::Utf8ToWideText(video.path.c_str());
    const std::wstring missing = impl::Utf8ToWideText((folder / "none.aac").string().c_str());
    const std::wstring target = impl::Utf8ToWideText((folder / "t.mp4").string().c_str());
    mux->SetVideoInputPath(videoPath.c_str());
    mux->SetAudioInputPath(missing.c_str());
    mux->SetContainerId(kContainerMp4);
    mux->SetOutputPath(target.c_str());
    RecordingCallback callback;
    EXPECT_FALSE(RunJob(mux.Get(), &callback));
    EXPECT_EQ(callback.status, kJobFailed);
    EXPECT_TRUE(fs::is_empty(folder));
}

} // namespace

namespace {

// A play option is a valid object but describes no job, so Run must refuse it and still report the
// failure through the callback. A null option is refused too.
TEST(TranscoderTest, AnOptionThatIsNoJobFailsAndSaysSo) {
    ComPtr<options::QorVESinglePlayOption> notAJob(CreateSinglePlayOption(), kAdopt);
    RecordingCallback callback;
    EXPECT_FALSE(RunJob(notAJob.Get(), &callback));
    EXPECT_EQ(callback.status, kJobFailed);
    EXPECT_FALSE(RunJob(nullptr, &callback));
}

TEST(TranscoderTest, EveryFetchGivesTheSameTranscoderSoTheCallbackCarriesOver) {
    IQorVideoEngine* engine = GetQorVedioEngine(kEngineModelMain);
    ComPtr<QorVETranscoder> first(engine->GetTranscoder(), kAdopt);
    ComPtr<QorVETranscoder> second(engine->GetTranscoder(), kAdopt);
    EXPECT_EQ(first.Get(), second.Get());
    RecordingCallback callback;
    first->SetCallback(&callback);
    // Sets the callback through one pointer and runs through the other. Even a null option ends in
    // exactly one Finished call, which proves that the callback is shared.
    EXPECT_FALSE(second->Run(nullptr));
    EXPECT_EQ(callback.finishedCalls, 1);
    // The transcoder outlives this test while the callback is a local, so its pointer is cleared
    // before it goes out of scope.
    first->SetCallback(nullptr);
}

} // namespace
