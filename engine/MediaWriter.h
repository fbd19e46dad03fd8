// Writes a media file: encodes pictures and sound into the container the engine ids name.
// The file is written under a temporary name in the target's folder and appears under its
// own name only when Finish succeeds, so that a failed or cancelled job leaves nothing behind.
#pragma once

#include "engine/FfmpegHolders.h"
#include "engine/GifPalette.h"
#include "engine_api/Sample.h"
#include "engine_api/SampleRates.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace QorVE::impl {

class GifFrames;
class VaapiEncoder;

struct VideoOutput {
    int codecId = 0;
    int width = 0;
    int height = 0;
    double frameRate = 30;
    int bitRate = 0;   // bits per second; 0 lets the encoder choose
    int loopCount = 0; // animated GIF: 0 loops for ever, n plays it n times
    GifDither gifDither = GifDither::ErrorDiffusion;
    // Animated GIF: a pixel as in the frame before is transparent and only the rectangle that
    // changed is stored.
    bool gifFrameDifference = true;
    // H.264 and H.265 on a VA-API render node where one offers the codec, in software otherwise.
    bool hardware = false;
    int hardwareKind = 0;                 // the node kind to prefer among several
    std::vector<std::string> renderNodes; // the nodes to try; empty: the machine's
    // A recording: fragmented MP4 written under its final name from the start, a key frame at
    // least every second and each fragment handed to the file as it completes, so that a
    // recording cut short plays up to its last whole fragment.
    bool live = false;
    // The pixel aspect written with the pictures (0: square); they are scaled to width x height
    // from whatever size they come in.
    int sampleAspectNum = 0;
    int sampleAspectDen = 0;
};

struct AudioOutput {
    int codecId = 0;
    int sampleRate = kDefaultSampleRate;
    int channels = 2;
    int bitRate = 0;
};

// The encoder an engine codec id names ("libx264" ...), null for an unknown id.
const char* EncoderName(int codecId);
// The muxer of an engine container id; the output path's extension decides for ids that
// stand for several ("adts" for ".aac" ...). Null when none fits.
const char* MuxerName(int containerId, const std::string& path);

class MediaWriter {
public:
    MediaWriter();
    MediaWriter(const MediaWriter&) = delete;
    MediaWriter& operator=(const MediaWriter&) = delete;
    // Removes the temporary file unless Finish succeeded (or, live, a picture was written).
    ~MediaWriter();

    // Either stream may be null, not both. Sound is given as 16-bit interleaved samples of
    // inputChannels channels at the output's rate. False with a reason on failure (the
    // operation and, where FFmpeg gave one, its error text); Failure() keeps it too.
    bool Open(const std::string& path, int containerId, const VideoOutput* video,
              const AudioOutput* audio, int inputChannels, std::string* reason);
    // A 32-bit picture with bottom-up rows, scaled to the output size when it differs. It is
    // frame number `index` of the output (frames skipped show the picture before longer);
    // -1, or an index not after the last, takes the next number.
    bool WritePicture(QorVEMediaSample* picture, int64_t index = -1);
    bool WriteSound(const int16_t* samples, int frames);
    // For a mux: an output without encoders, whose streams AddCopiedStream adds.
    bool OpenForCopy(const std::string& path, int containerId, std::string* reason);
    // The rate the sound encoder runs at (the nearest it takes to the one asked for).
    int SoundRate() const { return audio_.codec ? audio_.codec->sample_rate : 0; }
    // Between the pictures of a second pass: pictures done and in all; false cancels.
    using PassStep = std::function<bool(int64_t done, int64_t total)>;
    // Whether Finish makes a second pass over the pictures (an animated GIF, whose one
    // palette needs the colours of them all).
    bool TwoPasses() const { return gif_ != nullptr; }
    // Runs the second pass, if any, drains the encoders, writes the trailer and gives the
    // file its name. A cancel from step is a failure that Cancelled() tells apart.
    bool Finish(const PassStep& step = {});
    bool Cancelled() const { return cancelled_; }
    // Stream copies for a mux: adds a stream with the input's parameters.
    int AddCopiedStream(const AVStream* input);
    bool WriteCopiedPacket(AVPacket* packet, AVRational inputTimeBase);
    // Why the writer last failed: the operation and, where FFmpeg gave one, its error text.
    // Empty while nothing has failed; a call refused after an earlier failure keeps that one.
    const std::string& Failure() const { return failure_; }

private:
    struct Encoder {
        CodecContextPtr codec;
        AVStream* stream = nullptr;
    };

    bool Prepare(const std::string& path, int containerId, std::string* reason);
    bool OpenVideo(const VideoOutput& video, std::string* reason);
    // Null, with a log line saying why, when no node can encode; the caller goes on in software.
    CodecContextPtr OpenHardwareVideo(const VideoOutput& video, int width, int height,
                                      AVRational rate, int keyInterval);
    bool OpenSoftwareVideo(const VideoOutput& video, bool gif, int width, int height,
                           AVRational rate, int keyInterval, CodecContextPtr* out,
                           std::string* reason);
    bool OpenAudio(const AudioOutput& audio, int inputChannels, std::string* reason);
    bool Start(std::string* reason);
    bool Send(Encoder& encoder, AVFrame* frame);
    bool EncodeSoundFrame(int frames);
    bool WriteGifFrames(const PassStep& step);
    // Numbers the frame and sends it to the video encoder.
    bool SendPicture(AVFrame* frame);
    // Image rows [t, b) and columns [l, r) of our (bottom-up) picture into picture_'s planes.
    void YuvFromArea(QorVEMediaSample* picture, int l, int t, int r, int b);
    bool WriteDecodedPlanes(const AVFrame& planes);
    // The planes, with the picture's own pixels converted inside differs (image rows, top first).
    bool WritePlanesAround(const AVFrame& planes, const RECT& differs, QorVEMediaSample* picture);

    struct OutputDeleter {
        void operator()(AVFormatContext* p) const;
    };
    std::unique_ptr<AVFormatContext, OutputDeleter> output_;
    std::string path_;
    std::string temporary_;
    int ownerLock_ = -1; // the working file's descriptor, holding its lock until the end
    bool started_ = false;
    bool finished_ = false;
    bool live_ = false;
    bool failed_ = false;
    std::string failure_;

    Encoder video_;
    FramePtr picture_;
    SwsPtr sws_;
    int64_t pictures_ = 0;
    int64_t lastKey_ = -1; // a live file's last key frame
    std::unique_ptr<GifFrames> gif_;
    std::unique_ptr<VaapiEncoder> vaapi_;
    GifDither gifDither_ = GifDither::ErrorDiffusion;
    bool cancelled_ = false;

    Encoder audio_;
    SwrPtr swr_;
    FramePtr sound_;
    int inputChannels_ = 2;
    std::vector<int16_t> pending_; // interleaved input samples not yet encoded
    int64_t samples_ = 0;
    PacketPtr packet_;
};

} // namespace QorVE::impl
