/*
 * Makes the engine's picture and sound samples and links composed pictures to the decoded planes
 * they show. Pixel memory comes from a shared block pool and returns there when the sample lets go
 * of it. The functions at the end are the engine-facing entrances: they check the format, call the
 * matching maker and detach the result, so the caller owns a reference.
 */
#include "engine/MediaSample.h"

#include "platform/win/KeptBlocks.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>

namespace QorVE::impl {

namespace {
// Keeps the byte arithmetic in range: 16384 x 16384 x 4 is 1073741824, which still fits the UINT
// of ByteLength.
constexpr INT kMaxSide = 16384;
} // namespace

PictureSample::PictureSample(INT width, INT height) : width_(width), height_(height) {}

void PictureSample::BlockDeleter::operator()(BYTE* block) const {
    rfmem::GiveBlock(block);
}

ComPtr<PictureSample> PictureSample::Create(INT width, INT height) {
    return Make(width, height, true);
}

ComPtr<PictureSample> PictureSample::CreateUncleared(INT width, INT height) {
    return Make(width, height, false);
}

ComPtr<PictureSample> PictureSample::Adopt(INT width, INT height, BYTE* block) {
    // Owning the block before the first check makes every failing return give it back. Its size
    // cannot be checked here; the caller answers for width x height x 4 bytes.
    std::unique_ptr<BYTE, BlockDeleter> owned(block);
    if (!block || width < 1 || height < 1 || width > kMaxSide || height > kMaxSide)
        return {};
    ComPtr<PictureSample> sample(new (std::nothrow) PictureSample(width, height), kAdopt);
    if (!sample)
        return {};
    sample->pixels_ = std::move(owned);
    sample->bytes_ = static_cast<size_t>(width) * height * 4;
    return sample;
}

ComPtr<PictureSample> PictureSample::Make(INT width, INT height, bool cleared) {
    if (width < 1 || height < 1 || width > kMaxSide || height > kMaxSide)
        return {};
    ComPtr<PictureSample> sample(new (std::nothrow) PictureSample(width, height), kAdopt);
    if (!sample)
        return {};
    // The cast comes first so that the whole product is computed as size_t; 1920x1080 needs
    // 8294400 bytes.
    const size_t bytes = static_cast<size_t>(width) * height * 4;
    sample->pixels_.reset(rfmem::TakeBlock(bytes));
    if (!sample->pixels_)
        return {};
    // A frame-sized clear is a whole pass over memory the decoder overwrites at once.
    if (cleared)
        std::memset(sample->pixels_.get(), 0, bytes);
    sample->bytes_ = bytes;
    return sample;
}

ComPtr<SoundSample> SoundSample::Create(std::vector<BYTE> bytes, INT sampleRate, INT channels,
                                        double seconds, VETimeStamp time) {
    // Offsets and lengths are handed out as UINT, so a larger buffer is refused rather than cut
    // short.
    if (bytes.size() > std::numeric_limits<UINT>::max())
        return {};
    ComPtr<SoundSample> sample(new (std::nothrow) SoundSample(), kAdopt);
    if (!sample)
        return {};
    sample->bytes_ = std::move(bytes);
    // Taken from the sample's own vector, because the parameter has been moved from. The range
    // starts as the whole sound.
    sample->length_ = static_cast<UINT>(sample->bytes_.size());
    sample->rate_ = sampleRate;
    sample->channels_ = channels;
    sample->seconds_ = seconds;
    sample->time_ = time;
    return sample;
}

// Clamps instead of failing. Of 1000 bytes, offset 900 with length 400 gives 900 and 100; offset
// 2000 gives 1000 and 0. Comparing with size - offset_ avoids a sum that could wrap.
void SoundSample::SetRange(UINT offset, UINT length) {
    const auto size = static_cast<UINT>(bytes_.size());
    offset_ = std::min(offset, size);
    length_ = std::min(length, size - offset_);
}

} // namespace QorVE::impl

namespace QorVE {

// Null for any depth but 32 bits and any model outside 0 to 2; the accepted models all give the
// same kind of sample.
QorVEMediaSample* CreateVideoSample(INT width, INT height, INT bitsPerPixel, INT engineModel) {
    if (bitsPerPixel != 32 || engineModel < 0 || engineModel > 2)
        return nullptr;
    return impl::PictureSample::Create(width, height).Detach();
}

QorVEMediaSample* CreateVideoSampleToOverwrite(INT width, INT height, INT bitsPerPixel,
                                               INT engineModel) {
    if (bitsPerPixel != 32 || engineModel < 0 || engineModel > 2)
        return nullptr;
    return impl::PictureSample::CreateUncleared(width, height).Detach();
}

QorVEMediaSample* CreateVideoSampleOverBlock(INT width, INT height, BYTE* block, INT engineModel) {
    if (engineModel < 0 || engineModel > 2) {
        // The block is taken over even when the call is refused, as Adopt does, so the caller must
        // not use or free it after null.
        rfmem::GiveBlock(block);
        return nullptr;
    }
    return impl::PictureSample::Adopt(width, height, block).Detach();
}

bool ShowsDecodedPictureOutside(QorVEMediaSample* composed, QorVEMediaSample* decoded,
                                RECT inside) {
    auto* const out = dynamic_cast<impl::PictureSample*>(composed);
    auto* const in = dynamic_cast<impl::PictureSample*>(decoded);
    // Asked without a rectangle, so a decoded picture that itself differs from its planes
    // somewhere gives null. An empty `inside` is refused below because KeepSource would read it as
    // the whole picture showing the planes.
    const AVFrame* const planes = in ? in->UntouchedSource() : nullptr;
    if (!out || !planes || out == in || out->Width() != in->Width() ||
        out->Height() != in->Height() || inside.right <= inside.left || inside.bottom <= inside.top)
        return false;
    // The clone is a new frame header that refers to the same plane buffers, so no picture data is
    // copied.
    impl::FramePtr kept(av_frame_clone(planes));
    if (!kept)
        return false;
    // Memory rows are bottom first; the planes' rows top first.
    const LONG h = out->Height();
    // KeepSource also resets the touched mark, so this must come after the last write to the
    // composed pixels; a later Pixels() call drops the link again. At height 1080, memory rows 0
    // to 100 become image rows 980 to 1080.
    out->KeepSource(std::move(kept),
                    RECT{inside.left, h - inside.bottom, inside.right, h - inside.top});
    return true;
}

} // namespace QorVE
