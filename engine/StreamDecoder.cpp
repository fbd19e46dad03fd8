/*
 * Reads the packets of one chosen stream out of a container and turns them into decoded frames.
 * The other methods use the demuxer, decoder, packet and frame unchecked, so Open has to succeed
 * first. Decoding reads on from wherever the demuxer stands. Once the decoder is drained it gives
 * no new pictures until a successful SeekBackward or a new Open.
 */
#include "engine/StreamDecoder.h"

#include "engine/MediaFile.h"

#include <cmath>

namespace QorVE::impl {

bool StreamDecoder::Open(const std::string& path, AVMediaType type, int threads) {
    *this = StreamDecoder();
    FormatInputPtr input = OpenMediaInput(path);
    if (!input)
        return false;
    const int stream = av_find_best_stream(input.get(), type, -1, -1, nullptr, 0);
    if (stream < 0)
        return false;
    CodecContextPtr codec = OpenStreamDecoder(input->streams[stream], threads, path);
    if (!codec)
        return false;
    packet_.reset(av_packet_alloc());
    frame_.reset(av_frame_alloc());
    if (!packet_ || !frame_)
        return false;
    // Files whose clock starts late (transport streams) count from their first packet; a
    // negative start (sound priming) keeps the container's zero.
    offset_ = input->start_time != AV_NOPTS_VALUE && input->start_time > 0
                  ? static_cast<double>(input->start_time) / AV_TIME_BASE
                  : 0.0;
    // codec_ is set only here, after the last check, so IsOpen stays false when an earlier step
    // fails.
    stream_ = stream;
    input_ = std::move(input);
    codec_ = std::move(codec);
    return true;
}

bool StreamDecoder::DecodeFrame() {
    for (;;) {
        // The decoder is asked before it is fed, because one packet may yield several frames or
        // none yet.
        const int received = avcodec_receive_frame(codec_.get(), frame_.get());
        if (received == 0)
            return true;
        if (received != AVERROR(EAGAIN) || drained_)
            return false;
        for (;;) {
            if (av_read_frame(input_.get(), packet_.get()) < 0) {
                // A null packet starts draining, and the outer loop then collects the frames the
                // decoder was still holding back.
                avcodec_send_packet(codec_.get(), nullptr);
                drained_ = true;
                break;
            }
            // Noted before the unref below, which resets the packet's stream_index.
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

bool StreamDecoder::DecodeLoneKeyFrame(double seconds, double slack) {
    for (;;) {
        if (av_read_frame(input_.get(), packet_.get()) < 0) {
            avcodec_send_packet(codec_.get(), nullptr);
            drained_ = true;
            return false;
        }
        if (packet_->stream_index == stream_)
            break;
        av_packet_unref(packet_.get());
    }
    // For example, pts 5040 at a time base of 1/1000 with an offset of 1 is second 4.04, which
    // passes for seconds 4 and slack 0.05.
    const bool lone =
        (packet_->flags & AV_PKT_FLAG_KEY) && !(packet_->flags & AV_PKT_FLAG_DISCARD) &&
        packet_->pts != AV_NOPTS_VALUE &&
        std::fabs(packet_->pts * av_q2d(Stream()->time_base) - offset_ - seconds) <= slack;
    avcodec_send_packet(codec_.get(), packet_.get());
    av_packet_unref(packet_.get());
    if (!lone)
        return false;
    // Draining hands out the key frame without the packets after it that a decoder keeping
    // pictures for reordering would otherwise wait for.
    avcodec_send_packet(codec_.get(), nullptr);
    drained_ = true;
    return avcodec_receive_frame(codec_.get(), frame_.get()) == 0;
}

bool StreamDecoder::SeekBackward(int64_t ts, bool orFileStart) {
    const AVStream* st = Stream();
    if (st->start_time != AV_NOPTS_VALUE && ts < st->start_time)
        ts = st->start_time;
    if (av_seek_frame(input_.get(), stream_, ts, AVSEEK_FLAG_BACKWARD) < 0 &&
        (!orFileStart ||
         av_seek_frame(input_.get(), -1, 0, AVSEEK_FLAG_BACKWARD | AVSEEK_FLAG_BYTE) < 0))
        return false;
    // Drops pictures left from the old position; a drained decoder also takes no packets until it
    // is flushed.
    avcodec_flush_buffers(codec_.get());
    drained_ = false;
    return true;
}

std::optional<double> StreamDecoder::FrameSeconds(const AVFrame* frame) const {
    int64_t pts = frame->best_effort_timestamp;
    if (pts == AV_NOPTS_VALUE)
        pts = frame->pts;
    if (pts == AV_NOPTS_VALUE)
        return std::nullopt;
    // For example, pts 180000 at 1/90000 with an offset of 1.4 gives 0.6. A frame before the
    // offset comes out negative.
    return pts * av_q2d(Stream()->time_base) - offset_;
}

} // namespace QorVE::impl
