// CStillImageProber: probes the media bin's still pictures through the image plug-in host.
#pragma once

#include "document/MediaInfo.h"

// Takes size and bit depth from a short-lived source of the file, then decodes the item's own
// source into the thumbnail and frees the decoded page, so that only the thumbnail stays in
// memory. Opens only regular files, never waiting on the open. Any thread; the sources
// serialise their own plug-in calls.
class CStillImageProber : public IMediaProber {
public:
    bool Probe(const CMediaInfo& item, CMediaProbeResult& out) override;
    // Size, bit depth and format text from a short-lived source; nothing decoded.
    bool ReadHeader(const CMediaInfo& item, CMediaProbeResult& out) override;
};
