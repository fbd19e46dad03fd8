// H.264 and H.265 encoded on a VA-API render node by FFmpeg's VA-API encoders: pictures in
// 4:2:0 planes are converted to NV12 and uploaded to a pool of the device's surfaces.
#pragma once

#include "engine/FfmpegHolders.h"

#include <memory>
#include <string>
#include <vector>

namespace QorVE::impl {

struct VaapiRequest {
    int codecId = 0; // kCodecH264 or kCodecH265
    int width = 0;
    int height = 0;
    AVRational rate{30, 1};
    int keyInterval = 60;
    int bitRate = 0;
    bool globalHeader = false;
    int kind = 0;                   // the HardwareEncoderEntry kind to prefer among several nodes
    std::vector<std::string> nodes; // render nodes to try; empty: the machine's
};

class VaapiEncoder {
public:
    // An opened encoder on the chosen node, or null with why (no node offers the codec, the
    // device or the encoder would not open).
    static std::unique_ptr<VaapiEncoder> Open(const VaapiRequest& request, std::string* why);

    // Owns the encoder; the writer moves it into its stream.
    CodecContextPtr TakeContext() { return std::move(codec_); }
    const std::string& Node() const { return node_; }
    // A surface holding the YUV 4:2:0 picture, with its pts; valid until the next call.
    // Null, with why, when the conversion or upload failed.
    AVFrame* Upload(const AVFrame& yuv, std::string* why);

private:
    struct BufferUnref {
        void operator()(AVBufferRef* p) const { av_buffer_unref(&p); }
    };
    using BufferPtr = std::unique_ptr<AVBufferRef, BufferUnref>;

    CodecContextPtr codec_;
    BufferPtr device_;
    BufferPtr frames_;
    FramePtr nv12_;
    FramePtr surface_;
    std::string node_;
};

} // namespace QorVE::impl
