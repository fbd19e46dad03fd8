// Pictures converted to BGRA in two halves at once against the same pictures converted whole:
// the same bytes, with colour in both chroma planes so that a half reading the wrong chroma rows
// shows; and widths whose rows the converters' stores do not divide.
#include "engine/VideoDecoder.h"
#include "engine_api/ComPtr.h"
#include "platform/win/ParallelRows.h"
#include "tests/engine/MediaFixture.h"

#include <cstdint>
#include <cstring>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
}

namespace {

using namespace QorVE;

struct CodecFree {
    void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct FrameFree {
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct PacketFree {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};

bool Encode(AVCodecContext* codec, const AVFrame* frame, std::string& out) {
    if (avcodec_send_frame(codec, frame) < 0)
        return false;
    std::unique_ptr<AVPacket, PacketFree> packet(av_packet_alloc());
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

// A few MPEG-1 pictures of ramps that differ in every plane, row and column, written to a file.
std::string RampPictures(int width, int height) {
    const AVCodec* encoder = avcodec_find_encoder(AV_CODEC_ID_MPEG1VIDEO);
    if (!encoder)
        return {};
    std::unique_ptr<AVCodecContext, CodecFree> codec(avcodec_alloc_context3(encoder));
    codec->width = width;
    codec->height = height;
    codec->pix_fmt = AV_PIX_FMT_YUV420P;
    codec->time_base = AVRational{1, 25};
    codec->framerate = AVRational{25, 1};
    codec->bit_rate = 4000000;
    if (avcodec_open2(codec.get(), encoder, nullptr) < 0)
        return {};
    std::unique_ptr<AVFrame, FrameFree> frame(av_frame_alloc());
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
                    frame->data[plane][y * frame->linesize[plane] + x] =
                        std::uint8_t(plane == 0 ? 16 + (x + 2 * y + 5 * n) % 220
                                                : 40 + (3 * y + plane * x + 7 * n) % 180);
        }
        frame->pts = n;
        if (!Encode(codec.get(), frame.get(), bytes))
            return {};
    }
    if (!Encode(codec.get(), nullptr, bytes))
        return {};
    const std::string path = rf::testmedia::ScratchFolder() + "/ramps-" + std::to_string(width) +
                             "x" + std::to_string(height) + ".m1v";
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

// Every picture's rows, bottom-up BGRA as delivered, with threads the loops may use.
std::vector<std::vector<std::uint8_t>> Decode(const std::string& path, int threads) {
    rfpar::SetThreadLimit(threads);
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
    rfpar::SetThreadLimit(0);
    return pictures;
}

TEST(PictureConversionTest, HalvesConvertedAtOnceGiveTheBytesOfTheWholePicture) {
    if (rfpar::UsableCores() < 2)
        GTEST_SKIP() << "one core: pictures convert whole";
    // 248 and 36 rows split at 124 and 18, on an even and an odd chroma row; 322 and 90 columns
    // are off the converters' stores and go through padded rows (whose overrun once wrote into
    // the row above and past the picture).
    const int sizes[][2] = {{320, 248}, {336, 36}, {322, 246}, {90, 34}};
    for (const auto& size : sizes) {
        SCOPED_TRACE(testing::Message() << size[0] << "x" << size[1]);
        const std::string path = RampPictures(size[0], size[1]);
        if (path.empty())
            GTEST_SKIP() << "no MPEG-1 video encoder";
        const auto whole = Decode(path, 1), halves = Decode(path, 2);
        ASSERT_EQ(whole.size(), 4u);
        ASSERT_EQ(halves.size(), whole.size());
        for (std::size_t n = 0; n < whole.size(); ++n) {
            ASSERT_EQ(halves[n].size(), whole[n].size());
            for (std::size_t i = 0; i < whole[n].size(); ++i)
                if (halves[n][i] != whole[n][i]) {
                    ADD_FAILURE() << "picture " << n << " byte " << i << " row "
                                  << i / (4 * size[0]);
                    break;
                }
        }
        // The ramps' colours reach the pictures: the bottom rows differ from the top ones.
        EXPECT_NE(std::vector<std::uint8_t>(whole[0].begin(), whole[0].begin() + 4 * size[0]),
                  std::vector<std::uint8_t>(whole[0].end() - 4 * size[0], whole[0].end()));
    }
}

} // namespace
