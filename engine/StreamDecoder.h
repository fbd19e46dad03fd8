// One stream of a media file read packet by packet into its decoder: what the picture and
// sound decoders share.
#pragma once

#include "engine/FfmpegHolders.h"

#include <optional>
#include <string>

namespace QorVE::impl {

class StreamDecoder {
public:
    // Opens the file's best stream of the given type with a decoder of `threads` threads
    // (0: as many as the decoder likes); false for anything the demuxer or decoder refuses.
    bool Open(const std::string& path, AVMediaType type, int threads);
    bool IsOpen() const { return codec_ != nullptr; }

    // Decodes the next frame of the stream into Frame(); false at the end or on failure.
    bool DecodeFrame();
    // Seeks to the key frame at or before ts (in the stream's time base, clamped to its
    // start) and flushes the decoder; with orFileStart, a failed seek falls back to the
    // first byte of the file.
    bool SeekBackward(int64_t ts, bool orFileStart);
    // Right after a seek: when the stream's next packet is a key frame whose time lies within
    // slack of seconds, decodes it alone into Frame() and drains the decoder (a seek starts it
    // again); otherwise hands that packet to the decoder as DecodeFrame would, and is false.
    bool DecodeLoneKeyFrame(double seconds, double slack);
    // The frame's time in seconds from the file's start; none when it carries no time.
    std::optional<double> FrameSeconds(const AVFrame* frame) const;

    AVFrame* Frame() const { return frame_.get(); }
    const AVStream* Stream() const { return input_->streams[stream_]; }
    AVCodecContext* Codec() const { return codec_.get(); }
    // True once the demuxer has run out and the decoder has been told so.
    bool Drained() const { return drained_; }
    // Where the file's clock starts, in seconds (late-starting transport streams).
    double Offset() const { return offset_; }

private:
    FormatInputPtr input_;
    CodecContextPtr codec_;
    PacketPtr packet_;
    FramePtr frame_;
    int stream_ = -1;
    double offset_ = 0;
    bool drained_ = false;
};

} // namespace QorVE::impl
