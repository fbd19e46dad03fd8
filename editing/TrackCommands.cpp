/*
 * Carries out changes to the document's tracks as command objects: adding, inserting and removing
 * tracks, their heights, and their enabled and locked states. The Issue functions at the end are
 * the way in; most go through IssueCommand, while the two height functions run a temporary command
 * directly. A typical step finds the document, changes it, sends the matching notification and
 * finishes with RunCommandEpilogue. Adding and removing a single track are mirror images built on
 * two shared helpers, so the Undo of one is the Execute of the other.
 */
#include "editing/TrackCommands.h"

#include "document/TDocument.h"
#include "document/TTrack.h"
#include "editing/CommandTargets.h"
#include "platform/win/Clock.h"

#include <utility>

namespace {

// The steps that add and remove a single track; each stops silently when the document refuses.
void AddTrack(const std::shared_ptr<CTTrack>& track, int position) {
    // The document is found through the track itself. For Undo to put a removed track back, the
    // track must therefore still lead to its document while it is out of the child list.
    CTDocument* document = DocumentOf(track.get());
    if (!document || !document->InsertChildAt(track, position))
        return;
    document->NotifyTrackAdded();
    RunCommandEpilogue();
}

void RemoveTrack(const std::shared_ptr<CTTrack>& track) {
    CTDocument* document = DocumentOf(track.get());
    if (!document || !document->RemoveChild(track))
        return;
    // The height is read after the removal, which works because the caller's shared pointer keeps
    // the track alive.
    document->NotifyTrackRemoved(track->GetHeight());
    RunCommandEpilogue();
}

} // namespace

CCommandTrackAdd::CCommandTrackAdd(std::shared_ptr<CTTrack> track) : m_track(std::move(track)) {}

void CCommandTrackAdd::Execute() {
    AddTrack(m_track, m_position);
}

void CCommandTrackAdd::Undo() {
    RemoveTrack(m_track);
}

CCommandTrackInsert::CCommandTrackInsert(std::shared_ptr<CTTrack> track, int position, int above)
    : m_track(std::move(track)), m_position(position), m_above(above) {}

// Does not use the AddTrack helper, because the insert notification also needs the side (m_above)
// and the height of the new row. Undo needs neither and shares RemoveTrack.
void CCommandTrackInsert::Execute() {
    CTDocument* document = DocumentOf(m_track.get());
    if (!document || !document->InsertChildAt(m_track, m_position))
        return;
    // A real track's default height for the document's current level.
    document->NotifyTrackInserted(m_above, m_track->GetDefaultHeight());
    RunCommandEpilogue();
}

void CCommandTrackInsert::Undo() {
    RemoveTrack(m_track);
}

CCommandTrackRemove::CCommandTrackRemove(std::shared_ptr<CTTrack> track, int position)
    : m_track(std::move(track)), m_position(position) {}

void CCommandTrackRemove::Execute() {
    RemoveTrack(m_track);
}

void CCommandTrackRemove::Undo() {
    AddTrack(m_track, m_position);
}

// The two lists run in parallel, and the positions are those before any track was removed. They
// must be in ascending order for Undo to work.
CCommandTracksRemove::CCommandTracksRemove(TrackList tracks, std::vector<int> positions)
    : m_tracks(std::move(tracks)), m_positions(std::move(positions)) {}

void CCommandTracksRemove::Execute() {
    CTDocument* document = DocumentOf(m_tracks.empty() ? nullptr : m_tracks.front().get());
    if (!document)
        return;
    int height = 0;
    for (const auto& track : m_tracks) {
        // Heights are summed while removing, so that one notification covers the whole loss: rows
        // of 40 and 55 report 95.
        height += track->GetHeight();
        document->RemoveChild(track);
    }
    document->NotifyTrackRemoved(height);
    RunCommandEpilogue();
}

void CCommandTracksRemove::Undo() {
    CTDocument* document = DocumentOf(m_tracks.empty() ? nullptr : m_tracks.front().get());
    if (!document)
        return;
    // Ascending order makes the old positions valid again one by one. After B (1) and C (2) are
    // taken from A B C D, A D remains; B at 1 gives A B D, then C at 2 gives A B C D. Inserting C
    // first would put it after D.
    for (std::size_t i = 0; i < m_tracks.size() && i < m_positions.size(); ++i)
        document->InsertChildAt(m_tracks[i], m_positions[i]);
    document->NotifyTrackAdded();
    RunCommandEpilogue();
}

// The old height is captured here, so the command must be created before the track's height
// changes.
CCommandAdjustTrackHeight::CCommandAdjustTrackHeight(CTTrack* track, int height)
    : m_track(track), m_oldHeight(track ? track->GetHeight() : 0), m_newHeight(height) {}

void CCommandAdjustTrackHeight::Execute() {
    if (!m_track)
        return;
    m_track->SetHeight(m_newHeight);
    // The notification carries the difference, not the height: going from 40 to 55 reports 15, and
    // shrinking reports a negative number.
    if (CTDocument* document = DocumentOf(m_track))
        document->NotifyTrackHeightChanged(m_track, m_newHeight - m_oldHeight);
    RunCommandEpilogue();
}

void CCommandAdjustTrackHeight::Undo() {
    if (!m_track)
        return;
    m_track->SetHeight(m_oldHeight);
    RunCommandEpilogue();
}

void CCommandAdjustTrackHeight::Redo() {
    if (!m_track)
        return;
    // Measured now instead of taken from m_oldHeight, because the height may have been changed by
    // other means since the undo; the reported difference then matches the real change.
    const int current = m_track->GetHeight();
    m_track->SetHeight(m_newHeight);
    if (CTDocument* document = DocumentOf(m_track))
        document->NotifyTrackHeightChanged(m_track, m_newHeight - current);
    RunCommandEpilogue();
}

// Has no track to start from, so it works on the current document, and one notification covers all
// rows.
void CCommandAdjustAllTrackHeights::Execute() {
    CTDocument* document = GetCurrentDocument();
    if (!document)
        return;
    document->SetAllTrackHeights(m_height);
    document->NotifyAllTrackHeightsChanged();
    RunCommandEpilogue();
}

void CCommandSetTrackEnable::Execute() {
    if (!m_track)
        return;
    CTDocument* document = DocumentOf(m_track.get());
    // Taken before the state changes. If the expanded element sits on this track, an empty
    // rectangle is passed on instead of the track's own.
    CRect rect = m_track->GetClientRect();
    const CTElement* expanded = document ? document->GetExpandedElement() : nullptr;
    if (expanded && expanded->GetParent() == m_track.get())
        rect = CRect();
    m_track->SetEnabled(m_enable);
    // Asks the track for its resulting state and does not rely on m_enable. A track that ends up
    // disabled loses its selection, before the views are told.
    if (!m_track->IsEnabled())
        m_track->SetSelected(0);
    if (!document)
        return;
    document->NotifyTrackEnableChanged(rect);
    // Gives the views a moment to repaint the track before every clip is redrawn.
    ::Sleep(10);
    document->NotifyElementsChanged(0);
    RunCommandEpilogue();
}

// The same state change as Execute, but without the pause and with an empty rectangle in the
// notification.
void CCommandSetTrackEnable::Apply(int enable) {
    if (!m_track)
        return;
    m_track->SetEnabled(enable);
    if (!m_track->IsEnabled())
        m_track->SetSelected(0);
    if (CTDocument* document = DocumentOf(m_track.get())) {
        document->NotifyTrackEnableChanged(CRect());
        document->NotifyElementsChanged(0);
    }
    RunCommandEpilogue();
}

// Only works out the rectangle, by the same rule as for enabling; the change itself is left to
// Apply.
void CCommandSetTrackLock::Execute() {
    if (!m_track)
        return;
    const CTDocument* document = DocumentOf(m_track.get());
    CRect rect = m_track->GetClientRect();
    const CTElement* expanded = document ? document->GetExpandedElement() : nullptr;
    if (expanded && expanded->GetParent() == m_track.get())
        rect = CRect();
    Apply(m_lock, rect);
}

void CCommandSetTrackLock::Apply(int lock, const RECT& rect) {
    if (!m_track)
        return;
    m_track->SetLocked(lock);
    // A track that ends up locked gives up its selection, in keeping with SelectOnly, which
    // refuses locked elements.
    if (m_track->IsLocked())
        m_track->SetSelected(0);
    if (CTDocument* document = DocumentOf(m_track.get())) {
        document->NotifyTrackLockChanged(rect);
        document->NotifyElementsChanged(0);
    }
    RunCommandEpilogue();
}

void IssueTrackAddCommand(const std::shared_ptr<CTTrack>& track) {
    IssueCommand<CCommandTrackAdd>(track);
}

void IssueTrackInsertCommand(const std::shared_ptr<CTTrack>& track, int position, int above) {
    IssueCommand<CCommandTrackInsert>(track, position, above);
}

void IssueTrackRemoveCommand(const std::shared_ptr<CTTrack>& track, int position) {
    IssueCommand<CCommandTrackRemove>(track, position);
}

void IssueTracksRemoveCommand(const TrackList& tracks, const std::vector<int>& positions) {
    IssueCommand<CCommandTracksRemove>(tracks, positions);
}

// The command is a temporary that ends with this statement, so this call keeps no object for a
// later Undo or Redo. The raw track pointer need only be valid during the call.
void IssueAdjustTrackHeightCommand(CTTrack* track, int height) {
    CCommandAdjustTrackHeight(track, height).Execute();
}

// Also run directly and then discarded.
void IssueAdjustAllTrackHeightsCommand(int height) {
    CCommandAdjustAllTrackHeights(height).Execute();
}

void IssueSetTrackEnableCommand(const std::shared_ptr<CTTrack>& track, int enable) {
    IssueCommand<CCommandSetTrackEnable>(track, enable);
}

void IssueSetTrackLockCommand(const std::shared_ptr<CTTrack>& track, int lock) {
    IssueCommand<CCommandSetTrackLock>(track, lock);
}
