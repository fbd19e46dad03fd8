/*
 * Makes a flash and a tone for a running recorder to capture, and later decodes the saved file to
 * find when each of them appears. A thread writes sound in short chunks from construction on, and
 * firing maps the window and then sets an atomic flag that turns its silence into the tone. The
 * reader demuxes once, sends packets to two decoders and gathers facts as frames come out. The two
 * halves meet in the constants: the picture test looks for the window's colour, and the loudness
 * threshold lies below the tone's peak.
 */
#include "tests/recorder/x11/RecordingProbe.h"

#include "tests/engine/TestMediaWriter.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

#include <atomic>
#include <cmath>
#include <cstdint>
#include <pulse/error.h>
#include <pulse/simple.h>
#include <thread>
#include <vector>
#include <xcb/xcb.h>

namespace {

constexpr int kToneRate = 48000;
constexpr std::uint32_t kMagenta = 0xFF00FF;

} // namespace

// The playing thread shares the player and the three atomics with the owner. The failure text is
// written before that thread starts and is not touched by it.
struct ScreenFlashWithTone::Impl {
    xcb_connection_t* connection = nullptr;
    xcb_window_t window = 0;
    pa_simple* player = nullptr;
    std::string failure;
    // The player plays silence from the start, so that the sound server has settled on its
    // short latency before the recording begins, and the tone then follows at once.
    std::thread playing;
    // Goes from false to true and is not reset, so one object sounds its tone once.
    std::atomic<bool> toneWanted{false};
    std::atomic<bool> stop{false};
    std::atomic<int> playError{0};

    // A failure leaves the object half built with its text set; Fire reports it, and the
    // destructor copes with whatever members were made.
    Impl() {
        connection = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(connection)) {
            failure = "no X server";
            return;
        }
        const pa_sample_spec spec{PA_SAMPLE_S16LE, kToneRate, 2};
        // A field of -1 leaves the choice to the sound server. The target length is 10 ms: 48000
        // frames * 4 bytes / 100 = 1920 bytes, just one chunk of Play.
        pa_buffer_attr attr{};
        attr.maxlength = static_cast<std::uint32_t>(-1);
        attr.tlength = static_cast<std::uint32_t>(pa_usec_to_bytes(10'000, &spec));
        attr.prebuf = static_cast<std::uint32_t>(-1);
        attr.minreq = static_cast<std::uint32_t>(-1);
        int error = 0;
        player = pa_simple_new(nullptr, "reelforge test", PA_STREAM_PLAYBACK, nullptr, "flash tone",
                               &spec, nullptr, &attr, &error);
        if (!player) {
            failure = std::string("no sound server: ") + pa_strerror(error);
            return;
        }
        // Started last, so the thread finds a player that is already open.
        playing = std::thread([this] { Play(); });
    }
    // The thread must have ended before the player it writes to is freed. The flush sends the
    // buffered destroy request before the connection closes.
    ~Impl() {
        stop = true;
        if (playing.joinable())
            playing.join();
        if (player)
            pa_simple_free(player);
        if (window)
            xcb_destroy_window(connection, window);
        if (connection) {
            xcb_flush(connection);
            xcb_disconnect(connection);
        }
    }

    // Ten milliseconds at a time: silence, then once wanted a second of tone, then silence.
    void Play() {
        constexpr std::size_t kChunk = kToneRate / 100;
        std::vector<std::int16_t> chunk(kChunk * 2);
        std::size_t toneAt = 0;
        // Nothing sleeps here: the blocking write paces the loop once the server's buffer is full.
        // The stop flag is seen between two chunks.
        while (!stop) {
            // toneAt counts the tone's sample frames and stands still during silence, so the sine
            // starts at phase zero and runs on smoothly from chunk to chunk. It ends after 100
            // chunks of 480 frames, which is 48000 frames or one second.
            const bool tone = toneWanted && toneAt < static_cast<std::size_t>(kToneRate);
            for (std::size_t i = 0; i < kChunk; ++i) {
                const double t = static_cast<double>(toneAt + i) / kToneRate;
                chunk[2 * i] = chunk[2 * i + 1] =
                    tone ? static_cast<std::int16_t>(16000 * std::sin(2 * M_PI * 440 * t)) : 0;
            }
            if (tone)
                toneAt += kChunk;
            int error = 0;
            if (pa_simple_write(player, chunk.data(), chunk.size() * sizeof(std::int16_t), &error) <
                0) {
                // Kept for Fire, which may run much later on another thread and turns the code
                // into text.
                playError = error;
                return;
            }
        }
    }
};

ScreenFlashWithTone::ScreenFlashWithTone() : m_impl(std::make_unique<Impl>()) {}
ScreenFlashWithTone::~ScreenFlashWithTone() = default;

// Writes the reason just when it returns false. A failure from construction takes precedence over
// a later playback error.
bool ScreenFlashWithTone::Fire(std::string* reason) {
    Impl& d = *m_impl;
    if (!d.failure.empty() || d.playError) {
        *reason = d.failure.empty()
                      ? std::string("the sound server refused: ") + pa_strerror(d.playError)
                      : d.failure;
        return false;
    }
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(d.connection)).data;
    d.window = xcb_generate_id(d.connection);
    // The values must stand in the order of their mask bits, back pixel before override-redirect.
    // The latter keeps a window manager from placing or framing the window, so it covers the
    // screen from 0, 0.
    const std::uint32_t values[] = {kMagenta, 1};
    xcb_create_window(d.connection, XCB_COPY_FROM_PARENT, d.window, screen->root, 0, 0,
                      screen->width_in_pixels, screen->height_in_pixels, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
                      XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
    xcb_map_window(d.connection, d.window);
    // A round trip: the server has drawn the window before the tone is asked for.
    free(xcb_get_input_focus_reply(d.connection, xcb_get_input_focus(d.connection), nullptr));
    // The playing thread sees this at its next chunk, so the tone trails the flash by up to a
    // chunk plus what the server has buffered.
    d.toneWanted = true;
    return true;
}

namespace {

struct FormatCloser {
    void operator()(AVFormatContext* f) const { avformat_close_input(&f); }
};
struct CodecCloser {
    void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct FrameFreer {
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct PacketFreer {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};
struct ScalerFreer {
    void operator()(SwsContext* s) const { sws_freeContext(s); }
};

// Null when no decoder exists or it will not open; a context allocated by then is freed by its
// owner.
std::unique_ptr<AVCodecContext, CodecCloser> OpenDecoder(const AVStream& stream) {
    const AVCodec* codec = avcodec_find_decoder(stream.codecpar->codec_id);
    if (!codec)
        return nullptr;
    std::unique_ptr<AVCodecContext, CodecCloser> context(avcodec_alloc_context3(codec));
    if (avcodec_parameters_to_context(context.get(), stream.codecpar) < 0 ||
        avcodec_open2(context.get(), codec, nullptr) < 0)
        return nullptr;
    return context;
}

// A pts counts units of the stream's time base: 512 at 1/15360 is 0.033 s.
double Seconds(std::int64_t pts, AVRational base) {
    return static_cast<double>(pts) * av_q2d(base);
}

// Whether nearly all of a grid of points in the upper left of the frame are magenta.
bool ShowsFlash(const std::uint8_t* bgra, int stride, int width, int height) {
    int hits = 0;
    int points = 0;
    // For 640x480, y runs from 60 to 236 and x from 80 to 304: 12 * 15 = 180 points, of which 162
    // must match.
    for (int y = height / 8; y < height / 2; y += 16)
        for (int x = width / 8; x < width / 2; x += 16) {
            const std::uint8_t* p = bgra + static_cast<std::ptrdiff_t>(y) * stride + x * 4;
            ++points;
            // Bytes lie as blue, green, red, alpha. The wide limits allow for colour shifts from
            // lossy coding.
            hits += p[2] > 200 && p[1] < 60 && p[0] > 200;
        }
    return points > 0 && hits * 10 >= points * 9;
}

// Reads the first channel, scaled to -1..1. Planar formats keep a channel contiguous, while packed
// ones interleave, hence the step by the channel count. Other formats read as silence, so the
// caller rejects them beforehand.
float SampleAt(const AVFrame& frame, int index) {
    const int channels = frame.ch_layout.nb_channels;
    switch (frame.format) {
    case AV_SAMPLE_FMT_FLTP:
        return reinterpret_cast<const float*>(frame.extended_data[0])[index];
    case AV_SAMPLE_FMT_FLT:
        return reinterpret_cast<const float*>(frame.extended_data[0])[index * channels];
    case AV_SAMPLE_FMT_S16P:
        return reinterpret_cast<const std::int16_t*>(frame.extended_data[0])[index] / 32768.0f;
    case AV_SAMPLE_FMT_S16:
        return reinterpret_cast<const std::int16_t*>(frame.extended_data[0])[index * channels] /
               32768.0f;
    default:
        return 0;
    }
}

} // namespace

// A missing flash or tone is no failure: its optional stays empty and the caller has to check it.
std::optional<RecordingFacts> ReadRecordingFacts(const std::string& path, const RECT& cameraBox,
                                                 std::string* reason) {
    AVFormatContext* raw = nullptr;
    if (avformat_open_input(&raw, path.c_str(), nullptr, nullptr) < 0) {
        *reason = "cannot open " + path;
        return std::nullopt;
    }
    // Ownership starts after the open succeeded, because a failed open frees the context itself.
    std::unique_ptr<AVFormatContext, FormatCloser> file(raw);
    if (avformat_find_stream_info(file.get(), nullptr) < 0) {
        *reason = "no stream information";
        return std::nullopt;
    }
    const int video = av_find_best_stream(file.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    const int audio = av_find_best_stream(file.get(), AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    if (video < 0 || audio < 0) {
        *reason = "a picture and a sound stream are wanted";
        return std::nullopt;
    }
    const AVStream& videoStream = *file->streams[video];
    const AVStream& audioStream = *file->streams[audio];
    auto videoDecoder = OpenDecoder(videoStream);
    auto audioDecoder = OpenDecoder(audioStream);
    if (!videoDecoder || !audioDecoder) {
        *reason = "no decoder";
        return std::nullopt;
    }
    if (audioDecoder->sample_fmt != AV_SAMPLE_FMT_FLTP &&
        audioDecoder->sample_fmt != AV_SAMPLE_FMT_FLT &&
        audioDecoder->sample_fmt != AV_SAMPLE_FMT_S16P &&
        audioDecoder->sample_fmt != AV_SAMPLE_FMT_S16) {
        *reason = "an unexpected sample format";
        return std::nullopt;
    }

    RecordingFacts facts;
    const AVRational rate = av_guess_frame_rate(file.get(), file->streams[video], nullptr);
    // The frame length is the inverted rate, 30/1 giving 0.033 s; an unknown rate leaves 0.
    facts.frameSeconds = rate.num > 0 ? av_q2d(av_inv_q(rate)) : 0;
    const int width = videoDecoder->width;
    const int height = videoDecoder->height;
    std::unique_ptr<SwsContext, ScalerFreer> scaler;
    std::vector<std::uint8_t> bgra(static_cast<std::size_t>(width) * height * 4);
    const int stride = width * 4;
    const int boxWidth = cameraBox.right - cameraBox.left;
    const int boxHeight = cameraBox.bottom - cameraBox.top;

    std::unique_ptr<AVFrame, FrameFreer> frame(av_frame_alloc());
    std::unique_ptr<AVPacket, PacketFreer> packet(av_packet_alloc());
    // Drains a decoder until it wants more input or has ended. Both streams share the one frame
    // object, so each frame is finished with before the next is received.
    const auto takeFrames = [&](AVCodecContext& decoder, bool isVideo) {
        while (avcodec_receive_frame(&decoder, frame.get()) == 0) {
            const std::int64_t pts = frame->best_effort_timestamp;
            if (isVideo) {
                ++facts.frames;
                // The call either returns the context it was given or frees it and makes another,
                // so ownership is released first and the result taken back. The output size stays
                // fixed even if a frame's size changes, so the buffer still fits.
                scaler.reset(sws_getCachedContext(scaler.release(), frame->width, frame->height,
                                                  static_cast<AVPixelFormat>(frame->format), width,
                                                  height, AV_PIX_FMT_BGRA, SWS_POINT, nullptr,
                                                  nullptr, nullptr));
                std::uint8_t* planes[] = {bgra.data()};
                const int strides[] = {stride};
                sws_scale(scaler.get(), frame->data, frame->linesize, 0, frame->height, planes,
                          strides);
                const double seconds = Seconds(pts, videoStream.time_base);
                // Each frame before the flash overwrites the earlier time, leaving that of the
                // last one. If the first frame already shows the flash, beforeFlashSeconds stays
                // empty.
                if (!facts.flashSeconds) {
                    if (ShowsFlash(bgra.data(), stride, width, height))
                        facts.flashSeconds = seconds;
                    else
                        facts.beforeFlashSeconds = seconds;
                }
                // The box's bottom row first, with the rows going up: as the reader wants them.
                if (boxWidth > 0 && boxHeight > 0 && cameraBox.bottom <= height &&
                    cameraBox.right <= width) {
                    // With a bottom of 480 this is the start of row 479, and the negative stride
                    // then steps upwards.
                    const std::uint8_t* bottom =
                        bgra.data() + static_cast<std::ptrdiff_t>(cameraBox.bottom - 1) * stride +
                        cameraBox.left * 4;
                    facts.framesWithCamera +=
                        rf::testmedia::ReadFrameNumber(bottom, boxWidth, boxHeight, -stride) >= 0;
                }
            } else if (!facts.toneSeconds) {
                for (int i = 0; i < frame->nb_samples; ++i)
                    if (std::fabs(SampleAt(*frame, i)) > 0.2f) {
                        // The pts belongs to the frame's first sample, so the offset within the
                        // frame is added: sample 480 at 48000 Hz is 0.01 s later. The tone peaks
                        // at 16000 / 32768, about 0.49, well above the 0.2 limit.
                        facts.toneSeconds = Seconds(pts, audioStream.time_base) +
                                            static_cast<double>(i) / frame->sample_rate;
                        break;
                    }
            }
            av_frame_unref(frame.get());
        }
    };
    while (av_read_frame(file.get(), packet.get()) >= 0) {
        if (packet->stream_index == video || packet->stream_index == audio) {
            AVCodecContext& decoder = packet->stream_index == video ? *videoDecoder : *audioDecoder;
            // Draining after each packet leaves the decoder ready to accept the next one.
            if (avcodec_send_packet(&decoder, packet.get()) == 0)
                takeFrames(decoder, packet->stream_index == video);
        }
        av_packet_unref(packet.get());
    }
    // A null packet makes a decoder give out the frames it still holds back; without it the last
    // ones would be missing from the counts.
    for (AVCodecContext* decoder : {videoDecoder.get(), audioDecoder.get()}) {
        avcodec_send_packet(decoder, nullptr);
        takeFrames(*decoder, decoder == videoDecoder.get());
    }
    return facts;
}
