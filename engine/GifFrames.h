// The two passes of an animated GIF: the first keeps every composed frame, compressed without
// loss, in a file of its own beside the output and counts its colours; the second cuts one
// palette from all of them and hands the frames back as palette indices.
#pragma once

#include "engine/GifPalette.h"
#include "engine_api/Sample.h"

#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace QorVE::impl {

class GifFrames {
public:
    // The palette index that stands for "as in the frame before".
    static constexpr int kTransparentIndex = 255;

    GifFrames() = default;
    GifFrames(const GifFrames&) = delete;
    GifFrames& operator=(const GifFrames&) = delete;
    // Removes the frames' file.
    ~GifFrames();

    // Makes the frames' file in the folder of target, named after it. False with why.
    bool Open(const std::string& target, int width, int height, std::string* reason);
    // A 32-bit picture with bottom-up rows of the size given to Open.
    bool Add(QorVEMediaSample* picture, std::string* reason);
    int64_t Count() const { return static_cast<int64_t>(sizes_.size()); }

    // Ends the first pass: cuts the palette (at most 255 colours, then the transparent entry)
    // and rewinds. palette takes 256 entries of 0xAARRGGBB.
    bool MakePalette(GifDither dither, uint32_t* palette, std::string* reason);
    // The next frame as palette indices, top row first. False with why at a read failure.
    bool Next(uint8_t* indices, std::ptrdiff_t stride, std::string* reason);

    // The frames' file while it exists (for tests).
    const std::string& FilePath() const { return path_; }

private:
    struct FileCloser {
        void operator()(std::FILE* f) const { std::fclose(f); }
    };
    std::unique_ptr<std::FILE, FileCloser> file_;
    std::string path_;
    int width_ = 0;
    int height_ = 0;
    std::vector<uint8_t> bgr_;        // one frame, top row first
    std::vector<uint8_t> compressed_; // one frame as stored
    std::vector<uint32_t> sizes_;     // stored bytes of each frame
    size_t read_ = 0;
    ColourHistogram histogram_;
    std::optional<PaletteMapper> mapper_;
    GifDither dither_ = GifDither::ErrorDiffusion;
};

} // namespace QorVE::impl
