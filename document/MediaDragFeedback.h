// The media bin's drag feedback: the shared drag-feedback manager learns that a media drag runs,
// of which kind, so the timeline's drop indicators can read it. Main thread only.
#pragma once

#include "document/MediaInfoManager.h"

class CMediaDragFeedback final : public IMediaDragFeedback {
public:
    void BeginDrag(int kind, int index) override;
    // The media bin also clears the kind.
    void EndDrag() override;
};
