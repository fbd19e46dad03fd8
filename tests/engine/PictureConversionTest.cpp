// Decoded pictures against the same pictures converted into padded rows, at widths whose rows
// the converters' vector stores divide and at widths they do not.
#include "engine/FfmpegHolders.h"
#include "engine/MediaWriter.h"
#include "engine/StreamDecoder.h"
#include "engine/VideoDecoder.h"
#include "engine_api/ComPtr.h"
#include "engine_api/Engine.h"
#include "engine_api/FormatIds.h"
#include "engine_api/JobOptions.h"
#include "tests/engine/GraphTestSupport.h"
#include "tests/engine/MediaFixture.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

namespace {

using namespace QorVE;

impl::VideoOutput SmallH264() {
    impl::VideoOutput video;
    video.codecId = kCodecH264;
    video.width = 64;
    video.height = 48;
    video.frameRate = 25;
    video.bitRate = 4000000;
    return video;
}

bool EncodeFrame(AVCodecContext* codec, const AVFrame* frame, std::string& out) {
    if (avcodec_send_frame(codec, frame) < 0)
        return false;
    impl::PacketPtr packet(av_packet_alloc());
    for (;;) {
        const int r = avcodec_receive_packet(codec, packet.get());
        if (r == AVERROR(EAGAIN) || r == AVERROR_EOF)
            return true;
        if (r < 0)
            return false;
        out.append(reinterpret_cast<const char*>(packet->data), packet->size);
        av_packet_unref(packet.get());
    }
}

// The sample of plane p at column x, row y of picture n.
using PlaneFill = std::function<std::uint8_t(int p, int x, int y, int n)>;

// Four MPEG-1 pictures filled by fill, written to a file named after name and the size.
std::string Pictures(const std::string& name, int width, int height, const PlaneFill& fill) {
    const AVCodec* encoder = avcodec_find_encoder(AV_CODEC_ID_MPEG1VIDEO);
    if (!encoder)
        return {};
    impl::CodecContextPtr codec(avcodec_alloc_context3(encoder));
    codec->width = width;
    codec->height = height;
    codec->pix_fmt = AV_PIX_FMT_YUV420P;
    codec->time_base = AVRational{1, 25};
    codec->framerate = AVRational{25, 1};
    codec->bit_rate = 4000000;
    if (avcodec_open2(codec.get(), encoder, nullptr) < 0)
        return {};
    impl::FramePtr frame(av_frame_alloc());
    frame->width = width;
    frame->height = height;
    frame->format = AV_PIX_FMT_YUV420P;
    if (av_frame_get_buffer(frame.get(), 0) < 0)
        return {};
    std::string bytes;
    for (int n = 0; n < 4; ++n) {
        av_frame_make_writable(frame.get());
        for (int plane = 0; plane < 3; ++plane) {
            const int w = plane == 0 ? width : (width + 1) / 2;
            const int h = plane == 0 ? height : (height + 1) / 2;
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x)
                    frame->data[plane][y * frame->linesize[plane] + x] = fill(plane, x, y, n);
        }
        frame->pts = n;
        if (!EncodeFrame(codec.get(), frame.get(), bytes))
            return {};
    }
    if (!EncodeFrame(codec.get(), nullptr, bytes))
        return {};
    const std::string path = rf::testmedia::ScratchFolder() + "/" + name + "-" +
                             std::to_string(width) + "x" + std::to_string(height) + ".m1v";
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

// Ramps that differ in every plane, row and column.
std::string RampPictures(int width, int height) {
    return Pictures("ramps", width, height, [](int plane, int x, int y, int n) {
        return std::uint8_t(plane == 0 ? 16 + (x + 2 * y + 5 * n) % 220
                                       : 40 + (3 * y + plane * x + 7 * n) % 180);
    });
}

// Every picture's rows, bottom-up BGRA as the decoder delivers them.
std::vector<std::vector<std::uint8_t>> Decode(const std::string& path) {
    impl::VideoDecoder decoder;
    std::vector<std::vector<std::uint8_t>> pictures;
    if (decoder.Open(path, 0, 0, 25))
        while (ComPtr<impl::PictureSample> p = decoder.Next()) {
            std::vector<std::uint8_t> rows;
            for (int y = 0; y < p->Height(); ++y)
                rows.insert(rows.end(), p->Pixels() + std::size_t(y) * p->Pitch(),
                            p->Pixels() + std::size_t(y) * p->Pitch() +
                                4 * std::size_t(p->Width()));
            pictures.push_back(std::move(rows));
        }
    return pictures;
}

// The same pictures decoded here and converted into rows padded as FFmpeg's own buffers are,
// turned bottom-up.
std::vector<std::vector<std::uint8_t>> Reference(const std::string& path) {
    std::vector<std::vector<std::uint8_t>> pictures;
    AVFormatContext* input = nullptr;
    if (avformat_open_input(&input, path.c_str(), nullptr, nullptr) < 0)
        return pictures;
    std::unique_ptr<AVFormatContext, void (*)(AVFormatContext*)> closer(
        input, [](AVFormatContext* c) { avformat_close_input(&c); });
    if (avformat_find_stream_info(input, nullptr) < 0 || input->nb_streams < 1)
        return pictures;
    const AVCodecParameters* par = input->streams[0]->codecpar;
    impl::CodecContextPtr codec(avcodec_alloc_context3(avcodec_find_decoder(par->codec_id)));
    if (avcodec_parameters_to_context(codec.get(), par) < 0 ||
        avcodec_open2(codec.get(), nullptr, nullptr) < 0)
        return pictures;
    impl::PacketPtr packet(av_packet_alloc());
    impl::FramePtr frame(av_frame_alloc()), bgra(av_frame_alloc());
    auto drain = [&] {
        while (avcodec_receive_frame(codec.get(), frame.get()) == 0) {
            bgra->width = frame->width;
            bgra->height = frame->height;
            bgra->format = AV_PIX_FMT_BGRA;
            if (av_frame_get_buffer(bgra.get(), 64) < 0)
                return;
            SwsContext* sws = sws_getContext(
                frame->width, frame->height, AVPixelFormat(frame->format), frame->width,
                frame->height, AV_PIX_FMT_BGRA, SWS_BILINEAR, nullptr, nullptr, nullptr);
            sws_scale(sws, frame->data, frame->linesize, 0, frame->height, bgra->data,
                      bgra->linesize);
            sws_freeContext(sws);
            std::vector<std::uint8_t> rows;
            for (int y = frame->height - 1; y >= 0; --y)
                rows.insert(rows.end(), bgra->data[0] + std::size_t(y) * bgra->linesize[0],
                            bgra->data[0] + std::size_t(y) * bgra->linesize[0] +
                                4 * std::size_t(frame->width));
            pictures.push_back(std::move(rows));
            av_frame_unref(bgra.get());
            av_frame_unref(frame.get());
        }
    };
    while (av_read_frame(input, packet.get()) >= 0) {
        avcodec_send_packet(codec.get(), packet.get());
        av_packet_unref(packet.get());
        drain();
    }
    avcodec_send_packet(codec.get(), nullptr);
    drain();
    return pictures;
}

TEST(PictureConversionTest, PicturesOfEveryWidthGiveTheValuesOfAPaddedConversion) {
    // 322 and 90 columns are off the converters' stores, whose overrun would land in the row
    // above and past the picture; 320 and 336 are on them.
    const int sizes[][2] = {{322, 246}, {90, 34}, {320, 248}, {336, 36}};
    for (const auto& size : sizes) {
        SCOPED_TRACE(testing::Message() << size[0] << "x" << size[1]);
        const std::string path = RampPictures(size[0], size[1]);
        if (path.empty())
            GTEST_SKIP() << "no MPEG-1 video encoder";
        const auto got = Decode(path), want = Reference(path);
        ASSERT_EQ(got.size(), 4u);
        ASSERT_EQ(want.size(), got.size());
        // Our own 4:2:0 conversion is within a step of the exact values, the scaler's within three.
        for (std::size_t n = 0; n < got.size(); ++n) {
            ASSERT_EQ(got[n].size(), want[n].size());
            const auto at = std::mismatch(got[n].begin(), got[n].end(), want[n].begin(),
                                          [](int a, int b) { return std::abs(a - b) <= 4; });
            EXPECT_TRUE(at.first == got[n].end())
                << "picture " << n << " differs from row "
                << (at.first - got[n].begin()) / (4 * size[0]) << " (bottom-up)";
        }
        // The ramps reach the pictures: the bottom rows differ from the top ones.
        EXPECT_NE(std::vector<std::uint8_t>(got[0].begin(), got[0].begin() + 4 * size[0]),
                  std::vector<std::uint8_t>(got[0].end() - 4 * size[0], got[0].end()));
    }
}

// The mean luma of the first picture of a file, as its decoder gives it; -1 when none decodes.
double MeanLuma(const std::string& path) {
    impl::StreamDecoder stream;
    if (!stream.Open(path, AVMEDIA_TYPE_VIDEO, 1) || !stream.DecodeFrame())
        return -1;
    const AVFrame* f = stream.Frame();
    double sum = 0;
    for (int y = 0; y < f->height; ++y)
        for (int x = 0; x < f->width; ++x)
            sum += f->data[0][y * f->linesize[0] + x];
    return sum / (double(f->width) * f->height);
}

TEST(PictureConversionTest, ADecodedPictureNothingWroteIsEncodedFromItsOwnPlanes) {
    // Black luma under full chroma lies outside what BGRA holds: through BGRA and back it comes
    // out near luma 84 (red and blue clipped, green at 0), from its own planes at 16.
    const std::string path = Pictures("out-of-gamut", 64, 48, [](int plane, int, int, int) {
        return std::uint8_t(plane == 0 ? 16 : 240);
    });
    if (path.empty())
        GTEST_SKIP() << "no MPEG-1 video encoder";
    for (const bool written : {false, true}) {
        SCOPED_TRACE(written ? "pixels asked for writing" : "pixels only read");
        impl::VideoDecoder decoder;
        ASSERT_TRUE(decoder.Open(path, 0, 0, 25));
        decoder.SetKeepPlanes(true);
        impl::MediaWriter writer;
        const impl::VideoOutput video = SmallH264();
        const std::string out =
            rf::testmedia::ScratchFolder() + "/planes-" + (written ? "written" : "read") + ".mp4";
        std::string reason;
        ASSERT_TRUE(writer.Open(out, kContainerMp4, &video, nullptr, 2, &reason)) << reason;
        int pictures = 0;
        while (ComPtr<impl::PictureSample> p = decoder.Next()) {
            ASSERT_NE(p->ReadOnlyPixels(), nullptr);
            if (written)
                p->Pixels();
            ASSERT_TRUE(writer.WritePicture(p.Get())) << writer.Failure();
            ++pictures;
        }
        EXPECT_EQ(pictures, 4);
        ASSERT_TRUE(writer.Finish()) << writer.Failure();
        EXPECT_NEAR(MeanLuma(out), written ? 84 : 16, 3);
    }
    // A decoder that is not asked to (a preview's) holds no planes beside its pictures.
    impl::VideoDecoder preview;
    ASSERT_TRUE(preview.Open(path, 0, 0, 25));
    const ComPtr<impl::PictureSample> shown = preview.Next();
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->UntouchedSource(), nullptr);
}

// The luma of the first picture of a file at image pixel (x, y); -1 when none decodes.
int LumaAt(const std::string& path, int x, int y) {
    impl::StreamDecoder stream;
    if (!stream.Open(path, AVMEDIA_TYPE_VIDEO, 1) || !stream.DecodeFrame())
        return -1;
    const AVFrame* f = stream.Frame();
    return f->data[0][y * f->linesize[0] + x];
}

// A frame composed over a decoded picture that shows it outside the rectangle drawn over it:
// there the encoder takes the decoder's planes, inside (out to whole chroma blocks) the pixels.
TEST(PictureConversionTest, AFrameShowingADecodedPictureAroundALayerTakesItsPlanesThere) {
    const std::string path = Pictures("around-a-layer", 64, 48, [](int plane, int, int, int) {
        return std::uint8_t(plane == 0 ? 16 : 240);
    });
    if (path.empty())
        GTEST_SKIP() << "no MPEG-1 video encoder";
    // Image rows 9 to 30, columns 17 to 38: out to whole blocks, column 16 and row 8 are
    // converted from the picture's own pixels too.
    const RECT layer{17, 9, 39, 31};
    impl::VideoDecoder decoder;
    ASSERT_TRUE(decoder.Open(path, 0, 0, 25));
    decoder.SetKeepPlanes(true);
    impl::MediaWriter writer;
    const impl::VideoOutput video = SmallH264();
    const std::string out = rf::testmedia::ScratchFolder() + "/around-a-layer.mp4";
    std::string reason;
    ASSERT_TRUE(writer.Open(out, kContainerMp4, &video, nullptr, 2, &reason)) << reason;
    while (ComPtr<impl::PictureSample> decoded = decoder.Next()) {
        const ComPtr<impl::PictureSample> composed = impl::PictureSample::Create(64, 48);
        ASSERT_TRUE(composed);
        std::memcpy(composed->Pixels(), decoded->ReadOnlyPixels(), decoded->ByteLength());
        // Memory rows are bottom first.
        for (LONG y = layer.top; y < layer.bottom; ++y)
            std::memset(composed->Pixels() + std::size_t(47 - y) * 256 + 4 * layer.left, 0xFF,
                        4 * std::size_t(layer.right - layer.left));
        ASSERT_TRUE(ShowsDecodedPictureOutside(
            composed.Get(), decoded.Get(),
            RECT{layer.left, 48 - layer.bottom, layer.right, 48 - layer.top}));
        ASSERT_TRUE(writer.WritePicture(composed.Get())) << writer.Failure();
    }
    ASSERT_TRUE(writer.Finish()) << writer.Failure();
    EXPECT_NEAR(LumaAt(out, 4, 4), 16, 4) << "the planes, never through BGRA";
    EXPECT_NEAR(LumaAt(out, 56, 40), 16, 4);
    EXPECT_NEAR(LumaAt(out, 27, 20), 235, 4) << "the layer";
    EXPECT_NEAR(LumaAt(out, 16, 20), 84, 8) << "a block's half outside, through BGRA";
    EXPECT_NEAR(LumaAt(out, 27, 8), 84, 8);

    // A picture the decoder's planes do not show, or one that was written since, is refused.
    impl::VideoDecoder preview;
    ASSERT_TRUE(preview.Open(path, 0, 0, 25));
    const ComPtr<impl::PictureSample> shown = preview.Next();
    const ComPtr<impl::PictureSample> composed = impl::PictureSample::Create(64, 48);
    ASSERT_TRUE(shown && composed);
    EXPECT_FALSE(ShowsDecodedPictureOutside(composed.Get(), shown.Get(), layer));
    EXPECT_EQ(composed->UntouchedSource(), nullptr);
}

// A composition that hands the lone layer's picture on as it was decoded.
int HandOn(int, QorVEMediaSample** out, const EngineFrameSetRecord* set, INT32* width,
           INT32* height, void*) {
    if (set->images.empty() || !set->images[0])
        return -1;
    *out = set->images[0]->Keep();
    *width = (*out)->Width();
    *height = (*out)->Height();
    return 0;
}

TEST(PictureConversionTest, AProducedClipThatNothingDrewIntoIsEncodedFromItsDecodedPlanes) {
    const std::string path = Pictures("lone-clip", 64, 48, [](int plane, int, int, int) {
        return std::uint8_t(plane == 0 ? 16 : 240);
    });
    if (path.empty())
        GTEST_SKIP() << "no MPEG-1 video encoder";
    const std::string out = rf::testmedia::ScratchFolder() + "/lone-clip.mp4";
    ComPtr<options::QorVELayerMergeOption> option(CreateLayerMergeOption(), kAdopt);
    option->SetJobKind(options::kJobProduce);
    const std::wstring wide = impl::Utf8ToWideText(out.c_str());
    option->SetOutputPath(wide.c_str());
    option->SetTimeRange({rf::testmedia::Frames(0), {}, rf::testmedia::Frames(4)});
    option->SetDuration(rf::testmedia::Frames(4));
    option->SetOutputWidth(64);
    option->SetOutputHeight(48);
    option->SetContainerId(kContainerMp4);
    ComPtr<codecs::QorVEVideoStreamInfo> video(CreateVideoStreamInfo(), kAdopt);
    video->SetCodecId(kCodecH264);
    video->SetBitRate(4000000);
    video->SetWidth(64);
    video->SetHeight(48);
    video->SetFrameRate(30);
    option->SetVideoStreamInfo(video.Get());
    auto layer = rf::testmedia::MakeLayer({rf::testmedia::MakeCell({.path = path, .duration = 4})});
    option->SetLayers({layer.Get()});
    option->SetCompositionCallback({HandOn, nullptr, 0, nullptr});
    ComPtr<QorVETranscoder> transcoder(GetQorVedioEngine(kEngineModelMain)->GetTranscoder(),
                                       kAdopt);
    transcoder->SetCallback(nullptr);
    ASSERT_TRUE(transcoder->Run(option.Get()));
    // Through BGRA and back the picture would come out near luma 84.
    EXPECT_NEAR(MeanLuma(out), 16, 3);
}

} // namespace
