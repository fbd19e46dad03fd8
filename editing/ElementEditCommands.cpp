/*
 * Makes moves, splits, trims, pastes and cuts reversible. Move and resize are issued after the
 * model has changed, so their Execute only finishes the edit, while paste and cut make the change
 * themselves. Move and paste share CreatedTracks, which takes the new tracks out on Undo and can
 * put the same objects back later; clip positions therefore depend on whether those tracks are in
 * the document at that moment. The commands end by notifying the document and running the
 * epilogue.
 */
#include "editing/ElementEditCommands.h"

#include "document/ElementFactories.h"
#include "document/MediaInfo.h"
#include "document/MediaInfoManager.h"
#include "document/TDocument.h"
#include "document/TTrack.h"
#include "document/TVideo.h"
#include "editing/CommandTargets.h"

#include <utility>

using namespace element_steps;

namespace {

constexpr int kLoaded = 5;

// A left trim changes a loaded video's first visible frame.
void QueueThumbnails(const std::shared_ptr<CTElement>& element) {
    const auto video = CTVideo::Narrow(element);
    if (!video || !video->GetMediaInfo() || video->GetMediaInfo()->GetLoadState() != kLoaded)
        return;
    if (const CTDocument* document = DocumentOf(video.get()))
        if (CMediaInfoManager* manager = document->GetMediaInfoManager())
            manager->QueueThumbnailFrames(*video);
}

} // namespace

// Tracks stored by Remove go back from the end of the list: after storing A, then B, B enters at
// 1, then A enters at 1 and pushes B to 2, which is the old order. A new track is made when none
// is stored, as on the first run of a paste.
void CreatedTracks::Insert(CTDocument& document) {
    for (int i = 0; i < m_count; ++i) {
        std::shared_ptr<CTElement> track;
        if (!m_removed.empty()) {
            track = m_removed.back();
            m_removed.pop_back();
        } else {
            track = CreateTrackElement(&document, 0);
        }
        if (track)
            document.InsertChildAt(track, 1);
    }
}

void CreatedTracks::Remove(CTDocument& document) {
    m_removed.clear();
    for (int i = 0; i < m_count; ++i) {
        std::shared_ptr<CTElement> track = document.GetChildAt(1);
        if (!document.RemoveChildAt(1))
            break;
        m_removed.push_back(std::move(track));
    }
}

// The old places come from the caller, but the new ones are read from the elements now, so the
// command must be made while they stand where the move ended, with the created tracks in place.
CCommandMoveElement::CCommandMoveElement(ElementList elements, int createdTracks,
                                         std::vector<CTimeStamp> oldBegins,
                                         std::vector<int> oldPositions)
    : m_elements(std::move(elements)), m_created(createdTracks), m_oldBegins(std::move(oldBegins)),
      m_oldPositions(std::move(oldPositions)) {
    const CTDocument* document = DocumentOfList(m_elements);
    for (const auto& element : m_elements) {
        m_newBegins.push_back(element->GetBegin());
        m_newPositions.push_back(document ? document->IndexOfChild(element->GetParent()) : -1);
    }
}

// Nothing is moved here, as the elements already stand at their new places; the temporary tracks
// of the drag become lasting ones.
void CCommandMoveElement::Execute() {
    CTDocument* document = DocumentOfList(m_elements);
    if (document)
        for (const auto& child : document->GetChildren())
            if (auto* track = dynamic_cast<CTTrack*>(child.get()))
                track->SetTemporary(0);
    Finish(document);
}

// The offset converts positions counted without the created tracks: with 2 of these in front, old
// position 1 is child 3, which becomes child 1 again once they are removed.
void CCommandMoveElement::Place(CTDocument& document, const std::vector<CTimeStamp>& begins,
                                const std::vector<int>& positions, int offset) {
    for (std::size_t i = 0; i < m_elements.size() && i < begins.size() && i < positions.size();
         ++i) {
        const std::shared_ptr<CTElement>& element = m_elements[i];
        element->MoveTo(begins[i]);
        if (CTContainer* from = element->GetParent())
            from->RemoveChild(element);
        if (const auto to =
                std::dynamic_pointer_cast<CTTrack>(document.GetChildAt(offset + positions[i])))
            to->AddChild(element);
    }
}

void CCommandMoveElement::Undo() {
    CTDocument* document = DocumentOfList(m_elements);
    if (document) {
        // The clips must leave the created tracks before these are removed, and the offset counts
        // on the tracks still being there.
        Place(*document, m_oldBegins, m_oldPositions, m_created.Count());
        m_created.Remove(*document);
    }
    Finish(document);
}

void CCommandMoveElement::Redo() {
    CTDocument* document = DocumentOfList(m_elements);
    if (document) {
        // The new positions were counted with the created tracks present, so these go in first and
        // no offset is needed.
        m_created.Insert(*document);
        Place(*document, m_newBegins, m_newPositions, 0);
    }
    Finish(document);
}

void CCommandMoveElement::Finish(CTDocument* document) {
    if (document) {
        document->SortTrackElements();
        RefreshRange(document);
        document->NotifyElementMoved(0);
    }
    RunCommandEpilogue();
}

CCommandSplitElement::CCommandSplitElement(ElementList clips, ElementList pieces)
    : m_clips(std::move(clips)), m_pieces(std::move(pieces)) {}

// The outgoing clips lose their selection before they leave. The document is found through the
// clips put in.
void CCommandSplitElement::Swap(const ElementList& out, const ElementList& in) {
    for (const auto& element : out)
        element->SetSelected(0);
    TakeOut(out);
    PutBack(in);
    if (CTDocument* document = DocumentOfList(in))
        document->NotifyElementSplit();
    RunCommandEpilogue();
}

// Takes the grabbed side and the trim anchor from the element, so it must be made before either
// changes; the anchor holds the edge and media time that Undo returns to.
CCommandResizeElement::CCommandResizeElement(std::shared_ptr<CTElement> element)
    : m_element(std::move(element)) {
    if (m_element) {
        m_leftEdge = m_element->IsLeftHandleGrabbed();
        m_edgeTime = m_element->GetTrimAnchor();
        m_mediaTime = m_element->GetTrimAnchorInPoint();
    }
}

void CCommandResizeElement::Execute() {
    if (m_leftEdge)
        QueueThumbnails(m_element);
    CTDocument* document = DocumentOf(m_element.get());
    RefreshRange(document);
    if (document)
        document->NotifyElementResized();
    RunCommandEpilogue();
}

// Swaps the stored edge and media time with the element's current ones, so a second call goes the
// other way: with an end trimmed from 10 to 8, the first call sets 10 and stores 8, the next sets
// 8 and stores 10.
void CCommandResizeElement::Undo() {
    if (!m_element)
        return;
    CTElement& element = *m_element;
    // Copies, not references, because the setters below overwrite the element's times.
    const CTimeStamp edge = m_leftEdge ? element.GetBegin() : element.GetEnd();
    const CTimeStamp media = m_leftEdge ? element.GetInPoint() : element.GetInternalEnd();
    if (m_leftEdge) {
        element.SetBegin(m_edgeTime);
        element.SetInPoint(m_mediaTime);
        QueueThumbnails(m_element);
    } else {
        element.SetEnd(m_edgeTime);
        element.SetInternalEnd(m_mediaTime);
    }
    // A clip with sound rebuilds its waveform; other elements do nothing.
    element.RefreshWaveform(1);
    m_edgeTime = edge;
    m_mediaTime = media;
    CTDocument* document = DocumentOf(m_element.get());
    RefreshRange(document);
    if (document)
        document->NotifyElementResized();
    RunCommandEpilogue();
}

CCommandPasteElement::CCommandPasteElement(int createdTracks, int basePosition,
                                           ElementList elements, std::vector<int> trackNumbers)
    : m_elements(std::move(elements)), m_trackNumbers(std::move(trackNumbers)),
      m_basePosition(basePosition), m_created(createdTracks) {}

void CCommandPasteElement::Execute() {
    CTDocument* document = GetCurrentDocument();
    if (document) {
        // Has to come first, because the positions below count the created tracks.
        m_created.Insert(*document);
        document->SetSelected(0);
        for (std::size_t j = 0; j < m_elements.size() && j < m_trackNumbers.size(); ++j) {
            // A higher track number means a lower child index: with base 3 and 2 created tracks,
            // number 0 gives child 5 and number 2 gives child 3.
            const int position = m_basePosition + m_created.Count() - m_trackNumbers[j];
            if (const auto track =
                    std::dynamic_pointer_cast<CTTrack>(document->GetChildAt(position))) {
                m_elements[j]->SetSelected(1);
                track->AddChild(m_elements[j]);
            }
        }
    }
    RefreshRange(document);
    Announce(document);
}

void CCommandPasteElement::Undo() {
    CTDocument* document = GetCurrentDocument();
    // The clips come off before the created tracks go, so the stored tracks do not still hold
    // them.
    TakeOut(m_elements);
    if (document)
        m_created.Remove(*document);
    RefreshRange(document);
    Announce(document);
}

// The selection bounds come from the caller, while the playhead is read from the current document
// now, before Execute moves it.
CCommandCutElement::CCommandCutElement(ElementList removed, ElementList added, ElementList shifted,
                                       const CTimeStamp& left, const CTimeStamp& right)
    : m_removed(std::move(removed)), m_added(std::move(added)),
      m_shifted(std::move(shifted)), m_handles{left, right,
                                               ReadHandles(GetCurrentDocument()).playhead} {}

void CCommandCutElement::Execute() {
    CTDocument* document = GetCurrentDocument();
    TakeOut(m_removed);
    PutBack(m_added);
    ShiftAll(m_shifted, Gap(), false);
    CollapseSelection(document, 1, m_handles.left);
    if (document)
        document->NotifyElementsCut();
    RunCommandEpilogue();
}

void CCommandCutElement::Undo() {
    CTDocument* document = GetCurrentDocument();
    // The later clips move away before the removed ones return, and the handles are restored once
    // the tracks are back in order.
    ShiftAll(m_shifted, Gap(), true);
    TakeOut(m_added);
    PutBack(m_removed);
    RestoreHandles(document, m_handles);
    if (document)
        document->NotifyElementsCut();
    RunCommandEpilogue();
}

void IssueMoveElementCommand(const ElementList& elements, int createdTracks,
                             const std::vector<CTimeStamp>& oldBegins,
                             const std::vector<int>& oldPositions) {
    IssueCommand<CCommandMoveElement>(elements, createdTracks, oldBegins, oldPositions);
}

void IssueSplitElementCommand(const ElementList& clips, const ElementList& pieces) {
    IssueCommand<CCommandSplitElement>(clips, pieces);
}

void IssueResizeElementCommand(const std::shared_ptr<CTElement>& element) {
    IssueCommand<CCommandResizeElement>(element);
}

void IssuePasteElementCommand(int createdTracks, int basePosition, const ElementList& elements,
                              const std::vector<int>& trackNumbers) {
    IssueCommand<CCommandPasteElement>(createdTracks, basePosition, elements, trackNumbers);
}

void IssueCutElementCommand(const ElementList& removed, const ElementList& added,
                            const ElementList& shifted, const CTimeStamp& left,
                            const CTimeStamp& right) {
    IssueCommand<CCommandCutElement>(removed, added, shifted, left, right);
}
