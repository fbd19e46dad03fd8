// New clips from outside the timeline: library drags shown as ghost clips that follow the
// pointer and snap, files dropped from the desktop, and the media bin's "Add to Timeline at
// Playhead". Each ends in one add command.
#include "controls/DpiScale.h"
#include "document/AdvanceLibraryStore.h"
#include "document/AlignmentManager.h"
#include "document/DragKinds.h"
#include "document/ElementFactories.h"
#include "document/ElementTypes.h"
#include "document/MediaInfoManager.h"
#include "document/OverlayLibraryStore.h"
#include "document/TAnnotationBasic.h"
#include "document/TDocument.h"
#include "document/TOverlay.h"
#include "document/TTrack.h"
#include "document/TTrackTitle.h"
#include "document/Timeline.h"
#include "document/TimelineItems.h"
#include "editing/AppShellServices.h"
#include "platform/win/Log.h"

#include <algorithm>
#include <cstddef>

namespace {

using ElementList = CTContainer::ElementList;

// The key flag that turns snapping off while a drag goes on.
constexpr unsigned kControlKey = CAlignmentManager::kNoSnapKey;

// PixelToTime writes its result into t. The conversion uses the timeline's current unit, so a
// given x has to be converted again on each pointer step rather than cached as a time.
CTimeStamp TimeAtX(int x) {
    CTimeStamp t;
    CTimeline::GetInstance().GetCurrentUnit().PixelToTime(t, x, 1);
    return t;
}

// Back to back from t, each clip keeping its length.
void ChainFrom(const ElementList& clips, CTimeStamp t, CTTrack* parent) {
    // t is taken by value and serves as the running position. With clips of 4 s and 3 s and t at
    // 10 s, the first lands on 10-14 s and the second on 14-17 s. A null parent leaves each clip's
    // parent as it was, which lets callers shift clips without moving them to another track.
    for (const auto& clip : clips) {
        if (parent)
            clip->SetParent(parent);
        clip->MoveTo(t);
        t = clip->GetEnd();
    }
}

// Looks at the front clip only, and SpanEnd at the back one only. That gives the true span because
// ChainFrom has laid the list out in order; a list in any other order would get a wrong span. An
// empty list yields the default time from both, so its span has no length.
CTimeStamp SpanBegin(const ElementList& clips) {
    return clips.empty() ? CTimeStamp() : clips.front()->GetBegin();
}

CTimeStamp SpanEnd(const ElementList& clips) {
    return clips.empty() ? CTimeStamp() : clips.back()->GetEnd();
}

// Tests the clips as a single range from the first begin to the last end. After ChainFrom there
// are no gaps between them, so this one call stands for a test of each clip.
bool Overlaps(const CTTrack& track, const ElementList& clips) {
    return track.OverlapsTimeRange(SpanBegin(clips), SpanEnd(clips), 0) != 0;
}

// Covers only the state of the track itself. Whether there is room for the clips is a separate
// question for Overlaps, and callers that look for a track ask both.
bool TakesClips(const CTTrack& track) {
    return track.IsEnabled() && !track.IsLocked();
}

// Every clip plays its media from the start; the answer is the first video clip, if any.
std::shared_ptr<CTElement> FromMediaStart(const ElementList& clips) {
    std::shared_ptr<CTElement> firstVideo;
    for (const auto& clip : clips) {
        // The in point goes to zero and the internal end to the clip's full duration, whatever the
        // factory or an earlier step had set.
        clip->SetInPoint(CTimeStamp());
        clip->SetInternalEnd(clip->GetDuration());
        if (!firstVideo && clip->GetType() == kElementVideo)
            firstVideo = clip;
    }
    return firstVideo;
}

// Asks about the project resolution when the first video reaches an empty timeline. The answer
// is the canvas size from before, when the prompt changed it, so that the add can undo it.
std::optional<SIZE> AskAboutResolution(CTDocument& document,
                                       const std::shared_ptr<CTElement>& firstVideo) {
    // The element count must still be zero, so this has to run before the clips are handed to an
    // add command. Without a video clip nothing is asked.
    if (!firstVideo || document.GetTotalElementCount() != 0)
        return std::nullopt;
    const CCanvasDimensionSettings& canvas = document.GetCanvasSettings();
    // canvas is a reference to the document's own settings, so the old size has to be copied out
    // before the prompt can change it. If 1920x1080 becomes 1280x720, the answer is 1920x1080; if
    // the size stays the same, the answer is empty.
    const SIZE before{canvas.width, canvas.height};
    document.PromptMatchResolution(firstVideo);
    if (canvas.width == before.cx && canvas.height == before.cy)
        return std::nullopt;
    return before;
}

} // namespace

// --- library drags ----------------------------------------------------------------------------

void CTDocument::BeginLibraryDrag(const std::vector<std::int32_t>& payload) {
    // The payload holds the drag kind at index 0, the number of entries at index 1 and the entries
    // after that. The flag is set even when the payload is too short, and then no ghosts are made.
    m_dropPreviewShown = 1;
    if (payload.size() < 2)
        return;
    // The announced count is not taken at face value: a negative one becomes 0, and one larger
    // than the data is cut to what is there. The payload {kind, 5, 7, 8} therefore gives the
    // entries 7 and 8.
    const std::size_t count = static_cast<std::size_t>(std::max(payload[1], 0));
    const std::vector<int> entries(payload.begin() + 2,
                                   payload.begin() + 2 + std::min(count, payload.size() - 2));
    RebuildSnapPoints();
    // The meaning of the entries depends on the kind: media bin ids, indices into the visible
    // overlays, or annotation types. An unknown kind makes no ghosts, so the later steps of the
    // drag have nothing to place.
    switch (payload[0]) {
    case kDragKindMediaThumbnails:
    case kDragKindMediaList:
        CreateDropPreviewMedia(entries);
        break;
    case kDragKindOverlay:
        CreateDropPreviewOverlay(entries);
        break;
    case kDragKindAnnotation:
        CreateDropPreviewAnnotation(entries);
        break;
    default:
        break;
    }
}

void CTDocument::DragLibraryOver(unsigned keyFlags, POINT point) {
    // The target is chosen before the ghosts move, so UpdateTrackDropTarget tests for room with
    // the places the ghosts had after the previous step.
    UpdateDropPreview(keyFlags, UpdateTrackDropTarget(point), point);
    NotifyTimelineLayoutChanged();
}

void CTDocument::DropLibraryDrag() {
    // The commit comes first because it takes the ghosts out of the preview list. The clean-up
    // then discards only what an early return left behind. The shown flag is reset last, since
    // CommitDropPreview does nothing once it is 0.
    CommitDropPreview();
    ClearDropPreview();
    SetTrackPlaceholderName(1);
    m_dropPreviewShown = 0;
}

void CTDocument::LeaveLibraryDrag() {
    // The ghosts are thrown away without a commit, so leaving the timeline issues no command.
    ClearDropPreview();
    SetTrackPlaceholderName(1);
    m_dropPreviewShown = 0;
    // The ghosts no longer stretch the timeline.
    MoveTo(CTimeStamp());
}

void CTDocument::CreateDropPreviewMedia(const std::vector<int>& ids) {
    // Ghosts that already exist are kept, so a second start of the same drag does not double them.
    if (!m_dropPreviewElements.empty() || !m_mediaBin)
        return;
    // Ids that the bin does not know are skipped. The ghosts are made without a track;
    // UpdateDropPreview gives them their parent.
    for (const int id : ids)
        if (const std::shared_ptr<CMediaInfo> item = m_mediaBin->FindById(id))
            AddGhost(CreateMediaElement(this, nullptr, item.get()));
}

void CTDocument::CreateDropPreviewOverlay(const std::vector<int>& indices) {
    // Only the first entry is used, so an overlay drag shows at most one ghost. The same goes for
    // annotations below.
    if (!m_dropPreviewElements.empty() || indices.empty())
        return;
    if (COverlayItem* item = COverlayLibraryStore::Instance()->GetVisibleOverlay(indices.front()))
        AddGhost(CreateOverlayElement(this, nullptr, item));
}

void CTDocument::CreateDropPreviewAnnotation(const std::vector<int>& types) {
    if (!m_dropPreviewElements.empty() || types.empty())
        return;
    if (const CAnnotationItem* item =
            CAdvanceLibraryStore::Instance()->FindAnnotationItem(types.front()))
        AddGhost(CreateAnnotationElement(this, nullptr, item));
}

void CTDocument::AddGhost(const std::shared_ptr<CTElement>& ghost) {
    // A factory result of null is dropped here, because ChainFrom and the span helpers dereference
    // each entry of the list without a check.
    if (!ghost)
        return;
    ghost->SetSelected(1);
    m_dropPreviewElements.push_back(ghost);
}

std::shared_ptr<CTTrack> CTDocument::UpdateTrackDropTarget(POINT point) {
    const std::shared_ptr<CTTrack> current = FindDropTargetTrack();
    const std::shared_ptr<CTTrack> hovered = FindTrackAtPoint(point);
    // With no current target, or with the pointer over no track, the ghosts go to the drop row and
    // its placeholder name is shown.
    if (!current || !hovered) {
        SetTrackPlaceholderName(0);
        return FindVirtualTrack();
    }
    if (hovered->IsVirtual()) {
        SetTrackPlaceholderName(0);
        return hovered;
    }
    // A hovered track that is locked or disabled does not become the target; the ghosts stay on
    // the track they are on.
    if (hovered == current || !TakesClips(*hovered))
        return current;
    // The hovered track must have room for the whole chain. Until it does, the current target is
    // kept and the placeholder name is left alone.
    if (Overlaps(*hovered, m_dropPreviewElements))
        return current;
    SetTrackPlaceholderName(1);
    return hovered;
}

void CTDocument::UpdateDropPreview(unsigned keyFlags, const std::shared_ptr<CTTrack>& target,
                                   POINT point) {
    ElementList& ghosts = m_dropPreviewElements;
    if (!target || ghosts.empty())
        return;
    bool targetChanged = false;
    // The former host's mark is cleared before the new one is set. targetChanged remembers the
    // switch for the overlap test below.
    if (!target->IsDropPreviewHost()) {
        ClearTrackDropMarks();
        target->SetDropPreviewHost(1);
        targetChanged = true;
    }
    // Both ends are read before the ghosts move. They serve as the place to fall back to and as
    // the anchors for snapping.
    const CTimeStamp formerBegin = SpanBegin(ghosts);
    const CTimeStamp formerEnd = SpanEnd(ghosts);
    // Passing the target as parent moves the ghosts to that track; the later calls pass null
    // because they only shift them in time. Suppose a clip covers 0-10 s and a 4 s ghost sits at
    // 10 s on the same track. A pointer at 8 s would give 8-12 s, which overlaps, so the ghost
    // goes back to 10 s.
    ChainFrom(ghosts, TimeAtX(point.x), target.get());
    if (!targetChanged && Overlaps(*target, ghosts))
        ChainFrom(ghosts, formerBegin, nullptr);

    if (!(keyFlags & kControlKey) && m_snapManager) {
        // The anchors are the points the ghosts sat on before this step: the ghosts hold there
        // until the pointer is a whole snapping distance away.
        m_snapManager->SetDropAnchors(nullptr, nullptr);
        m_snapManager->FindDropAnchors(formerBegin, formerEnd);
        const CTimeStamp begin = SpanBegin(ghosts);
        const CTimeStamp end = SpanEnd(ghosts);
        // SnapRange works on copies of the ends. Comparing them with the originals afterwards
        // shows which end has snapped.
        CTimeStamp snappedBegin = begin;
        CTimeStamp snappedEnd = end;
        int held = 0;
        m_snapManager->SnapRange(snappedBegin, snappedEnd, held);
        // Being held wins over a snap, and a snapped begin wins over a snapped end. For a snapped
        // end the length is subtracted to find the new start: ghosts on 10-14 s whose end snaps to
        // 15 s start at 15 - (14 - 10) = 11 s.
        if (held)
            ChainFrom(ghosts, formerBegin, nullptr);
        else if (snappedBegin != begin)
            ChainFrom(ghosts, snappedBegin, nullptr);
        else if (snappedEnd != end)
            ChainFrom(ghosts, snappedEnd.Minus(end.Minus(begin)), nullptr);
    }
    MoveTo(CTimeStamp());
    NotifyDropPreviewCleared();
}

void CTDocument::SetTrackPlaceholderName(int clear) {
    const std::shared_ptr<CTTrack> dropRow = FindVirtualTrack();
    if (!dropRow)
        return;
    // The pointer steps call this again and again. Comparing the wanted state with the present one
    // means that the name changes, and the title is reported, only on a real switch.
    const bool named = !dropRow->GetName().IsEmpty();
    if (!clear && !named)
        dropRow->SetName(MakeNewTrackName());
    else if (clear && named)
        dropRow->SetName(CString());
    else
        return;
    CRect title = dropRow->GetTitle().GetTitleRect();
    title.OffsetRect(0, -CDpiScale::ScaleYByStep(46));
    NotifyTrackTitleChanged(title);
}

void CTDocument::CommitDropPreview() {
    const std::shared_ptr<CTTrack> target = FindDropTargetTrack();
    // An unset flag, no ghosts or no target makes the drop a no-op.
    if (!m_dropPreviewShown || m_dropPreviewElements.empty() || !target)
        return;
    // Runs while the clips are still only ghosts, because AskAboutResolution acts only on an empty
    // document. The former size travels with the add command.
    const std::optional<SIZE> canvasBefore =
        AskAboutResolution(*this, FromMediaStart(m_dropPreviewElements));
    ElementList clips;
    // The ghosts themselves become the new clips. Swapping them out leaves the preview list empty,
    // so the ClearDropPreview that follows in DropLibraryDrag cannot affect them.
    clips.swap(m_dropPreviewElements);
    ClearTrackDropMarks();
    // The drop row only stands for a track still to be made. Its placeholder names are emptied
    // before the clips go to a new track.
    if (target->IsVirtual()) {
        target->SetName(CString());
        target->SetDefaultName(CString());
        AddElementsOnNewTrack(clips, canvasBefore);
    } else {
        AddElementsToTrack(target, clips, canvasBefore);
    }
}

void CTDocument::ClearDropPreview() {
    m_dropPreviewElements.clear();
    ClearTrackDropMarks();
}

// --- files and the media bin ------------------------------------------------------------------

void CTDocument::DropMediaOnTimeline(const std::vector<CString>& paths, POINT point) {
    if (!m_mediaBin)
        return;
    std::vector<CString> unknown;
    for (const CString& path : paths)
        if (!m_mediaBin->ContainsFile(path))
            unknown.push_back(path);
    // The import has to come before the lookup below, which finds clips by their path in the bin.
    // Without a shell the unknown files are only logged, and the files the bin already has are
    // still dropped.
    if (!unknown.empty()) {
        if (IAppShellServices* shell = GetAppShellServices())
            shell->ImportMediaFiles(unknown, 1, 0, 1);
        else
            LogWarning("editing", "%zu dropped files cannot be imported: no application shell",
                       unknown.size());
    }

    std::shared_ptr<CTTrack> track = FindTrackAtPoint(point);
    if (!track)
        track = FindVirtualTrack();
    if (!track)
        return;
    ElementList clips;
    // Paths that the bin cannot find, even after the import, are skipped, as are items from which
    // no clip can be made. The remaining clips keep the order of the paths.
    for (const CString& path : paths)
        if (CMediaInfo* item = m_mediaBin->FindByPath(path))
            if (auto clip = CreateMediaElement(this, track.get(), item))
                clips.push_back(std::move(clip));
    if (clips.empty())
        return;
    // The clips are chained before the search for a track, since Overlaps needs their final span.
    // The null parent keeps the track that the factory was given.
    ChainFrom(clips, TimeAtX(point.x), nullptr);
    const std::optional<SIZE> canvasBefore = AskAboutResolution(*this, FromMediaStart(clips));

    // Upward past the tracks that are busy over the span, locked or disabled; the drop row
    // ends the walk.
    while (!track->IsVirtual() && (Overlaps(*track, clips) || !TakesClips(*track))) {
        // Child indices grow downward, so the row above has the index one lower.
        auto above = std::dynamic_pointer_cast<CTTrack>(GetChildAt(IndexOfChild(track.get()) - 1));
        if (!above)
            break;
        track = std::move(above);
    }
    if (track->IsVirtual())
        AddElementsOnNewTrack(clips, canvasBefore);
    else
        AddElementsToTrack(track, clips, canvasBefore);
}

void CTDocument::AddMediaAtPlayhead() {
    if (!m_mediaBin || GetChildCount() == 0)
        return;
    // The bottom track is only a provisional parent for creating the clips. The loop below decides
    // where they really go.
    CTTrack* bottom = TrackAt(GetChildCount() - 1);
    ElementList clips;
    // Items that are selected but not yet loaded are left out, and the others are added without
    // them.
    for (const auto& item : m_mediaBin->GetItems())
        if (item && item->m_selected && item->GetLoadState() == MediaLoadState::Loaded)
            if (auto clip = CreateMediaElement(this, bottom, item.get()))
                clips.push_back(std::move(clip));
    if (clips.empty())
        return;
    // Without a playhead the clips start at the default time.
    ChainFrom(clips, m_playhead ? m_playhead->GetTime() : CTimeStamp(), nullptr);
    const std::optional<SIZE> canvasBefore = AskAboutResolution(*this, FromMediaStart(clips));

    // Walks from the bottom track upward and takes the first one that is enabled, unlocked and
    // free over the whole span. If the bottom track is busy and the next one locked, the clips go
    // to the third from below. Reaching the drop row ends the search, and the clips get a new
    // track.
    for (int i = GetChildCount() - 1; i >= 0; --i) {
        const auto track = std::dynamic_pointer_cast<CTTrack>(GetChildAt(i));
        if (!track || !TakesClips(*track) || Overlaps(*track, clips))
            continue;
        if (track->IsVirtual())
            break;
        AddElementsToTrack(track, clips, canvasBefore);
        return;
    }
    AddElementsOnNewTrack(clips, canvasBefore);
}
