/*
 * Probes a media file and describes its best video and sound streams in info objects for the
 * engine. ProbeMediaFile opens the container, lets DescribeVideo and DescribeAudio fill one object
 * each, and gives null when neither yields anything. A stream without an FFmpeg decoder is treated
 * as if it were not there. The opened input is then put in the store of kept inputs before the
 * optional first picture is decoded, so that the decoder's open of the same path can pick it up.
 */
#include "engine/FfmpegHolders.h"
#include "engine/MediaFile.h"
#include "engine/StreamInfoImpl.h"
#include "engine/VideoDecoder.h"
#include "engine_api/FormatIds.h"
#include "platform/win/Log.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <new>

namespace QorVE::impl {

// The non-throwing new turns lack of memory into a null pointer, which the describing functions
// below test for.
ComPtr<VideoStreamInfo> VideoStreamInfo::Create() {
    return ComPtr<VideoStreamInfo>(new (std::nothrow) VideoStreamInfo(), kAdopt);
}
ComPtr<AudioStreamInfo> AudioStreamInfo::Create() {
    return ComPtr<AudioStreamInfo>(new (std::nothrow) AudioStreamInfo(), kAdopt);
}
ComPtr<MediaInfo> MediaInfo::Create() {
    return ComPtr<MediaInfo>(new (std::nothrow) MediaInfo(), kAdopt);
}

// A codec without an engine id gives 0, and its stream is still described: formatName_ then
// carries FFmpeg's name for it.
int EngineCodecId(AVCodecID id) {
    switch (id) {
    case AV_CODEC_ID_HEVC:
        return kCodecH265;
    case AV_CODEC_ID_H264:
        return kCodecH264;
    case AV_CODEC_ID_MPEG4:
        return kCodecMpeg4;
    case AV_CODEC_ID_VP8:
        return kCodecVp8;
    case AV_CODEC_ID_AAC:
        return kCodecAac;
    case AV_CODEC_ID_AC3:
        return kCodecAc3;
    case AV_CODEC_ID_VORBIS:
        return kCodecVorbis;
    case AV_CODEC_ID_MP3:
        return kCodecMp3;
    default:
        return 0;
    }
}

namespace {

// Seconds from the stream's own length, else the container's, else 0. The two count in different
// units: 450000 in a 1/90000 time base and 5000000 in AV_TIME_BASE units are both 5 s.
double StreamDuration(const AVFormatContext* input, const AVStream* st) {
    if (st->duration != AV_NOPTS_VALUE && st->duration > 0)
        return st->duration * av_q2d(st->time_base);
    if (input->duration != AV_NOPTS_VALUE && input->duration > 0)
        return static_cast<double>(input->duration) / AV_TIME_BASE;
    return 0;
}

// Where the stream ends, from the file's start: a sound that begins after the picture lasts
// that much longer. A length known only for the whole file is the file's.
double StreamEnd(const AVFormatContext* input, const AVStream* st) {
    const double length = StreamDuration(input, st);
    if (st->duration == AV_NOPTS_VALUE || st->duration <= 0 || st->start_time == AV_NOPTS_VALUE)
        return length;
    const double fileStart = input->start_time != AV_NOPTS_VALUE && input->start_time > 0
                                 ? static_cast<double>(input->start_time) / AV_TIME_BASE
                                 : 0.0;
    // A sound of 10 s that starts at 2.5 s in a file starting at 0.5 s ends at 12 s. The lower
    // bound of 0 keeps a stream that starts before the file's start from being shortened.
    return length + std::max(0.0, st->start_time * av_q2d(st->time_base) - fileStart);
}

INT32 StreamBitRate(const AVFormatContext* input, const AVStream* st) {
    // The fallback is the rate of the whole container, so it may include the other streams. It is
    // clamped while still 64-bit, since the narrowing cast would garble a larger value.
    const int64_t rate = st->codecpar->bit_rate > 0 ? st->codecpar->bit_rate : input->bit_rate;
    return static_cast<INT32>(std::clamp<int64_t>(rate, 0, INT32_MAX));
}

ComPtr<VideoStreamInfo> DescribeVideo(const AVFormatContext* input, const AVStream* st) {
    const AVCodecParameters* par = st->codecpar;
    // Null here means no video to ProbeMediaFile, which can still report the file's sound.
    if (par->width < 1 || par->height < 1 || !avcodec_find_decoder(par->codec_id))
        return {};
    ComPtr<VideoStreamInfo> info = VideoStreamInfo::Create();
    if (!info)
        return {};
    info->SetCodecId(EngineCodecId(par->codec_id));
    info->SetBitRate(StreamBitRate(input, st));
    info->SetWidth(par->width);
    info->SetHeight(par->height);
    info->SetFrameRate(PlausibleFrameRate(st));
    info->SetFormatCode(kPixelFormatBgra32);
    info->duration_ = StreamDuration(input, st);
    info->formatName_ = Utf8ToWideText(avcodec_get_name(par->codec_id));
    const AVRational sar = StreamSampleAspect(st);
    int num = 0;
    int den = 0;
    // The shape of the whole picture, not of a pixel: 720x576 at 16:15 gives 11520:8640, reduced
    // to 4:3. The products are 64-bit because size times aspect can exceed an int, and both terms
    // are held to 1 << 20.
    av_reduce(&num, &den, static_cast<int64_t>(par->width) * sar.num,
              static_cast<int64_t>(par->height) * sar.den, 1 << 20);
    info->aspectNum_ = num;
    info->aspectDen_ = den;
    int displayWidth = 0;
    int displayHeight = 0;
    DisplaySizeOf(par->width, par->height, sar, &displayWidth, &displayHeight);
    info->SetDisplayWidth(displayWidth);
    info->SetDisplayHeight(displayHeight);
    info->rotation_ = StreamRotation(st);
    // Containers that do not store a frame count leave nb_frames at 0. The estimate reads the
    // duration and frame rate set above, so it must follow them: 10 s at 29.97 gives 300.
    info->frameCount_ =
        st->nb_frames > 0
            ? st->nb_frames
            : static_cast<INT64>(std::llround(info->duration_ * info->GetFrameRate()));
    return info;
}

ComPtr<AudioStreamInfo> DescribeAudio(const AVFormatContext* input, const AVStream* st) {
    const AVCodecParameters* par = st->codecpar;
    if (par->ch_layout.nb_channels < 1 || !avcodec_find_decoder(par->codec_id))
        return {};
    // Unlike the refusals above it, this one is logged, as the stream has a decoder and would
    // otherwise vanish without a reason.
    if (!IsUsableSoundRate(par->sample_rate)) {
        LogError("engine", "probe sound of %s: sample rate %d Hz lies outside %d-%d Hz",
                 input->url ? input->url : "", par->sample_rate, kMinSoundRate, kMaxSoundRate);
        return {};
    }
    ComPtr<AudioStreamInfo> info = AudioStreamInfo::Create();
    if (!info)
        return {};
    info->SetCodecId(EngineCodecId(par->codec_id));
    info->SetBitRate(StreamBitRate(input, st));
    info->SetChannels(par->ch_layout.nb_channels);
    info->SetSampleRate(par->sample_rate);
    // Many codecs, lossy ones above all, state no raw sample depth; 16 stands in for it.
    info->SetBitsPerSample(par->bits_per_raw_sample > 0 ? par->bits_per_raw_sample : 16);
    // The sound's end rather than its bare length, so a late start counts; the video's duration_
    // above is the length alone.
    info->duration_ = StreamEnd(input, st);
    info->formatName_ = Utf8ToWideText(avcodec_get_name(par->codec_id));
    return info;
}

} // namespace

ComPtr<MediaInfo> ProbeMediaFile(const std::string& path, bool firstFrame) {
    FormatInputPtr input = OpenMediaInput(path);
    if (!input)
        return {};
    ComPtr<MediaInfo> info = MediaInfo::Create();
    if (!info)
        return {};
    // The two -1 values ask for no particular stream and no related one, so video and sound are
    // chosen independently. A negative result means there is none.
    const int video = av_find_best_stream(input.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    // Cover pictures of sound files are not a video.
    if (video >= 0 && !(input->streams[video]->disposition & AV_DISPOSITION_ATTACHED_PIC))
        info->video_ = DescribeVideo(input.get(), input->streams[video]);
    const int audio = av_find_best_stream(input.get(), AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    if (audio >= 0)
        info->audio_ = DescribeAudio(input.get(), input->streams[audio]);
    // Returning here closes the input instead of keeping it, since there is nothing in it to
    // decode.
    if (!info->video_ && !info->audio_)
        return {};
    // Only its stream facts were read: the decoder below, or the next open, takes it on.
    KeepMediaInput(path, std::move(input));
    if (firstFrame && info->video_) {
        // One picture needs no decoding threads: a frame-threaded decoder would start a thread
        // per core and hold several packets back before the first picture, and it hands its
        // pictures over through atomics of its own that thread checkers cannot follow.
        VideoDecoder decoder;
        // A decoder that cannot open does not fail the probe: the info is returned without a first
        // picture.
        if (decoder.Open(path, 0, 0, 0, 1))
            info->video_->firstFrame_ = ComPtr<QorVEMediaSample>(decoder.Next().Detach(), kAdopt);
    }
    return info;
}

} // namespace QorVE::impl

namespace QorVE {

// Detach hands the reference to the caller, who has to release it; null when memory runs out.
codecs::QorVEVideoStreamInfo* CreateVideoStreamInfo() {
    return impl::VideoStreamInfo::Create().Detach();
}
codecs::QorVEAudioStreamInfo* CreateAudioStreamInfo() {
    return impl::AudioStreamInfo::Create().Detach();
}

} // namespace QorVE
