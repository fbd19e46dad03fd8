/*
 * Implements the root of the timeline tree: it sets up or loads the tracks, keeps the playhead and
 * the two range handles, sizes and lays out the rows and finds clips. A new and a loaded document
 * both finish by setting the playhead to zero and calling MoveTo, which works out the end and
 * publishes the play range under its own lock. For layout, the latest shown time gives the scroll
 * width, that gives the content width, and the tracks are then stacked from the bottom up. The
 * expanded clip and the clips by id are cached against the container's membership counter, so
 * tracks have to be changed through the add, insert and remove methods, which also renumber the
 * default track names.
 */
#include "document/TDocument.h"

#include "controls/DpiScale.h"
#include "document/AlignmentManager.h"
#include "document/DragKinds.h"
#include "document/ElementFactories.h"
#include "document/ElementHitRecord.h"
#include "document/MediaInfoManager.h"
#include "document/TTrack.h"
#include "document/Timeline.h"
#include "document/TimelineItems.h"
#include "document/TrackViewerLink.h"
#include "editing/CopyPasteController.h"
#include "editing/DragMoveData.h"
#include "platform/win/Clock.h"
#include "platform/win/Log.h"
#include "properties/PropertyController.h"
#include "settings/Options.h"
#include "shell/MultiLanguage.h"

#include <algorithm>
#include <exception>
#include <string>

namespace {

// Passed as the scroll mode when a cleared filter preview takes its whole layer row with it;
// otherwise the mode is 0.
constexpr int kRowKindLayer = 4;

} // namespace

// The handles, the playhead and the media bin receive this document before the body has run, so
// their constructors cannot count on the type or the canvas options.
CTDocument::CTDocument(int trackHeightFactor)
    : CTContainer(nullptr, nullptr), m_instanceStamp(GetTickCount()),
      m_trackHeightFactor(trackHeightFactor),
      m_leftHandle(std::make_unique<CTimelineSelectionLeftItem>(this)),
      m_rightHandle(std::make_unique<CTimelineSelectionRightItem>(this)),
      m_playhead(std::make_unique<CTimelinePlayheadItem>(this)),
      m_snapManager(std::make_unique<CAlignmentManager>()),
      m_copyPaste(std::make_unique<CCopyPasteController>()),
      m_dragMoveData(std::make_unique<CDragMoveData>(*this)),
      m_mediaBin(std::make_unique<CMediaInfoManager>(this, GetDefaultMediaBinServices())) {
    m_type = kElementDocument;
    ApplyCanvasOptions();
}

int CTDocument::DefaultTrackHeightFactor() {
    if (COptions* options = GetOptions()) {
        // The guard lives until the return, so the factor is copied while the options are still
        // locked. The constant below serves when there are no options or the lock yields none.
        LockedHolderGuard<CTrackOptions> guard(options->GetTrackOptions());
        if (const CTrackOptions* track = guard.LockOptionsGroup())
            return track->trackHeightFactor;
    }
    return CTrackOptions::kDefaultTrackHeightFactor;
}

// The playhead and the handles are not created here, which is why SetPlayheadTime and
// PublishPlayRange test m_playhead first.
CTDocument::CTDocument(ForClipboard) : CTContainer(nullptr, nullptr) {
    m_type = kElementDocument;
}

CTDocument::~CTDocument() {
    // A clip reads its media item as it goes, so the tracks go while the media bin still
    // holds the items; as members the bin went first and a video clip read freed memory.
    m_children.clear();
}

// --- set-up -----------------------------------------------------------------------------------

CString CTDocument::AutoSaveSuffix() {
    // With the fallback text this gives ".autosave.rfpjx", so a new document's autosave name
    // becomes "Untitled.autosave.rfpjx".
    return L"." +
           GetMultiLanguage()->GetString(L"Common", L"IDS_DOCUMENT_AUTOSAVE_DEFAULT_NAME",
                                         L"autosave") +
           L".rfpjx";
}

void CTDocument::NewDocument() {
    m_isNew = 1;
    const std::shared_ptr<CMultiLanguage> language = GetMultiLanguage();
    const CString untitled =
        language->GetString(L"Common", L"IDS_DOCUMENT_DEFAULT_NAME", L"Untitled");
    m_name = untitled + L".rfpjx";
    m_autosaveName = untitled + AutoSaveSuffix();
    m_id = NextElementId();
    AddChild(CreateTrackElement(this, 1));
    AddChild(CreateTrackElement(this, 0));
    // The coupling has to be set before the playhead moves, or the two handles would not follow it
    // to zero.
    m_playheadCoupling = kCoupledAll;
    SetPlayheadTime(CTimeStamp());
    MoveTo(CTimeStamp());
}

// A path is logged and stored once per load, however many clips use it; LoadDocument empties the
// list at its start.
void CTDocument::NoteMissingMedia(const CString& path) {
    if (std::find(m_missingMediaPaths.begin(), m_missingMediaPaths.end(), path) ==
        m_missingMediaPaths.end()) {
        LogWarning("document", "the clips of \"%s\" are kept as stored: the file did not load",
                   path.ToUtf8().c_str());
        m_missingMediaPaths.push_back(path);
    }
}

// The version flags must be set before the call, as they choose the reader, and version 4 wins if
// both are set. With neither set nothing is read, and a document without tracks gets the two
// default ones.
bool CTDocument::LoadDocument(const Json::Value& root, ProgressReporterFn reporter, void* context,
                              const CString& projectPath) {
    m_isNew = 0;
    m_modified = 0;
    m_id = NextElementId();
    m_missingMediaPaths.clear();
    // The loader thread must never see an exception: a read that fails part-way is reported.
    try {
        if (m_isVersion4)
            ReadJson(root, reporter, context, projectPath);
        else if (m_isVersion3)
            ReadJsonV3(root, reporter, context, projectPath);
    } catch (const std::exception& e) {
        LogError("document", "load \"%s\": %s", projectPath.ToUtf8().c_str(), e.what());
        // Tracks read before the failure stay in the document, and the steps below, from the
        // default tracks to the new end, are skipped.
        return false;
    } catch (...) {
        LogError("document", "load \"%s\": an unknown exception", projectPath.ToUtf8().c_str());
        return false;
    }
    // The track view and the editing operations need tracks; a file without any gets the
    // tracks of a new project.
    if (GetChildCount() == 0) {
        AddChild(CreateTrackElement(this, 1));
        AddChild(CreateTrackElement(this, 0));
    }
    m_playheadCoupling = kCoupledAll;
    SetPlayheadTime(CTimeStamp());
    RebuildSnapPoints();
    // SetPlayheadTime above published the range with the end as it stood. This call finds the end
    // of the loaded clips and publishes again.
    MoveTo(CTimeStamp());
    return true;
}

// --- queries ----------------------------------------------------------------------------------

CTimeStamp CTDocument::LatestShownTime(bool& endIsLatest) const {
    // An item replaces the end only when it is strictly later. With the end at 10 s, the playhead
    // at 12 s and the right handle at 15 s the result is 15 s and endIsLatest is false; an item
    // exactly at 10 s leaves it true.
    CTimeStamp latest = m_end;
    endIsLatest = true;
    const CTimelineToolItemBase* items[] = {m_playhead.get(), m_rightHandle.get(),
                                            m_leftHandle.get()};
    for (const CTimelineToolItemBase* item : items) {
        if (item && latest.IsBefore(item->GetTime())) {
            latest = item->GetTime();
            endIsLatest = false;
        }
    }
    return latest;
}

// The window moves in steps of half a view, so small scrolls keep the same rectangle. With a width
// of 1000 and a scroll of 1234, the cell is 500, the start 1000 and the window 500 to 3000; it
// stays so for scrolls from 1000 to 1499.
CRect CTDocument::GetDrawWindow() const {
    if (!m_view)
        return CRect();
    constexpr int kFar = 1 << 28;
    const int width = m_view->GetViewRect().Width();
    // The floor of 64 keeps the division below from dividing by zero while the view has no width.
    const int cell = std::max(width / 2, 64);
    // Integer division rounds towards zero, so a negative scroll is shifted first to make it round
    // down: with a cell of 500, -1 becomes -500 and falls in the cell starting at -500, not in the
    // one at 0.
    const int x = m_scrollX >= 0 ? m_scrollX : m_scrollX - cell + 1;
    const int start = x / cell * cell;
    return CRect(start - cell, -kFar, start + width + 2 * cell, kFar);
}

CRect CTDocument::GetClientDrawWindow() const {
    CRect window = GetDrawWindow();
    if (!window.IsRectEmpty())
        window.OffsetRect(-m_scrollX, 0);
    return window;
}

int CTDocument::GetScrollWidth(const RECT& view) const {
    bool endIsLatest = true;
    const CTimeStamp latest = LatestShownTime(endIsLatest);
    const int p = CTimeline::GetInstance().GetCurrentUnit().TimeToPixel(latest.Minus(m_begin));
    const int viewWidth = view.right - view.left;
    const int margin = CDpiScale::ScaleX(90);
    // With a view of 1000 and a margin of 90, content ending at 950 gives 1040 and content ending
    // at 900 gives 1000. At 910 both branches give 1000, so the width does not jump.
    return viewWidth - margin < p ? p + margin : viewWidth;
}

int CTDocument::GetContentWidth(const RECT& view) const {
    bool endIsLatest = true;
    LatestShownTime(endIsLatest);
    int width = GetScrollWidth(view);
    // While the playhead or a handle is dragged past the end the view must not shrink under
    // the pointer.
    if (!endIsLatest)
        width = std::max(width, m_width);
    return std::max(width, m_minimumWidth);
}

// The expanded clip's rows need room above the tracks that lie below its own. Two lower tracks of
// 60, a gap of 2 and 300 for the rows ask for 422, which counts if it exceeds both the view and
// the total track height.
int CTDocument::GetContentHeight(const RECT& view) const {
    int height = std::max<int>(view.bottom - view.top, GetTotalTrackHeight());
    const CTElement* expanded = GetExpandedElement();
    if (!expanded)
        return height;
    const int trackIndex = IndexOfChild(expanded->GetParent());
    int below = 0;
    if (trackIndex >= 0)
        for (int i = trackIndex + 1; i < GetChildCount(); ++i)
            below += m_children[static_cast<size_t>(i)]->GetHeight();
    return std::max(height, below + CDpiScale::ScaleYByStep(2) + expanded->GetRequiredHeight());
}

int CTDocument::GetHeightBelowVirtualTrack() const {
    const CTTrack* first = TrackAt(0);
    // The layout puts the first child on top, so taking off its height leaves the part below it.
    if (first && first->IsVirtual())
        return m_height - first->GetHeight();
    return m_height;
}

CTElement* CTDocument::GetExpandedElement() const {
    // Each track asks while it draws: the answer is found once a paint.
    if (m_expandedWhileDrawing)
        return *m_expandedWhileDrawing;
    // Asked many times between edits: the walk of every clip runs again only after a change of
    // the clips, their order or an expanded flag.
    std::lock_guard<std::mutex> hold(m_expandedMutex);
    // The counters are read before the walk and stored with its answer. A change during the walk
    // therefore makes the next call walk again instead of trusting a half-old result.
    const ExpandedAnswer now{GetMembershipSerial(), CClipSpans::GetPlacementSerial(),
                             CRowsExpandedFlag::GetChanges(), nullptr};
    if (now.membership == m_expanded.membership && now.placement == m_expanded.placement &&
        now.flags == m_expanded.flags)
        return m_expanded.element;
    // This also resets the element to null, so "nothing is expanded" is remembered just like a
    // found clip.
    m_expanded = now;
    ElementList all;
    CollectAllElements(all);
    for (const auto& element : all)
        if (element->ArePropertyRowsExpanded()) {
            // If more than one clip is expanded, the first in track order is the answer.
            m_expanded.element = element.get();
            break;
        }
    return m_expanded.element;
}

// An index out of range gives null through the empty pointer from GetChildAt. The raw pointer
// stays valid only while the track remains in the document.
CTTrack* CTDocument::TrackAt(int index) const {
    return dynamic_cast<CTTrack*>(GetChildAt(index).get());
}

// --- editing services -------------------------------------------------------------------------

void CTDocument::RenumberLoadedTrackNames(int firstLoaded) {
    // One pass with the names renumbering after every added track would have given: a track
    // whose name followed its default at any of those steps ends with the final default.
    const CString label =
        GetMultiLanguage()->GetString(L"TrackViewer", L"IDS_TRACK_NAME", L"Track");
    const std::wstring prefix = label.str() + L" ";
    const int count = GetChildCount();
    for (int i = count - 1; i >= 0; --i) {
        CTTrack* track = TrackAt(i);
        if (!track)
            continue;
        // Numbers count from the last track, so a virtual track at index 0 goes without a name and
        // leaves the others' numbers unchanged.
        if (track->IsVirtual()) {
            track->SetName(CString());
            track->SetDefaultName(CString());
            continue;
        }
        // These are the final number and the lowest one the track had while tracks were being
        // added. With 2 old tracks and 3 loaded ones, track 0 was number 3 after the first load
        // step and is 5 at the end; a loaded track started at 1.
        const int last = count - i;
        const int first = i >= firstLoaded ? 1 : firstLoaded + 1 - i;
        const std::wstring& name = track->GetName().str();
        bool follows = track->GetName() == track->GetDefaultName();
        // The rest of the name must be a plain number without a leading zero, as the default names
        // are written; nine digits at most keep std::stoi within an int.
        if (!follows && name.size() > prefix.size() &&
            name.compare(0, prefix.size(), prefix) == 0 && name[prefix.size()] != L'0' &&
            name.size() - prefix.size() <= 9 &&
            std::all_of(name.begin() + static_cast<std::ptrdiff_t>(prefix.size()), name.end(),
                        [](wchar_t c) { return c >= L'0' && c <= L'9'; })) {
            const int number = std::stoi(name.substr(prefix.size()));
            // Continuing that example, "Track 4" on track 0 matched its default at one step and
            // becomes "Track 5", while "Track 2" never did and is kept. The final number itself
            // needs no renaming.
            follows = number >= first && number < last;
        }
        CString number;
        number.Format(L" %d", last);
        const CString newDefault = label + number;
        if (follows)
            track->SetName(newDefault);
        // The default moves on even for a track that keeps its own name, so that the comparison of
        // name and default stays meaningful next time.
        track->SetDefaultName(newDefault);
    }
}

int CTDocument::CanAddClipSpeed() const {
    // One walk of the selection, stopping at the first clip that can take a speed.
    const auto anyCanTake = [](const CTContainer& container, const auto& self) -> bool {
        // The lambda gets itself as self because a lambda stored in an auto variable cannot name
        // itself in its own body.
        for (const auto& child : container.GetChildren()) {
            if (child->IsContainer()) {
                if (const auto* sub = dynamic_cast<const CTContainer*>(child.get());
                    sub && self(*sub, self))
                    return true;
            } else if (child->IsSelected() && child->CanAddClipSpeed()) {
                return true;
            }
        }
        return false;
    };
    return anyCanTake(*this, anyCanTake) ? 1 : 0;
}

void CTDocument::DeselectAllProperties() {
    ElementList all;
    CollectAllElements(all);
    for (const auto& element : all)
        if (CPropertyController* controller = element->GetPropertyController())
            controller->SetAllSelected(0);
}

// Returns 1 when the handles moved along, 0 when just the playhead moved or there is none. The
// handles are not tested for null because the constructor that makes the playhead makes them too.
int CTDocument::SetPlayheadTime(const CTimeStamp& time) {
    if (!m_playhead)
        return 0;
    m_playhead->SetTime(time);
    int moved = 0;
    if (m_playheadCoupling == kCoupledAll) {
        m_leftHandle->SetTime(time);
        m_rightHandle->SetTime(time);
        moved = 1;
    }
    PublishPlayRange();
    return moved;
}

// The snapshot is built first and the lock held just for the copy, so a reader sees four times
// that belong together. It has to be called after a change of the end, the playhead or a handle.
void CTDocument::PublishPlayRange() {
    PlayRange range;
    range.end = m_end;
    if (m_playhead) {
        range.left = m_leftHandle->GetTime();
        range.right = m_rightHandle->GetTime();
        range.playhead = m_playhead->GetTime();
    }
    const std::lock_guard<std::mutex> guard(m_playRangeLock);
    m_playRange = range;
}

// --- element and container operations ---------------------------------------------------------

void CTDocument::SetWidth(int width) {
    m_width = width;
    for (const auto& track : m_children)
        track->SetWidth(width);
}

void CTDocument::LayoutOnTrack(const RECT& view) {
    // Both sizes are worked out before the members are overwritten, since GetContentWidth compares
    // with the m_width of the previous layout.
    const int width = GetContentWidth(view);
    const int height = GetContentHeight(view);
    m_x = 0;
    m_y = 0;
    m_width = width;
    m_height = height;
    int bottom = m_y + m_height;
    // The last track sits at the bottom and spare height stays above the first. In a height of
    // 500, tracks of 60, 80 and 100 get 260 to 320, 320 to 400 and 400 to 500.
    for (auto it = m_children.rbegin(); it != m_children.rend(); ++it) {
        const std::shared_ptr<CTElement> track = *it;
        const int h = track->GetHeight();
        track->LayoutOnTrack(CRect(m_x, bottom - h, m_x + m_width, bottom));
        bottom -= h;
    }
}

void CTDocument::MoveTo(const CTimeStamp& time) {
    m_begin = time;
    GetLatestEnd(m_end);
    // A ghost dragged past the last clip extends the end while its preview shows; just the last
    // ghost in the list is looked at.
    if (m_dropPreviewShown && !m_dropPreviewElements.empty()) {
        const CTimeStamp& ghostEnd = m_dropPreviewElements.back()->GetEnd();
        if (m_end.IsBefore(ghostEnd))
            m_end = ghostEnd;
    }
    PublishPlayRange();
}

// The expanded clip is asked before the tracks, so it wins where its rows lie over other clips.
CTElement* CTDocument::ElementFromPoint(POINT point) {
    if (CTElement* expanded = GetExpandedElement())
        if (CTElement* found = expanded->ElementFromPoint(point))
            return found;
    return CTContainer::ElementFromPoint(point);
}

int CTDocument::OnLButtonDown(POINT, unsigned) {
    // The qualified call goes straight to the container's version, which deselects the children
    // and leaves the document's own flag alone.
    CTContainer::SetSelected(0);
    return 1;
}

int CTDocument::OnLButtonUp(POINT, unsigned) {
    SetPropertyRowsExpanded(0);
    return 1;
}

void CTDocument::HitTest(POINT, CElementHitRecord& record) {
    record = CElementHitRecord();
}

void CTDocument::LayoutDropPreview(const RECT& trackRect) {
    for (const auto& ghost : m_dropPreviewElements)
        if (ghost)
            ghost->LayoutOnTrack(trackRect);
}

void CTDocument::ClearDropPreview(int dragKind) {
    int scrollMode = 0;
    int pixels = 0;
    if (dragKind == kDragKindFilter || dragKind == kDragKindClipSpeed) {
        // The scroll correction has to be worked out before the base call below clears the
        // preview, while its layer can still be found.
        if (const CTElement* expanded = GetExpandedElement()) {
            const CPropertyController* controller = expanded->GetPropertyController();
            const auto& pending = controller ? controller->GetPreviewLayerProperty() : nullptr;
            const CPropertyLayer* layer =
                pending ? controller->FindLayerOf(pending.get()) : nullptr;
            // A layer whose single property is the previewed one disappears with it, so the view
            // moves by the scaled height of one row; a layer with other properties stays and needs
            // no correction.
            if (layer && layer->m_properties.size() == 1) {
                scrollMode = kRowKindLayer;
                pixels = -CDpiScale::ScaleYByStep(17);
            }
        }
    }
    CTContainer::ClearDropPreview(dragKind);
    if (dragKind == kDragKindFilter) {
        ElementList selected;
        CollectSelected(selected);
        NotifyFilterLayerChanged(!selected.empty(), scrollMode, pixels);
    } else if (dragKind == kDragKindBehavior) {
        NotifyBehaviorsChanged();
    }
}

std::shared_ptr<CTElement> CTDocument::FindChildById(int id) const {
    // Messages name clips by id, one message a clip: a walk of every track for each made a
    // project of thousands of clips quadratic. The index is rebuilt after any change of the
    // children; a clip renumbered since is found by the walk.
    std::lock_guard<std::mutex> hold(m_idIndexMutex);
    // The index holds weak pointers, so it does not keep a removed clip alive. For clips that
    // share an id, emplace keeps the first in track order.
    if (const std::uint64_t serial = GetMembershipSerial(); serial != m_idIndexSerial) {
        m_idIndex.clear();
        for (const auto& track : m_children)
            if (const auto container = DynamicCastToContainer(track)) {
                ElementList clips;
                container->CollectAllElements(clips);
                for (const auto& clip : clips)
                    if (clip)
                        m_idIndex.emplace(clip->GetID(), clip);
            }
        m_idIndexSerial = serial;
    }
    // An entry counts only if its clip is still alive and still has this id; otherwise the search
    // goes on to the walk of the tracks.
    if (const auto it = m_idIndex.find(id); it != m_idIndex.end())
        if (auto found = it->second.lock(); found && found->GetID() == id)
            return found;
    for (const auto& track : m_children)
        if (const auto container = DynamicCastToContainer(track))
            if (auto found = container->FindChildById(id)) {
                // Assigning replaces a stale entry under this id, which emplace would leave in
                // place, so the next search finds the clip at once.
                m_idIndex[id] = found;
                return found;
            }
    return {};
}

// Default numbers count from the last track, so appending one shifts the earlier ones: "Track 2",
// "Track 1" become "Track 3", "Track 2" and the new track is "Track 1".
int CTDocument::AddChild(const std::shared_ptr<CTElement>& track) {
    const int result = CTContainer::AddChild(track);
    RenumberDefaultTrackNames();
    return result;
}

// A refused insert leaves the order as it was, so the names are renumbered only after a success;
// the two removals below do the same.
int CTDocument::InsertChildAt(const std::shared_ptr<CTElement>& track, int index) {
    const int result = CTContainer::InsertChildAt(track, index);
    if (result)
        RenumberDefaultTrackNames();
    return result;
}

int CTDocument::RemoveChildAt(int index) {
    const int result = CTContainer::RemoveChildAt(index);
    if (result)
        RenumberDefaultTrackNames();
    return result;
}

int CTDocument::RemoveChild(const std::shared_ptr<CTElement>& track) {
    const int result = CTContainer::RemoveChild(track);
    if (result)
        RenumberDefaultTrackNames();
    return result;
}
