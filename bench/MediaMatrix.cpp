// The media matrix: files of every codec, container, sound and still format the editor takes,
// written here, each imported into a media bin, composed alone on a timeline and produced to
// MP4 by the engine, beside melt producing the same file. One line per input:
//   name  accepted (kind, duration)  ours: length, frame PSNR, A/V offset  melt: the same
// The frame PSNR compares the produced picture at the probe time with FFmpeg's own decode of
// the source (both turned into RGB by their colour tags); the A/V offset is where the produced
// sound's first tone lies against where the source's lies, in milliseconds (0 for sound placed
// by its timestamps).
//   media_matrix [folder]   (a fresh temporary folder without one)
#include "bench/PeerRun.h"
#include "document/EngineMediaProber.h"
#include "document/MediaBinLinks.h"
#include "document/MediaInfoManager.h"
#include "document/StillImageProber.h"
#include "document/TDocument.h"
#include "engine_api/Cell.h"
#include "engine_api/ComPtr.h"
#include "engine_api/Engine.h"
#include "engine_api/FormatIds.h"
#include "engine_api/JobOptions.h"
#include "engine_api/Transcoder.h"
#include "imaging/DIBFactory.h"
#include "platform/mfc/WinApp.h"
#include "platform/win/Registry.h"
#include "platform/win/TextConversion.h"
#include "plugins/PlugInManager.h"
#include "tests/engine/TestMediaWriter.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using rf::testmedia::Container;
using rf::testmedia::MediaSpec;

// The frame compared: the one shown half a frame after 1 s, clear of containers' rounding.
constexpr double kProbeSeconds = 1.0 + 1.0 / 60;
constexpr double kLongest = 3.5; // seconds produced at most

// FFmpeg's close and free functions take the address of the pointer and null it. Here that is the
// deleter's own parameter, so the owning unique_ptr is reset by its own rules.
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
using FramePtr = std::unique_ptr<AVFrame, FrameFreer>;

// What FFmpeg reads of a file: its length, the picture at a time as RGB (its size as shown),
// and the time of its first loud sound sample.
struct Reading {
    // Seconds; 0 when the container states no length.
    double duration = 0;
    // Size of rgb below, with the pixel aspect already applied to the width; both stay 0 for a
    // file without a picture.
    int width = 0, height = 0;
    // Packed RGB24 rows without padding, width * height * 3 bytes; empty when no picture was
    // decoded or the conversion could not be set up.
    std::vector<uint8_t> rgb;
    // Seconds from the file's own start time; unset when no sample read exceeds the threshold in
    // Read.
    std::optional<double> onset;
};

// Converts and scales in one pass to full-range RGB24 of the given size; returns an empty vector
// when swscale cannot build a context for the frame's format.
std::vector<uint8_t> ToRgb(const AVFrame& frame, int width, int height) {
    SwsContext* sws =
        sws_getContext(frame.width, frame.height, AVPixelFormat(frame.format), width, height,
                       AV_PIX_FMT_RGB24, SWS_BICUBIC, nullptr, nullptr, nullptr);
    if (!sws)
        return {};
    // An untagged picture is judged by its own height, not the target's: 720 lines or more count
    // as BT.709, so untagged 640x360 takes BT.601. MeltProfile uses the same limit, and the two
    // must agree or melt's figures shift by a colour difference.
    const bool hd = frame.colorspace == AVCOL_SPC_BT709 ||
                    (frame.colorspace == AVCOL_SPC_UNSPECIFIED && frame.height >= 720);
    const int* matrix = sws_getCoefficients(hd ? SWS_CS_ITU709 : SWS_CS_ITU601);
    // The source range follows the frame's tag, while the RGB side is full range (the second 1).
    // The last three arguments are neutral brightness, contrast and saturation, where 1 << 16 is
    // 1.0 in fixed point.
    sws_setColorspaceDetails(sws, matrix, frame.color_range == AVCOL_RANGE_JPEG ? 1 : 0, matrix, 1,
                             0, 1 << 16, 1 << 16);
    std::vector<uint8_t> rgb(size_t(width) * height * 3);
    uint8_t* out[4] = {rgb.data()};
    // Rows are packed tight so that Psnr can compare two pictures byte by byte without knowing a
    // stride.
    const int strides[4] = {width * 3};
    sws_scale(sws, frame.data, frame.linesize, 0, frame.height, out, strides);
    sws_freeContext(sws);
    return rgb;
}

// Decodes the whole file once, keeping one picture and the first loud sample. Returns nullopt when
// the file cannot be opened or a found stream's decoder cannot be set up; a missing video or audio
// stream just leaves its fields unset. A non-zero width or height overrides the size as shown,
// which lets a produced file be scaled to the source's size for Psnr.
std::optional<Reading> Read(const std::string& path, double at, int width = 0, int height = 0) {
    AVFormatContext* raw = nullptr;
    if (avformat_open_input(&raw, path.c_str(), nullptr, nullptr) < 0)
        return std::nullopt;
    // Ownership starts only here because avformat_open_input frees the context itself when it
    // fails.
    std::unique_ptr<AVFormatContext, FormatCloser> input(raw);
    if (avformat_find_stream_info(input.get(), nullptr) < 0)
        return std::nullopt;
    Reading reading;
    // AV_TIME_BASE units are microseconds. An unknown duration is a negative marker, so the test
    // turns it into 0.
    reading.duration = input->duration > 0 ? double(input->duration) / AV_TIME_BASE : 0;
    // Subtracted from each timestamp so that files with different starting points compare: with a
    // start of 1.4 s, a frame stamped 2.4 s lies at 1.0 s. An unknown or negative start counts as
    // 0.
    const double start = input->start_time > 0 ? double(input->start_time) / AV_TIME_BASE : 0;
    std::unique_ptr<AVCodecContext, CodecFreer> decoders[2];
    int streams[2] = {-1, -1};
    // Index 0 is video and 1 is audio, here and in take() below.
    for (int k = 0; k < 2; ++k) {
        const AVCodec* codec = nullptr;
        streams[k] = av_find_best_stream(input.get(), k ? AVMEDIA_TYPE_AUDIO : AVMEDIA_TYPE_VIDEO,
                                         -1, -1, &codec, 0);
        // Also negative when the stream exists but FFmpeg has no decoder for it; the decoder slot
        // then stays null and the later loops pass over it.
        if (streams[k] < 0)
            continue;
        decoders[k].reset(avcodec_alloc_context3(codec));
        if (avcodec_parameters_to_context(decoders[k].get(), input->streams[streams[k]]->codecpar) <
                0 ||
            avcodec_open2(decoders[k].get(), codec, nullptr) < 0)
            return std::nullopt;
    }
    FramePtr frame(av_frame_alloc()), picture;
    std::unique_ptr<AVPacket, PacketFreer> packet(av_packet_alloc());
    // Empties decoder k of the frames it has ready. It runs after each packet sent, so the decoder
    // has room for the next one, and again after the final flush.
    const auto take = [&](int k) {
        const AVStream* st = input->streams[streams[k]];
        while (avcodec_receive_frame(decoders[k].get(), frame.get()) == 0) {
            // Stream ticks into seconds from the file's start.
            const double t = frame->best_effort_timestamp * av_q2d(st->time_base) - start;
            // Frames leave the decoder in display order, so the last one kept is the one on screen
            // at the asked time. At 30 frames per second and 1.0167 s, the frame at 1.0 s replaces
            // its predecessors and the one at 1.0333 s is passed over. The first frame is kept
            // whatever its time, so a still or a late first picture gives a result too; the extra
            // millisecond absorbs rounded timestamps.
            if (k == 0 && (!picture || t <= at + 1e-3)) {
                // The clone holds its own reference to the buffers, so the picture survives the
                // unref at the end of the loop.
                picture.reset(av_frame_clone(frame.get()));
            } else if (k == 1 && !reading.onset) {
                // Looks at the first channel alone: planar formats have it in a plane of its own,
                // interleaved ones need a step of the channel count. Integer samples are scaled to
                // the range -1 to 1. Sample formats not listed read as 0 and so never set the
                // onset.
                for (int i = 0; i < frame->nb_samples; ++i) {
                    const double v =
                        frame->format == AV_SAMPLE_FMT_FLTP
                            ? reinterpret_cast<float*>(frame->extended_data[0])[i]
                        : frame->format == AV_SAMPLE_FMT_S16P
                            ? reinterpret_cast<int16_t*>(frame->extended_data[0])[i] / 32768.0
                        : frame->format == AV_SAMPLE_FMT_S16
                            ? reinterpret_cast<int16_t*>(
                                  frame->data[0])[i * frame->ch_layout.nb_channels] /
                                  32768.0
                        : frame->format == AV_SAMPLE_FMT_FLT
                            ? reinterpret_cast<float*>(
                                  frame->data[0])[i * frame->ch_layout.nb_channels]
                            : 0.0;
                    // A tenth of full scale, so faint codec noise ahead of the tone does not count
                    // as its start.
                    if (std::abs(v) > 0.1) {
                        // Exact to the sample rather than the frame: sample 480 of a 48000 Hz
                        // frame starting at 0.5 s gives 0.51 s.
                        reading.onset = t + double(i) / frame->sample_rate;
                        break;
                    }
                }
            }
            av_frame_unref(frame.get());
        }
    };
    while (av_read_frame(input.get(), packet.get()) >= 0) {
        for (int k = 0; k < 2; ++k)
            if (packet->stream_index == streams[k] && decoders[k]) {
                avcodec_send_packet(decoders[k].get(), packet.get());
                take(k);
            }
        // av_read_frame hands over a new reference each time, including for packets of streams
        // that are not decoded here.
        av_packet_unref(packet.get());
    }
    for (int k = 0; k < 2; ++k)
        if (decoders[k]) {
            // A null packet tells the decoder that the input has ended, and it gives out the
            // frames held back for reordering. Without this the last pictures of a file would be
            // lost.
            avcodec_send_packet(decoders[k].get(), nullptr);
            take(k);
        }
    if (picture) {
        // The width is stretched by the pixel aspect and the height left alone: 720x576 at 64:45
        // reads as 1024x576. An aspect of 0 means unknown, and the coded width is used.
        const AVRational sar = picture->sample_aspect_ratio;
        reading.width =
            width ? width
                  : (sar.num > 0 && sar.den > 0 ? int(std::lround(picture->width * av_q2d(sar)))
                                                : picture->width);
        reading.height = height ? height : picture->height;
        reading.rgb = ToRgb(*picture, reading.width, reading.height);
    }
    return reading;
}

// Decibels over all bytes of both pictures, higher being closer: a difference of 1 in every byte
// gives 48.1. Identical pictures would divide by zero and get 99 instead; an empty picture or a
// size mismatch gives 0.
double Psnr(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    if (a.empty() || a.size() != b.size())
        return 0;
    double sum = 0;
    for (size_t i = 0; i < a.size(); ++i)
        sum += (double(a[i]) - b[i]) * (double(a[i]) - b[i]);
    const double mse = sum / double(a.size());
    return mse <= 0 ? 99 : 10 * std::log10(255.0 * 255.0 / mse);
}

// One still picture of colour bars over a gradient, written with FFmpeg's image encoders.
bool WriteStill(const std::string& path, const char* encoder, AVPixelFormat format) {
    const AVCodec* codec = avcodec_find_encoder_by_name(encoder);
    // Depends on how FFmpeg was built. Main reports this input as not made and carries on with the
    // next.
    if (!codec)
        return false;
    std::unique_ptr<AVCodecContext, CodecFreer> c(avcodec_alloc_context3(codec));
    c->width = 640;
    c->height = 360;
    c->pix_fmt = format;
    // A still has no timing, but avcodec_open2 demands a time base from a video encoder.
    c->time_base = AVRational{1, 25};
    if (avcodec_open2(c.get(), codec, nullptr) < 0)
        return false;
    FramePtr rgb(av_frame_alloc()), frame(av_frame_alloc());
    rgb->format = AV_PIX_FMT_RGB24;
    rgb->width = c->width;
    rgb->height = c->height;
    frame->format = format;
    frame->width = c->width;
    frame->height = c->height;
    // Format and size must be set before this call, which derives the buffers from them. It may
    // pad the rows, hence linesize rather than width * 3 below.
    if (av_frame_get_buffer(rgb.get(), 0) < 0 || av_frame_get_buffer(frame.get(), 0) < 0)
        return false;
    for (int y = 0; y < c->height; ++y)
        for (int x = 0; x < c->width; ++x) {
            // Integer division spreads the bars evenly across the width: x = 320 of 640 lands on
            // the bar at half the count.
            const uint8_t* bar =
                rf::testmedia::kColourBars[x * rf::testmedia::kColourBarCount / c->width];
            // Brightness rises from half at the top row to almost full at the bottom: a bar value
            // of 200 is written as 100 at y = 0 and 150 at y = 180.
            for (int k = 0; k < 3; ++k)
                rgb->data[0][y * rgb->linesize[0] + 3 * x + k] =
                    uint8_t(bar[k] * (0.5 + 0.5 * y / c->height));
        }
    SwsContext* sws = sws_getContext(c->width, c->height, AV_PIX_FMT_RGB24, c->width, c->height,
                                     format, SWS_BICUBIC, nullptr, nullptr, nullptr);
    sws_scale(sws, rgb->data, rgb->linesize, 0, c->height, frame->data, frame->linesize);
    sws_freeContext(sws);
    std::unique_ptr<AVPacket, PacketFreer> packet(av_packet_alloc());
    // One frame and then the end of input, so an encoder that holds frames back still gives its
    // packet. For these image encoders that packet is a complete image file, which is why it is
    // written below without a muxer.
    if (avcodec_send_frame(c.get(), frame.get()) < 0 || avcodec_send_frame(c.get(), nullptr) < 0 ||
        avcodec_receive_packet(c.get(), packet.get()) < 0)
        return false;
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(packet->data), packet->size);
    return bool(out);
}

struct Input {
    // Serves as the file name, extension included, and as the row's label, so it must be unique
    // within the matrix.
    std::string name;
    // Its presence decides in main between WriteMedia and WriteStill, and where the produce takes
    // its size from.
    std::optional<MediaSpec> media; // else a still
    const char* encoder = nullptr;  // the still's
    AVPixelFormat format = AV_PIX_FMT_NONE;
};

// Rows run in this order. Stills have no size here: main assumes the 640x360 that WriteStill
// draws, so the two must change together.
std::vector<Input> Matrix() {
    // Every media row starts from 640x360 and 90 frames, and its change function alters only what
    // the row is about.
    const auto media = [](std::string name, Container c, auto change) {
        MediaSpec spec;
        spec.container = c;
        spec.width = 640;
        spec.height = 360;
        spec.frameCount = 90;
        change(spec);
        return Input{std::move(name), spec};
    };
    const auto same = [](MediaSpec&) {};
    return {
        media("h264-aac.mp4", Container::Mp4H264Aac, same),
        media("vp8-vorbis.webm", Container::WebmVp8Vorbis, same),
        media("h264-aac.mkv", Container::MkvH264Aac, same),
        media("h264-hd-bt709.mp4", Container::Mp4H264Aac,
              [](MediaSpec& s) {
                  // 720 lines also reaches the height at which ToRgb and MeltProfile turn to
                  // BT.709.
                  s.width = 1280, s.height = 720, s.colourBars = true, s.colorSpace = 1,
                  s.colorPrimaries = 1, s.colorTransfer = 1;
              }),
        media("sound-late.mp4", Container::Mp4H264Aac,
              [](MediaSpec& s) { s.soundStartSeconds = 0.5; }),
        media("sound-gap.mkv", Container::MkvH264Aac,
              [](MediaSpec& s) { s.soundGapAtSeconds = 1.0, s.soundGapSeconds = 0.5; }),
        media("pal-16x9.mp4", Container::Mp4H264Aac,
              [](MediaSpec& s) {
                  // Non-square pixels: 720 * 64 / 45 is 1024, so the picture shows as 1024x576, or
                  // 16:9, while it is produced at 720 wide.
                  s.width = 720, s.height = 576, s.sampleAspectNum = 64, s.sampleAspectDen = 45;
              }),
        media("variable-rate.mp4", Container::Mp4H264Aac,
              [](MediaSpec& s) { s.variableRate = true; }),
        media("tone.mp3", Container::Mp3, [](MediaSpec& s) { s.withVideo = false; }),
        media("tone.wav", Container::Wav, [](MediaSpec& s) { s.withVideo = false; }),
        media("tone.flac", Container::Flac, [](MediaSpec& s) { s.withVideo = false; }),
        media("tone.opus", Container::OggOpus, [](MediaSpec& s) { s.withVideo = false; }),
        media("tone.oga", Container::OggVorbis, [](MediaSpec& s) { s.withVideo = false; }),
        media("tone.ogg", Container::OggVorbis, [](MediaSpec& s) { s.withVideo = false; }),
        Input{"still.png", std::nullopt, "png", AV_PIX_FMT_RGB24},
        Input{"still.jpg", std::nullopt, "mjpeg", AV_PIX_FMT_YUVJ420P},
        Input{"still.tiff", std::nullopt, "tiff", AV_PIX_FMT_RGB24},
        Input{"still.webp", std::nullopt, "libwebp", AV_PIX_FMT_YUV420P},
        Input{"still.bmp", std::nullopt, "bmp", AV_PIX_FMT_BGR24},
    };
}

// Our produce: the file as the only clip of a timeline, H.264 and AAC in MP4 at the source's
// coded size.
bool ProduceOurs(const std::string& source, int kind, double seconds, int width, int height,
                 bool sound, const std::string& output) {
    using namespace QorVE;
    // The same 30 as the video stream's frame rate below and in melt's profile and frame count;
    // they must stay equal for the two outputs to be comparable.
    const auto frames = [](double s) { return TimeStampFromSeconds(s, 30); };
    ComPtr<options::QorVELayerMergeOption> option(CreateLayerMergeOption(), kAdopt);
    option->SetJobKind(options::kJobProduce);
    // Kept in a named variable so that the pointer passed on stays valid until the function
    // returns, through Run.
    const std::wstring wide = Utf8ToWide(output);
    option->SetOutputPath(wide.c_str());
    option->SetTimeRange({frames(0), {}, frames(seconds)});
    option->SetDuration(frames(seconds));
    option->SetOutputWidth(width);
    option->SetOutputHeight(height);
    option->SetContainerId(kContainerMp4);
    // Main passes 0 for sound-only input, and the job then gets no video stream description.
    if (width > 0) {
        ComPtr<codecs::QorVEVideoStreamInfo> video(CreateVideoStreamInfo(), kAdopt);
        video->SetCodecId(kCodecH264);
        video->SetBitRate(4000000);
        video->SetWidth(width);
        video->SetHeight(height);
        video->SetFrameRate(30);
        video->SetFormatCode(kPixelFormatBgra32);
        option->SetVideoStreamInfo(video.Get());
    }
    // Left out for stills and silent sources. Bit rate, sample rate and channels match the
    // arguments ProduceMelt gives.
    if (sound) {
        ComPtr<codecs::QorVEAudioStreamInfo> audio(CreateAudioStreamInfo(), kAdopt);
        audio->SetCodecId(kCodecAac);
        audio->SetBitRate(192000);
        audio->SetChannels(2);
        audio->SetSampleRate(48000);
        option->SetAudioStreamInfo(audio.Get());
    }
    // The timeline is one layer with one cell, which starts at 0 and lasts the whole produced
    // length.
    ComPtr<layer::QorVECell> cell(CreateCell(), kAdopt);
    ComPtr<layer::QorVECellMedia> media(CreateCellMedia(), kAdopt);
    const std::wstring path = Utf8ToWide(source);
    media->SetKind(kind);
    media->SetPath(path.c_str());
    cell->SetCellMedia(media.Get());
    cell->SetBegin(frames(0));
    cell->SetDuration(frames(seconds));
    ComPtr<layer::QorVELayer> layer(CreateLayer(), kAdopt);
    layer->SetCells({cell.Get()});
    option->SetLayers({layer.Get()});
    ComPtr<QorVETranscoder> transcoder(GetQorVedioEngine(kEngineModelMain)->GetTranscoder(),
                                       kAdopt);
    // Main reads the output only when this reports success; otherwise the row says "failed".
    return transcoder->Run(option.Get());
}

// melt's profile for the produce: the source's coded size and pixel aspect at 30 frames per
// second, its matrix by its height, as ours.
std::string MeltProfile(const std::string& folder, const Input& input, int width, int height) {
    // Sound-only input comes with a size of 0, but a profile needs a picture size, so 640x360
    // stands in.
    const int w = width > 0 ? width : 640, h = height > 0 ? height : 360;
    const int sarNum = input.media ? input.media->sampleAspectNum : 1;
    const int sarDen = input.media ? input.media->sampleAspectDen : 1;
    int darNum = 0, darDen = 0;
    // Display aspect is size times pixel aspect in lowest terms: 720 * 64 to 576 * 45 is 46080 to
    // 25920, which is 16 to 9. The products are taken in 64 bits so they cannot overflow an int.
    av_reduce(&darNum, &darDen, int64_t(w) * sarNum, int64_t(h) * sarDen, 1 << 16);
    const std::string path = folder + "/profile-" + input.name;
    // The stream is a temporary, closed at the end of this statement, so the profile is completely
    // written before melt opens it.
    std::ofstream(path) << "description=media matrix\nframe_rate_num=30\nframe_rate_den=1\n"
                        << "width=" << w << "\nheight=" << h << "\nprogressive=1\n"
                        << "sample_aspect_num=" << sarNum << "\nsample_aspect_den=" << sarDen
                        << "\ndisplay_aspect_num=" << darNum << "\ndisplay_aspect_den=" << darDen
                        << "\ncolorspace=" << (h >= 720 ? 709 : 601) << "\n";
    return path;
}

bool ProduceMelt(const std::string& source, double seconds, const std::string& profile,
                 const std::string& output) {
    // melt's out is the number of the last frame, counted from 0 and included, hence the minus
    // one: 3 s is 90 frames and gives out=89. A positive time is taken as success.
    return rfbench::TimeProcess({"melt", "-quiet", "-profile", profile, source,
                                 "out=" + std::to_string(int(std::lround(seconds * 30)) - 1),
                                 "-consumer", "avformat:" + output, "vcodec=libx264",
                                 "preset=veryfast", "vb=4M", "acodec=aac", "ab=192k", "ar=48000",
                                 "channels=2"}) > 0;
}

// Text for one producer's part of the row. "failed" covers both a produce that failed and an
// output that could not be read back.
std::string Figures(const std::optional<Reading>& out, const Reading& source) {
    if (!out)
        return "failed";
    // Shared by the three snprintf calls, so each result is copied into a string before the next
    // one overwrites it.
    char line[160];
    std::string psnr = "-";
    if (!source.rgb.empty() && !out->rgb.empty()) {
        std::snprintf(line, sizeof line, "%.1f dB", Psnr(source.rgb, out->rgb));
        psnr = line;
    }
    std::string offset = "-";
    if (source.onset && out->onset) {
        // Positive when the produced sound comes late: a source onset at 0.50 s and a produced one
        // at 0.52 s print +20.0 ms.
        std::snprintf(line, sizeof line, "%+.1f ms", (*out->onset - *source.onset) * 1000);
        offset = line;
    } else if (source.onset) {
        // Said only when the source has a tone and the output has none; if the source has none
        // either, the dash stays.
        offset = "no sound";
    }
    std::snprintf(line, sizeof line, "%.2f s, PSNR %s, A/V %s", out->duration, psnr.c_str(),
                  offset.c_str());
    return line;
}

const char* KindName(int kind) {
    switch (kind) {
    case kMediaKindVideo:
        return "video";
    case kMediaKindAudio:
        return "audio";
    case kMediaKindImage:
        return "image";
    default:
        return "none";
    }
}

} // namespace

int main(int argc, char** argv) {
    // The final 0 keeps a platform already set in the environment. It has to come before the
    // application object and AfxWinInit.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    std::string folder = argc > 1 ? argv[1] : "";
    if (folder.empty()) {
        std::string pattern = (fs::temp_directory_path() / "rf-media-matrix-XXXXXX").string();
        // mkdtemp writes the generated name over the X's in place, which is why the pattern is a
        // writable string.
        if (!mkdtemp(pattern.data()))
            return 1;
        folder = pattern;
    }
    // A folder named on the command line may not exist yet; for the temporary one this changes
    // nothing.
    fs::create_directories(folder);
    // Settings of its own: the plug-in host keeps its state in the registry.
    setenv("QOR_REGISTRY_PATH", (folder + "/registry.sqlite3").c_str(), 1);
    CWinApp app(L"media_matrix");
    if (!AfxWinInit(argc, argv))
        return 1;
    CreateDIBFactory();
    PlugInHostParams params;
    params.companyName = L"Qor Systems";
    params.productName = L"Kestra Reelforge 4";
    params.quiet = 1;
    static int resources = 0;
    // The address of a static makes a handle that is not null and stays valid until the process
    // ends.
    params.resourceModule = reinterpret_cast<HINSTANCE>(&resources);
    GetPlugInManager().Init(params, 0);
    GetPlugInManager().AddFolder(Utf8ToWide(RF_PROGRAM_PLUGINS_DIR).c_str());
    GetPlugInManager().Scan(kDecoderKind);
    CMediaBinServices services;
    services.prober = std::make_shared<CEngineMediaProber>(
        QorVE::GetQorVedioEngine(QorVE::kEngineModelMain), std::make_shared<CStillImageProber>());
    CMediaInfoManager bin(nullptr, services);
    // Asked once up front; without melt the rows still run and show a dash in its place.
    const bool melt = rfbench::TimeProcess({"melt", "-version"}) > 0;
    std::printf("media matrix in %s; peer: %s\n", folder.c_str(),
                melt ? "melt" : "melt is not installed");
    for (const Input& input : Matrix()) {
        const std::string path = folder + "/" + input.name;
        // WriteStill has no way to fill this, so an empty reason is printed as "no encoder".
        std::string reason;
        const bool made = input.media ? rf::testmedia::WriteMedia(path, *input.media, &reason)
                                      : WriteStill(path, input.encoder, input.format);
        if (!made) {
            std::printf("%-20s not made: %s\n", input.name.c_str(),
                        reason.empty() ? "no encoder" : reason.c_str());
            continue;
        }
        // New for each input, so the front item below belongs to this file.
        CMediaInfoManager::ItemList items;
        std::vector<CMediaRejection> rejected;
        bin.CreateItemsForFiles({CString(Utf8ToWide(path).c_str())}, 0, items, rejected);
        if (items.empty()) {
            std::printf("%-20s refused\n", input.name.c_str());
            continue;
        }
        // Kind and duration are read at once, with no message loop in between, so this relies on
        // CreateItemsForFiles returning items already probed.
        const CMediaInfo& item = *items.front();
        const int kind = item.GetKind();
        // Stills have no length of their own and get 2 s. Others keep theirs within 0.5 to 3.5 s:
        // 3 s stays 3, 10 s becomes 3.5 and 0.2 s becomes 0.5.
        const double seconds =
            kind == kMediaKindImage ? 2.0 : std::min(kLongest, std::max(0.5, item.GetDuration()));
        // Besides the picture, this gives the size as shown, to which both outputs are scaled.
        const auto source = Read(path, kProbeSeconds);
        if (!source) {
            std::printf("%-20s accepted (%s, %.2f s); FFmpeg cannot read it\n", input.name.c_str(),
                        KindName(kind), item.GetDuration());
            continue;
        }
        // Produced at the coded size, as a produce that matches the source.
        const int width = input.media ? (input.media->withVideo ? input.media->width : 0) : 640;
        const int height = input.media ? (input.media->withVideo ? input.media->height : 0) : 360;
        // True for stills as well; the kind test in the ProduceOurs call is what drops their
        // sound.
        const bool sound = !input.media || input.media->withSound;
        // The bin and the engine have separate kind constants. Whatever is neither image nor audio
        // goes to the engine as video.
        const int engineKind = kind == kMediaKindImage   ? QorVE::layer::kMediaKindStillImage
                               : kind == kMediaKindAudio ? QorVE::layer::kMediaKindAudio
                                                         : QorVE::layer::kMediaKindVideo;
        // The source's extension stays in the name, so tone.mp3 and tone.wav do not overwrite each
        // other's output.
        const std::string ours = folder + "/ours-" + input.name + ".mp4";
        const std::string theirs = folder + "/melt-" + input.name + ".mp4";
        // Kept inside short outputs: 3 s is compared at 1.0167 s, a 2 s still at 1 s and a 0.5 s
        // sound at 0.25 s.
        const double at = std::min(kProbeSeconds, seconds / 2);
        std::optional<Reading> oursRead, meltRead;
        if (ProduceOurs(path, engineKind, seconds, width, height, sound && kind != kMediaKindImage,
                        ours))
            oursRead = Read(ours, at, source->width, source->height);
        // The order of the conditions matters: without melt, neither the profile is written nor
        // the process started.
        if (melt && ProduceMelt(path, seconds, MeltProfile(folder, input, width, height), theirs))
            meltRead = Read(theirs, at, source->width, source->height);
        // The reference picture must come from the same time as the outputs, so the source is read
        // again when that time was moved. Comparing doubles exactly works because std::min returns
        // one of its arguments unchanged.
        const auto reference = at == kProbeSeconds ? source : Read(path, at);
        std::printf("%-20s accepted (%s, %.2f s) | ours: %s | melt: %s\n", input.name.c_str(),
                    KindName(kind), item.GetDuration(), Figures(oursRead, *reference).c_str(),
                    melt ? Figures(meltRead, *reference).c_str() : "-");
    }
    // Workers stop before the engine shuts down, since the bin's prober was built on that engine.
    bin.StopWorkers();
    QorVE::ShutdownQorVedioEngine();
    // Refused and failed rows do not change the exit code, as the printed table is the result; the
    // setup failures above return 1.
    return 0;
}
