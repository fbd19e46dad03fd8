/*
 * Makes media files with FFmpeg whose pictures and sound a test can recognise after decoding.
 * WriteMedia opens a muxer and one encoder for each wanted stream, then repeatedly serves the
 * stream that is behind in time: it draws a picture or fills a tone, sends the frame to the
 * encoder, and Drain moves the finished packets into the file. Pictures show their own number as a
 * grid, colour bars, or a moving texture from DetailPicture. ReadFrameNumber is the counterpart of
 * the grid and recovers the number from decoded pixels. Failures return false with a reason, and
 * the holders release what was opened.
 */
#include "tests/engine/TestMediaWriter.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/display.h>
#include <libavutil/opt.h>
}

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>
#include <random>

namespace rf::testmedia {
namespace {

// The file must be closed before the context is freed, since it is reached through the context.
// After a failure before avio_open there is no file to close, which the check of pb covers.
struct OutputDeleter {
    void operator()(AVFormatContext* p) const {
        if (p && p->pb && !(p->oformat->flags & AVFMT_NOFILE))
            avio_closep(&p->pb);
        avformat_free_context(p);
    }
};
struct CodecDeleter {
    // FFmpeg's free functions take the address of a pointer and null it; here that is the
    // deleter's own copy.
    void operator()(AVCodecContext* p) const { avcodec_free_context(&p); }
};
struct FrameDeleter {
    void operator()(AVFrame* p) const { av_frame_free(&p); }
};
struct PacketDeleter {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};
using OutputPtr = std::unique_ptr<AVFormatContext, OutputDeleter>;
using CodecPtr = std::unique_ptr<AVCodecContext, CodecDeleter>;
using FramePtr = std::unique_ptr<AVFrame, FrameDeleter>;
using PacketPtr = std::unique_ptr<AVPacket, PacketDeleter>;

// Null marks a container without pictures. Callers use it to leave the video out even when the
// spec asks for it.
const char* VideoEncoderName(Container c) {
    switch (c) {
    case Container::Mp4H264Aac:
    case Container::MkvH264Aac:
        return "libx264";
    case Container::WebmVp8Vorbis:
        return "libvpx";
    default:
        return nullptr;
    }
}

const char* SoundEncoderName(Container c) {
    switch (c) {
    case Container::Mp4H264Aac:
    case Container::MkvH264Aac:
        return "aac";
    case Container::WebmVp8Vorbis:
    case Container::OggVorbis:
        return "libvorbis";
    case Container::Flac:
        return "flac";
    case Container::OggOpus:
        return "libopus";
    case Container::Mp3:
        return "libmp3lame";
    case Container::Wav:
        return "pcm_s16le";
    }
    return nullptr;
}

// Returns false in every case, so that a caller can report and leave in one statement. A null
// reason is accepted.
bool Fail(std::string* reason, const std::string& text) {
    if (reason)
        *reason = text;
    return false;
}

// For video, next counts pictures; for sound it counts samples per channel, without start offset
// or gap. soundPts and variablePts turn it into the time that is written. The stream belongs to
// the output context and is not freed here.
struct Track {
    CodecPtr codec;
    AVStream* stream = nullptr;
    FramePtr frame;
    int64_t next = 0; // pts of the next frame in the codec's time base
};

// Has to run after each frame sent, and once more after the null frame, when it empties the
// encoder.
bool Drain(AVFormatContext* out, Track& track, AVPacket* packet) {
    for (;;) {
        const int r = avcodec_receive_packet(track.codec.get(), packet);
        if (r == AVERROR(EAGAIN) || r == AVERROR_EOF)
            return true;
        if (r < 0)
            return false;
        // The muxer may replace the stream's time base when the header is written, so times are
        // converted packet by packet. From 1/30 to 1/90000, for instance, 2 becomes 6000.
        av_packet_rescale_ts(packet, track.codec->time_base, track.stream->time_base);
        packet->stream_index = track.stream->index;
        // This call takes over the packet's data and leaves the packet blank, so the same one
        // serves again.
        if (av_interleaved_write_frame(out, packet) < 0)
            return false;
    }
}

// Limited-range Y'CbCr of an RGB colour by the matrix of the tag (BT.709 for 1, BT.601 for the
// others, and for untagged pictures by their height as players read them).
void RgbToYuv(const std::uint8_t rgb[3], int colorSpace, int height, std::uint8_t yuv[3]) {
    const bool hd =
        colorSpace == AVCOL_SPC_BT709 || (colorSpace == AVCOL_SPC_UNSPECIFIED && height >= 720);
    const double kr = hd ? 0.2126 : 0.299, kb = hd ? 0.0722 : 0.114, kg = 1 - kr - kb;
    const double r = rgb[0] / 255.0, g = rgb[1] / 255.0, b = rgb[2] / 255.0;
    const double y = kr * r + kg * g + kb * b;
    // The divisors bring both differences into -0.5 to 0.5. A grey of 191 has no difference, so it
    // becomes 128 in both colour planes and 16 + 219 x 0.749 = 180 in brightness.
    const double cb = (b - y) / (2 * (1 - kb)), cr = (r - y) / (2 * (1 - kr));
    yuv[0] = std::uint8_t(std::lround(16 + 219 * y));
    yuv[1] = std::uint8_t(std::lround(128 + 224 * cb));
    yuv[2] = std::uint8_t(std::lround(128 + 224 * cr));
}

void DrawColourBars(AVFrame* frame, int colorSpace) {
    const int w = frame->width;
    const int h = frame->height;
    for (int plane = 0; plane < 3; ++plane) {
        // Colour planes are half as large, rounded up so that an odd last column or row is
        // covered.
        const int pw = plane ? (w + 1) / 2 : w, ph = plane ? (h + 1) / 2 : h;
        for (int y = 0; y < ph; ++y)
            for (int x = 0; x < pw; ++x) {
                std::uint8_t yuv[3];
                // Dividing by the plane's own width places the bar edges alike in all planes. The
                // index stays below the number of bars because x is below pw.
                RgbToYuv(kColourBars[x * kColourBarCount / pw], colorSpace, h, yuv);
                frame->data[plane][y * frame->linesize[plane] + x] = yuv[plane];
            }
    }
}

// Splits the picture into 4 x 4 cells, one bit each, with bit 0 at the top left. Number 5 lights
// the first and third cell of the top row. Sixteen bits tell apart 65536 pictures; after that the
// patterns repeat.
void DrawFrameNumber(AVFrame* frame, int number) {
    const int w = frame->width;
    const int h = frame->height;
    for (int y = 0; y < h; ++y) {
        const int row = std::min(3, y * 4 / h);
        for (int x = 0; x < w; ++x) {
            const int col = std::min(3, x * 4 / w);
            const bool bit = (number >> (row * 4 + col)) & 1;
            frame->data[0][y * frame->linesize[0] + x] = bit ? 235 : 16;
        }
    }
    // Neutral colour makes the decoded green follow the brightness alone, and green is what
    // ReadFrameNumber looks at.
    for (int plane = 1; plane < 3; ++plane) {
        for (int y = 0; y < (h + 1) / 2; ++y)
            std::fill_n(frame->data[plane] + y * frame->linesize[plane], (w + 1) / 2, 128);
    }
}

// One octave of value noise over a square of 2^bits pixels that wraps: random values on a lattice
// `period` pixels apart, blended by smoothstep, added at `weight` into `sum`.
void AddValueNoise(std::vector<float>& sum, int bits, int period, float weight,
                   std::mt19937& random) {
    const int side = 1 << bits;
    // The period has to divide the side, or the last cell would be cut off and the tile would not
    // join up with itself.
    const int cells = side / period;
    std::vector<float> lattice(std::size_t(cells) * cells);
    // Dropping 8 of the 32 bits leaves 24, which a float holds exactly, so the values stay below
    // 1.
    for (float& value : lattice)
        value = float(random() >> 8) / float(1 << 24);
    // The remainder leads the neighbour of the last cell back to the first, which makes the noise
    // wrap.
    const auto at = [&](int cx, int cy) {
        return lattice[std::size_t((cy % cells) * cells + cx % cells)];
    };
    for (int y = 0; y < side; ++y) {
        const int cy = y / period;
        float fy = float(y % period) / float(period);
        // Smoothstep flattens the blend near the lattice lines, which would otherwise show as
        // creases: 0.25 becomes 0.0625 x 2.5 = 0.156.
        fy = fy * fy * (3 - 2 * fy);
        for (int x = 0; x < side; ++x) {
            const int cx = x / period;
            float fx = float(x % period) / float(period);
            fx = fx * fx * (3 - 2 * fx);
            const float top = at(cx, cy) + (at(cx + 1, cy) - at(cx, cy)) * fx;
            const float bottom = at(cx, cy + 1) + (at(cx + 1, cy + 1) - at(cx, cy + 1)) * fx;
            sum[std::size_t(y) * std::size_t(side) + std::size_t(x)] +=
                weight * (top + (bottom - top) * fy);
        }
    }
}

// Counting from firstSample carries the phase over from one frame to the next; starting at 0 each
// time would put a click at the frame borders. The amplitude of 0.5 peaks at 16383 in 16 bits.
void FillTone(AVFrame* frame, int64_t firstSample, int rate, double hz) {
    const int n = frame->nb_samples;
    const int channels = frame->ch_layout.nb_channels;
    for (int i = 0; i < n; ++i) {
        const double v =
            0.5 * std::sin(2 * std::numbers::pi * hz * static_cast<double>(firstSample + i) / rate);
        for (int c = 0; c < channels; ++c) {
            // Planar formats keep each channel in its own data pointer, packed ones interleave
            // them in data[0]. An encoder whose first sample format is another one needs a case of
            // its own.
            switch (frame->format) {
            case AV_SAMPLE_FMT_FLTP:
                reinterpret_cast<float*>(frame->data[c])[i] = static_cast<float>(v);
                break;
            case AV_SAMPLE_FMT_FLT:
                reinterpret_cast<float*>(frame->data[0])[i * channels + c] = static_cast<float>(v);
                break;
            case AV_SAMPLE_FMT_S16P:
                reinterpret_cast<int16_t*>(frame->data[c])[i] = static_cast<int16_t>(v * 32767);
                break;
            default: // AV_SAMPLE_FMT_S16
                reinterpret_cast<int16_t*>(frame->data[0])[i * channels + c] =
                    static_cast<int16_t>(v * 32767);
                break;
            }
        }
    }
}

} // namespace

// Levels of 75%, as 0.75 x 255 is about 191: grey, yellow, cyan, green, magenta and red, from left
// to right.
const std::uint8_t kColourBars[kColourBarCount][3] = {{191, 191, 191}, {191, 191, 0}, {0, 191, 191},
                                                      {0, 191, 0},     {191, 0, 191}, {191, 0, 0}};

// Everything follows from the seed, so equal seeds draw equal pictures. The pan per picture does
// too: seed 0 moves by -2 and 1 pixels, seed 5 by 4 and 2. The grain table has kGrainMask + 1
// entries, so a masked index always falls inside it.
DetailPicture::DetailPicture(unsigned seed)
    : m_texture(std::size_t(1) << (2 * kTileBits)), m_grain(kGrainMask + 1),
      m_panX(int(2 + seed % 3) * (seed % 2 ? 1 : -1)), m_panY(int(1 + seed / 3 % 3)) {
    std::mt19937 random(seed);
    std::vector<float> sum(m_texture.size(), 0.f);
    // Coarse shapes down to single-pixel speckle.
    const std::pair<int, float> octaves[] = {{256, 0.4f}, {64, 0.3f}, {16, 0.2f}, {4, 0.1f}};
    // The weights add up to 1, so the sums stay between 0 and 1. The octaves share one generator,
    // so changing their order changes the texture.
    for (const auto& [period, weight] : octaves)
        AddValueNoise(sum, kTileBits, period, weight, random);
    // Summed octaves crowd the middle grey; stretch them back over the range.
    for (std::size_t i = 0; i < sum.size(); ++i)
        m_texture[i] = std::uint8_t(std::clamp((sum[i] - 0.5f) * 2.2f + 0.5f, 0.f, 1.f) * 255.f);
    for (std::int8_t& grain : m_grain)
        grain = std::int8_t(int(random() % 9) - 4);
}

void DetailPicture::Draw(int number, int width, int height, std::uint8_t* y, int yPitch,
                         std::uint8_t* u, std::uint8_t* v, int chromaPitch) const {
    const int panX = number * m_panX, panY = number * m_panY;
    for (int row = 0; row < height; ++row) {
        std::uint8_t* out = y + std::ptrdiff_t(row) * yPitch;
        for (int x = 0; x < width; ++x) {
            // The stripes slant by two pixels a row and move by five a picture, a motion different
            // from the texture's.
            const int along = (x + 2 * row + 5 * number) & 1023;
            // Rises from 0 to 255 and falls back to 0 over 1024 pixels, so there is no jump where
            // the mask wraps.
            const int gradient = (along < 512 ? along : 1023 - along) / 2;
            // Five parts texture and three parts gradient make eight, and 219 / 2048 scales their
            // sum to the limited range: with both at 255 the result is 218.
            const int mixed = (Texture(x + panX, row + panY) * 5 + gradient * 3) * 219 >> 11;
            // The picture number shifts the place in the table, so the grain changes from picture
            // to picture instead of travelling with the texture.
            const int grain = m_grain[std::size_t(x + row * 1543 + number * 7919) & kGrainMask];
            // The grain can overstep at both ends: 16 + 0 - 4 is raised to 16, and 16 + 218 + 4 is
            // lowered to 235.
            out[x] = std::uint8_t(std::clamp(16 + mixed + grain, 16, 235));
        }
    }
    for (int row = 0; row < (height + 1) / 2; ++row) {
        std::uint8_t* outU = u + std::ptrdiff_t(row) * chromaPitch;
        std::uint8_t* outV = v + std::ptrdiff_t(row) * chromaPitch;
        for (int x = 0; x < (width + 1) / 2; ++x) {
            // Steps of two match the brightness pixels that one colour pixel covers. The fixed
            // offsets read other parts of the texture, so colour does not follow brightness, and U
            // and V pan in opposite directions.
            const int tu = Texture(2 * x + panX / 2 + 700, 2 * row + panY / 2 + 300);
            const int tv = Texture(2 * x - panX / 2 + 1300, 2 * row + 900);
            // A third of the swing keeps the colours muted, between 86 and 170.
            outU[x] = std::uint8_t(128 + (tu - 128) / 3);
            outV[x] = std::uint8_t(128 + (tv - 128) / 3);
        }
    }
}

// Looks the encoders up by name without opening them, so it can tell beforehand whether a spec can
// be written at all.
bool EncodersAvailable(const MediaSpec& spec, std::string* reason) {
    const bool video = spec.withVideo && VideoEncoderName(spec.container);
    if (video && !avcodec_find_encoder_by_name(VideoEncoderName(spec.container)))
        return Fail(reason, std::string("encoder ") + VideoEncoderName(spec.container) +
                                " is not in this FFmpeg build");
    if (spec.withSound && !avcodec_find_encoder_by_name(SoundEncoderName(spec.container)))
        return Fail(reason, std::string("encoder ") + SoundEncoderName(spec.container) +
                                " is not in this FFmpeg build");
    return true;
}

// A failure after the file is opened can leave a partial one at the path, so the result has to be
// checked before the file is used.
bool WriteMedia(const std::string& path, const MediaSpec& spec, std::string* reason) {
    if (!EncodersAvailable(spec, reason))
        return false;
    // This level applies to the whole process and is not restored afterwards.
    av_log_set_level(AV_LOG_ERROR); // the encoders' statistics are noise in test logs
    AVFormatContext* raw = nullptr;
    // The muxer is guessed from the extension of the path; spec.container plays no part in it.
    if (avformat_alloc_output_context2(&raw, nullptr, nullptr, path.c_str()) < 0 || !raw)
        return Fail(reason, "no muxer for " + path);
    // Owned from here on, so the early returns below close the file and free the context.
    OutputPtr out(raw);
    const bool globalHeader = out->oformat->flags & AVFMT_GLOBALHEADER;

    Track video;
    Track sound;
    const bool withVideo = spec.withVideo && VideoEncoderName(spec.container);
    if (withVideo) {
        const AVCodec* codec = avcodec_find_encoder_by_name(VideoEncoderName(spec.container));
        video.codec.reset(avcodec_alloc_context3(codec));
        AVCodecContext* c = video.codec.get();
        c->width = spec.width;
        c->height = spec.height;
        c->pix_fmt = AV_PIX_FMT_YUV420P;
        // Steps of one picture could not express the uneven beat of a variable rate, hence the
        // fine unit. The frame rate is then left unset, as there is no constant one to declare.
        c->time_base =
            spec.variableRate ? AVRational{1, 90000} : AVRational{1, spec.framesPerSecond};
        if (!spec.variableRate)
            c->framerate = AVRational{spec.framesPerSecond, 1};
        c->sample_aspect_ratio = AVRational{spec.sampleAspectNum, spec.sampleAspectDen};
        c->colorspace = static_cast<AVColorSpace>(spec.colorSpace);
        c->color_range = static_cast<AVColorRange>(spec.colorRange);
        c->color_primaries = static_cast<AVColorPrimaries>(spec.colorPrimaries);
        c->color_trc = static_cast<AVColorTransferCharacteristic>(spec.colorTransfer);
        // Equal upper and lower limits, together with the scene cut turned off for x264, put the
        // key frames at regular places, which seek tests can count on.
        c->gop_size = spec.keyFrameInterval;
        c->keyint_min = spec.keyFrameInterval;
        c->bit_rate = spec.videoBitRate;
        // Detailed pictures are benchmark clips, long and large.
        c->thread_count = spec.picture == Picture::Detail ? 0 : 1;
        if (VideoEncoderName(spec.container) == std::string("libx264")) {
            // B-frames make decode order differ from display order, which seeking must handle.
            c->max_b_frames = 2;
            av_opt_set(c->priv_data, "preset", "veryfast", 0);
            av_opt_set(c->priv_data, "x264-params", "scenecut=0", 0);
        }
        // Such containers keep the codec setup in their own header. The flag must be set before
        // the encoder opens, because that is when the setup data is made.
        if (globalHeader)
            c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        if (avcodec_open2(c, codec, nullptr) < 0)
            return Fail(reason, "cannot open the video encoder");
        video.stream = avformat_new_stream(out.get(), nullptr);
        // Copied only after opening, when the setup data exists.
        avcodec_parameters_from_context(video.stream->codecpar, c);
        video.stream->time_base = c->time_base;
        video.stream->sample_aspect_ratio = c->sample_aspect_ratio;
        if (spec.rotation != 0) {
            uint8_t* side = av_stream_new_side_data(video.stream, AV_PKT_DATA_DISPLAYMATRIX,
                                                    sizeof(int32_t) * 9);
            if (side)
                // Counter-clockwise by the angle, as the matrix is read back: a reader that
                // negates it turns the picture clockwise by rotation.
                av_display_rotation_set(reinterpret_cast<int32_t*>(side), spec.rotation);
        }
        video.frame.reset(av_frame_alloc());
        video.frame->format = c->pix_fmt;
        video.frame->width = c->width;
        video.frame->height = c->height;
        if (av_frame_get_buffer(video.frame.get(), 0) < 0)
            return Fail(reason, "no memory");
    }
    if (spec.withSound) {
        const AVCodec* codec = avcodec_find_encoder_by_name(SoundEncoderName(spec.container));
        sound.codec.reset(avcodec_alloc_context3(codec));
        AVCodecContext* c = sound.codec.get();
        // Takes the first format the encoder lists; FillTone has to know it.
        c->sample_fmt = codec->sample_fmts ? codec->sample_fmts[0] : AV_SAMPLE_FMT_S16;
        c->sample_rate = spec.sampleRate;
        av_channel_layout_default(&c->ch_layout, 2);
        c->bit_rate = 128000;
        c->time_base = AVRational{1, spec.sampleRate};
        if (globalHeader)
            c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        if (avcodec_open2(c, codec, nullptr) < 0)
            return Fail(reason, "cannot open the sound encoder");
        sound.stream = avformat_new_stream(out.get(), nullptr);
        avcodec_parameters_from_context(sound.stream->codecpar, c);
        sound.stream->time_base = c->time_base;
        sound.frame.reset(av_frame_alloc());
        sound.frame->format = c->sample_fmt;
        sound.frame->sample_rate = c->sample_rate;
        av_channel_layout_copy(&sound.frame->ch_layout, &c->ch_layout);
        // PCM encoders have no fixed frame size and report 0, so 1024 samples are used. The buffer
        // is allocated once at full size, and a short last frame just uses less of it.
        sound.frame->nb_samples = c->frame_size > 0 ? c->frame_size : 1024;
        if (av_frame_get_buffer(sound.frame.get(), 0) < 0)
            return Fail(reason, "no memory");
    }
    if (avio_open(&out->pb, path.c_str(), AVIO_FLAG_WRITE) < 0)
        return Fail(reason, "cannot write " + path);
    // Both streams must exist by now, as the header describes them.
    if (avformat_write_header(out.get(), nullptr) < 0)
        return Fail(reason, "cannot write the header");

    PacketPtr packet(av_packet_alloc());
    const int64_t soundStart = std::llround(spec.soundStartSeconds * spec.sampleRate);
    const int64_t gapAt = std::llround(spec.soundGapAtSeconds * spec.sampleRate);
    const int64_t gapLength = std::llround(spec.soundGapSeconds * spec.sampleRate);
    // Sample n of the tone is written at this time, in samples; the gap opens at the first
    // frame that starts at or after its place, so encoders of fixed frame sizes keep them.
    const auto soundPts = [&](int64_t n) {
        // With frames of 1024 and a gap at sample 48000, the frame at 47104 keeps its time and the
        // one at 48128 is the first to be moved.
        return soundStart + n + (gapLength > 0 && n >= gapAt ? gapLength : 0);
    };
    // Frame n's time in 1/90000 units: a steady beat with every third interval stretched.
    const auto variablePts = [&](int64_t n) {
        // At 30 pictures a second the times are 0, 3900, 6000 and 9000, so the intervals are 3900,
        // 2100 and 3000. The delay does not add up over the clip.
        return n * 90000 / spec.framesPerSecond + (n % 3 == 1 ? 900 : 0);
    };
    // 60 pictures at 30 per second and 48000 Hz give 96000 samples. Widening first keeps the
    // product from overflowing.
    const int64_t totalSamples =
        static_cast<int64_t>(spec.frameCount) * spec.sampleRate / spec.framesPerSecond;
    std::unique_ptr<DetailPicture> detail;
    if (withVideo && spec.picture == Picture::Detail)
        detail = std::make_unique<DetailPicture>(spec.detailSeed);
    bool videoLeft = withVideo;
    bool soundLeft = spec.withSound;
    while (videoLeft || soundLeft) {
        const double videoTime = static_cast<double>(video.next) / spec.framesPerSecond;
        const double soundTime = static_cast<double>(soundPts(sound.next)) / spec.sampleRate;
        // The stream that is behind goes next, video on a tie, so the muxer has few packets to
        // hold back for ordering. Once one stream has ended, the other runs on alone.
        if (videoLeft && (!soundLeft || videoTime <= soundTime)) {
            if (video.next >= spec.frameCount) {
                // The null frame starts draining; the Drain call below then fetches the pictures
                // the encoder still held, such as those delayed by B-frames.
                avcodec_send_frame(video.codec.get(), nullptr);
                videoLeft = false;
            } else {
                // The encoder may keep a reference to the previous picture, which must not change
                // under it.
                av_frame_make_writable(video.frame.get());
                AVFrame* picture = video.frame.get();
                if (detail)
                    detail->Draw(static_cast<int>(video.next), picture->width, picture->height,
                                 picture->data[0], picture->linesize[0], picture->data[1],
                                 picture->data[2], picture->linesize[1]);
                else if (spec.colourBars)
                    DrawColourBars(picture, spec.colorSpace);
                else
                    DrawFrameNumber(picture, static_cast<int>(video.next));
                video.frame->pts = spec.variableRate ? variablePts(video.next) : video.next;
                ++video.next;
                if (avcodec_send_frame(video.codec.get(), video.frame.get()) < 0)
                    return Fail(reason, "video encoding failed");
            }
            if (!Drain(out.get(), video, packet.get()))
                return Fail(reason, "writing video failed");
        } else {
            if (sound.next >= totalSamples) {
                avcodec_send_frame(sound.codec.get(), nullptr);
                soundLeft = false;
            } else {
                av_frame_make_writable(sound.frame.get());
                const int64_t left = totalSamples - sound.next;
                const int full = sound.codec->frame_size > 0 ? sound.codec->frame_size : 1024;
                // Only encoders that take any size may get a short last frame.
                const bool variable =
                    sound.codec->codec->capabilities & AV_CODEC_CAP_VARIABLE_FRAME_SIZE;
                // Encoders of a fixed size get a full last frame, so the sound can run past the
                // total: 96000 samples in AAC frames of 1024 become 94 frames or 96256 samples.
                sound.frame->nb_samples = static_cast<int>(variable || sound.codec->frame_size == 0
                                                               ? std::min<int64_t>(full, left)
                                                               : full);
                FillTone(sound.frame.get(), sound.next, spec.sampleRate, spec.toneHz);
                sound.frame->pts = soundPts(sound.next);
                // Advances by what was really sent; reaching or passing the total ends the sound
                // on its next turn.
                sound.next += sound.frame->nb_samples;
                if (avcodec_send_frame(sound.codec.get(), sound.frame.get()) < 0)
                    return Fail(reason, "sound encoding failed");
            }
            if (!Drain(out.get(), sound, packet.get()))
                return Fail(reason, "writing sound failed");
        }
    }
    // Comes after both encoders are drained. MP4 writes its index here, without which the file
    // cannot be opened.
    if (av_write_trailer(out.get()) < 0)
        return Fail(reason, "cannot finish the file");
    return true;
}

// Expects BGRA rows stored bottom-up and a picture of any size, since the positions are derived
// from width and height. Returns -1 when a cell is neither clearly light nor clearly dark.
int ReadFrameNumber(const std::uint8_t* bgra, int width, int height, int pitch) {
    int number = 0;
    for (int row = 0; row < 4; ++row) {
        for (int col = 0; col < 4; ++col) {
            // Samples the middle of each cell, away from edges blurred by coding or scaling: at a
            // width of 160 these are x = 20, 60, 100 and 140.
            const int x = (col * 2 + 1) * width / 8;
            const int yTop = (row * 2 + 1) * height / 8;
            const int yMemory = height - 1 - yTop; // rows are stored bottom-up
            const std::uint8_t g = bgra[static_cast<size_t>(yMemory) * pitch + x * 4 + 1];
            // Above 160 counts as light and up to 96 as dark. The band between them catches
            // blended or damaged pictures instead of guessing a bit.
            if (g > 160)
                number |= 1 << (row * 4 + col);
            else if (g > 96)
                return -1;
        }
    }
    return number;
}

} // namespace rf::testmedia
