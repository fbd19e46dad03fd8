/*
 * Encodes pictures and 16-bit sound through FFmpeg into one container, or copies ready-made
 * packets into it. Opening runs through Prepare (muxer, packet, output file), then the streams,
 * then Start, which writes the header; a copying output gets its header only with its first packet
 * or in Finish. Pictures pass through SendPicture, which numbers them, and sound waits in pending_
 * until it fills an encoder frame; both end in Send, which gives the packets to the muxer. An
 * animated GIF holds its pictures back and encodes them in Finish, once its palette is known.
 * Finish then drains the encoders, writes the trailer and closes the file, and failure_ keeps the
 * reason when a step fails.
 */
#include "engine/MediaWriter.h"

#include "engine/GifFrames.h"
#include "engine/MediaFile.h"
#include "engine/PictureOps.h"
#include "engine/VaapiEncoder.h"
#include "engine/YuvFromPicture.h"
#include "engine_api/FormatIds.h"
#include "platform/win/Log.h"

extern "C" {
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
}

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace QorVE::impl {
namespace {

// The tail must be given in lower case, since only the characters of s are lowered: "Song.MP3"
// ends in ".mp3", but no name would match ".MP3".
bool EndsWith(const std::string& s, const char* tail) {
    const std::string t(tail);
    if (s.size() < t.size())
        return false;
    return std::equal(t.rbegin(), t.rend(), s.rbegin(), [](char a, char b) {
        return a == std::tolower(static_cast<unsigned char>(b));
    });
}

// Answers false, with why in *reason for callers that want it.
bool Fail(std::string* reason, const std::string& why) {
    if (reason)
        *reason = why;
    return false;
}

// The same with FFmpeg's text for its error code after the operation.
bool Fail(std::string* reason, const std::string& what, int error) {
    return Fail(reason, what + ": " + AvErrorText(error));
}

} // namespace

const char* EncoderName(int codecId) {
    switch (codecId) {
    case kCodecH264:
        return "libx264";
    case kCodecH265:
        return "libx265";
    case kCodecMpeg4:
        return "mpeg4";
    case kCodecVp8:
        return "libvpx";
    case kCodecAac:
        return "aac";
    case kCodecAc3:
        return "ac3";
    case kCodecVorbis:
        return "libvorbis";
    case kCodecMp3:
        return "libmp3lame";
    default:
        return nullptr;
    }
}

// The MP4, WebM and GIF ids decide alone, whatever the path says; for the other ids the extension
// is looked at first.
const char* MuxerName(int containerId, const std::string& path) {
    switch (containerId) {
    case kContainerMp4:
        return "mp4";
    case kContainerWebm:
        return "webm";
    case kOutputAnimatedGif:
        return "gif";
    default:
        break;
    }
    // The audio container id is shared by the sound-only outputs; the name tells them apart.
    if (EndsWith(path, ".aac"))
        return "adts";
    if (EndsWith(path, ".m4a"))
        return "ipod";
    if (EndsWith(path, ".wav"))
        return "wav";
    if (EndsWith(path, ".ac3"))
        return "ac3";
    if (EndsWith(path, ".ogg"))
        return "ogg";
    // Tested after the other extensions, so the MP3 id with "a.ogg" still gives "ogg", while the
    // same id with an extension not listed here gives "mp3".
    if (containerId == kContainerMp3 || EndsWith(path, ".mp3"))
        return "mp3";
    return nullptr;
}

// Freeing the context does not close its file, so that is done first. After a successful Finish pb
// is already null and nothing is closed twice.
void MediaWriter::OutputDeleter::operator()(AVFormatContext* p) const {
    if (p && p->pb && !(p->oformat->flags & AVFMT_NOFILE))
        avio_closep(&p->pb);
    avformat_free_context(p);
}

MediaWriter::MediaWriter() = default;

// The order matters: the output is closed before its file is removed, and the descriptor with the
// lock goes last, so that the working file stays marked as in use until it is gone or has its
// final name.
MediaWriter::~MediaWriter() {
    gif_.reset();
    output_.reset();
    // A recording keeps what it holds: its fragments play even without the trailer.
    const bool keep = finished_ || (live_ && pictures_ > 0);
    if (!keep && !temporary_.empty())
        std::remove(temporary_.c_str());
    if (ownerLock_ >= 0)
        ::close(ownerLock_);
}

// The steps sit in a lambda so that each failure lands in failure_ and is copied to the caller in
// one place. The streams must exist before Start, because the header describes them.
bool MediaWriter::Open(const std::string& path, int containerId, const VideoOutput* video,
                       const AudioOutput* audio, int inputChannels, std::string* reason) {
    const auto open = [&] {
        if (!video && !audio)
            return Fail(&failure_, "no stream to write");
        // Set before Prepare, which chooses by it between the final name and a temporary one.
        live_ = video && video->live;
        if (!Prepare(path, containerId, &failure_))
            return false;
        if (video && !OpenVideo(*video, &failure_))
            return false;
        if (audio && !OpenAudio(*audio, inputChannels, &failure_))
            return false;
        return Start(&failure_);
    };
    if (open())
        return true;
    if (reason)
        *reason = failure_;
    return false;
}

// Leaves the header unwritten, since the streams are still to be added. live_ stays false, so a
// mux also works under a temporary name.
bool MediaWriter::OpenForCopy(const std::string& path, int containerId, std::string* reason) {
    const bool opened = Prepare(path, containerId, &failure_);
    if (!opened && reason)
        *reason = failure_;
    return opened;
}

// Checks the path, the folder and the muxer before it creates any file, so these failures leave
// the disk as it was.
bool MediaWriter::Prepare(const std::string& path, int containerId, std::string* reason) {
    const std::filesystem::path target(path);
    // With an error code the file system queries answer false on an error instead of throwing.
    std::error_code ec;
    if (path.empty() || std::filesystem::is_directory(target, ec))
        return Fail(reason, "the output path names no file");
    // A bare name such as "out.mp4" has no parent path and belongs to the current folder.
    const std::filesystem::path folder =
        target.has_parent_path() ? target.parent_path() : std::filesystem::path(".");
    if (!std::filesystem::is_directory(folder, ec))
        return Fail(reason, "the output folder does not exist");
    const char* muxer = MuxerName(containerId, path);
    if (!muxer)
        return Fail(reason, "unknown container");
    AVFormatContext* raw = nullptr;
    // The format is asked for by muxer name alone; FFmpeg is given no file name to guess from.
    if (const int error = avformat_alloc_output_context2(&raw, nullptr, muxer, nullptr);
        error < 0 || !raw)
        return Fail(reason, std::string("no muxer ") + muxer,
                    error < 0 ? error : AVERROR_MUXER_NOT_FOUND);
    output_.reset(raw);
    path_ = path;

    packet_.reset(av_packet_alloc());
    if (!packet_)
        return Fail(reason, "out of memory");
    if (live_) {
        // A recording is its own working file: what is written stays readable if the
        // process ends before Finish.
        temporary_ = path;
        if (const int error = avio_open(&output_->pb, path.c_str(), AVIO_FLAG_WRITE); error < 0)
            return Fail(reason, "cannot open the output file", error);
        return true;
    }
    // What killed produces left in this folder goes first.
    RemoveLeftoverFiles(folder.string());
    // A name of our own beside the target, made exclusively so that nothing else is
    // overwritten; renamed over the target at the end. Its descriptor stays open until then:
    // it holds the lock that marks the file as this produce's.
    std::string pattern;
    const int fd = CreateFileBeside(path, "part", &pattern);
    if (fd < 0)
        return Fail(reason,
                    "cannot write in the output folder: " + std::string(std::strerror(errno)));
    // mkstemp makes the file private; the finished file is an ordinary one.
    fchmod(fd, 0644);
    // Stored before the next step that can fail, so that the destructor releases the descriptor
    // and removes the file even when the open below fails.
    ownerLock_ = fd;
    temporary_ = pattern;
    // FFmpeg opens the file a second time, by name, and writes through its own handle; ownerLock_
    // is only held.
    if (const int error = avio_open(&output_->pb, temporary_.c_str(), AVIO_FLAG_WRITE); error < 0)
        return Fail(reason, "cannot open the output file", error);
    return true;
}

// On success vaapi_ stays set beside the returned context, and that is what makes SendPicture
// upload each picture. On failure it is null and pictures go to the software encoder as they are.
CodecContextPtr MediaWriter::OpenHardwareVideo(const VideoOutput& video, int width, int height,
                                               AVRational rate, int keyInterval) {
    VaapiRequest request;
    request.codecId = video.codecId;
    request.width = width;
    request.height = height;
    request.rate = rate;
    request.keyInterval = keyInterval;
    request.bitRate = video.bitRate;
    request.globalHeader = output_->oformat->flags & AVFMT_GLOBALHEADER;
    request.kind = video.hardwareKind;
    request.nodes = video.renderNodes;
    std::string why;
    vaapi_ = VaapiEncoder::Open(request, &why);
    if (!vaapi_) {
        LogWarning("engine", "hardware encoding of \"%s\" not used: %s; encoding in software",
                   path_.c_str(), why.c_str());
        return nullptr;
    }
    LogInfo("engine", "\"%s\" is encoded on %s", path_.c_str(), vaapi_->Node().c_str());
    return vaapi_->TakeContext();
}

// Everything is set on the context before avcodec_open2, which fixes the encoder's settings. *out
// receives the context only once it is open.
bool MediaWriter::OpenSoftwareVideo(const VideoOutput& video, bool gif, int width, int height,
                                    AVRational rate, int keyInterval, CodecContextPtr* out,
                                    std::string* reason) {
    const char* name = gif ? "gif" : EncoderName(video.codecId);
    if (!name)
        return Fail(reason, "unknown video codec");
    const AVCodec* codec = avcodec_find_encoder_by_name(name);
    if (!codec)
        return Fail(reason, std::string("missing encoder ") + name);
    // Only 0 is a definite no; a negative answer means the muxer cannot tell, and the encoder is
    // then tried.
    if (avformat_query_codec(output_->oformat, codec->id, FF_COMPLIANCE_NORMAL) == 0)
        return Fail(reason, std::string("the container does not take ") + name);
    CodecContextPtr ctx(avcodec_alloc_context3(codec));
    if (!ctx)
        return Fail(reason, "out of memory");
    ctx->pix_fmt = gif ? AV_PIX_FMT_PAL8 : AV_PIX_FMT_YUV420P;
    ctx->width = width;
    ctx->height = height;
    // One tick is one frame, so a picture's number serves as its time: at 25 frames a second,
    // picture 50 is shown at 2 s.
    ctx->time_base = av_inv_q(rate);
    ctx->framerate = rate;
    ctx->gop_size = keyInterval;
    if (video.bitRate > 0)
        ctx->bit_rate = video.bitRate;
    if (output_->oformat->flags & AVFMT_GLOBALHEADER)
        ctx->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (gif && !video.gifFrameDifference)
        av_opt_set_int(ctx->priv_data, "gifflags", 0, 0);
    if (video.codecId == kCodecH264 || video.codecId == kCodecH265)
        av_opt_set(ctx->priv_data, "preset", "veryfast", 0);
    // A recording's pictures go out in their own order: without reordering its file starts at
    // its first frame's time (the fragments carry no edit list to take back a decoding delay).
    if (video.live)
        ctx->max_b_frames = 0;
    if (video.codecId == kCodecH265)
        av_opt_set(ctx->priv_data, "x265-params", "log-level=error", 0);
    if (video.codecId == kCodecVp8) {
        av_opt_set(ctx->priv_data, "deadline", "realtime", 0);
        av_opt_set(ctx->priv_data, "cpu-used", "8", 0);
        if (video.bitRate <= 0)
            ctx->bit_rate = 2000000;
    }
    // Zero lets the encoder pick the number of threads.
    ctx->thread_count = 0;
    // The same choice by height governs the conversion in YuvFromArea and WritePicture. The two
    // must agree, or players would decode the colours with a matrix other than the one used to
    // make them.
    if (!gif)
        TagColour(ctx.get(), MatrixForHeight(height));
    if (!gif && video.sampleAspectNum > 0 && video.sampleAspectDen > 0)
        ctx->sample_aspect_ratio = AVRational{video.sampleAspectNum, video.sampleAspectDen};
    if (const int error = avcodec_open2(ctx.get(), codec, nullptr); error < 0)
        return Fail(reason, std::string("cannot open encoder ") + name, error);
    *out = std::move(ctx);
    return true;
}

bool MediaWriter::OpenVideo(const VideoOutput& video, std::string* reason) {
    const bool gif = std::string(output_->oformat->name) == "gif";
    // Zero, negative, infinite and NaN rates all become 30.
    double fps = video.frameRate > 0 && std::isfinite(video.frameRate) ? video.frameRate : 30;
    // The limit on numerator and denominator is wide enough for the broadcast rates: 29.97002997
    // becomes 30000/1001 exactly.
    const AVRational rate = av_d2q(fps, 1001000);
    // Rounded down for a recording so that its key frames are never more than a second apart:
    // 29.97 gives 29, while an ordinary file gets 60, about two seconds. A rate below 1 would give
    // 0, hence the lower bound.
    const int keyInterval =
        std::max(1, static_cast<int>(video.live ? std::floor(fps) : std::lround(fps * 2)));
    int width = std::max(2, video.width);
    int height = std::max(2, video.height);
    if (!gif) {
        // 4:2:0 needs even sides.
        width += width & 1;
        height += height & 1;
    }
    CodecContextPtr ctx;
    // A null context from the hardware attempt is no failure; the software encoder is tried next
    // with the same size and rate.
    if (video.hardware && !gif && (video.codecId == kCodecH264 || video.codecId == kCodecH265))
        ctx = OpenHardwareVideo(video, width, height, rate, keyInterval);
    if (!ctx && !OpenSoftwareVideo(video, gif, width, height, rate, keyInterval, &ctx, reason))
        return false;
    AVStream* stream = avformat_new_stream(output_.get(), nullptr);
    if (!stream || avcodec_parameters_from_context(stream->codecpar, ctx.get()) < 0)
        return Fail(reason, "cannot add the video stream");
    // HD as BT.709, SD as BT.601, said in the container too (and for a hardware encoder's
    // stream, whose context was opened elsewhere).
    if (!gif)
        TagColour(stream->codecpar, MatrixForHeight(height));
    if (!gif && video.sampleAspectNum > 0 && video.sampleAspectDen > 0) {
        stream->sample_aspect_ratio = AVRational{video.sampleAspectNum, video.sampleAspectDen};
        stream->codecpar->sample_aspect_ratio = stream->sample_aspect_ratio;
    }
    // This is only a wish: the muxer may replace it when the header is written, which is why Send
    // rescales the times of every packet.
    stream->time_base = ctx->time_base;
    stream->avg_frame_rate = rate;
    picture_.reset(av_frame_alloc());
    if (!picture_)
        return Fail(reason, "out of memory");
    // The encoder's own pictures; a hardware encoder's are uploaded from 4:2:0 planes.
    picture_->format = gif ? AV_PIX_FMT_PAL8 : AV_PIX_FMT_YUV420P;
    picture_->width = width;
    picture_->height = height;
    if (av_frame_get_buffer(picture_.get(), 0) < 0)
        return Fail(reason, "out of memory");
    if (gif) {
        // The muxer's loop option counts repeats after the first play (0 for ever, -1 for
        // none, which writes no loop block); ours counts plays.
        const int plays = std::max(0, video.loopCount);
        // So 3 plays become 2 repeats, 1 play becomes -1, and 0 or a negative count loops for
        // ever.
        av_opt_set_int(output_->priv_data, "loop", plays == 0 ? 0 : (plays == 1 ? -1 : plays - 1),
                       0);
        gif_ = std::make_unique<GifFrames>();
        if (!gif_->Open(path_, width, height, reason))
            return false;
        gifDither_ = video.gifDither;
    }
    // Handed over last, so video_.codec is set only when the whole stream is ready; the writing
    // methods test it for that.
    video_.codec = std::move(ctx);
    video_.stream = stream;
    return true;
}

// Sets up the encoder and a converter from the caller's samples to the encoder's sample format and
// channel layout. The rate is not converted, so callers must deliver sound at SoundRate(), which
// can differ from the rate asked for.
bool MediaWriter::OpenAudio(const AudioOutput& audio, int inputChannels, std::string* reason) {
    const char* name = EncoderName(audio.codecId);
    if (!name)
        return Fail(reason, "unknown audio codec");
    const AVCodec* codec = avcodec_find_encoder_by_name(name);
    if (!codec)
        return Fail(reason, std::string("missing encoder ") + name);
    if (avformat_query_codec(output_->oformat, codec->id, FF_COMPLIANCE_NORMAL) == 0)
        return Fail(reason, std::string("the container does not take ") + name);
    CodecContextPtr ctx(avcodec_alloc_context3(codec));
    if (!ctx)
        return Fail(reason, "out of memory");
    int rate = audio.sampleRate > 0 ? audio.sampleRate : kDefaultSampleRate;
    if (codec->supported_samplerates) {
        // The nearest rate the encoder takes.
        int best = codec->supported_samplerates[0];
        // The list ends with 0. For 50000 asked and 44100 and 48000 offered, 48000 wins with a
        // distance of 2000 against 5900; on a tie the earlier entry stays.
        for (const int* r = codec->supported_samplerates; *r; ++r) {
            if (std::abs(*r - rate) < std::abs(best - rate))
                best = *r;
        }
        rate = best;
    }
    ctx->sample_rate = rate;
    ctx->sample_fmt = codec->sample_fmts ? codec->sample_fmts[0] : AV_SAMPLE_FMT_S16;
    av_channel_layout_default(&ctx->ch_layout, std::clamp(audio.channels, 1, 8));
    // One tick is one sample, which lets samples_ serve directly as the time of a sound frame.
    ctx->time_base = AVRational{1, rate};
    if (audio.bitRate > 0)
        ctx->bit_rate = audio.bitRate;
    if (output_->oformat->flags & AVFMT_GLOBALHEADER)
        ctx->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (const int error = avcodec_open2(ctx.get(), codec, nullptr); error < 0)
        return Fail(reason, std::string("cannot open encoder ") + name, error);
    AVStream* stream = avformat_new_stream(output_.get(), nullptr);
    if (!stream || avcodec_parameters_from_context(stream->codecpar, ctx.get()) < 0)
        return Fail(reason, "cannot add the sound stream");
    stream->time_base = ctx->time_base;

    // Any count other than 1 is taken as stereo, and WriteSound reads two samples per frame
    // accordingly.
    inputChannels_ = inputChannels == 1 ? 1 : 2;
    AVChannelLayout inLayout{};
    av_channel_layout_default(&inLayout, inputChannels_);
    SwrContext* swr = nullptr;
    // Input and output rates are equal, so the converter gives as many frames as it takes and
    // holds none back. EncodeSoundFrame relies on that when it fills exactly one encoder frame.
    const int made = swr_alloc_set_opts2(&swr, &ctx->ch_layout, ctx->sample_fmt, rate, &inLayout,
                                         AV_SAMPLE_FMT_S16, rate, 0, nullptr);
    av_channel_layout_uninit(&inLayout);
    swr_.reset(swr);
    if (made < 0 || !swr_ || swr_init(swr_.get()) < 0)
        return Fail(reason, "cannot convert the sound");
    sound_.reset(av_frame_alloc());
    if (!sound_)
        return Fail(reason, "out of memory");
    audio_.codec = std::move(ctx);
    audio_.stream = stream;
    return true;
}

// Returns the index that packets for this stream must carry in stream_index, or -1. No stream can
// be added once the header is written.
int MediaWriter::AddCopiedStream(const AVStream* input) {
    if (!output_ || started_)
        return -1;
    AVStream* stream = avformat_new_stream(output_.get(), nullptr);
    if (!stream || avcodec_parameters_copy(stream->codecpar, input->codecpar) < 0)
        return -1;
    // The tag belongs to the input's container and may be invalid in this one; 0 lets the muxer
    // choose its own.
    stream->codecpar->codec_tag = 0;
    stream->time_base = input->time_base;
    return stream->index;
}

bool MediaWriter::Start(std::string* reason) {
    AVDictionary* options = nullptr;
    if (live_) {
        // Each fragment starts at a key frame and goes to the file once complete.
        av_dict_set(&options, "movflags", "frag_keyframe+empty_moov+default_base_moof", 0);
        output_->flush_packets = 1;
    }
    // FFmpeg takes the options it knows out of the dictionary and leaves the rest, so it is freed
    // whether or not the call succeeds.
    const int error = avformat_write_header(output_.get(), &options);
    av_dict_free(&options);
    if (error < 0)
        return Fail(reason, "cannot write the header", error);
    started_ = true;
    return true;
}

// The first packet triggers the header, so all streams must have been added by then. The packet's
// stream_index is the one AddCopiedStream returned, and its times are in inputTimeBase.
bool MediaWriter::WriteCopiedPacket(AVPacket* packet, AVRational inputTimeBase) {
    if (!started_ && !Start(&failure_))
        return false;
    const AVStream* stream = output_->streams[packet->stream_index];
    av_packet_rescale_ts(packet, inputTimeBase, stream->time_base);
    // The byte position refers to the input file and means nothing in the output.
    packet->pos = -1;
    if (const int error = av_interleaved_write_frame(output_.get(), packet); error < 0)
        return Fail(&failure_, "cannot write a packet", error);
    return true;
}

// Sends one frame, or null to drain, and writes whatever packets are ready. An encoder may hold
// frames back, so one call can yield no packet and a later one several.
bool MediaWriter::Send(Encoder& encoder, AVFrame* frame) {
    if (const int error = avcodec_send_frame(encoder.codec.get(), frame); error < 0)
        return Fail(&failure_, std::string("cannot encode with ") + encoder.codec->codec->name,
                    error);
    for (;;) {
        const int got = avcodec_receive_packet(encoder.codec.get(), packet_.get());
        // EAGAIN means that the encoder wants another frame, EOF that a drain is complete; both
        // end the call normally.
        if (got == AVERROR(EAGAIN) || got == AVERROR_EOF)
            return true;
        if (got < 0)
            return Fail(&failure_, std::string("cannot encode with ") + encoder.codec->codec->name,
                        got);
        if (live_ && packet_->duration <= 0 && &encoder == &video_)
            packet_->duration = 1; // the last picture of a recording lasts a frame
        // From encoder ticks to the muxer's: with 1/25 and 1/12800, picture 2 gets the time 1024.
        // The duration of 1 set above counts frames, so it has to be set before this.
        av_packet_rescale_ts(packet_.get(), encoder.codec->time_base, encoder.stream->time_base);
        packet_->stream_index = encoder.stream->index;
        // The muxer takes over the packet's data and leaves packet_ blank for the next round.
        if (const int error = av_interleaved_write_frame(output_.get(), packet_.get()); error < 0)
            return Fail(&failure_, "cannot write a packet", error);
    }
}

bool MediaWriter::SendPicture(AVFrame* frame) {
    const int64_t pts = pictures_++;
    frame->pts = pts;
    // From here frame is the uploaded picture, so the time and type for a recording are set on
    // what the encoder really gets.
    if (vaapi_ && !(frame = vaapi_->Upload(*frame, &failure_))) {
        failed_ = true;
        return false;
    }
    if (live_) {
        // Frames left out do not count towards the encoder's key-frame interval: a second of
        // recorded time since the last key frame makes one.
        const bool key = lastKey_ < 0 || pts - lastKey_ >= video_.codec->gop_size;
        frame->pts = pts;
        // The type is written each time, as picture_ is reused and would otherwise keep the type
        // of the picture before.
        frame->pict_type = key ? AV_PICTURE_TYPE_I : AV_PICTURE_TYPE_NONE;
        if (key)
            lastKey_ = pts;
    }
    if (!Send(video_, frame))
        failed_ = true;
    return !failed_;
}

// The picture must already have the size of picture_, and the area must lie inside both.
void MediaWriter::YuvFromArea(QorVEMediaSample* picture, int l, int t, int r, int b) {
    // l and t even, so that the chroma samples start with the area.
    uint8_t* const planes[3] = {
        picture_->data[0] + std::size_t(t) * picture_->linesize[0] + l,
        picture_->data[1] + std::size_t(t / 2) * picture_->linesize[1] + l / 2,
        picture_->data[2] + std::size_t(t / 2) * picture_->linesize[2] + l / 2};
    // Our rows are bottom-up: image row t is memory row height - 1 - t.
    const BYTE* const top = picture->ReadOnlyPixels() +
                            std::size_t(picture->Height() - 1 - t) * std::size_t(picture->Pitch()) +
                            std::size_t(l) * 4;
    // The negative pitch walks up through memory: for 1080 rows and t = 0 it starts at memory row
    // 1079 and ends at row 0.
    YuvFromPicture(top, -static_cast<std::ptrdiff_t>(picture->Pitch()), r - l, b - t, planes,
                   picture_->linesize, MatrixForHeight(picture_->height));
}

// Encodes the decoder's planes without copying them. The separate frame takes the number and
// picture type, leaving the decoder's own frame unchanged, and its buffer references keep the
// pixels alive as long as the encoder needs them.
bool MediaWriter::WriteDecodedPlanes(const AVFrame& planes) {
    FramePtr frame(av_frame_alloc());
    if (!frame)
        return Fail(&failure_, "out of memory");
    frame->format = planes.format;
    frame->width = planes.width;
    frame->height = planes.height;
    for (int i = 0; i < AV_NUM_DATA_POINTERS; ++i) {
        frame->data[i] = planes.data[i];
        frame->linesize[i] = planes.linesize[i];
        if (planes.buf[i] && !(frame->buf[i] = av_buffer_ref(planes.buf[i])))
            return Fail(&failure_, "out of memory");
    }
    return SendPicture(frame.get());
}

bool MediaWriter::WritePlanesAround(const AVFrame& planes, const RECT& differs,
                                    QorVEMediaSample* picture) {
    const int w = planes.width, h = planes.height;
    // The encoder may still hold a reference to the last picture's buffers; in that case this
    // gives picture_ new ones, so that a queued picture is not overwritten.
    if (const int error = av_frame_make_writable(picture_.get()); error < 0)
        return Fail(&failure_, "cannot prepare a picture", error);
    av_image_copy(picture_->data, picture_->linesize, const_cast<const uint8_t**>(planes.data),
                  planes.linesize, AV_PIX_FMT_YUV420P, w, h);
    // Out to whole 2 x 2 chroma blocks: each is converted from the pixels as a whole
    // conversion would, and those outside the rectangle are the planes' own, converted.
    const int l = std::max(0, int(differs.left) & ~1), t = std::max(0, int(differs.top) & ~1);
    // Columns 3 to 9 become 2 to 10, for example. The sides of the output are even, so clamping to
    // them keeps whole chroma blocks.
    const int r = std::min(w, (int(differs.right) + 1) & ~1);
    const int b = std::min(h, (int(differs.bottom) + 1) & ~1);
    if (r > l && b > t)
        YuvFromArea(picture, l, t, r, b);
    return SendPicture(picture_.get());
}

// Takes the cheapest way that fits: the decoder's planes when size, range and matrix already match
// the output, the planes with only a changed rectangle converted, or a full conversion. A failure
// to scale or convert leaves failed_ unset, so later pictures are still accepted; a failure in the
// encoder or the GIF store ends the writing.
bool MediaWriter::WritePicture(QorVEMediaSample* picture, int64_t index) {
    if (!started_ || !video_.codec || !picture || failed_)
        return false;
    // pictures_ is the next number to give. If it is 5 and index is 8, this picture becomes number
    // 8 and number 4 stays on screen through 7. A GIF ignores the index, as its pictures are
    // numbered one by one in the second pass.
    if (index > pictures_ && !gif_)
        pictures_ = index;
    // Owns the scaled copy until the call returns, because picture is then redirected to it.
    ComPtr<PictureSample> resized;
    const int w = video_.codec->width;
    const int h = video_.codec->height;
    // A decoded picture that nothing has written is encoded from the decoder's own planes: the
    // conversion to BGRA and back would give the same planes, rounded.
    if (auto* decoded = dynamic_cast<PictureSample*>(picture);
        decoded && picture_->format == AV_PIX_FMT_YUV420P)
        if (RECT differs{}; const AVFrame* planes = decoded->UntouchedSource(&differs))
            if (planes->format == AV_PIX_FMT_YUV420P && planes->width == w && planes->height == h &&
                !IsFullRange(*planes) && MatrixOfFrame(*planes) == MatrixForHeight(h))
                return differs.right > differs.left ? WritePlanesAround(*planes, differs, picture)
                                                    : WriteDecodedPlanes(*planes);
    if (picture->Width() != w || picture->Height() != h) {
        resized = Scaled(picture, w, h);
        if (!resized)
            return Fail(&failure_, "cannot scale a picture to the output size");
        picture = resized.Get();
    }
    // Only stored here; the encoder sees these pictures in WriteGifFrames.
    if (gif_) {
        if (!gif_->Add(picture, &failure_))
            failed_ = true;
        return !failed_;
    }
    if (const int error = av_frame_make_writable(picture_.get()); error < 0)
        return Fail(&failure_, "cannot prepare a picture", error);
    if (video_.codec->pix_fmt == AV_PIX_FMT_YUV420P) {
        // Our own conversion: the general scaler takes about six times as long for this one.
        YuvFromArea(picture, 0, 0, w, h);
    } else {
        // Reached when the encoder's context names a pixel format other than 4:2:0. The call
        // reuses the given context when the parameters match and frees it when they do not, so
        // ownership is released to it and the result taken back.
        sws_.reset(sws_getCachedContext(sws_.release(), w, h, AV_PIX_FMT_BGRA, w, h,
                                        static_cast<AVPixelFormat>(picture_->format), SWS_BILINEAR,
                                        nullptr, nullptr, nullptr));
        if (!sws_)
            return Fail(&failure_, "cannot convert the pictures");
        const int* matrix = SwsCoefficientsOf(MatrixForHeight(h));
        // Full range in, limited range out; brightness stays at 0, and 1 << 16 is a contrast and
        // saturation of 1.0 in fixed point.
        sws_setColorspaceDetails(sws_.get(), matrix, 1, matrix, 0, 0, 1 << 16, 1 << 16);
        // From the last row with a negative stride: bottom-up in, top-down out.
        const uint8_t* src[4] = {picture->Pixels() + static_cast<size_t>(h - 1) * picture->Pitch(),
                                 nullptr, nullptr, nullptr};
        const int srcStride[4] = {-picture->Pitch(), 0, 0, 0};
        if (sws_scale(sws_.get(), src, srcStride, 0, h, picture_->data, picture_->linesize) <= 0)
            return Fail(&failure_, "cannot convert a picture");
    }
    return SendPicture(picture_.get());
}

// Encodes the first frames of pending_, which must hold at least that many, and removes them.
bool MediaWriter::EncodeSoundFrame(int frames) {
    sound_->nb_samples = frames;
    sound_->format = audio_.codec->sample_fmt;
    sound_->sample_rate = audio_.codec->sample_rate;
    av_channel_layout_uninit(&sound_->ch_layout);
    if (const int error = av_channel_layout_copy(&sound_->ch_layout, &audio_.codec->ch_layout);
        error < 0)
        return Fail(&failure_, "cannot prepare a sound frame", error);
    // A new buffer for each frame, since the encoder may keep the previous one. The unref below
    // also clears the fields, which is why they are all set again on each call.
    if (const int error = av_frame_get_buffer(sound_.get(), 0); error < 0)
        return Fail(&failure_, "cannot prepare a sound frame", error);
    const uint8_t* in[1] = {reinterpret_cast<const uint8_t*>(pending_.data())};
    if (const int error = swr_convert(swr_.get(), sound_->data, frames, in, frames); error < 0)
        return Fail(&failure_, "cannot convert the sound", error);
    // Times follow the count of samples sent: frames of 1024 start at 0, 1024 and 2048.
    sound_->pts = samples_;
    samples_ += frames;
    const bool sent = Send(audio_, sound_.get());
    av_frame_unref(sound_.get());
    pending_.erase(pending_.begin(),
                   pending_.begin() + static_cast<std::ptrdiff_t>(frames) * inputChannels_);
    return sent;
}

// Accepts any number of frames and keeps the remainder for the next call or for Finish.
bool MediaWriter::WriteSound(const int16_t* samples, int frames) {
    if (!started_ || !audio_.codec || failed_ || frames < 0)
        return false;
    pending_.insert(pending_.end(), samples,
                    samples + static_cast<size_t>(frames) * inputChannels_);
    // A frame_size of 0 means that the encoder takes any length; 1024 is then used.
    const int frameSize = audio_.codec->frame_size > 0 ? audio_.codec->frame_size : 1024;
    // With 2500 frames waiting and a size of 1024, two are encoded and 452 frames stay.
    while (pending_.size() >= static_cast<size_t>(frameSize) * inputChannels_) {
        if (!EncodeSoundFrame(frameSize)) {
            failed_ = true;
            return false;
        }
    }
    return true;
}

bool MediaWriter::WriteGifFrames(const PassStep& step) {
    const int64_t total = gif_->Count();
    uint32_t palette[256];
    if (!gif_->MakePalette(gifDither_, palette, &failure_))
        return false;
    for (int64_t n = 0; n < total; ++n) {
        if (const int error = av_frame_make_writable(picture_.get()); error < 0)
            return Fail(&failure_, "cannot prepare a picture", error);
        // In the paletted format the second plane is the colour table, 256 entries of four bytes,
        // and the first plane holds an index for each pixel.
        std::memcpy(picture_->data[1], palette, sizeof palette);
        if (!gif_->Next(picture_->data[0], picture_->linesize[0], &failure_) ||
            !SendPicture(picture_.get()))
            return false;
        // Called after each picture with counts from 1 to total, so even a false on the last one
        // cancels the file.
        if (step && !step(n + 1, total)) {
            cancelled_ = true;
            return Fail(&failure_, "cancelled");
        }
    }
    gif_.reset();
    return true;
}

// The order is fixed: GIF pictures and leftover sound go in first, then each encoder is drained,
// and only then can the trailer be written. After a drain an encoder takes no more frames.
bool MediaWriter::Finish(const PassStep& step) {
    if (!output_ || failed_ || finished_)
        return false;
    // A copying output that never got a packet still needs its header before the trailer.
    if (!started_ && !Start(&failure_))
        return false;
    if (gif_ && !WriteGifFrames(step)) {
        failed_ = true;
        return false;
    }
    if (audio_.codec) {
        const int left = static_cast<int>(pending_.size() / inputChannels_);
        const bool variable = audio_.codec->codec->capabilities & AV_CODEC_CAP_VARIABLE_FRAME_SIZE;
        if (left > 0) {
            // The encoder wants whole frames: the last one is padded with silence.
            const int frameSize =
                audio_.codec->frame_size > 0 && !variable ? audio_.codec->frame_size : left;
            // With 452 frames left and a fixed size of 1024, 572 silent frames are added. An
            // encoder that takes variable sizes gets the 452 as they are.
            pending_.resize(static_cast<size_t>(frameSize) * inputChannels_, 0);
            if (!EncodeSoundFrame(frameSize))
                return false;
        }
        if (!Send(audio_, nullptr))
            return false;
    }
    if (video_.codec && !Send(video_, nullptr))
        return false;
    if (const int error = av_write_trailer(output_.get()); error < 0)
        return Fail(&failure_, "cannot write the trailer", error);
    // Closed before the rename, so that a write error that shows only now leaves the existing
    // target untouched.
    if (const int error = avio_closep(&output_->pb); error < 0)
        return Fail(&failure_, "cannot close the output file", error);
    // Both names are in the same folder, so the rename replaces an older target in one step. A
    // recording already has its final name.
    if (!live_ && std::rename(temporary_.c_str(), path_.c_str()) != 0)
        return Fail(&failure_,
                    "cannot name the finished file: " + std::string(std::strerror(errno)));
    // From here the destructor keeps the file.
    finished_ = true;
    return true;
}

} // namespace QorVE::impl
