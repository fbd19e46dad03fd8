#include "properties/FreezeFramePropertyController.h"

#include "engine_api/Cell.h"

namespace {

QorVE::VETimeStamp ToEngineTime(const CTimeStamp& t) {
    return QorVE::VETimeStamp{t.seconds, t.frames, t.thousandths, t.rate};
}

} // namespace

std::shared_ptr<CFreezeFrameProperty>
CFreezeFramePropertyController::FindAt(const CTimeStamp& t) const {
    for (const auto& freezeFrame : m_freezeFrames)
        if (freezeFrame->ContainsTime(t))
            return freezeFrame;
    return {};
}

void CFreezeFramePropertyController::FillEngineCell(QorVE::layer::QorVECell& cell) const {
    std::vector<QorVE::layer::QorVEFreezeFrame> frames;
    frames.reserve(m_freezeFrames.size());
    for (const auto& freezeFrame : m_freezeFrames)
        frames.push_back({ToEngineTime(freezeFrame->m_begin),
                          ToEngineTime(freezeFrame->m_end.Minus(freezeFrame->m_begin))});
    cell.SetFreezeFrames(frames);
}
