// The track area's own commands (add, insert, remove tracks, the height slider) and the small
// recording operations other windows call: clips onto a track, a finished edge trim, a caption
// font change.
#include "controls/DpiScale.h"
#include "document/ElementFactories.h"
#include "document/MediaInfo.h"
#include "document/MediaInfoManager.h"
#include "document/TAudioStream.h"
#include "document/TDocument.h"
#include "document/TTrack.h"
#include "editing/CaptionCommands.h"
#include "editing/ElementCommands.h"
#include "editing/ElementEditCommands.h"
#include "editing/TrackCommands.h"

#include <vector>

namespace {

// The row height of a track-height level: level 30 the smallest row, 0 the largest.
int RowHeightOfLevel(int level) {
    return CDpiScale::ScaleXByStep(55) + CDpiScale::ScaleYByStep(5) * (30 - level);
}

} // namespace

void CTDocument::AddTrack() {
    IssueTrackAddCommand(CreateTrackElement(this, 0));
}

void CTDocument::InsertTrack(int position, int above) {
    IssueTrackInsertCommand(CreateTrackElement(this, 0), position, above);
}

void CTDocument::RemoveTrack(const std::shared_ptr<CTTrack>& track) {
    const int position = IndexOfChild(track.get());
    if (position < 0)
        return;
    IssueTrackRemoveCommand(track, position);
}

void CTDocument::RemoveEmptyTracks() {
    TrackList empty;
    std::vector<int> positions;
    for (int i = 0; i < GetChildCount(); ++i) {
        auto track = std::dynamic_pointer_cast<CTTrack>(m_children[i]);
        if (!track || track->IsVirtual() || track->GetChildCount() > 0)
            continue;
        empty.push_back(track);
        positions.push_back(i);
    }
    if (empty.empty())
        return;
    // The drop row counts among the children: the last empty track stays only when nothing
    // else but one track would be left.
    const int kept = GetChildCount() - static_cast<int>(empty.size());
    if (kept <= 1) {
        empty.pop_back();
        positions.pop_back();
    }
    if (!empty.empty())
        IssueTracksRemoveCommand(empty, positions);
}

void CTDocument::ApplyTrackHeightLevel() {
    IssueAdjustAllTrackHeightsCommand(RowHeightOfLevel(m_trackHeightFactor));
}

void CTDocument::AddElementsToTrack(const std::shared_ptr<CTTrack>& track,
                                    const ElementList& elements, std::optional<SIZE> canvasBefore) {
    if (!track || elements.empty())
        return;
    SetPropertyRowsExpanded(0);
    IssueAddMediaElementCommand(track, elements, canvasBefore);
    QueueAudioDecoding(elements);
}

void CTDocument::AddElementsOnNewTrack(const ElementList& elements,
                                       std::optional<SIZE> canvasBefore) {
    if (elements.empty())
        return;
    SetPropertyRowsExpanded(0);
    IssueAddMediaElementWithAddTrackCommand(CreateTrackElement(this, 0), elements, canvasBefore);
    QueueAudioDecoding(elements);
}

void CTDocument::QueueAudioDecoding(const ElementList& elements) {
    if (!m_mediaBin)
        return;
    for (const auto& element : elements) {
        const auto* clip = dynamic_cast<const CTAudioStream*>(element.get());
        if (!clip || !clip->HasAudio())
            continue;
        if (CAudioInfo* sound = clip->GetAudioMediaInfo())
            sound->QueueWaveformDecode(m_mediaBin->GetAudioDecodeService());
    }
}

void CTDocument::EndElementResize(const std::shared_ptr<CTElement>& element) {
    if (!element)
        return;
    const CTimeStamp& edge =
        element->IsLeftHandleGrabbed() ? element->GetBegin() : element->GetEnd();
    if (edge == element->GetTrimAnchor())
        return;
    IssueResizeElementCommand(element);
}

void CTDocument::EditCaptionFontType(const CString& oldFont, const CString& newFont) {
    // The same family again changes nothing, so it records nothing.
    if (oldFont == newFont)
        return;
    IssueEditCaptionFontTypeCommand(CString(oldFont), CString(newFont));
}
