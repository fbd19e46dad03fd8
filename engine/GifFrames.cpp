/*
 * Stores frames in a temporary file during a first pass and reads them back as palette indices in
 * a second. The order of calls is Open, Add for each frame, MakePalette once, then Next up to
 * Count times. Both passes share one file position and the same two buffers, so adding and reading
 * must not be mixed. sizes_ is the only record of where one compressed frame ends and the next
 * begins.
 */
#include "engine/GifFrames.h"

#include "engine/MediaFile.h"

#include <cerrno>
#include <cstring>
#include <unistd.h>
#include <zlib.h>

namespace QorVE::impl {
namespace {

bool Fail(std::string* reason, const std::string& why) {
    if (reason)
        *reason = why;
    return false;
}

// Fast rather than small: the file lives only for one production.
constexpr int kCompression = 1;

} // namespace

GifFrames::~GifFrames() {
    // Closed first, so that the buffered data and the handle are done with before the name is
    // removed.
    file_.reset();
    if (!path_.empty())
        std::remove(path_.c_str());
}

bool GifFrames::Open(const std::string& target, int width, int height, std::string* reason) {
    if (width < 1 || height < 1)
        return Fail(reason, "no picture size");
    // The frames file stays open, and with it the lock that marks it as this produce's.
    std::string pattern;
    const int fd = CreateFileBeside(target, "frames", &pattern);
    if (fd < 0)
        return Fail(reason, "cannot keep the frames in the output folder: " +
                                std::string(std::strerror(errno)));
    path_ = pattern;
    // From here the stream owns fd and closes it; only when fdopen fails is it still ours to
    // close.
    file_.reset(fdopen(fd, "w+b"));
    if (!file_) {
        ::close(fd);
        return Fail(reason, "cannot keep the frames: " + std::string(std::strerror(errno)));
    }
    width_ = width;
    height_ = height;
    bgr_.resize(static_cast<size_t>(width) * height * 3);
    // compressBound gives the worst case for a frame of this size, so even noise that grows under
    // compression fits.
    compressed_.resize(compressBound(static_cast<uLong>(bgr_.size())));
    return true;
}

bool GifFrames::Add(QorVEMediaSample* picture, std::string* reason) {
    if (!file_ || !picture || picture->Width() != width_ || picture->Height() != height_)
        return Fail(reason, "a frame of the wrong size");
    const BYTE* pixels = picture->ReadOnlyPixels();
    for (int y = 0; y < height_; ++y) {
        // Our rows are bottom-up, the GIF's top-down.
        const BYTE* src = pixels + static_cast<size_t>(height_ - 1 - y) * picture->Pitch();
        uint8_t* dst = bgr_.data() + static_cast<size_t>(y) * width_ * 3;
        for (int x = 0; x < width_; ++x, src += 4, dst += 3) {
            dst[0] = src[0];
            dst[1] = src[1];
            dst[2] = src[2];
        }
    }
    histogram_.AddBgrRows(bgr_.data(), width_, height_, static_cast<std::ptrdiff_t>(width_) * 3);
    // In: the room in the buffer. Out: the bytes really used, which is what gets written and
    // remembered.
    uLongf stored = static_cast<uLongf>(compressed_.size());
    if (compress2(compressed_.data(), &stored, bgr_.data(), static_cast<uLong>(bgr_.size()),
                  kCompression) != Z_OK)
        return Fail(reason, "cannot compress a frame");
    if (std::fwrite(compressed_.data(), 1, stored, file_.get()) != stored)
        return Fail(reason, "cannot keep a frame: " + std::string(std::strerror(errno)));
    sizes_.push_back(static_cast<uint32_t>(stored));
    return true;
}

bool GifFrames::MakePalette(GifDither dither, uint32_t* palette, std::string* reason) {
    if (!file_)
        return Fail(reason, "no frames");
    // C requires a flush or a seek between writing and reading one stream; the seek also returns
    // to the first frame.
    if (std::fflush(file_.get()) != 0 || std::fseek(file_.get(), 0, SEEK_SET) != 0)
        return Fail(reason, "cannot read the frames back: " + std::string(std::strerror(errno)));
    // The limit of 255 gives indices 0 to 254 and leaves 255 free for transparency.
    std::vector<Rgb> colours = MedianCutPalette(histogram_, kTransparentIndex);
    histogram_ = ColourHistogram();
    // With three colours, entries 0 to 2 hold them and the rest are opaque black, until entry 255
    // is cleared below.
    for (int i = 0; i < 256; ++i)
        palette[i] = i < static_cast<int>(colours.size()) ? 0xFF000000u | colours[i] : 0xFF000000u;
    palette[kTransparentIndex] = 0;
    // Without a colour the mapper would write no indices at all, so it gets black.
    if (colours.empty())
        colours.push_back(0);
    mapper_.emplace(std::move(colours));
    dither_ = dither;
    read_ = 0;
    return true;
}

bool GifFrames::Next(uint8_t* indices, std::ptrdiff_t stride, std::string* reason) {
    // mapper_ is set only by MakePalette, so this also refuses a call made before the first pass
    // has ended.
    if (!mapper_ || read_ >= sizes_.size())
        return Fail(reason, "no frame left");
    const uint32_t stored = sizes_[read_++];
    if (std::fread(compressed_.data(), 1, stored, file_.get()) != stored)
        return Fail(reason, "cannot read a kept frame back");
    uLongf size = static_cast<uLongf>(bgr_.size());
    // The length is checked too, as a shorter result would leave the previous frame's bytes at the
    // end of bgr_.
    if (uncompress(bgr_.data(), &size, compressed_.data(), stored) != Z_OK || size != bgr_.size())
        return Fail(reason, "a kept frame is damaged");
    mapper_->Quantise(bgr_.data(), static_cast<std::ptrdiff_t>(width_) * 3, width_, height_,
                      dither_, indices, stride);
    return true;
}

} // namespace QorVE::impl
