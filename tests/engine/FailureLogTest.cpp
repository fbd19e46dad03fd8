// A media file that will not open and an export that fails each leave one log line with the
// path and the cause the libraries gave.
#include "engine/MediaFile.h"
#include "engine/StreamDecoder.h"
#include "engine_api/Engine.h"
#include "engine_api/FormatIds.h"
#include "engine_api/JobOptions.h"
#include "platform/win/DebugOutput.h"
#include "platform/win/TextConversion.h"
#include "tests/engine/GraphTestSupport.h"
#include "tests/engine/MediaFixture.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

namespace {

using namespace QorVE;
using namespace rf::testmedia;
namespace fs = std::filesystem;

void WriteBytes(const fs::path& path, const std::string& bytes) {
    // The temporary stream closes at the end of the statement, so the bytes are on disk before the
    // next line opens the file.
    std::ofstream(path, std::ios::binary) << bytes;
}

// Runs a job on the main engine without a callback, so a failure shows only in the returned value
// and in the log.
bool RunJob(IQorVEUnknown* option) {
    IQorVideoEngine* engine = GetQorVedioEngine(kEngineModelMain);
    // kAdopt takes over the reference that GetTranscoder returns, and the pointer releases it when
    // this function ends.
    ComPtr<QorVETranscoder> transcoder(engine->GetTranscoder(), kAdopt);
    transcoder->SetCallback(nullptr);
    return transcoder->Run(option);
}

TEST(FailureLogTest, AFileThatWillNotOpenLogsItsPathAndTheCause) {
    const fs::path folder = FreshFolder("failure-log-open");
    WriteBytes(folder / "empty.mp4", "");
    // No container starts with a run of the letter x, so the demuxer finds no format.
    WriteBytes(folder / "garbage.mp4", std::string(4096, 'x'));
    // A directory with a media file's name: the path exists, but there is no file to read.
    fs::create_directories(folder / "folder.mp4");
    // The first three causes are spelled out. The last is looked up through AvErrorText, so it
    // follows the wording of the FFmpeg library in use.
    const struct {
        const char* name;
        std::string cause;
    } cases[] = {
        {"missing.mp4", "No such file or directory"},
        {"empty.mp4", "empty file"},
        {"folder.mp4", "not a regular file"},
        {"garbage.mp4", impl::AvErrorText(AVERROR_INVALIDDATA)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = (folder / c.name).string();
        // A new capture for each case, started just before the probe, so a line from an earlier
        // case cannot satisfy this one.
        CDebugOutputCapture capture;
        EXPECT_FALSE(Probe(path));
        // Comparing the whole list also fails on a second line, so one failure cannot be reported
        // twice at different levels of the code.
        EXPECT_EQ(capture.Texts(), std::vector<std::wstring>{Utf8ToWide(
                                       "engine: error: open \"" + path + "\": " + c.cause + "\n")});
    }
}

// A WAV file whose format tag names no codec FFmpeg knows: 2 channels, 8000 Hz, 16 bits.
std::string WavWithUnknownCodec() {
    // Writes the low bytes of v, least significant first, as RIFF requires: le(0xBEEF, 2) gives EF
    // BE.
    auto le = [](std::uint32_t v, int bytes) {
        std::string out;
        for (int i = 0; i < bytes; ++i)
            out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
        return out;
    };
    // 8000 bytes at 4 bytes per sample frame are 2000 frames, a quarter of a second of silence.
    const std::string samples(8000, '\0');
    // The fields must agree with one another: 2 channels x 2 bytes = 4 bytes per frame, and 8000 x
    // 4 = 32000 bytes per second. They add up to the 16 bytes announced in the chunk header below.
    const std::string format =
        le(0xBEEF, 2) + le(2, 2) + le(8000, 4) + le(32000, 4) + le(4, 2) + le(16, 2);
    const std::string body = "WAVE" + std::string("fmt ") + le(16, 4) + format + "data" +
                             le(static_cast<std::uint32_t>(samples.size()), 4) + samples;
    // The RIFF size leaves out the eight bytes of tag and size themselves: the body is 8036 bytes
    // and the file 8044.
    return "RIFF" + le(static_cast<std::uint32_t>(body.size()), 4) + body;
}

TEST(FailureLogTest, AStreamWithoutADecoderLogsTheFileAndTheCodec) {
    const fs::path folder = FreshFolder("failure-log-decoder");
    const std::string path = (folder / "unknown.wav").string();
    WriteBytes(path, WavWithUnknownCodec());
    impl::StreamDecoder decoder;
    CDebugOutputCapture capture;
    // The container itself is well formed, so opening gets as far as the search for a decoder, and
    // the message can name the stream and its tag.
    EXPECT_FALSE(decoder.Open(path, AVMEDIA_TYPE_AUDIO, 1));
    // FFmpeg calls a codec it does not know "none"; the tag is the file's own.
    EXPECT_EQ(capture.Texts(), std::vector<std::wstring>{
                                   Utf8ToWide("engine: error: open the decoder of stream 0 of \"" +
                                              path + "\": no decoder for none (tag 0xbeef)\n")});
}

TEST(FailureLogTest, AFileThatOpensLogsNothing) {
    const auto& clip = SharedMedia("mp4");
    RF_REQUIRE_MEDIA(clip);
    // Capturing starts after the shared clip has been obtained, so anything logged while making it
    // does not count.
    CDebugOutputCapture capture;
    EXPECT_TRUE(Probe(clip.path));
    EXPECT_EQ(capture.Text(), L"");
}

TEST(FailureLogTest, AnExportWhoseEncoderWillNotOpenLogsThePathAndFfmpegsCause) {
    const auto& clip = SharedMedia("mp4");
    RF_REQUIRE_MEDIA(clip);
    // Without this encoder the export would fail for another reason, and the expected message
    // would not match.
    if (!avcodec_find_encoder_by_name("mpeg4"))
        GTEST_SKIP() << "encoder missing: mpeg4";
    const fs::path folder = FreshFolder("failure-log-export");
    const std::string output = (folder / "out.mp4").string();
    ComPtr<options::QorVELayerMergeOption> option(CreateLayerMergeOption(), kAdopt);
    option->SetJobKind(options::kJobProduce);
    // A named string rather than a temporary, so the pointer handed over stays valid until the
    // test ends.
    const std::wstring wide = Utf8ToWide(output);
    option->SetOutputPath(wide.c_str());
    option->SetDuration(Frames(30));
    option->SetContainerId(kContainerMp4);
    // MPEG-4 Visual takes time-base denominators up to 65535 only; 1000.001 frames per second
    // needs 1000/1000001, so the encoder refuses to open.
    ComPtr<codecs::QorVEVideoStreamInfo> video(CreateVideoStreamInfo(), kAdopt);
    video->SetCodecId(kCodecMpeg4);
    video->SetWidth(176);
    video->SetHeight(144);
    video->SetFrameRate(1000.001);
    option->SetVideoStreamInfo(video.Get());
    // One cell of 30 frames, as long as the job's duration. The clip can be read, which leaves the
    // encoder as the only cause of failure.
    auto layer = MakeLayer({MakeCell({.path = clip.path, .begin = 0, .duration = 30})});
    option->SetLayers({layer.Get()});

    CDebugOutputCapture capture;
    EXPECT_FALSE(RunJob(option.Get()));
    EXPECT_EQ(capture.Texts(),
              std::vector<std::wstring>{Utf8ToWide(
                  "engine: error: export \"" + output +
                  "\": cannot open encoder mpeg4: " + impl::AvErrorText(AVERROR(EINVAL)) + "\n")});
    // A failed export must leave neither an output nor a working file behind.
    EXPECT_TRUE(fs::is_empty(folder));
}

TEST(FailureLogTest, AnExportIntoAMissingFolderLogsThePath) {
    // The folder is never created, so the job has to fail on the path. No layers are set either:
    // the check has to come before any content is needed.
    const std::string output = ScratchFolder() + "/no-such-folder/out.mp3";
    ComPtr<options::QorVELayerMergeOption> option(CreateLayerMergeOption(), kAdopt);
    option->SetJobKind(options::kJobProduce);
    const std::wstring wide = Utf8ToWide(output);
    option->SetOutputPath(wide.c_str());
    option->SetDuration(Frames(30));
    option->SetContainerId(kContainerMp3);
    ComPtr<codecs::QorVEAudioStreamInfo> audio(CreateAudioStreamInfo(), kAdopt);
    audio->SetCodecId(kCodecMp3);
    option->SetAudioStreamInfo(audio.Get());

    CDebugOutputCapture capture;
    // The message must name the missing folder as the cause instead of passing on an error from
    // the library that opens files.
    EXPECT_FALSE(RunJob(option.Get()));
    EXPECT_EQ(capture.Texts(),
              std::vector<std::wstring>{Utf8ToWide("engine: error: export \"" + output +
                                                   "\": the output folder does not exist\n")});
}

} // namespace
