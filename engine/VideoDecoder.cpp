#include "engine/VideoDecoder.h"

#include "engine/MediaFile.h"

#include <algorithm>
#include <cmath>

namespace QorVE::impl {

bool VideoDecoder::Open(const std::string& path, int width, int height, int timeRate) {
    *this = VideoDecoder();
    FormatInputPtr input = OpenMediaInput(path);
    if (!input)
        return false;
    const int stream = av_find_best_stream(input.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (stream < 0)
        return false;
    const AVStream* st = input->streams[stream];
    if (st->codecpar->width < 1 || st->codecpar->height < 1)
        return false;
    CodecContextPtr codec = OpenStreamDecoder(st, 0);
    if (!codec)
        return false;
    packet_.reset(av_packet_alloc());
    frame_.reset(av_frame_alloc());
    if (!packet_ || !frame_)
        return false;

    // The nominal rate; the average is skewed by a short last frame.
    AVRational rate = st->r_frame_rate.num > 0 && st->r_frame_rate.den > 0 ? st->r_frame_rate
                                                                           : st->avg_frame_rate;
    frameRate_ = rate.num > 0 && rate.den > 0 ? av_q2d(rate) : 30.0;
    timeRate_ = timeRate > 0 ? timeRate : std::max(1, static_cast<int>(std::lround(frameRate_)));
    outWidth_ = width > 0 ? width : st->codecpar->width;
    outHeight_ = height > 0 ? height : st->codecpar->height;
    // Files whose clock starts late (transport streams) count from their first packet; a
    // negative start (sound priming) keeps the container's zero.
    offset_ = input->start_time != AV_NOPTS_VALUE && input->start_time > 0
                  ? static_cast<double>(input->start_time) / AV_TIME_BASE
                  : 0.0;
    stream_ = stream;
    input_ = std::move(input);
    codec_ = std::move(codec);
    return true;
}

void VideoDecoder::SetOutputSize(int width, int height) {
    if (!codec_)
        return;
    const AVCodecParameters* par = input_->streams[stream_]->codecpar;
    outWidth_ = width > 0 ? width : par->width;
    outHeight_ = height > 0 ? height : par->height;
}

int VideoDecoder::SourceWidth() const {
    return codec_ ? codec_->width : 0;
}
int VideoDecoder::SourceHeight() const {
    return codec_ ? codec_->height : 0;
}

bool VideoDecoder::DecodeFrame() {
    for (;;) {
        const int received = avcodec_receive_frame(codec_.get(), frame_.get());
        if (received == 0)
            return true;
        if (received != AVERROR(EAGAIN) || drained_)
            return false;
        for (;;) {
            if (av_read_frame(input_.get(), packet_.get()) < 0) {
                avcodec_send_packet(codec_.get(), nullptr);
                drained_ = true;
                break;
            }
            const bool ours = packet_->stream_index == stream_;
            // A damaged packet is skipped; the decoder recovers at the next key frame.
            if (ours)
                avcodec_send_packet(codec_.get(), packet_.get());
            av_packet_unref(packet_.get());
            if (ours)
                break;
        }
    }
}

double VideoDecoder::FrameSeconds(const AVFrame* frame) const {
    int64_t pts = frame->best_effort_timestamp;
    if (pts == AV_NOPTS_VALUE)
        pts = frame->pts;
    if (pts == AV_NOPTS_VALUE)
        return 0;
    return std::max(0.0, pts * av_q2d(input_->streams[stream_]->time_base) - offset_);
}

ComPtr<PictureSample> VideoDecoder::Convert(const AVFrame* frame) {
    sws_.reset(sws_getCachedContext(
        sws_.release(), frame->width, frame->height, static_cast<AVPixelFormat>(frame->format),
        outWidth_, outHeight_, AV_PIX_FMT_BGRA, SWS_BILINEAR, nullptr, nullptr, nullptr));
    if (!sws_)
        return {};
    ComPtr<PictureSample> sample = PictureSample::Create(outWidth_, outHeight_);
    if (!sample)
        return {};
    // Writing from the last row upwards with a negative stride gives the bottom-up order of
    // a DIB in the same pass as the colour conversion.
    uint8_t* dst[4] = {sample->Pixels() + static_cast<size_t>(outHeight_ - 1) * sample->Pitch(),
                       nullptr, nullptr, nullptr};
    int dstStride[4] = {-sample->Pitch(), 0, 0, 0};
    if (sws_scale(sws_.get(), frame->data, frame->linesize, 0, frame->height, dst, dstStride) <= 0)
        return {};
    const double seconds = FrameSeconds(frame);
    sample->SetTime(seconds, TimeStampFromSeconds(seconds, timeRate_));
    return sample;
}

ComPtr<PictureSample> VideoDecoder::Next() {
    if (!codec_)
        return {};
    if (!ready_.empty()) {
        FramePtr frame = std::move(ready_.front());
        ready_.pop_front();
        return Convert(frame.get());
    }
    if (!DecodeFrame())
        return {};
    ComPtr<PictureSample> sample = Convert(frame_.get());
    av_frame_unref(frame_.get());
    return sample;
}

bool VideoDecoder::SeekAndFind(double seconds, double landAt) {
    const AVStream* st = input_->streams[stream_];
    const double tb = av_q2d(st->time_base);
    int64_t ts = static_cast<int64_t>(std::floor((std::max(0.0, landAt) + offset_) / tb));
    if (st->start_time != AV_NOPTS_VALUE && ts < st->start_time)
        ts = st->start_time;
    if (av_seek_frame(input_.get(), stream_, ts, AVSEEK_FLAG_BACKWARD) < 0)
        return false;
    avcodec_flush_buffers(codec_.get());
    drained_ = false;
    ready_.clear();
    const double frameSpan = 1.0 / frameRate_;
    // Containers round and shift times (WebM keeps milliseconds and may move pictures a few
    // of them for its sound), so a picture starting less than a quarter frame after the
    // position still counts as starting at it.
    const double slack = frameSpan / 4;
    // The picture holding the position is the last one starting at or before it: known only
    // once the picture after it has been decoded, so both are kept.
    FramePtr candidate;
    bool first = true;
    while (DecodeFrame()) {
        FramePtr frame(av_frame_clone(frame_.get()));
        av_frame_unref(frame_.get());
        if (!frame)
            return false;
        const double start = FrameSeconds(frame.get());
        if (first && start > seconds + slack && landAt > 0)
            return false; // the demuxer landed after the target; the caller retries earlier
        first = false;
        if (start <= seconds + slack) {
            candidate = std::move(frame);
            continue;
        }
        if (candidate)
            ready_.push_back(std::move(candidate));
        ready_.push_back(std::move(frame));
        return true;
    }
    if (candidate && seconds < FrameSeconds(candidate.get()) + frameSpan) {
        ready_.push_back(std::move(candidate));
        return true;
    }
    return false;
}

bool VideoDecoder::Seek(double seconds) {
    if (!codec_)
        return false;
    seconds = std::max(0.0, seconds);
    for (double back : {0.0, 1.0, 4.0, 16.0}) {
        if (SeekAndFind(seconds, seconds - back))
            return true;
        if (drained_ && ready_.empty())
            break; // ran to the end: the position lies past the last picture
    }
    // Last resort for files whose index is poor: from the very start.
    return !drained_ && SeekAndFind(seconds, 0.0);
}

} // namespace QorVE::impl
