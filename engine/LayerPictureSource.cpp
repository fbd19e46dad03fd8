#include "engine/LayerPictureSource.h"

#include "engine/PictureOps.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace QorVE::impl {

CellPictureReader::CellPictureReader(const CellSpec& cell, PictureSize box, CellDecoding decoding) {
    rotation_ = cell.rotation;
    still_ = cell.kind == layer::kMediaKindStillImage;
    // The decoder scales to the fitted size of the turned picture in the same pass as the
    // colour conversion, so the turn afterwards moves no more pixels than it must.
    // The graph sizes the threads (GraphFrames): one where the layers' pictures already fill
    // the cores side by side, more where a produce would leave cores idle while it waits.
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

bool CellPictureReader::ReadsOnTo(double sourceSeconds) const {
    if (!open_ || !current_)
        return false;
    if (still_)
        return true;
    const double at = current_->TimeSeconds();
    return sourceSeconds >= at - slack_ && (ended_ || sourceSeconds <= at + 1.0);
}

double CellPictureReader::Position() const {
    return current_ ? current_->TimeSeconds() : -std::numeric_limits<double>::infinity();
}

LayerRequest LayerRequestAt(const LayerSpec& layer, double t) {
    LayerRequest out;
    for (const auto& cell : layer.cells) {
        // Overlapping cells: the first in track order shows.
        if (!cell->HasPicture() || !cell->Covers(t))
            continue;
        const bool still = cell->kind == layer::kMediaKindStillImage;
        out.image = {cell.get(), still ? cell->inPoint : cell->PictureTime(t)};
        if (const auto& mask = cell->mask; mask && mask->HasPicture() && mask->Covers(t))
            out.mask = {mask.get(), mask->kind == layer::kMediaKindStillImage
                                        ? mask->inPoint
                                        : mask->PictureTime(t)};
        break;
    }
    return out;
}

SharedCellReaders::SharedCellReaders(PictureSize box, CellDecoding decoding)
    : box_(box), decoding_(decoding) {}

SharedCellReaders::Reader& SharedCellReaders::ReaderFor(const ReaderKey& key, double source) {
    std::vector<std::unique_ptr<Reader>>& readers = readers_[key];
    Reader* best = nullptr;
    for (const auto& r : readers) {
        if (r->used || !r->reader || !r->reader->ReadsOnTo(source))
            continue;
        if (!best || r->reader->Position() > best->reader->Position())
            best = r.get();
    }
    // Else a reader this frame leaves free seeks, rather than a second file being opened.
    for (const auto& r : readers)
        if (!best && !r->used)
            best = r.get();
    if (!best) {
        readers.push_back(std::make_unique<Reader>());
        best = readers.back().get();
    }
    best->used = true;
    return *best;
}

std::vector<int> SharedCellReaders::Plan(const std::vector<CellRequest>& requests) {
    BeginFrame();
    std::vector<int> out = PlanMore(requests);
    LetGoUnused();
    return out;
}

void SharedCellReaders::BeginFrame() {
    planned_.clear();
    frameDecodes_.clear();
    for (auto& [key, readers] : readers_)
        for (auto& r : readers)
            r->used = false;
}

std::vector<int> SharedCellReaders::PlanMore(const std::vector<CellRequest>& requests) {
    std::vector<int> out(requests.size(), -1);
    for (size_t i = 0; i < requests.size(); ++i) {
        const CellSpec* cell = requests[i].cell;
        if (!cell)
            continue;
        ReaderKey key{cell->path, cell->kind == layer::kMediaKindStillImage, cell->rotation};
        const double source = key.still ? 0.0 : requests[i].source;
        auto [at, added] =
            frameDecodes_.try_emplace({key, source}, static_cast<int>(planned_.size()));
        if (added)
            planned_.push_back({cell, requests[i].source, &ReaderFor(key, requests[i].source)});
        out[i] = at->second;
    }
    return out;
}

void SharedCellReaders::LetGoUnused() {
    for (auto it = readers_.begin(); it != readers_.end();) {
        std::erase_if(it->second, [](const std::unique_ptr<Reader>& r) { return !r->used; });
        it = it->second.empty() ? readers_.erase(it) : std::next(it);
    }
}

ComPtr<PictureSample> SharedCellReaders::Decode(size_t i) {
    if (i >= planned_.size())
        return {};
    Planned& planned = planned_[i];
    if (!planned.reader->reader) {
        planned.reader->reader =
            std::make_unique<CellPictureReader>(*planned.cell, box_, decoding_);
        ++opened_;
    }
    ++decoded_;
    return planned.reader->reader->At(planned.source);
}

} // namespace QorVE::impl
