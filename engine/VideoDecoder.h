// Decoding the pictures of one file into bottom-up BGRA samples, with frame-accurate seeking.
#pragma once

#include "engine/BgraConverter.h"
#include "engine/FfmpegHolders.h"
#include "engine/MediaSample.h"
#include "engine/PictureOps.h"
#include "engine/StreamDecoder.h"
#include "engine_api/ComPtr.h"

#include <deque>
#include <string>

namespace QorVE::impl {

class VideoDecoder {
public:
    // Opens the file's best video stream. Pictures come at width x height (0 for either keeps
    // the stream's size) and their times are stamped at timeRate frames per second (0: the
    // stream's own rate, rounded). threads: the decoder's thread count, 0 for FFmpeg's choice.
    bool Open(const std::string& path, int width, int height, int timeRate, int threads = 0);
    bool IsOpen() const { return stream_.IsOpen(); }

    // Whether the pictures delivered from now on keep the decoded 4:2:0 planes beside their
    // pixels (PictureSample::KeepSource), for an encoder that may take them as they are.
    void SetKeepPlanes(bool keep) { keepPlanes_ = keep; }
    // For a decoder that delivers one picture after each seek: a seek that lands on a key frame
    // starting at the position takes that frame alone, as no other picture can start nearer to
    // it than half a frame, instead of decoding on to the picture after it (progressive streams
    // only).
    void SetOnePicturePerSeek(bool one) { onePicture_ = one; }
    // Changes the size of the pictures delivered from now on (0 keeps the stream's size).
    void SetOutputSize(int width, int height);
    int SourceWidth() const;
    int SourceHeight() const;
    // The source's size as players show it, its pixel aspect applied.
    PictureSize DisplaySize() const;
    int OutputWidth() const { return outWidth_; }
    int OutputHeight() const { return outHeight_; }
    double FrameRate() const { return frameRate_; }
    int TimeRate() const { return timeRate_; }

    // The next picture in display order; null at the end or on a decoding failure.
    ComPtr<PictureSample> Next();
    // Positions on the picture whose time span [start, start + 1 frame) holds seconds;
    // false when there is none (past the end) or the file cannot seek.
    bool Seek(double seconds);

private:
    bool SeekAndFind(double seconds, double landAt);
    double FrameSeconds(const AVFrame* frame) const;
    ComPtr<PictureSample> Convert(const AVFrame* frame);

    StreamDecoder stream_;
    BgraConverter converter_;
    int outWidth_ = 0;
    int outHeight_ = 0;
    int timeRate_ = 30;
    double frameRate_ = 30;
    bool keepPlanes_ = false;
    bool onePicture_ = false;
    std::deque<FramePtr> ready_; // pictures decoded by Seek, not yet delivered
};

} // namespace QorVE::impl
