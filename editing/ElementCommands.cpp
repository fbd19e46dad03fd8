/*
 * Runs the adding and removing of clips as reversible steps. An add keeps its track, clips and
 * canvas sizes; a removal keeps the clips taken out and, where a time selection matters, the
 * pieces put in and the handle times from before. Changes to tracks and handles come before the
 * range refresh and the announcement, so listeners meet the finished model. The issuing functions
 * at the end build a command from their arguments and hand it on.
 */
#include "editing/ElementCommands.h"

#include "document/CanvasDimensionSettings.h"
#include "document/TDocument.h"
#include "document/TTrack.h"
#include "editing/AppShellServices.h"
#include "editing/CommandTargets.h"

#include <utility>

using namespace element_steps;

namespace {

void DeselectAll(CTDocument* document) {
    if (document)
        document->SetSelected(0);
}

void AddAll(CTTrack& track, const ElementList& elements) {
    for (const auto& element : elements)
        track.AddChild(element);
}

void RemoveAll(CTTrack& track, const ElementList& elements) {
    for (const auto& element : elements)
        track.RemoveChild(element);
}

} // namespace

CanvasSizeChange::CanvasSizeChange(std::optional<SIZE> before) : m_before(before) {
    if (!m_before)
        return;
    if (const CTDocument* document = GetCurrentDocument()) {
        const CCanvasDimensionSettings& canvas = document->GetCanvasSettings();
        m_after = SIZE{canvas.width, canvas.height};
    }
}

// Needs both sizes, so a drop without a canvas change leaves the canvas alone. With 1280x720
// before and 1920x1080 read at construction, Revert writes the first pair and Reapply the second.
void CanvasSizeChange::Apply(const std::optional<SIZE>& size) const {
    CTDocument* document = GetCurrentDocument();
    if (!size || !m_after || !document)
        return;
    CCanvasDimensionSettings& canvas = document->GetCanvasSettings();
    canvas.width = size->cx;
    canvas.height = size->cy;
    if (IAppShellServices* shell = GetAppShellServices())
        shell->RefreshCanvasDisplayArea();
}

CCommandAddMediaElement::CCommandAddMediaElement(std::shared_ptr<CTTrack> track,
                                                 ElementList elements,
                                                 std::optional<SIZE> canvasBefore)
    : m_track(std::move(track)), m_elements(std::move(elements)), m_canvas(canvasBefore) {}

// The canvas already has its new size on the first run, so reapplying it is left to Redo. The
// selection is cleared before the new clips go in, so the clearing does not reach them.
void CCommandAddMediaElement::Execute() {
    DeselectAll(DocumentOf(m_track.get()));
    Add();
}

void CCommandAddMediaElement::Redo() {
    m_canvas.Reapply();
    Add();
}

void CCommandAddMediaElement::Add() {
    if (m_track)
        AddAll(*m_track, m_elements);
    CTDocument* document = DocumentOf(m_track.get());
    RefreshRange(document);
    Announce(document);
}

void CCommandAddMediaElement::Undo() {
    m_canvas.Revert();
    if (m_track)
        RemoveAll(*m_track, m_elements);
    CTDocument* document = DocumentOf(m_track.get());
    RefreshRange(document);
    Announce(document);
}

CCommandAddMediaElementWithAddTrack::CCommandAddMediaElementWithAddTrack(
    std::shared_ptr<CTTrack> track, ElementList elements, std::optional<SIZE> canvasBefore)
    : m_track(std::move(track)), m_elements(std::move(elements)), m_canvas(canvasBefore) {}

void CCommandAddMediaElementWithAddTrack::Execute() {
    DeselectAll(DocumentOf(m_track.get()));
    Add();
}

void CCommandAddMediaElementWithAddTrack::Redo() {
    m_canvas.Reapply();
    Add();
}

void CCommandAddMediaElementWithAddTrack::Add() {
    CTDocument* document = DocumentOf(m_track.get());
    // A refused insertion ends the step here, with no clip added and nothing announced. Index 1
    // puts the track right after the child at index 0.
    if (!document || !m_track || !document->InsertChildAt(m_track, 1))
        return;
    AddAll(*m_track, m_elements);
    RefreshRange(document);
    Announce(document);
}

void CCommandAddMediaElementWithAddTrack::Undo() {
    m_canvas.Revert();
    CTDocument* document = DocumentOf(m_track.get());
    // The clips leave before their track does; the command goes on owning both for Redo.
    if (m_track)
        RemoveAll(*m_track, m_elements);
    if (document)
        document->RemoveChild(m_track);
    RefreshRange(document);
    Announce(document);
}

// The handles are read here because Execute collapses them; Undo can restore the time selection
// only from this copy.
CCommandRemoveMediaElement::CCommandRemoveMediaElement(ElementList removed, ElementList added)
    : m_removed(std::move(removed)), m_added(std::move(added)),
      m_handles(ReadHandles(GetCurrentDocument())) {}

void CCommandRemoveMediaElement::Execute() {
    CTDocument* document = GetCurrentDocument();
    TakeOut(m_removed);
    PutBack(m_added);
    // The flag 0 leaves the playhead where it is, so the time passed has no effect.
    CollapseSelection(document, 0, CTimeStamp());
    RefreshRange(document);
    Announce(document);
}

void CCommandRemoveMediaElement::Undo() {
    CTDocument* document = GetCurrentDocument();
    TakeOut(m_added);
    PutBack(m_removed);
    RestoreHandles(document, m_handles);
    RefreshRange(document);
    Announce(document);
}

// The handle times serve twice: their distance is the gap to close, and Undo puts them back. Redo
// works from the same stored times, so it does not depend on where the handles stand by then.
CCommandRippleRemoveMediaElementWithSelection::CCommandRippleRemoveMediaElementWithSelection(
    ElementList removed, ElementList added, ElementList shifted)
    : m_removed(std::move(removed)), m_added(std::move(added)), m_shifted(std::move(shifted)),
      m_handles(ReadHandles(GetCurrentDocument())) {}

void CCommandRippleRemoveMediaElementWithSelection::Execute() {
    CTDocument* document = GetCurrentDocument();
    TakeOut(m_removed);
    PutBack(m_added);
    // With handles at 4 and 6 the gap is 2, so a shifted clip at 9 lands at 7, after the removed
    // clips have freed the time.
    ShiftAll(m_shifted, Gap(), false);
    CollapseSelection(document, 1, m_handles.left);
    RefreshRange(document);
    Announce(document);
}

void CCommandRippleRemoveMediaElementWithSelection::Undo() {
    CTDocument* document = GetCurrentDocument();
    // Shifting back comes first, which reopens the gap before the removed clips return to it.
    ShiftAll(m_shifted, Gap(), true);
    TakeOut(m_added);
    PutBack(m_removed);
    RestoreHandles(document, m_handles);
    RefreshRange(document);
    Announce(document);
}

CCommandRippleRemoveMediaElementWithoutSelection::CCommandRippleRemoveMediaElementWithoutSelection(
    ElementList removed, ElementList shifted, std::vector<CTimeStamp> shifts)
    : m_removed(std::move(removed)), m_shifted(std::move(shifted)), m_shifts(std::move(shifts)) {}

// Each clip goes through ShiftAll alone because its distance is its own; the shorter list sets the
// number of pairs.
void CCommandRippleRemoveMediaElementWithoutSelection::Shift(bool later) {
    for (std::size_t i = 0; i < m_shifted.size() && i < m_shifts.size(); ++i)
        ShiftAll({m_shifted[i]}, m_shifts[i], later);
}

void CCommandRippleRemoveMediaElementWithoutSelection::Execute() {
    Shift(false);
    TakeOut(m_removed);
    CTDocument* document = GetCurrentDocument();
    RefreshRange(document);
    Announce(document);
}

// The shifted clips move later first, so the removed clips find their old times free again. No
// handle is touched in either direction.
void CCommandRippleRemoveMediaElementWithoutSelection::Undo() {
    Shift(true);
    PutBack(m_removed);
    CTDocument* document = GetCurrentDocument();
    RefreshRange(document);
    Announce(document);
}

void IssueAddMediaElementCommand(const std::shared_ptr<CTTrack>& track, const ElementList& elements,
                                 std::optional<SIZE> canvasBefore) {
    IssueCommand<CCommandAddMediaElement>(track, elements, canvasBefore);
}

void IssueAddMediaElementWithAddTrackCommand(const std::shared_ptr<CTTrack>& track,
                                             const ElementList& elements,
                                             std::optional<SIZE> canvasBefore) {
    IssueCommand<CCommandAddMediaElementWithAddTrack>(track, elements, canvasBefore);
}

void IssueRemoveMediaElementCommand(const ElementList& removed, const ElementList& added) {
    IssueCommand<CCommandRemoveMediaElement>(removed, added);
}

void IssueRippleRemoveMediaElementWithoutSelectionCommand(const ElementList& removed,
                                                          const ElementList& shifted,
                                                          const std::vector<CTimeStamp>& shifts) {
    IssueCommand<CCommandRippleRemoveMediaElementWithoutSelection>(removed, shifted, shifts);
}
