#include "engine/VideoDecoder.h"

#include "engine/MediaFile.h"
#include "platform/win/Log.h"

#include <algorithm>
#include <cmath>

namespace QorVE::impl {

bool VideoDecoder::Open(const std::string& path, int width, int height, int timeRate, int threads) {
    *this = VideoDecoder();
    if (!stream_.Open(path, AVMEDIA_TYPE_VIDEO, threads))
        return false;
    const AVStream* st = stream_.Stream();
    if (st->codecpar->width < 1 || st->codecpar->height < 1) {
        stream_ = StreamDecoder();
        return false;
    }
    // The nominal rate; the average is skewed by a short last frame.
    const double rate = PlausibleFrameRate(st);
    frameRate_ = rate > 0 ? rate : 30.0;
    timeRate_ = timeRate > 0 ? timeRate : std::max(1, static_cast<int>(std::lround(frameRate_)));
    outWidth_ = width > 0 ? width : st->codecpar->width;
    outHeight_ = height > 0 ? height : st->codecpar->height;
    return true;
}

void VideoDecoder::SetOutputSize(int width, int height) {
    if (!stream_.IsOpen())
        return;
    const AVCodecParameters* par = stream_.Stream()->codecpar;
    outWidth_ = width > 0 ? width : par->width;
    outHeight_ = height > 0 ? height : par->height;
}

int VideoDecoder::SourceWidth() const {
    return stream_.IsOpen() ? stream_.Codec()->width : 0;
}
int VideoDecoder::SourceHeight() const {
    return stream_.IsOpen() ? stream_.Codec()->height : 0;
}

PictureSize VideoDecoder::DisplaySize() const {
    PictureSize size{SourceWidth(), SourceHeight()};
    if (stream_.IsOpen()) {
        const AVRational sar = stream_.Codec()->sample_aspect_ratio.num > 0
                                   ? stream_.Codec()->sample_aspect_ratio
                                   : StreamSampleAspect(stream_.Stream());
        DisplaySizeOf(size.width, size.height, sar, &size.width, &size.height);
    }
    return size;
}

double VideoDecoder::FrameSeconds(const AVFrame* frame) const {
    return std::max(0.0, stream_.FrameSeconds(frame).value_or(0.0));
}

ComPtr<PictureSample> VideoDecoder::Convert(const AVFrame* frame) {
    ComPtr<PictureSample> sample = PictureSample::CreateUncleared(outWidth_, outHeight_);
    if (!sample)
        return {};
    // From the last row upwards: the bottom-up order of a DIB.
    const BgraRows rows{sample->Pixels() + static_cast<size_t>(outHeight_ - 1) * sample->Pitch(),
                        -sample->Pitch(), outWidth_, outHeight_};
    if (!converter_.Convert(*frame, rows))
        return {};
    sample->SetOpaque(BgraConverter::GivesFullAlpha(*frame));
    // An encoder of 4:2:0 can take these planes as they are instead of converting the pixels
    // back; the studio-range planes are the ones the conversion back would make.
    if (keepPlanes_ && frame->format == AV_PIX_FMT_YUV420P && frame->width == outWidth_ &&
        frame->height == outHeight_)
        sample->KeepSource(FramePtr(av_frame_clone(frame)));
    const double seconds = FrameSeconds(frame);
    sample->SetTime(seconds, TimeStampFromSeconds(seconds, timeRate_));
    return sample;
}

ComPtr<PictureSample> VideoDecoder::Next() {
    if (!stream_.IsOpen())
        return {};
    if (!ready_.empty()) {
        FramePtr frame = std::move(ready_.front());
        ready_.pop_front();
        return Convert(frame.get());
    }
    if (!stream_.DecodeFrame())
        return {};
    ComPtr<PictureSample> sample = Convert(stream_.Frame());
    av_frame_unref(stream_.Frame());
    return sample;
}

bool VideoDecoder::SeekAndFind(double seconds, double landAt) {
    const double tb = av_q2d(stream_.Stream()->time_base);
    const auto ts =
        static_cast<int64_t>(std::floor((std::max(0.0, landAt) + stream_.Offset()) / tb));
    if (!stream_.SeekBackward(ts, false))
        return false;
    ready_.clear();
    const double frameSpan = 1.0 / frameRate_;
    // Containers round and shift times (WebM keeps milliseconds and may move pictures a few
    // of them for its sound), so a picture starting less than a quarter frame after the
    // position still counts as starting at it.
    const double slack = frameSpan / 4;
    // Field pictures may come a packet a field: a key frame alone could be half a picture.
    const bool progressive = stream_.Stream()->codecpar->field_order == AV_FIELD_PROGRESSIVE;
    if (onePicture_ && progressive && stream_.DecodeLoneKeyFrame(seconds, slack)) {
        FramePtr frame(av_frame_clone(stream_.Frame()));
        av_frame_unref(stream_.Frame());
        if (frame && std::fabs(FrameSeconds(frame.get()) - seconds) <= slack) {
            ready_.push_back(std::move(frame));
            return true;
        }
        // The decoded time disagrees with the packet's: the whole search, from the seek again.
        if (!stream_.SeekBackward(ts, false))
            return false;
    }
    // The picture holding the position is the last one starting at or before it: known only
    // once the picture after it has been decoded, so both are kept.
    FramePtr candidate;
    bool first = true;
    while (stream_.DecodeFrame()) {
        FramePtr frame(av_frame_clone(stream_.Frame()));
        av_frame_unref(stream_.Frame());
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
    if (!stream_.IsOpen())
        return false;
    seconds = std::max(0.0, seconds);
    for (double back : {0.0, 1.0, 4.0, 16.0}) {
        if (SeekAndFind(seconds, seconds - back))
            return true;
        if (stream_.Drained() && ready_.empty())
            break; // ran to the end: the position lies past the last picture
    }
    // Last resort for files whose index is poor: from the very start.
    return !stream_.Drained() && SeekAndFind(seconds, 0.0);
}

} // namespace QorVE::impl
