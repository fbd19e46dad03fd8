/*
 * Encodes smooth test pictures as HEVC images in one HEIF container and returns its bytes. Each
 * image is filled with interleaved samples, encoded into a shared context and kept as a handle, so
 * that the primary can be chosen once all are in. The container is then written through a
 * callback, and libheif errors that are checked become exceptions.
 */
#include "tests/plugins/modules/Fixtures.h"

#include <cstring>
#include <libheif/heif.h>
#include <stdexcept>

namespace {

void Check(const heif_error& error, const char* what) {
    if (error.code != heif_error_Ok)
        throw std::runtime_error(std::string(what) + ": " + error.message);
}

// A result other than Ok would make the write fail, so success is reported explicitly once the
// bytes are appended.
heif_error Append(heif_context*, const void* data, size_t size, void* user) {
    auto* out = static_cast<Bytes*>(user);
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    out->insert(out->end(), bytes, bytes + size);
    return heif_error{heif_error_Ok, heif_suberror_Unspecified, "ok"};
}

} // namespace

Bytes WriteHeic(const std::vector<HeicImage>& images, int primary) {
    // The fixtures' own hold on libheif's plugins, whatever the modules do with theirs.
    static const heif_error started = heif_init(nullptr);
    // The initialisation runs once, but its result is checked on each call, so a failed start
    // throws every time.
    Check(started, "init");
    heif_context* context = heif_context_alloc();
    heif_encoder* encoder = nullptr;
    Check(heif_context_get_encoder_for_format(context, heif_compression_HEVC, &encoder), "encoder");
    heif_encoder_set_lossy_quality(encoder, 96);

    std::vector<heif_image_handle*> handles;
    for (const HeicImage& spec : images) {
        const bool deep = spec.bits > 8;
        const heif_chroma chroma =
            deep ? (spec.alpha ? heif_chroma_interleaved_RRGGBBAA_LE
                               : heif_chroma_interleaved_RRGGBB_LE)
                 : (spec.alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB);
        heif_image* image = nullptr;
        Check(heif_image_create(spec.width, spec.height, heif_colorspace_RGB, chroma, &image),
              "image");
        Check(heif_image_add_plane(image, heif_channel_interleaved, spec.width, spec.height,
                                   spec.bits),
              "plane");
        // The stride is in bytes and may exceed the packed row, so rows are found through it and
        // not from the width.
        int stride = 0;
        std::uint8_t* plane = heif_image_get_plane(image, heif_channel_interleaved, &stride);
        const int channels = spec.alpha ? 4 : 3;
        for (int y = 0; y < spec.height; ++y)
            for (int x = 0; x < spec.width; ++x)
                for (int c = 0; c < channels; ++c) {
                    const std::uint8_t v = SmoothSample(x, y, c);
                    if (deep) {
                        // The 8-bit sample is scaled up to the depth: 200 at 10 bits becomes 800.
                        // The two bytes are copied in the machine's order, which must be
                        // little-endian to match the chosen chroma.
                        const auto wide = static_cast<std::uint16_t>(v << (spec.bits - 8));
                        std::memcpy(plane + stride * y + 2 * (channels * x + c), &wide, 2);
                    } else {
                        plane[stride * y + channels * x + c] = v;
                    }
                }
        heif_encoding_options* options = heif_encoding_options_alloc();
        // libheif numbers orientations 1 to 8 as Exif does, so the cast suffices. The samples
        // themselves are stored unturned.
        options->image_orientation = static_cast<heif_orientation>(spec.orientation);
        heif_image_handle* handle = nullptr;
        Check(heif_context_encode_image(context, image, encoder, options, &handle), "encode");
        heif_encoding_options_free(options);
        heif_image_release(image);
        handles.push_back(handle);
    }
    // Going through at() makes an empty list or an index out of range throw.
    Check(heif_context_set_primary_image(context, handles.at(primary)), "primary");
    Bytes out;
    heif_writer writer{1, Append};
    Check(heif_context_write(context, &writer, &out), "write");
    for (heif_image_handle* handle : handles)
        heif_image_handle_release(handle);
    heif_encoder_release(encoder);
    heif_context_free(context);
    return out;
}
