#include "document/EngineMediaProber.h"

#include "engine_api/ComPtr.h"
#include "engine_api/Engine.h"

CEngineMediaProber::CEngineMediaProber(QorVE::IQorVideoEngine* engine,
                                       std::shared_ptr<IMediaProber> stillProber)
    : m_engine(engine), m_stillProber(std::move(stillProber)) {}

bool CEngineMediaProber::Probe(const CMediaInfo& item, CMediaProbeResult& out) {
    if (item.GetKind() == kMediaKindImage)
        return m_stillProber && m_stillProber->Probe(item, out);
    if (!m_engine)
        return false;
    QorVE::ComPtr<QorVE::QorVEMediaInfo> info(
        m_engine->OpenMediaInfo(item.GetPath().GetString(), 0), QorVE::kAdopt);
    if (!info)
        return false;
    const QorVE::codecs::QorVEVideoStreamInfo* video = info->GetVideoStreamInfo();
    const QorVE::codecs::QorVEAudioStreamInfo* audio = info->GetAudioStreamInfo();
    out.hasAudio = audio != nullptr;
    if (item.GetKind() == kMediaKindVideo) {
        if (!video)
            return false;
        out.width = video->GetWidth();
        out.height = video->GetHeight();
        out.rotation = video->GetRotation();
        out.duration = video->GetDuration();
        return true;
    }
    if (!audio)
        return false;
    out.duration = audio->GetDuration();
    return true;
}
