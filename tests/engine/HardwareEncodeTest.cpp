// Hardware encoding where it is asked for: a VA-API render node when one offers the codec, the
// software encoder with one log line saying why when none can be used.
#include "engine/HardwareEncoderProbe.h"
#include "engine/MediaFile.h"
#include "engine/MediaSample.h"
#include "engine/MediaWriter.h"
#include "engine_api/Engine.h"
#include "engine_api/FormatIds.h"
#include "engine_api/JobOptions.h"
#include "platform/win/DebugOutput.h"
#include "platform/win/TextConversion.h"
#include "tests/engine/MediaFixture.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

namespace QorVE::impl {
namespace {

namespace fs = std::filesystem;
using rf::testmedia::FreshFolder;

// Each picture's bytes depend on n, so no two neighbouring pictures are equal. The BYTE casts
// wrap: for n = 2, the pixel at i = 1200 gets 300 + 18 = 318, kept as 62, then 4 + 10 = 14, then
// 34, with 255 last.
ComPtr<QorVEMediaSample> Picture(int width, int height, int n) {
    ComPtr<PictureSample> p = PictureSample::Create(width, height);
    for (UINT i = 0; i < p->ByteLength(); i += 4) {
        p->Pixels()[i] = static_cast<BYTE>(i / 4 + n * 9);
        p->Pixels()[i + 1] = static_cast<BYTE>(i / 256 + n * 5);
        p->Pixels()[i + 2] = static_cast<BYTE>(n * 17);
        p->Pixels()[i + 3] = 255;
    }
    // Detach empties p without releasing, and the returned pointer adopts that one reference.
    return ComPtr<QorVEMediaSample>(p.Detach(), kAdopt);
}

ComPtr<QorVEMediaInfo> Probe(const std::string& path) {
    // The wide text has to outlive the call, which is handed a pointer into it.
    const std::wstring wide = Utf8ToWideText(path.c_str());
    return ComPtr<QorVEMediaInfo>(
        GetQorVedioEngine(kEngineModelMain)->OpenMediaInfo(wide.c_str(), 0), kAdopt);
}

// Writes 15 pictures of 64 x 48 at 15 fps; the file's video stream, or null.
ComPtr<QorVEMediaInfo> Encode(const std::string& path, VideoOutput video) {
    // The settings come in by value, so this overrides size and rate for the encode alone; callers
    // fill in codec, bit rate, hardware flag and nodes.
    video.width = 64;
    video.height = 48;
    video.frameRate = 15;
    MediaWriter writer;
    std::string reason;
    if (!writer.Open(path, kContainerMp4, &video, nullptr, 2, &reason)) {
        // ADD_FAILURE with an empty return, because the ASSERT macros return nothing and cannot be
        // used in a function that returns a value. Callers then stop on the null result.
        ADD_FAILURE() << reason;
        return {};
    }
    for (int n = 0; n < 15; ++n)
        if (!writer.WritePicture(Picture(64, 48, n).Get())) {
            ADD_FAILURE() << writer.Failure();
            return {};
        }
    // The writer has to finish before the same path is opened for the probe below.
    if (!writer.Finish()) {
        ADD_FAILURE() << writer.Failure();
        return {};
    }
    return Probe(path);
}

// Each case offers one path that cannot encode. The file must still come out as H.264 at the asked
// width, and the log must say what went wrong.
TEST(HardwareEncodeTest, ANodeThatCannotBeUsedLeavesTheSoftwareEncoderAndSaysWhy) {
    const fs::path folder = FreshFolder("hardware-fallback");
    const std::string notADevice = (folder / "renderD128").string();
    // The stream is a temporary, closed at the end of this statement, so an ordinary one-byte file
    // with a render node's name is on disk before any case runs.
    std::ofstream(notADevice) << "x";
    const struct {
        std::string node;
        const char* why;
    } cases[] = {
        {(folder / "renderD200").string(), "no device"},
        {notADevice, "no device"},
        // A character device that is no render node: the driver does not start on it.
        {"/dev/null", "/dev/null: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.node);
        // The text expected for this case holds only where the path really is a character device,
        // so elsewhere the case is left out.
        if (c.node == "/dev/null" && !fs::is_character_file("/dev/null"))
            continue;
        VideoOutput video;
        video.codecId = kCodecH264;
        video.bitRate = 500000;
        video.hardware = true;
        // The list holds the case's path alone. The last test leaves it empty and expects a node
        // under /dev/dri.
        video.renderNodes = {c.node};
        const std::string path = (folder / "out.mp4").string();
        // The capture has to exist before the encode, since the log lines looked for below are
        // written during it.
        CDebugOutputCapture capture;
        const ComPtr<QorVEMediaInfo> info = Encode(path, video);
        ASSERT_TRUE(info);
        ASSERT_NE(info->GetVideoStreamInfo(), nullptr);
        EXPECT_EQ(info->GetVideoStreamInfo()->GetWidth(), 64);
        EXPECT_EQ(info->GetVideoStreamInfo()->GetCodecId(), kCodecH264);
        const std::string log = WideToUtf8(capture.Text());
        // The warning is matched in three pieces, its start with the path, the reason and the
        // ending, so the driver's own wording in between may differ from machine to machine.
        EXPECT_NE(log.find("engine: warning: hardware encoding of \"" + path + "\" not used: "),
                  std::string::npos)
            << log;
        EXPECT_NE(log.find(c.why), std::string::npos) << log;
        EXPECT_NE(log.find("; encoding in software"), std::string::npos) << log;
    }
}

// Runs a whole job through the public interface with the GPU asked for. It has to succeed on
// machines with and without a usable node, so the result is checked first and the log only for
// having named one of the two outcomes.
TEST(HardwareEncodeTest, AProduceJobThatAsksForHardwareProducesAFileEitherWay) {
    const fs::path folder = FreshFolder("hardware-job");
    const std::string path = (folder / "out.mp4").string();
    ComPtr<options::QorVELayerMergeOption> option(CreateLayerMergeOption(), kAdopt);
    option->SetJobKind(options::kJobProduce);
    option->SetUseGpu(1);
    option->SetGpuType(1);
    const std::wstring wide = Utf8ToWideText(path.c_str());
    option->SetOutputPath(wide.c_str());
    option->SetDuration(TimeStampFromSeconds(1, 15));
    option->SetContainerId(kContainerMp4);
    ComPtr<codecs::QorVEVideoStreamInfo> stream(CreateVideoStreamInfo(), kAdopt);
    stream->SetCodecId(kCodecH264);
    stream->SetWidth(64);
    stream->SetHeight(48);
    stream->SetFrameRate(15);
    stream->SetBitRate(500000);
    option->SetVideoStreamInfo(stream.Get());
    ComPtr<QorVETranscoder> transcoder(GetQorVedioEngine(kEngineModelMain)->GetTranscoder(),
                                       kAdopt);
    transcoder->SetCallback(nullptr);
    CDebugOutputCapture capture;
    ASSERT_TRUE(transcoder->Run(option.Get()));
    const ComPtr<QorVEMediaInfo> info = Probe(path);
    ASSERT_TRUE(info);
    ASSERT_NE(info->GetVideoStreamInfo(), nullptr);
    EXPECT_EQ(info->GetVideoStreamInfo()->GetHeight(), 48);
    const std::string log = WideToUtf8(capture.Text());
    // Both accepted lines carry the output path. A job that fell back without a word, or logged
    // about some other file, fails here.
    EXPECT_TRUE(log.find("hardware encoding of \"" + path + "\" not used") != std::string::npos ||
                log.find("\"" + path + "\" is encoded on") != std::string::npos)
        << log;
}

// The choice goes by kind first, then by list order. H.265 with kind 2 matches renderD128, which
// does not offer that codec, so renderD129, the first that does, is expected. Kind 0 matches none
// of the three, so H.264 goes to the first node. No node offers VP8, so the answer is null even
// though kind 1 is present.
TEST(HardwareEncodeTest, TheNodeOfTheAskedKindThatOffersTheCodecIsChosen) {
    const std::vector<VaapiNode> nodes = {
        {"/dev/dri/renderD128", 2, "other", true, false},
        {"/dev/dri/renderD129", 1, "Intel", true, true},
        {"/dev/dri/renderD130", 3, "AMD", true, true},
    };
    const struct {
        int codec;
        int kind;
        const char* chosen; // null: none
    } cases[] = {
        {kCodecH264, 3, "/dev/dri/renderD130"}, {kCodecH264, 1, "/dev/dri/renderD129"},
        {kCodecH264, 0, "/dev/dri/renderD128"}, {kCodecH265, 2, "/dev/dri/renderD129"},
        {kCodecH265, 3, "/dev/dri/renderD130"}, {kCodecVp8, 1, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.codec << " kind " << c.kind);
        const VaapiNode* node = ChooseVaapiNode(nodes, c.codec, c.kind);
        // A null on either side becomes "none", so a wrong null shows up as a failed comparison
        // instead of being dereferenced.
        EXPECT_EQ(node ? node->path : "none", c.chosen ? c.chosen : "none");
    }
    EXPECT_EQ(ChooseVaapiNode({}, kCodecH264, 1), nullptr);
}

// Where the machine has a node that encodes H.264, a produce job that asks for hardware
// encodes on it; elsewhere the test says why it cannot run.
TEST(HardwareEncodeTest, ANodeThatAnswersEncodesTheAskedSizeRateAndBitRate) {
    // Only nodes whose probe succeeds are collected, so the choice below is made among nodes that
    // answered.
    std::vector<VaapiNode> nodes;
    for (const std::string& path : RenderNodes()) {
        VaapiNode node;
        if (ProbeVaapiNode(path, &node, nullptr))
            nodes.push_back(node);
    }
    // Kind 0 accepts whichever node offers the codec, so the test is skipped only when none does.
    if (!ChooseVaapiNode(nodes, kCodecH264, 0))
        GTEST_SKIP() << "no VA-API render node on this machine encodes H.264 ("
                     << RenderNodes().size() << " render nodes)";
    const fs::path folder = FreshFolder("hardware-vaapi");
    const std::string path = (folder / "out.mp4").string();
    VideoOutput video;
    video.codecId = kCodecH264;
    video.bitRate = 1000000;
    video.hardware = true;
    CDebugOutputCapture capture;
    const ComPtr<QorVEMediaInfo> info = Encode(path, video);
    ASSERT_TRUE(info);
    const auto* stream = info->GetVideoStreamInfo();
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(stream->GetWidth(), 64);
    EXPECT_EQ(stream->GetHeight(), 48);
    EXPECT_NEAR(stream->GetFrameRate(), 15.0, 0.01);
    // The bounds are loose: 1000000 was asked for, and anything above zero and below three times
    // that passes. This catches a rate that was ignored, not a small miss.
    EXPECT_GT(stream->GetBitRate(), 0);
    EXPECT_LT(stream->GetBitRate(), 3000000);
    // The software fallback would also give a valid file of this size, so only the log proves that
    // a node did the work.
    EXPECT_NE(WideToUtf8(capture.Text()).find("is encoded on /dev/dri/renderD"), std::string::npos);
}

} // namespace
} // namespace QorVE::impl
