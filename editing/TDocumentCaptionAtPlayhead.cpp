// The caption library's Add Caption: a blank caption at the playhead or behind the caption
// being edited.
#include "document/ElementFactories.h"
#include "document/TCaption.h"
#include "document/TDocument.h"
#include "document/TTrack.h"

void CTDocument::AddCaptionAtPlayhead(const std::shared_ptr<CTTrack>& track, const CTimeStamp& time,
                                      int follow) {
    ClearCaptionActiveFlags();
    DeselectAllCaptions();
    const std::shared_ptr<CTCaption> caption = CreateCaptionElement(this, track.get());
    if (!caption)
        return;
    // A caption of no length takes the default caption length on its first move.
    caption->MoveTo(time);
    if (follow) {
        SetPlayheadTime(time);
        RebuildSnapPoints();
    }
    const ElementList added{caption};
    if (track && track->IsEditable() &&
        !track->OverlapsRange(caption->GetBegin(), caption->GetEnd(), 0))
        AddElementsToTrack(track, added);
    else
        AddElementsOnNewTrack(added);
}
