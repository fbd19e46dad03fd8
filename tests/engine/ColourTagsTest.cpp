// Colour by the tags: sources are read by their matrix and range (untagged by their height),
// and produced files are written HD as BT.709, SD as BT.601, with the tags in the bit stream and
// the container, read back with FFmpeg's own decoder.
#include "engine/VideoDecoder.h"
#include "engine/YuvMatrix.h"
#include "engine_api/Engine.h"
#include "engine_api/FormatIds.h"
#include "engine_api/JobOptions.h"
#include "tests/engine/GraphTestSupport.h"
#include "tests/engine/MediaFixture.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <cmath>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <optional>

namespace {

using namespace QorVE;
using namespace rf::testmedia;

// Writes a silent three-frame clip of colour bars with the given matrix and range tags. Primaries
// are tagged only for BT.709; with another matrix they stay unspecified, so the reader has to go
// by the matrix. On failure the result is empty and reason says why.
std::optional<std::string> MakeBars(const std::string& name, int width, int height, int space,
                                    int range, std::string* reason) {
    MediaSpec spec;
    spec.width = width;
    spec.height = height;
    spec.frameCount = 3;
    spec.withSound = false;
    spec.colourBars = true;
    spec.colorSpace = space;
    spec.colorPrimaries = space == AVCOL_SPC_BT709 ? AVCOL_PRI_BT709 : AVCOL_PRI_UNSPECIFIED;
    spec.colorRange = range;
    const std::string path = ScratchFolder() + "/" + name;
    if (!WriteMedia(path, spec, reason))
        return std::nullopt;
    return path;
}

// The bar colours of a bottom-up BGRA picture, sampled at each bar's centre, half-way down.
void ExpectBars(const BYTE* pixels, int pitch, int width, int height, int tolerance) {
    // The centre of a bar is as far as possible from its edges, where scaling and shared chroma
    // samples mix neighbours. With eight bars across 1280 pixels, for example, bar 0 would be
    // sampled at x = 80 and bar 1 at x = 240.
    for (int bar = 0; bar < kColourBarCount; ++bar) {
        const int x = (2 * bar + 1) * width / (2 * kColourBarCount);
        // The bars are vertical, so each row holds the same colours and the bottom-up order does
        // not change what is read here.
        const BYTE* p = pixels + static_cast<size_t>(height / 2) * pitch + x * 4;
        // Pixels lie as blue, green, red while the table holds red, green, blue, hence p[2 - c].
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(p[2 - c], kColourBars[bar][c], tolerance)
                << "bar " << bar << " channel " << c;
    }
}

TEST(ColourTagsTest, SourcesAreReadByTheirTagsAndUntaggedOnesByTheirHeight) {
    // The second and third cases carry a matrix that contradicts their height, BT.601 at 720 lines
    // and BT.709 at 360, so a decoder going by height alone would get their colours wrong. The
    // last two have no tags and leave only the height to go by.
    const struct {
        const char* name;
        int width, height, space, range;
    } cases[] = {
        {"bars709.mp4", 1280, 720, AVCOL_SPC_BT709, AVCOL_RANGE_MPEG},
        {"bars601hd.mp4", 1280, 720, AVCOL_SPC_SMPTE170M, AVCOL_RANGE_MPEG},
        {"bars709sd.mkv", 640, 360, AVCOL_SPC_BT709, AVCOL_RANGE_UNSPECIFIED},
        {"untaggedhd.mp4", 1280, 720, AVCOL_SPC_UNSPECIFIED, AVCOL_RANGE_UNSPECIFIED},
        {"untaggedsd.mp4", 640, 480, AVCOL_SPC_UNSPECIFIED, AVCOL_RANGE_UNSPECIFIED},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string reason;
        const auto path = MakeBars(c.name, c.width, c.height, c.space, c.range, &reason);
        if (!path) {
            // A clip that cannot be made fails the test, but the remaining cases still run.
            ADD_FAILURE() << "not made: " << reason;
            continue;
        }
        impl::VideoDecoder decoder;
        ASSERT_TRUE(decoder.Open(*path, 0, 0, 0, 1));
        ComPtr<impl::PictureSample> picture = decoder.Next();
        ASSERT_TRUE(picture);
        ExpectBars(picture->Pixels(), picture->Pitch(), picture->Width(), picture->Height(), 4);
        // Scaled on the way, through the general scaler: the same colours.
        impl::VideoDecoder smaller;
        ASSERT_TRUE(smaller.Open(*path, c.width / 2, c.height / 2, 0, 1));
        ComPtr<impl::PictureSample> half = smaller.Next();
        ASSERT_TRUE(half);
        ExpectBars(half->Pixels(), half->Pitch(), half->Width(), half->Height(), 4);
    }
}

// Paints the bars over the whole frame at the size asked through the context.
int PaintBars(int engineModel, QorVEMediaSample** out, const EngineFrameSetRecord*, INT32* width,
              INT32* height, void* context) {
    // The context is the caller's SIZE, which must stay alive for as long as the callback may be
    // called.
    const auto* size = static_cast<const SIZE*>(context);
    // The sample leaves through out with the reference it was created with; nothing is released
    // here. If it cannot be created, the callback answers -1 and leaves the outputs unset.
    QorVEMediaSample* sample = CreateVideoSample(size->cx, size->cy, 32, engineModel);
    if (!sample)
        return -1;
    for (int y = 0; y < size->cy; ++y)
        for (int x = 0; x < size->cx; ++x) {
            BYTE* p = sample->Pixels() + static_cast<size_t>(y) * sample->Pitch() + x * 4;
            // The division rounds down, so x from 0 to cx - 1 gives bars 0 to kColourBarCount - 1
            // and never runs past the table. These edges match the centres sampled by the checks.
            const std::uint8_t* rgb = kColourBars[x * kColourBarCount / size->cx];
            p[0] = rgb[2], p[1] = rgb[1], p[2] = rgb[0], p[3] = 255;
        }
    *out = sample;
    *width = size->cx;
    *height = size->cy;
    return 0;
}

// FFmpeg's close and free functions take the address of a pointer and set it to null. Each deleter
// gets its pointer by value, so it can pass the address of its own copy.
struct FormatCloser {
    void operator()(AVFormatContext* p) const { avformat_close_input(&p); }
};
struct CodecFreer {
    void operator()(AVCodecContext* p) const { avcodec_free_context(&p); }
};
struct FrameFreer {
    void operator()(AVFrame* p) const { av_frame_free(&p); }
};
struct PacketFreer {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};

// The video stream's container tags and FFmpeg's first decoded picture of the file.
struct ReadBack {
    // Only the four colour fields are filled in. A copy of the whole structure would also carry
    // pointers to memory that is freed with the input.
    AVCodecParameters tags{};
    std::unique_ptr<AVFrame, FrameFreer> frame;
};

// Opens the file, decodes its best video stream until one picture comes out, and returns that with
// the container's tags. The result is empty if a step fails or no picture can be decoded.
std::optional<ReadBack> ReadFirstPicture(const std::string& path) {
    AVFormatContext* raw = nullptr;
    if (avformat_open_input(&raw, path.c_str(), nullptr, nullptr) < 0)
        return std::nullopt;
    // Ownership starts only after a successful open, because avformat_open_input frees the context
    // itself when it fails.
    std::unique_ptr<AVFormatContext, FormatCloser> input(raw);
    if (avformat_find_stream_info(input.get(), nullptr) < 0)
        return std::nullopt;
    const AVCodec* codec = nullptr;
    const int index = av_find_best_stream(input.get(), AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
    if (index < 0)
        return std::nullopt;
    const AVCodecParameters* par = input->streams[index]->codecpar;
    std::unique_ptr<AVCodecContext, CodecFreer> decoder(avcodec_alloc_context3(codec));
    if (avcodec_parameters_to_context(decoder.get(), par) < 0 ||
        avcodec_open2(decoder.get(), codec, nullptr) < 0)
        return std::nullopt;
    ReadBack back;
    back.tags.color_space = par->color_space;
    back.tags.color_primaries = par->color_primaries;
    back.tags.color_trc = par->color_trc;
    back.tags.color_range = par->color_range;
    back.frame.reset(av_frame_alloc());
    std::unique_ptr<AVPacket, PacketFreer> packet(av_packet_alloc());
    while (av_read_frame(input.get(), packet.get()) >= 0) {
        // The stream index is compared before the packet is unreferenced, since av_packet_unref
        // resets its fields.
        const bool ours = packet->stream_index == index;
        if (ours)
            avcodec_send_packet(decoder.get(), packet.get());
        av_packet_unref(packet.get());
        // A decoder may take several packets before its first picture; until then receive answers
        // with an error code and the loop reads on.
        if (ours && avcodec_receive_frame(decoder.get(), back.frame.get()) == 0)
            return back;
    }
    // A null packet drains the decoder. In a file of a few frames the first picture may still be
    // held back when the packets run out.
    avcodec_send_packet(decoder.get(), nullptr);
    if (avcodec_receive_frame(decoder.get(), back.frame.get()) == 0)
        return back;
    return std::nullopt;
}

// The studio-range Y'CbCr of an RGB colour by the matrix.
void ExactYuv(const std::uint8_t rgb[3], bool hd, double out[3]) {
    // Kr and Kb are the matrix's weights for red and blue, and green gets the rest. Pure red in HD
    // gives y = 0.2126, so Y' is about 62.6, Cb about 102.3 and Cr exactly 240; by the SD weights
    // Y' would be about 81.5, far beyond the tolerance of the check.
    const double kr = hd ? 0.2126 : 0.299, kb = hd ? 0.0722 : 0.114;
    const double y = (kr * rgb[0] + (1 - kr - kb) * rgb[1] + kb * rgb[2]) / 255;
    out[0] = 16 + 219 * y;
    // Dividing by 2 * (1 - kb) brings the blue difference to between -0.5 and 0.5, so Cb stays
    // within 16 to 240; Cr does the same with kr. Greys have no difference and give 128.
    out[1] = 128 + 224 * (rgb[2] / 255.0 - y) / (2 * (1 - kb));
    out[2] = 128 + 224 * (rgb[0] / 255.0 - y) / (2 * (1 - kr));
}

// Each case runs a whole produce job and checks the file twice: by its container tags, and by the
// Y'CbCr values of the decoded bars. Tags and matrix must agree, as right tags over samples made
// with the other matrix would still show wrong colours.
TEST(ColourTagsTest, ProducedFilesAreHdBt709AndSdBt601WithTheTagsWritten) {
    const struct {
        const char* name;
        int container, codec;
        const char* encoder;
        int width, height;
        bool fromClip; // the colour-bar clip alone, else a still the composition paints
    } cases[] = {
        {"still-hd.mp4", kContainerMp4, kCodecH264, "libx264", 1280, 720, false},
        {"still-sd.mp4", kContainerMp4, kCodecH264, "libx264", 640, 360, false},
        {"still-hd.webm", kContainerWebm, kCodecVp8, "libvpx", 1280, 720, false},
        {"clip-hd.mp4", kContainerMp4, kCodecH264, "libx264", 1280, 720, true},
        {"clip-sd.webm", kContainerWebm, kCodecVp8, "libvpx", 640, 360, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (!avcodec_find_encoder_by_name(c.encoder)) {
            ADD_FAILURE() << "no " << c.encoder;
            continue;
        }
        std::string reason;
        // The clip is an untagged one the size of the output: read by its height.
        const auto bars = MakeBars(std::string("source-") + c.name + ".mp4", c.width, c.height,
                                   AVCOL_SPC_UNSPECIFIED, AVCOL_RANGE_UNSPECIFIED, &reason);
        ASSERT_TRUE(bars) << reason;
        const std::string output = ScratchFolder() + "/out-" + c.name;
        // PaintBars reads this through a pointer, so it has to outlive the Run call below.
        SIZE size{c.width, c.height};
        ComPtr<options::QorVELayerMergeOption> option(CreateLayerMergeOption(), kAdopt);
        option->SetJobKind(options::kJobProduce);
        const std::wstring wide = impl::Utf8ToWideText(output.c_str());
        option->SetOutputPath(wide.c_str());
        option->SetTimeRange({Frames(0), {}, Frames(6)});
        option->SetDuration(Frames(6));
        option->SetOutputWidth(c.width);
        option->SetOutputHeight(c.height);
        option->SetContainerId(c.container);
        ComPtr<codecs::QorVEVideoStreamInfo> video(CreateVideoStreamInfo(), kAdopt);
        video->SetCodecId(c.codec);
        video->SetBitRate(4000000);
        video->SetWidth(c.width);
        video->SetHeight(c.height);
        video->SetFrameRate(10);
        video->SetFormatCode(kPixelFormatBgra32);
        option->SetVideoStreamInfo(video.Get());
        // The clip covers all six output frames, so in the clip cases every picture comes from
        // decoded bars.
        auto layer = MakeLayer({MakeCell({.path = *bars, .begin = 0, .duration = 6})});
        option->SetLayers({layer.Get()});
        // Without the callback the bars go through decoder and encoder, so a matrix mistake on
        // either side shows. With it, the painted RGB is known exactly and only the way out is
        // tested.
        if (!c.fromClip)
            option->SetCompositionCallback({PaintBars, &size, 1, nullptr});
        ComPtr<QorVETranscoder> transcoder(GetQorVedioEngine(kEngineModelMain)->GetTranscoder(),
                                           kAdopt);
        ASSERT_TRUE(transcoder->Run(option.Get()));

        const auto back = ReadFirstPicture(output);
        ASSERT_TRUE(back);
        // 720 lines already count as HD; the SD cases have 360.
        const bool hd = c.height >= 720;
        EXPECT_EQ(back->tags.color_space, hd ? AVCOL_SPC_BT709 : AVCOL_SPC_SMPTE170M);
        EXPECT_EQ(back->tags.color_primaries, hd ? AVCOL_PRI_BT709 : AVCOL_PRI_SMPTE170M);
        EXPECT_EQ(back->tags.color_trc, hd ? AVCOL_TRC_BT709 : AVCOL_TRC_SMPTE170M);
        EXPECT_EQ(back->tags.color_range, AVCOL_RANGE_MPEG);
        const AVFrame& f = *back->frame;
        // The plane arithmetic below holds only for 4:2:0 in three separate planes, so another
        // format stops the test here.
        ASSERT_EQ(f.format, AV_PIX_FMT_YUV420P);
        for (int bar = 0; bar < kColourBarCount; ++bar) {
            // Chroma planes have half the width and height: the luma sample at row 360 pairs with
            // chroma row 180, and x is halved likewise.
            const int x = (2 * bar + 1) * c.width / (2 * kColourBarCount), y = c.height / 2;
            double want[3];
            ExactYuv(kColourBars[bar], hd, want);
            const int got[3] = {f.data[0][y * f.linesize[0] + x],
                                f.data[1][y / 2 * f.linesize[1] + x / 2],
                                f.data[2][y / 2 * f.linesize[2] + x / 2]};
            // Three steps leave room for rounding and lossy coding.
            for (int k = 0; k < 3; ++k)
                EXPECT_NEAR(got[k], want[k], 3) << "bar " << bar << " plane " << k;
        }
    }
}

} // namespace
