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
    // Videos with their first picture (open flag 1), turned by the file's "rotate" value.
    bool Probe(const CMediaInfo& item, CMediaProbeResult& out) override;
    // Videos without decoding (flag 0); sound files as in the probe (flag 1).
    bool ReadHeader(const CMediaInfo& item, CMediaProbeResult& out) override;
    // Video when the engine finds a picture stream, audio for sound alone; nothing decoded.
    int ReadKind(const CString& path) override;

private:
    bool ReadFacts(const CMediaInfo& item, CMediaProbeResult& out, bool withPicture);

    QorVE::IQorVideoEngine* m_engine; // not owned
    std::shared_ptr<IMediaProber> m_stillProber;
};

// The decimal integer at the start of a metadata text ("90", "270 deg"); 0 without one.
int LeadingInteger(const CString& text);
