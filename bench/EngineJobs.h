// What the benchmarks' own engine programs build their jobs from: a layer of one video clip
// and a run of the main engine's transcoder.
#pragma once

#include "engine/MediaFile.h"
#include "engine_api/ComPtr.h"
#include "engine_api/Engine.h"
#include "engine_api/JobOptions.h"

#include <string>

namespace rfbench {

inline QorVE::ComPtr<QorVE::layer::QorVELayer>
VideoLayer(const std::string& path, QorVE::VETimeStamp begin, QorVE::VETimeStamp duration) {
    using namespace QorVE;
    ComPtr<layer::QorVECell> cell(CreateCell(), kAdopt);
    ComPtr<layer::QorVECellMedia> media(CreateCellMedia(), kAdopt);
    const std::wstring wide = impl::Utf8ToWideText(path.c_str());
    media->SetKind(layer::kMediaKindVideo);
    media->SetPath(wide.c_str());
    cell->SetCellMedia(media.Get());
    cell->SetBegin(begin);
    cell->SetDuration(duration);
    ComPtr<layer::QorVELayer> l(CreateLayer(), kAdopt);
    l->SetCells({cell.Get()});
    return l;
}

// Runs the job on the main engine instance without a callback; true when it succeeded.
inline bool RunTranscoder(QorVE::IQorVEUnknown* option) {
    using namespace QorVE;
    ComPtr<QorVETranscoder> transcoder(GetQorVedioEngine(kEngineModelMain)->GetTranscoder(),
                                       kAdopt);
    transcoder->SetCallback(nullptr);
    return transcoder->Run(option);
}

} // namespace rfbench
