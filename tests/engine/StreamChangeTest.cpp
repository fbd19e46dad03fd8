// Streams whose layout, size or rate a damaged or unusual file gets wrong: sound that changes its
// channel layout between frames, pictures that change their size, and absurd sound rates.
#include "engine/AudioDecoder.h"
#include "engine/FfmpegHolders.h"
#include "engine/MediaFile.h"
#include "engine/VideoDecoder.h"
#include "engine_api/ComPtr.h"
#include "engine_api/Engine.h"
#include "tests/engine/MediaFixture.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
}

namespace {

using namespace QorVE;
using rf::testmedia::ScratchFolder;

using Codec = impl::CodecContextPtr;
using Frame = impl::FramePtr;
using Packet = impl::PacketPtr;

// Sends frame (null: the end) and appends every packet the encoder gives to out.
bool Encode(AVCodecContext* codec, const AVFrame* frame, std::string& out) {
    // A null frame puts the encoder into draining, after which it accepts no more frames.
    if (avcodec_send_frame(codec, frame) < 0)
        return false;
    Packet packet(av_packet_alloc());
    // One frame may yield no packet or several. EAGAIN means that the encoder wants more input and
    // EOF that it is drained; both are a normal end.
    for (;;) {
        const int r = avcodec_receive_packet(codec, packet.get());
        if (r == AVERROR(EAGAIN) || r == AVERROR_EOF)
            return true;
        if (r < 0)
            return false;
        // The payloads alone make a playable stream, because MPEG audio frames and MPEG-1 video
        // carry their own headers.
        out.append(reinterpret_cast<const char*>(packet->data), packet->size);
        av_packet_unref(packet.get());
    }
}

// One second of a tone as a raw MPEG audio layer II stream with the given channel count.
std::string Mp2Second(int channels) {
    // An empty string stands for any failure, a missing encoder included, and the tests skip on
    // it.
    const AVCodec* encoder = avcodec_find_encoder(AV_CODEC_ID_MP2);
    if (!encoder)
        return {};
    Codec codec(avcodec_alloc_context3(encoder));
    codec->sample_rate = 44100;
    codec->sample_fmt = AV_SAMPLE_FMT_S16;
    codec->bit_rate = 128000;
    av_channel_layout_default(&codec->ch_layout, channels);
    if (avcodec_open2(codec.get(), encoder, nullptr) < 0)
        return {};
    std::string out;
    Frame frame(av_frame_alloc());
    // The frame size is known only once the encoder is open; layer II uses 1152 samples.
    frame->nb_samples = codec->frame_size;
    frame->format = codec->sample_fmt;
    av_channel_layout_copy(&frame->ch_layout, &codec->ch_layout);
    if (av_frame_get_buffer(frame.get(), 0) < 0)
        return {};
    // Whole frames are sent, so the tone runs slightly over: 39 x 1152 = 44928 samples, about 1.02
    // s.
    for (int done = 0; done < 44100; done += frame->nb_samples) {
        // The encoder may still hold the buffer of the previous frame; this gives the frame its
        // own copy before the samples are overwritten.
        av_frame_make_writable(frame.get());
        // The 16-bit format is interleaved, so the channels share data[0]. Counting from done + i
        // keeps the tone continuous across frames.
        auto* samples = reinterpret_cast<int16_t*>(frame->data[0]);
        for (int i = 0; i < frame->nb_samples; ++i)
            for (int c = 0; c < channels; ++c)
                samples[i * channels + c] =
                    static_cast<int16_t>(8000 * std::sin((done + i) * 2 * M_PI * 440 / 44100));
        if (!Encode(codec.get(), frame.get(), out))
            return {};
    }
    // Packets still held by the encoder come out only with this final null frame.
    return Encode(codec.get(), nullptr, out) ? out : std::string();
}

// Ten pictures of one size as a raw MPEG-1 video stream.
std::string Mpeg1Pictures(int width, int height) {
    const AVCodec* encoder = avcodec_find_encoder(AV_CODEC_ID_MPEG1VIDEO);
    if (!encoder)
        return {};
    Codec codec(avcodec_alloc_context3(encoder));
    codec->width = width;
    codec->height = height;
    codec->pix_fmt = AV_PIX_FMT_YUV420P;
    codec->time_base = AVRational{1, 25};
    codec->framerate = AVRational{25, 1};
    codec->gop_size = 5;
    if (avcodec_open2(codec.get(), encoder, nullptr) < 0)
        return {};
    std::string out;
    Frame frame(av_frame_alloc());
    frame->width = width;
    frame->height = height;
    frame->format = AV_PIX_FMT_YUV420P;
    if (av_frame_get_buffer(frame.get(), 0) < 0)
        return {};
    for (int n = 0; n < 10; ++n) {
        av_frame_make_writable(frame.get());
        for (int plane = 0; plane < 3; ++plane) {
            // The colour planes have half the height and width, so both sizes must be even.
            const int h = plane == 0 ? height : height / 2;
            // Filled row by row because linesize may exceed the width. The values differ by
            // picture and plane and reach at most 60 + 90 + 2 = 152, within a byte.
            for (int y = 0; y < h; ++y)
                std::memset(frame->data[plane] + y * frame->linesize[plane], 60 + 10 * n + plane,
                            static_cast<size_t>(plane == 0 ? width : width / 2));
        }
        frame->pts = n;
        if (!Encode(codec.get(), frame.get(), out))
            return {};
    }
    return Encode(codec.get(), nullptr, out) ? out : std::string();
}

std::string WriteScratchFile(const std::string& name, const std::string& bytes) {
    const std::string path = ScratchFolder() + "/" + name;
    // The temporary stream closes at the end of this statement, so the bytes are written out
    // before the path is returned.
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

// Samples per channel until the end.
long long ReadToEnd(impl::AudioDecoder& decoder) {
    long long samples = 0;
    // Length counts bytes, and a 16-bit sample takes two per channel: 192000 bytes of stereo are
    // 48000 samples. A null sample ends the loop.
    while (ComPtr<impl::SoundSample> sound = decoder.Next())
        samples += sound->Length() / (2 * decoder.Channels());
    return samples;
}

TEST(StreamChangeTest, SoundThatTurnsFromStereoToMonoDecodesToTheEndAndAfterASeek) {
    const std::string stereo = Mp2Second(2), mono = Mp2Second(1);
    if (stereo.empty() || mono.empty())
        GTEST_SKIP() << "no MPEG audio encoder";
    const std::string path = WriteScratchFile("stereo-then-mono.mp2", stereo + mono);
    // With one output channel the stereo half is mixed down, with two the mono half is spread, so
    // the conversion changes midway in both runs.
    for (int channels : {1, 2}) {
        SCOPED_TRACE(channels);
        impl::AudioDecoder decoder;
        ASSERT_TRUE(decoder.Open(path, 48000, channels, 30));
        // Both halves arrive: about two seconds at the rate asked for.
        EXPECT_NEAR(ReadToEnd(decoder), 2 * 48000, 48000 / 10);
        // A seek into the mono half: the resampler is made for the frames found there.
        ASSERT_TRUE(decoder.Seek(1.5));
        // 2 s less 1.5 s leaves about 24000 samples, give or take 4800.
        EXPECT_NEAR(ReadToEnd(decoder), 48000 / 2, 48000 / 10);
        ASSERT_TRUE(decoder.Seek(0.25));
        // Seeking back after the end has been reached must work again, and the 1.75 s that follow
        // cross the change of layout once more.
        EXPECT_NEAR(ReadToEnd(decoder), 1.75 * 48000, 48000 / 10);
    }
}

TEST(StreamChangeTest, PicturesThatChangeTheirSizeMidStreamAreAllScaledToTheOutputSize) {
    const std::string small = Mpeg1Pictures(160, 120), large = Mpeg1Pictures(320, 240);
    if (small.empty() || large.empty())
        GTEST_SKIP() << "no MPEG-1 video encoder";
    const std::string path = WriteScratchFile("growing.m1v", small + large);
    impl::VideoDecoder decoder;
    // A size of 0 x 0 asks for none in particular. The output then takes the size of the first
    // pictures, and the larger ones must be scaled down to it.
    ASSERT_TRUE(decoder.Open(path, 0, 0, 25));
    // Ten pictures of each size make 20.
    int pictures = 0;
    while (ComPtr<impl::PictureSample> picture = decoder.Next()) {
        EXPECT_EQ(picture->Width(), 160);
        EXPECT_EQ(picture->Height(), 120);
        ++pictures;
    }
    // The decoder may drop the one picture at the change of sequence; those after it count.
    EXPECT_GE(pictures, 18);
}

// A WAV header claiming rate Hz over a few silent 16-bit mono samples.
std::string WavClaiming(std::uint32_t rate) {
    std::string b;
    auto u16 = [&](unsigned v) {
        b.push_back(static_cast<char>(v & 0xFF));
        b.push_back(static_cast<char>((v >> 8) & 0xFF));
    };
    // The low half goes first, as WAV numbers are little-endian: 1000 is written as E8 03 00 00.
    auto u32 = [&](std::uint32_t v) {
        u16(v & 0xFFFF);
        u16(v >> 16);
    };
    const std::uint32_t data = 4000;
    b += "RIFF";
    // The RIFF size counts what follows its own field: 36 more header bytes and the data, 4036 in
    // all.
    u32(36 + data);
    b += "WAVEfmt ";
    u32(16);
    u16(1); // PCM
    u16(1); // mono
    u32(rate);
    // Bytes per second, at one channel of two bytes. Even the largest rate tested gives
    // 2000000000, which fits 32 bits.
    u32(rate * 2);
    u16(2);
    u16(16);
    b += "data";
    u32(data);
    b += std::string(data, '\0');
    return b;
}

TEST(StreamChangeTest, SoundRatesOutsideTheUsableRangeAreRefusedAtProbeAndDecoderOpen) {
    struct Case {
        std::uint32_t rate;
        bool usable;
    };
    // Both limits are inclusive, so each is tested beside its nearest refused neighbour: 999 and
    // 1000, 384000 and 384001.
    const Case cases[] = {{1, false},     {999, false},    {1000, true},       {48000, true},
                          {384000, true}, {384001, false}, {1000000000, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rate);
        const std::string path =
            WriteScratchFile("rate-" + std::to_string(c.rate) + ".wav", WavClaiming(c.rate));
        const std::wstring wide = impl::Utf8ToWideText(path.c_str());
        ComPtr<QorVEMediaInfo> info(
            GetQorVedioEngine(kEngineModelMain)->OpenMediaInfo(wide.c_str(), 0), kAdopt);
        EXPECT_EQ(static_cast<bool>(info), c.usable);
        impl::AudioDecoder decoder;
        // The output rate asked for is an ordinary one, so a refusal can only come from the rate
        // in the file. Probe and decoder must give the same verdict.
        EXPECT_EQ(decoder.Open(path, 44100, 2, 30), c.usable);
    }
}

} // namespace
