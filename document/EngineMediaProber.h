// CEngineMediaProber: probes video and sound files through the video engine.
#pragma once

#include "document/MediaInfo.h"

#include <memory>

namespace QorVE {
class IQorVideoEngine;
}

// Stills are not the engine's: they go to the still prober (CStillImageProber, through the image
// plug-in host), and fail without one.
class CEngineMediaProber : public IMediaProber {
public:
    CEngineMediaProber(QorVE::IQorVideoEngine* engine, std::shared_ptr<IMediaProber> stillProber);
    bool Probe(const CMediaInfo& item, CMediaProbeResult& out) override;

private:
    QorVE::IQorVideoEngine* m_engine; // not owned
    std::shared_ptr<IMediaProber> m_stillProber;
};
