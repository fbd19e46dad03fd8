// Building play and produce graphs out of the shared test media.
#pragma once

#include "engine/MediaFile.h"
#include "engine_api/Cell.h"
#include "engine_api/ComPtr.h"
#include "engine_api/Engine.h"
#include "engine_api/Sample.h"
#include "platform/win/TextConversion.h"
#include "tests/engine/TestMediaWriter.h"

#include <string>
#include <vector>

namespace rf::testmedia {

// What the engine reads of a media file, or null when it cannot read it.
inline QorVE::ComPtr<QorVE::QorVEMediaInfo> Probe(const std::string& path) {
    const std::wstring wide = Utf8ToWide(path);
    return QorVE::ComPtr<QorVE::QorVEMediaInfo>(
        QorVE::GetQorVedioEngine(QorVE::kEngineModelMain)->OpenMediaInfo(wide.c_str(), 0),
        QorVE::kAdopt);
}

// The time of frame n at 30 per second. Dividing by 30.0 keeps the fraction; a whole-number
// division would turn frames 1-29 into 0.
inline QorVE::VETimeStamp Frames(int n) {
    return QorVE::TimeStampFromSeconds(n / 30.0, 30);
}

// Filled in by name at the call, so fields have to be named in the order declared here, and moving
// one breaks callers. `begin` is a place on the timeline, `inPoint` one in the source file.
struct CellSettings {
    std::string path;
    int kind = QorVE::layer::kMediaKindVideo;
    int begin = 0;    // frames at 30 per second
    int duration = 0; // frames
    int inPoint = 0;  // frames
    double speed = 1.0;
    // Start and length of each hold, counted from the cell's begin: {Frames(4), Frames(6)} holds
    // the picture over the cell's frames 4-9.
    std::vector<QorVE::layer::QorVEFreezeFrame> freezes = {};
    QorVE::layer::QorVEGainCallback gain = nullptr;
    void* context = nullptr;
    UINT rotation = 0;
};

// Applies each setting, defaults included, so a cell never depends on what CreateCell starts with
// for these values.
inline QorVE::ComPtr<QorVE::layer::QorVECell> MakeCell(const CellSettings& s) {
    using namespace QorVE;
    ComPtr<layer::QorVECell> cell(CreateCell(), kAdopt);
    ComPtr<layer::QorVECellMedia> media(CreateCellMedia(), kAdopt);
    const std::wstring wide = impl::Utf8ToWideText(s.path.c_str());
    media->SetKind(s.kind);
    media->SetPath(wide.c_str());
    media->SetInPoint(Frames(s.inPoint));
    cell->SetCellMedia(media.Get());
    cell->SetBegin(Frames(s.begin));
    cell->SetDuration(Frames(s.duration));
    cell->SetSpeed(s.speed);
    cell->SetFreezeFrames(s.freezes);
    cell->SetGainCallback(s.gain);
    cell->SetCallbackContext(s.context);
    cell->SetRotation(s.rotation);
    return cell;
}

// Keeps the order of the cells as given.
inline QorVE::ComPtr<QorVE::layer::QorVELayer>
MakeLayer(const std::vector<QorVE::ComPtr<QorVE::layer::QorVECell>>& cells) {
    using namespace QorVE;
    ComPtr<layer::QorVELayer> l(CreateLayer(), kAdopt);
    std::vector<layer::QorVECell*> raw;
    for (const auto& c : cells)
        raw.push_back(c.Get());
    l->SetCells(raw);
    return l;
}

// Null gives -1, so a missing picture fails a comparison with an expected number instead of
// crashing. Tests that must know which it was check for null first.
inline int NumberOf(QorVE::QorVEMediaSample* picture) {
    if (!picture)
        return -1;
    return ReadFrameNumber(picture->Pixels(), picture->Width(), picture->Height(),
                           picture->Pitch());
}

} // namespace rf::testmedia
