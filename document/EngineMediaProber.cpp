#include "document/EngineMediaProber.h"

#include "controls/DpiScale.h"
#include "engine_api/ComPtr.h"
#include "engine_api/Engine.h"
#include "imaging/DIB.h"
#include "imaging/ImageGeometry.h"
#include "settings/ImageFileHelpers.h"

namespace {

// The first picture fitted within the media bin's thumbnail box (120 x 70, stepped scale),
// turned by the rotation and fitted again; empty without a picture.
CDIBPtr MakeThumbnail(QorVE::QorVEMediaSample* first, int rotation) {
    const SIZE box{CDpiScale::ScaleXByStep(120), CDpiScale::ScaleYByStep(70)};
    const std::uint64_t packed =
        std::uint64_t(std::uint32_t(box.cx)) | (std::uint64_t(std::uint32_t(box.cy)) << 32);
    CDIBPtr thumbnail;
    if (!first || !CopyPictureToDibFitted(first, thumbnail, packed))
        return {};
    if (rotation % 360 != 0) {
        // An angle that is no multiple of 90 leaves the picture as it was.
        CDIBPtr turned = RotateDIBByRightAngle(thumbnail, rotation, nullptr, nullptr, 0, 1);
        SIZE fresh = box;
        CDIBPtr fitted;
        if (turned && FitImageWithin(turned, fitted, fresh))
            thumbnail = std::move(fitted);
    }
    return thumbnail;
}

} // namespace

CEngineMediaProber::CEngineMediaProber(QorVE::IQorVideoEngine* engine,
                                       std::shared_ptr<IMediaProber> stillProber)
    : m_engine(engine), m_stillProber(std::move(stillProber)) {}

bool CEngineMediaProber::Probe(const CMediaInfo& item, CMediaProbeResult& out) {
    if (item.GetKind() == kMediaKindImage)
        return m_stillProber && m_stillProber->Probe(item, out);
    if (!m_engine)
        return false;
    // Videos are opened with their first picture, which becomes the thumbnail.
    const int flag = item.GetKind() == kMediaKindVideo ? 1 : 0;
    QorVE::ComPtr<QorVE::QorVEMediaInfo> info(
        m_engine->OpenMediaInfo(item.GetPath().GetString(), flag), QorVE::kAdopt);
    if (!info)
        return false;
    const QorVE::codecs::QorVEVideoStreamInfo* video = info->GetVideoStreamInfo();
    const QorVE::codecs::QorVEAudioStreamInfo* audio = info->GetAudioStreamInfo();
    out.hasAudio = audio != nullptr;
    if (audio)
        out.soundDuration = audio->GetDuration();
    if (item.GetKind() == kMediaKindVideo) {
        if (!video)
            return false;
        out.width = video->GetWidth();
        out.height = video->GetHeight();
        out.rotation = video->GetRotation();
        out.duration = video->GetDuration();
        if (CDIBPtr thumbnail = MakeThumbnail(video->GetFirstFrame(), out.rotation))
            out.thumbnail = std::move(thumbnail);
        return true;
    }
    if (!audio)
        return false;
    out.duration = audio->GetDuration();
    return true;
}
