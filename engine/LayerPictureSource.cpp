#include "engine/LayerPictureSource.h"

#include "engine/PictureOps.h"

#include <algorithm>
#include <cmath>

namespace QorVE::impl {

CellPictureReader::CellPictureReader(const CellSpec& cell, PictureSize box, CellDecoding decoding) {
    rotation_ = cell.rotation;
    still_ = cell.kind == layer::kMediaKindStillImage;
    // The decoder scales to the fitted size of the turned picture in the same pass as the
    // colour conversion, so the turn afterwards moves no more pixels than it must.
    // The graph sizes the threads (GraphFrames): one where every layer's own worker is enough,
    // more where a produce would leave cores idle while it waits for pictures.
    if (!decoder_.Open(cell.path, 0, 0, 0, std::max(1, decoding.threads)))
        return;
    decoder_.SetKeepPlanes(decoding.keepPlanes);
    const PictureSize source = decoder_.DisplaySize();
    const bool sideways = rotation_ == 90 || rotation_ == 270;
    PictureSize turnedBox = sideways ? PictureSize{box.height, box.width} : box;
    const PictureSize fitted = FitInto(source, turnedBox);
    decoder_.SetOutputSize(fitted.width, fitted.height);
    slack_ = 0.25 / std::max(1.0, decoder_.FrameRate());
    open_ = true;
}

ComPtr<PictureSample> CellPictureReader::At(double sourceSeconds) {
    if (!open_)
        return {};
    // A still picture is decoded once and shown for the whole cell.
    if (still_ && current_)
        return Turned();
    const bool behind = current_ && sourceSeconds < current_->TimeSeconds() - slack_;
    // Past the file's last picture that picture is held, without seeking again.
    const bool farAhead = current_ && !ended_ && sourceSeconds > current_->TimeSeconds() + 1.0;
    if (!current_ || behind || farAhead) {
        pending_.Reset();
        ended_ = false;
        if (decoder_.Seek(sourceSeconds)) {
            current_ = decoder_.Next();
        } else {
            // Past the end of the file: hold its last picture, found by seeking back in
            // growing steps and reading on to the end from the first place that has one.
            current_.Reset();
            for (double back = 1; !current_; back *= 2) {
                const double from = std::max(0.0, sourceSeconds - back);
                if (decoder_.Seek(from) || from == 0) {
                    if (from == 0 && !decoder_.Seek(0))
                        break;
                    while (ComPtr<PictureSample> next = decoder_.Next())
                        current_ = std::move(next);
                }
                if (from == 0)
                    break;
            }
            ended_ = true;
        }
        if (!current_)
            return {};
    }
    for (;;) {
        if (!pending_) {
            if (ended_)
                break;
            pending_ = decoder_.Next();
            if (!pending_) {
                ended_ = true;
                break;
            }
        }
        if (pending_->TimeSeconds() > sourceSeconds + slack_)
            break;
        current_ = std::move(pending_);
    }
    return Turned();
}

ComPtr<PictureSample> CellPictureReader::Turned() {
    if (rotation_ == 0 || !current_)
        return current_;
    if (rotatedFrom_ != current_.Get()) {
        rotated_ = Rotated(current_.Get(), rotation_);
        rotatedFrom_ = current_.Get();
    }
    return rotated_;
}

LayerPictureSource::LayerPictureSource(LayerSpec layer, PictureSize box, CellDecoding decoding)
    : layer_(std::move(layer)), box_(box), decoding_(decoding) {}

ComPtr<PictureSample> LayerPictureSource::PictureOf(const std::shared_ptr<const CellSpec>& cell,
                                                    double t) {
    auto& reader = readers_[cell.get()];
    if (!reader)
        reader = std::make_unique<CellPictureReader>(*cell, box_, decoding_);
    return reader->At(cell->kind == layer::kMediaKindStillImage ? cell->inPoint
                                                                : cell->PictureTime(t));
}

LayerPictures LayerPictureSource::At(double t) {
    LayerPictures out;
    for (const auto& cell : layer_.cells) {
        if (!cell->HasPicture())
            continue;
        if (!cell->Covers(t)) {
            if (t >= cell->begin + cell->duration) {
                readers_.erase(cell.get());
                if (cell->mask)
                    readers_.erase(cell->mask.get());
            }
            continue;
        }
        if (out.image)
            continue; // overlapping cells: the first in track order shows
        out.image = ComPtr<QorVEMediaSample>(PictureOf(cell, t).Detach(), kAdopt);
        if (cell->mask && cell->mask->HasPicture() && cell->mask->Covers(t))
            out.mask = ComPtr<QorVEMediaSample>(PictureOf(cell->mask, t).Detach(), kAdopt);
    }
    return out;
}

} // namespace QorVE::impl
