// Playback start and its range, the playhead steps, the transport tests and the snapshot.
#include "canvas/CanvasWnd.h"
#include "canvas/RFEditablePreviewWnd.h"
#include "document/AlignmentManager.h"
#include "document/TDocument.h"
#include "document/TimelineItems.h"
#include "document/TrackViewerLink.h"
#include "platform/mfc/WinUser.h"
#include "playback/PlaybackRange.h"
#include "playback/PreviewEngine.h"
#include "playback/RFEditablePreviewController.h"
#include "playback/Snapshot.h"
#include "playback/SnapshotFrame.h"
#include "properties/PropertyController.h"

namespace {

// The timeline view's message: move the playhead to wParam frames at 30 per second.
constexpr UINT kMsgPlayerPosition = 1264;

} // namespace

// The length counted from the document's begin. A selection can only lengthen it: with begin 0 and
// end 10 s, a right handle at 12 s gives 12 s, one at 8 s still 10 s.
CTimeStamp PlayLengthOf(const CTDocument& document) {
    const CTimeStamp& begin = document.GetBegin();
    const CTimeStamp& end = document.GetEnd();
    const CTimelineSelectionRightItem* right = document.GetRightHandle();
    if (document.HasTimeSelection() && right && right->GetTime().IsAfter(end))
        return right->GetTime().Minus(begin);
    return end.Minus(begin);
}

// Chooses where playback ends and where it restarts. With handles at 2 s and 5 s and a document
// end of 10 s, a playhead at 3 s gives restart 0 and end 5 s, one at exactly 5 s gives 2 s and 5
// s, and one at 6 s ignores the selection and gives 0 and 10 s.
void PlaybackRangeOf(const CTimeStamp& left, const CTimeStamp& right, const CTimeStamp& playhead,
                     const CTimeStamp& documentEnd, CTimeStamp& restart, CTimeStamp& end) {
    // Two handles at the same time mean no selection; handles in reverse order still count as one.
    const bool selection = left.IsBefore(right) || left.IsAfter(right);
    restart = CTimeStamp();
    end = documentEnd;
    if (!selection || playhead.IsAfter(right))
        return;
    if (playhead.IsBefore(right)) {
        end = right;
        return;
    }
    restart = left;
    end = right;
}

void PausePreviewPlayer() {
    if (const std::shared_ptr<CRFEditablePreviewController> player = GetPreviewPlayer())
        player->Stop(0, 0);
}

int CTDocument::IsEmpty() const {
    return m_end.Minus(m_begin) == CTimeStamp() ? 1 : 0;
}

void CTDocument::StartPlayback() {
    const std::shared_ptr<CRFEditablePreviewController> player = GetPreviewPlayer();
    if (!player || IsEmpty())
        return;
    // Reads and clears the flag in one step, so a request raised while the graph is being built
    // stays set for the next start.
    if (player->m_refreshOnPlay.exchange(0))
        BuildPlayGraph();
    // The range and the play end are set before Play, so playback does not begin with those of an
    // earlier run.
    PublishPlayRange();
    if (CPreviewEngine* engine = GetPreviewEngine(); engine && engine->GetPlayer())
        engine->SetPlayEnd(PlayLengthOf(*this));
    player->Play();
}

void CTDocument::GetPlaybackEnd(CTimeStamp& restart, CTimeStamp& end) const {
    PlayRange range;
    {
        // Copies the range under the lock and works on the copy, so the left, right, playhead and
        // end used together belong to the same published state.
        const std::lock_guard<std::mutex> guard(m_playRangeLock);
        range = m_playRange;
    }
    PlaybackRangeOf(range.left, range.right, range.playhead, range.end, restart, end);
}

CTimeStamp CTDocument::GetPlayerPlayhead() const {
    const std::lock_guard<std::mutex> guard(m_playRangeLock);
    return m_playRange.playhead;
}

void CTDocument::OnPlayerPosition(const CTimeStamp& time, int synchronous) {
    // The position as a single frame count: 2 s and 5 frames at a rate of 30 gives 65.
    const WPARAM frame = static_cast<WPARAM>(time.seconds * time.rate + time.frames);
    if (const HWND view = m_view ? m_view->GetWindowHandle() : nullptr) {
        // SendMessage returns after the view has handled the move, PostMessage only queues it and
        // lets the caller go on.
        if (synchronous)
            SendMessage(view, kMsgPlayerPosition, frame, 0);
        else
            PostMessage(view, kMsgPlayerPosition, frame, 0);
    }
    // Sent with or without a view window, and after the view's message.
    NotifyPlaybackPosition(time, synchronous);
}

// --- playhead moves ---------------------------------------------------------------------------

void CTDocument::StepPlayheadForward() {
    if (!m_playhead)
        return;
    // The playhead moves share this order: the new time first, then the snap points, then the
    // notification, so whoever is notified finds both up to date. Without a playhead nothing is
    // sent.
    SetPlayheadTime(m_playhead->GetTime().Plus(CTimeStamp::OneFrame()));
    RebuildSnapPoints();
    NotifyPlayheadSteppedForward();
}

void CTDocument::StepPlayheadBack() {
    if (!m_playhead)
        return;
    SetPlayheadTime(m_playhead->GetTime().Minus(CTimeStamp::OneFrame()));
    RebuildSnapPoints();
    NotifyPlayheadSteppedBack();
}

void CTDocument::PlayheadToNextSnapPoint() {
    if (!m_playhead || !m_snapManager)
        return;
    CTimeStamp next;
    // The search forward is given the document's end, the one backward in
    // PlayheadToPreviousSnapPoint takes no limit.
    m_snapManager->NextSnapTime(m_playhead->GetTime(), next, m_end);
    SetPlayheadTime(next);
    RebuildSnapPoints();
    NotifyPlayheadAtNextSnapPoint();
}

void CTDocument::PlayheadToPreviousSnapPoint() {
    if (!m_playhead || !m_snapManager)
        return;
    CTimeStamp previous;
    m_snapManager->PreviousSnapTime(m_playhead->GetTime(), previous);
    SetPlayheadTime(previous);
    RebuildSnapPoints();
    NotifyPlayheadAtPreviousSnapPoint();
}

void CTDocument::PlayheadToStart() {
    if (!m_playhead)
        return;
    SetPlayheadTime(CTimeStamp());
    RebuildSnapPoints();
    NotifyPlayheadAtStart();
}

void CTDocument::PlayheadToEnd() {
    if (!m_playhead)
        return;
    SetPlayheadTime(m_end);
    RebuildSnapPoints();
    NotifyPlayheadAtEnd();
}

// --- transport tests --------------------------------------------------------------------------

int CTDocument::IsPlayheadBeforeEnd() const {
    // A playhead exactly on the end answers 0, as does a document without a playhead.
    return m_playhead && m_playhead->GetTime().IsBefore(m_end) ? 1 : 0;
}

int CTDocument::IsPlayheadWithinTimeline() const {
    if (!m_playhead)
        return 0;
    const CTimeStamp& p = m_playhead->GetTime();
    // The start is excluded and the end included: for a 10 s document 0 s answers 0, while 10 s
    // answers 1.
    return p.IsAfter(CTimeStamp()) && !p.IsAfter(m_end) ? 1 : 0;
}

int CTDocument::HasFrameAtPlayhead() const {
    if (!m_playhead || GetTotalElementCount() == 0)
        return 0;
    const CTimeStamp& p = m_playhead->GetTime();
    // Both ends count here, unlike in IsPlayheadWithinTimeline, and the lower bound is the
    // document's begin instead of zero.
    return !p.IsBefore(m_begin) && !p.IsAfter(m_end) ? 1 : 0;
}

// --- snapshot ---------------------------------------------------------------------------------

bool CTDocument::TakeSnapshot(CString& path) {
    if (!GetPreviewPlayer())
        return false;
    SnapshotServices services;
    // The pictures the canvas view shows go into the snapshot; without a view the stills alone
    // are drawn.
    const CCanvasWnd* pane = GetCanvasPane();
    const std::shared_ptr<CRFEditablePreviewWnd> view = pane ? pane->GetView() : nullptr;
    const std::shared_ptr<CRFLayerRenderer> shown = view ? view->GetRenderer() : nullptr;
    // The renderer is captured by value, so it stays alive as long as the callback even if the
    // view lets go of it.
    services.render = [this, shown](const CString& file) {
        return RenderSnapshotFrame(*this, shown, file);
    };
    return TakeSnapshotWith(services, path);
}
