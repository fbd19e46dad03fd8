/*
 * Opens an FFmpeg VA-API encoder on a render node that passed its probe, and turns pictures into
 * device surfaces for it. Open builds a chain in which each link needs the one before: device,
 * surface pool, codec context. Upload draws on the pool and on one reused NV12 frame, so this
 * object is still needed for uploads after TakeContext has moved the encoder away. Failures come
 * back as null, with the reason in why if the caller passed one.
 */
#include "engine/VaapiEncoder.h"

#include "engine/HardwareEncoderProbe.h"
#include "engine/MediaFile.h"
#include "engine_api/FormatIds.h"

extern "C" {
#include <libavutil/hwcontext.h>
#include <libavutil/opt.h>
}

#include <cstring>

namespace QorVE::impl {
namespace {

// Surfaces the encoder may hold at once: its reference and look-ahead frames plus ours.
constexpr int kSurfaces = 16;

// Null for either kind of result, with why.
std::nullptr_t Refuse(std::string* why, const std::string& text) {
    if (why)
        *why = text;
    return nullptr;
}

} // namespace

std::unique_ptr<VaapiEncoder> VaapiEncoder::Open(const VaapiRequest& request, std::string* why) {
    const char* name = request.codecId == kCodecH264   ? "h264_vaapi"
                       : request.codecId == kCodecH265 ? "hevc_vaapi"
                                                       : nullptr;
    if (!name)
        return Refuse(why, "the codec has no hardware encoder");
    const AVCodec* codec = avcodec_find_encoder_by_name(name);
    if (!codec) {
        // Appended, not added: GCC 12 sees a false out-of-bounds copy in string + char*.
        std::string text = "FFmpeg has no ";
        text += name;
        return Refuse(why, text);
    }
    std::vector<VaapiNode> nodes;
    // Stays as it is when there is no node to try. Otherwise it ends up naming the last node that
    // failed, and is reported only if none passed.
    std::string lastWhy = "no render node";
    for (const std::string& path : request.nodes.empty() ? RenderNodes() : request.nodes) {
        VaapiNode node;
        if (ProbeVaapiNode(path, &node, &lastWhy))
            nodes.push_back(node);
        else
            lastWhy = path + ": " + lastWhy;
    }
    const VaapiNode* node = ChooseVaapiNode(nodes, request.codecId, request.kind);
    if (!node)
        return Refuse(why, nodes.empty() ? lastWhy : "no render node encodes the codec");

    // From here on the holders release whatever has been opened when a later step returns early.
    auto encoder = std::unique_ptr<VaapiEncoder>(new VaapiEncoder);
    encoder->node_ = node->path;
    AVBufferRef* device = nullptr;
    if (const int error =
            av_hwdevice_ctx_create(&device, AV_HWDEVICE_TYPE_VAAPI, node->path.c_str(), nullptr, 0);
        error < 0)
        return Refuse(why, node->path + ": cannot open the device: " + AvErrorText(error));
    // Takes over the reference just created; the raw pointer stays usable below because device_
    // keeps the device alive.
    encoder->device_.reset(device);
    encoder->frames_.reset(av_hwframe_ctx_alloc(device));
    if (!encoder->frames_)
        return Refuse(why, "out of memory");
    // The pool's description lives inside the buffer and has to be complete before
    // av_hwframe_ctx_init, which creates the surfaces from it.
    auto* frames = reinterpret_cast<AVHWFramesContext*>(encoder->frames_->data);
    frames->format = AV_PIX_FMT_VAAPI;
    frames->sw_format = AV_PIX_FMT_NV12;
    frames->width = request.width;
    frames->height = request.height;
    frames->initial_pool_size = kSurfaces;
    if (const int error = av_hwframe_ctx_init(encoder->frames_.get()); error < 0)
        return Refuse(why, node->path + ": no surfaces: " + AvErrorText(error));

    CodecContextPtr ctx(avcodec_alloc_context3(codec));
    if (!ctx)
        return Refuse(why, "out of memory");
    ctx->width = request.width;
    ctx->height = request.height;
    // The inverse of the rate, so that one pts step is one picture: 25/1 gives a time base of
    // 1/25. The pts that Upload passes on has to count in this unit.
    ctx->time_base = av_inv_q(request.rate);
    ctx->framerate = request.rate;
    ctx->gop_size = request.keyInterval;
    ctx->pix_fmt = AV_PIX_FMT_VAAPI;
    // Peak and average are set alike, so the stream is not allowed to rise above its target. With
    // 0 the encoder's own rate control defaults stay.
    if (request.bitRate > 0) {
        ctx->bit_rate = request.bitRate;
        ctx->rc_max_rate = request.bitRate;
    }
    if (request.globalHeader)
        ctx->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    // A second reference, owned by the context, keeps the pool alive for the encoder after
    // TakeContext. It has to be in place before avcodec_open2.
    ctx->hw_frames_ctx = av_buffer_ref(encoder->frames_.get());
    if (!ctx->hw_frames_ctx)
        return Refuse(why, "out of memory");
    if (const int error = avcodec_open2(ctx.get(), codec, nullptr); error < 0)
        return Refuse(why, node->path + ": cannot open " + name + ": " + AvErrorText(error));
    encoder->codec_ = std::move(ctx);

    encoder->nv12_.reset(av_frame_alloc());
    encoder->surface_.reset(av_frame_alloc());
    if (!encoder->nv12_ || !encoder->surface_)
        return Refuse(why, "out of memory");
    encoder->nv12_->format = AV_PIX_FMT_NV12;
    encoder->nv12_->width = request.width;
    encoder->nv12_->height = request.height;
    // Needs the format and size set above. Rows may be padded, so linesize can be larger than the
    // width.
    if (av_frame_get_buffer(encoder->nv12_.get(), 0) < 0)
        return Refuse(why, "out of memory");
    return encoder;
}

// yuv has to be 4:2:0 in three separate planes and at least as large as the size given to Open,
// because the loops take their bounds from nv12_ alone.
AVFrame* VaapiEncoder::Upload(const AVFrame& yuv, std::string* why) {
    AVFrame* nv12 = nv12_.get();
    // The same frame serves each picture, so this makes sure no one else still refers to its
    // buffer before it is overwritten.
    if (av_frame_make_writable(nv12) < 0)
        return Refuse(why, "cannot prepare a picture");
    const int w = nv12->width, h = nv12->height;
    for (int y = 0; y < h; ++y)
        std::memcpy(nv12->data[0] + y * nv12->linesize[0], yuv.data[0] + y * yuv.linesize[0],
                    static_cast<size_t>(w));
    // NV12 keeps the chroma samples interleaved: U then V.
    for (int y = 0; y < (h + 1) / 2; ++y) {
        const uint8_t* u = yuv.data[1] + y * yuv.linesize[1];
        const uint8_t* v = yuv.data[2] + y * yuv.linesize[2];
        uint8_t* uv = nv12->data[1] + y * nv12->linesize[1];
        // Odd sizes round up: a width of 5 has 3 chroma pairs, filling bytes 0 to 5 of the row.
        for (int x = 0; x < (w + 1) / 2; ++x) {
            uv[2 * x] = u[x];
            uv[2 * x + 1] = v[x];
        }
    }
    // Lets go of the previous surface, which returns to the pool once the encoder has dropped its
    // references too.
    av_frame_unref(surface_.get());
    if (const int error = av_hwframe_get_buffer(frames_.get(), surface_.get(), 0); error < 0)
        return Refuse(why, "no free surface: " + AvErrorText(error));
    if (const int error = av_hwframe_transfer_data(surface_.get(), nv12, 0); error < 0)
        return Refuse(why, "cannot upload a picture: " + AvErrorText(error));
    // The transfer moves pixels only, so the time is carried over by hand.
    surface_->pts = yuv.pts;
    return surface_.get();
}

} // namespace QorVE::impl
