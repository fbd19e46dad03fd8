// The commands of the track viewer's pop-up menus and keys, and whether each is enabled. Nearly
// every handler hands over to a document operation or a command issuer; the viewer adds what
// the last right click hit: the element, the track, the property and the point.
#include "controls/DpiScale.h"
#include "document/TAudioStream.h"
#include "document/TCaption.h"
#include "document/TDocument.h"
#include "document/TTrack.h"
#include "editing/Command.h"
#include "editing/CopyPasteController.h"
#include "editing/DurationCommands.h"
#include "editing/FreezeFrameCommands.h"
#include "editing/TrackCommands.h"
#include "editing/TransitionCommands.h"
#include "platform/mfc/CmdUI.h"
#include "platform/win/Log.h"
#include "properties/AnimationProperty.h"
#include "properties/AudioProperty.h"
#include "properties/ClipSpeedProperty.h"
#include "properties/FreezeFrameProperty.h"
#include "properties/LayerProperty.h"
#include "properties/PropertyController.h"
#include "properties/PropertyTypes.h"
#include "properties/TransitionProperty.h"
#include "settings/GenericOptions.h"
#include "settings/Options.h"
#include "settings/RenameTrackDlg.h"
#include "timeline_view/DurationSettingDlg.h"
#include "timeline_view/TimelineFrame.h"
#include "timeline_view/TrackTitleWnd.h"
#include "timeline_view/TrackViewer.h"
#include "timeline_view/TrackViewerCommandIds.h"

#include <cmath>
#include <vector>

namespace {

// The easing ids of the animation menu's items.
constexpr int kEasingAuto = 0;
constexpr int kEasingLinear = 1;
constexpr int kEasingExponentialInOut = 19;
constexpr int kEasingSpring = 27;
constexpr int kEasingBounce = 30;

// The duration offered for a clip with nothing after it on its track: six hours.
constexpr std::int32_t kLongestDuration = 21600;

using TransitionList = std::vector<std::shared_ptr<CTransitionProperty>>;
using AnimationList = std::vector<std::shared_ptr<CAnimationProperty>>;

} // namespace

// The handlers, with the viewer's menu context at hand. One is made for every command and
// every update-UI request; it keeps nothing between them.
class CTrackViewerCommands {
public:
    explicit CTrackViewerCommands(CTrackViewer& viewer) : m_viewer(viewer) {}

    using Handler = void (CTrackViewerCommands::*)(UINT id);
    using Test = bool (CTrackViewerCommands::*)() const;
    // One row of the dispatch table. The handler receives the id it was called with, so several
    // ids can share one handler, as the four track states do.
    struct Entry {
        UINT id;
        Handler run;
        Test enabled; // null: always enabled
    };
    static const Entry* Find(UINT id);

    // --- the track menu ---------------------------------------------------------------------
    void Paste(UINT id);
    bool CanPaste() const;
    void RemoveTrack(UINT);
    bool CanRemoveTrack() const;
    void RemoveEmptyTracks(UINT);
    bool CanRemoveEmptyTracks() const;
    void InsertTrack(UINT id);
    // The viewer shares ownership of the track, so the pointer stays valid after the track has
    // left the document. The null test alone is therefore not enough. A true result also
    // guarantees that Doc() is not null, which several callers rely on.
    bool HasTrack() const { return m_viewer.m_menuTrack != nullptr && InDocument(); }
    void RenameTrack(UINT);
    // Leaves out the virtual track, the drop row, which cannot be renamed, locked, disabled or
    // resized from the menu.
    bool IsRealTrack() const { return HasTrack() && !m_viewer.m_menuTrack->IsVirtual(); }
    void SelectTrackMedia(UINT);
    bool CanSelectTrackMedia() const;
    void SetTrackState(UINT id);
    void SetTrackHeight(UINT id);

    // --- the element clipboard and deletion ---------------------------------------------------
    void Cut(UINT);
    bool CanCutSelection() const;
    void Copy(UINT);
    bool CanCopySelection() const;
    void Delete(UINT);
    bool CanDelete() const;
    void ForwardDelete(UINT);
    bool CanForwardDelete() const;
    void SelectAll(UINT);
    void SmartDelete(UINT);
    bool HasSelectedTransitions() const;
    bool CanDeleteBar() const;

    // --- properties, filters and property rows -------------------------------------------------
    void ToggleProperties(UINT);
    void CopyProperties(UINT);
    bool CanCopyProperties() const;
    void PasteProperties(UINT);
    bool CanPasteProperties() const;
    // Takes a command without acting on it. Without a row of its own the id would travel on along
    // the usual command route.
    void Nothing(UINT) {}
    bool Never() const { return false; }
    void ToggleRows(UINT);
    bool CanToggleRows() const;

    // --- audio ---------------------------------------------------------------------------------
    void EditAudio(UINT);
    void SeparateAudio(UINT);
    bool CanEditVideoAudio() const;
    void RemoveAudio(UINT);
    bool CanRemoveAudio() const;
    void AddAudioPoint(UINT);
    bool IsEditableSelectedElement() const;
    void DeleteAudioPoints(UINT);
    void RemoveAllAudioPoints(UINT);
    bool HasAudioPoints() const;

    // --- clip speed, freeze frames and durations ------------------------------------------------
    void AddClipSpeed(UINT);
    bool CanAddClipSpeed() const;
    void RemoveClipSpeed(UINT);
    bool CanRemoveClipSpeed() const;
    void FreezeFrame(UINT);
    bool CanFreezeFrame() const;
    void RemoveFreezeFrame(UINT);
    bool HasFreezeFrameAtPoint() const;
    void FreezeFrameDuration(UINT);
    void RemoveAllFreezeFrames(UINT);
    bool CanRemoveAllFreezeFrames() const;
    void Duration(UINT);

    // --- captions ------------------------------------------------------------------------------
    void EditCaption(UINT);
    bool CanEditCaption() const;
    void ClearCaption(UINT);
    bool CanClearCaption() const;

    // --- the Remove sub-menu -------------------------------------------------------------------
    void RemoveAll(UINT id);
    bool CanRemoveAllTransitions() const;
    bool CanRemoveAllFilters() const;
    bool CanRemoveAllLayers() const;
    bool CanRemoveAllBehaviors() const;
    bool CanRemoveAllAnimations() const;

    // --- the animation and time-selection menus ------------------------------------------------
    void CutAnimations(UINT);
    void CopyAnimations(UINT);
    void SetEasing(UINT id);
    bool IsMenuPropertySelected() const;
    void InsertTime(UINT);
    void Deselect(UINT);
    void ProduceSelection(UINT);

private:
    CTDocument* Doc() const { return m_viewer.Doc(); }
    // The menu element as the document holds it; none when it is no longer in the document (a
    // command removed it since the click).
    std::shared_ptr<CTElement> MenuElement() const;
    bool IsMenuElementEditable() const;
    // The menu track still belongs to the document.
    bool InDocument() const;
    void PostDocumentChanged() const;
    // The document's own pointer to an element of it.
    std::shared_ptr<CTElement> Held(const CTElement* element) const;
    // The selected transitions of every clip.
    TransitionList SelectedTransitions() const;
    // The selected bars of the element whose property rows are shown.
    std::vector<std::shared_ptr<CLayerProperty>> SelectedBars(CTElement*& element) const;
    // The clip-speed removal of the smart Delete: straight away when the slower clip still fits
    // before its successor, otherwise only when the conflict dialog is confirmed.
    void RemoveClipSpeedBar(const std::shared_ptr<CTElement>& element,
                            const std::shared_ptr<CClipSpeedProperty>& bar);
    // Envelope editing of a clip with sound goes off before its freeze frames change.
    static void StopEnvelopeEditing(CTElement& element);
    // The duration dialog for freeze frames; on OK one command gives them the new length.
    void EditFreezeFrames(const std::vector<std::shared_ptr<CFreezeFrameProperty>>& frames);

    // A reference is enough: OnCmdMsg makes this object on its stack, inside a call on the same
    // viewer.
    CTrackViewer& m_viewer;
};

namespace {

using C = CTrackViewerCommands;

// Find takes the first row with a matching id, so an id may stand here only once; a second row
// would never be reached. The order of the rows has no other meaning. The third column answers
// update requests only: it does not guard the handler when the command itself arrives.
constexpr C::Entry kCommands[] = {
    {kCmdPaste, &C::Paste, &C::CanPaste},
    {kCmdRemoveTrack, &C::RemoveTrack, &C::CanRemoveTrack},
    {kCmdRemoveEmptyTracks, &C::RemoveEmptyTracks, &C::CanRemoveEmptyTracks},
    {kCmdInsertTrackAbove, &C::InsertTrack, &C::HasTrack},
    {kCmdInsertTrackBelow, &C::InsertTrack, &C::HasTrack},
    {kCmdRenameTrack, &C::RenameTrack, &C::IsRealTrack},
    {kCmdSelectTrackMedia, &C::SelectTrackMedia, &C::CanSelectTrackMedia},
    {kCmdDisableTrack, &C::SetTrackState, &C::IsRealTrack},
    {kCmdEnableTrack, &C::SetTrackState, &C::IsRealTrack},
    {kCmdLockTrack, &C::SetTrackState, &C::IsRealTrack},
    {kCmdUnlockTrack, &C::SetTrackState, &C::IsRealTrack},
    {kCmdMinimizeTrack, &C::SetTrackHeight, &C::IsRealTrack},
    {kCmdMaximizeTrack, &C::SetTrackHeight, &C::IsRealTrack},
    {kCmdPasteAtPlayhead, &C::Paste, &C::CanPaste},
    {kCmdCut, &C::Cut, &C::CanCutSelection},
    {kCmdCopy, &C::Copy, &C::CanCopySelection},
    {kCmdDelete, &C::Delete, &C::CanDelete},
    {kCmdForwardDelete, &C::ForwardDelete, &C::CanForwardDelete},
    {kCmdForwardDeleteKey, &C::ForwardDelete, nullptr},
    {kCmdSelectAll, &C::SelectAll, nullptr},
    {kCmdDeleteKey, &C::SmartDelete, nullptr},
    {kCmdAnimationDelete, &C::SmartDelete, &C::IsMenuPropertySelected},
    {kCmdDeleteTransition, &C::SmartDelete, &C::HasSelectedTransitions},
    {kCmdDeleteBar, &C::SmartDelete, &C::CanDeleteBar},
    {kCmdToggleProperties, &C::ToggleProperties, nullptr},
    {kCmdCopyProperties, &C::CopyProperties, &C::CanCopyProperties},
    {kCmdPasteProperties, &C::PasteProperties, &C::CanPasteProperties},
    // The menus remove the filter clipboard's items before they open.
    {kCmdCopyFilters, &C::Nothing, &C::Never},
    {kCmdPasteFilters, &C::Nothing, nullptr},
    {kCmdCopySelectedFilter, &C::Nothing, nullptr},
    {kCmdToggleRows, &C::ToggleRows, &C::CanToggleRows},
    {kCmdToggleRowsKey, &C::ToggleRows, nullptr},
    {kCmdEditAudio, &C::EditAudio, &C::CanEditVideoAudio},
    {kCmdSeparateAudio, &C::SeparateAudio, &C::CanEditVideoAudio},
    {kCmdRemoveAudio, &C::RemoveAudio, &C::CanRemoveAudio},
    {kCmdAddAudioPoint, &C::AddAudioPoint, &C::IsEditableSelectedElement},
    {kCmdDeleteAudioPoints, &C::DeleteAudioPoints, nullptr},
    {kCmdRemoveAllAudioPoints, &C::RemoveAllAudioPoints, &C::HasAudioPoints},
    {kCmdAddClipSpeed, &C::AddClipSpeed, &C::CanAddClipSpeed},
    {kCmdRemoveClipSpeed, &C::RemoveClipSpeed, &C::CanRemoveClipSpeed},
    {kCmdFreezeFrame, &C::FreezeFrame, &C::CanFreezeFrame},
    {kCmdRemoveFreezeFrame, &C::RemoveFreezeFrame, &C::HasFreezeFrameAtPoint},
    {kCmdFreezeFrameDuration, &C::FreezeFrameDuration, &C::HasFreezeFrameAtPoint},
    {kCmdRemoveAllFreezeFrames, &C::RemoveAllFreezeFrames, &C::CanRemoveAllFreezeFrames},
    {kCmdDuration, &C::Duration, &C::IsEditableSelectedElement},
    {kCmdEditCaption, &C::EditCaption, &C::CanEditCaption},
    {kCmdClearCaption, &C::ClearCaption, &C::CanClearCaption},
    {kCmdRemoveAllTransitions, &C::RemoveAll, &C::CanRemoveAllTransitions},
    {kCmdRemoveAllFilters, &C::RemoveAll, &C::CanRemoveAllFilters},
    {kCmdRemoveAllLayers, &C::RemoveAll, &C::CanRemoveAllLayers},
    {kCmdRemoveAllBehaviors, &C::RemoveAll, &C::CanRemoveAllBehaviors},
    {kCmdRemoveAllAnimations, &C::RemoveAll, &C::CanRemoveAllAnimations},
    {kCmdAnimationCut, &C::CutAnimations, &C::IsMenuPropertySelected},
    {kCmdAnimationCopy, &C::CopyAnimations, &C::IsMenuPropertySelected},
    {kCmdEasingAuto, &C::SetEasing, &C::IsMenuPropertySelected},
    {kCmdEasingExponential, &C::SetEasing, &C::IsMenuPropertySelected},
    {kCmdEasingLinear, &C::SetEasing, &C::IsMenuPropertySelected},
    {kCmdEasingSpring, &C::SetEasing, &C::IsMenuPropertySelected},
    {kCmdEasingBounce, &C::SetEasing, &C::IsMenuPropertySelected},
    {kCmdInsertTime, &C::InsertTime, nullptr},
    {kCmdDeselect, &C::Deselect, nullptr},
    {kCmdProduceSelection, &C::ProduceSelection, nullptr},
};

} // namespace

// Answers null for an id without a row and for id 0, and OnCmdMsg then passes the request on to
// CWnd.
const CTrackViewerCommands::Entry* CTrackViewerCommands::Find(UINT id) {
    if (id == 0)
        return nullptr;
    for (const Entry& entry : kCommands)
        if (entry.id == id)
            return &entry;
    return nullptr;
}

// Answers two kinds of call for the ids in the table: the command itself, and the request whether
// its menu item is enabled. Any other notification code, and any id without a row, goes to the
// base class. Once a row is found and the call is accepted the answer is TRUE, even when the
// handler finds nothing to do, so nobody further along the route gets the command.
BOOL CTrackViewer::OnCmdMsg(UINT id, int code, void* extra, void* handlerInfo) {
    const CTrackViewerCommands::Entry* entry = CTrackViewerCommands::Find(id);
    const bool update = code == static_cast<int>(CN_UPDATE_COMMAND_UI);
    if (!entry || (code != static_cast<int>(CN_COMMAND) && !update))
        return CWnd::OnCmdMsg(id, code, extra, handlerInfo);
    // An update request carries its CCmdUI in extra; without it there is nothing to enable.
    if (update && !extra)
        return CWnd::OnCmdMsg(id, code, extra, handlerInfo);
    // A caller that passes handlerInfo only asks whether a handler exists. It gets its answer and
    // the command must not run.
    if (handlerInfo)
        return TRUE;
    // The enabling test is not repeated before a command runs. A key, or a menu whose context has
    // changed since it opened, can therefore reach a handler whose test would now fail, so each
    // handler checks for itself what it dereferences.
    CTrackViewerCommands commands(*this);
    if (update) {
        // Commands without a test of their own are always enabled.
        const bool enabled = !entry->enabled || (commands.*(entry->enabled))();
        static_cast<CCmdUI*>(extra)->Enable(enabled ? TRUE : FALSE);
        return TRUE;
    }
    (commands.*(entry->run))(id);
    return TRUE;
}

// --- context ------------------------------------------------------------------------------------

std::shared_ptr<CTElement> CTrackViewerCommands::Held(const CTElement* element) const {
    // Looks through two levels, the document's children and the clips inside those that are
    // containers. The argument is never dereferenced, so a pointer to an element that has since
    // been deleted may be passed and simply is not found. The shared pointer returned keeps the
    // element alive while the caller works on it, even if the operation takes it out of the
    // document.
    const CTDocument* document = Doc();
    if (!document || !element)
        return {};
    for (const auto& child : document->GetChildren()) {
        if (child.get() == element)
            return child;
        const auto* track = dynamic_cast<const CTContainer*>(child.get());
        if (!track)
            continue;
        for (const auto& clip : track->GetChildren())
            if (clip.get() == element)
                return clip;
    }
    return {};
}

std::shared_ptr<CTElement> CTrackViewerCommands::MenuElement() const {
    // Compared by address only: the element may be gone since the click.
    return Held(m_viewer.m_menuElement);
}

bool CTrackViewerCommands::IsMenuElementEditable() const {
    const std::shared_ptr<CTElement> element = MenuElement();
    return element && element->IsEditable();
}

bool CTrackViewerCommands::IsEditableSelectedElement() const {
    // Serves as the test for adding an audio point and for the duration dialog. Both handlers
    // check the more specific conditions themselves.
    const std::shared_ptr<CTElement> element = MenuElement();
    return element && element->IsEditable() && element->IsSelected();
}

bool CTrackViewerCommands::InDocument() const {
    // A negative index means that the track is no longer a child of the current document, for
    // instance after its removal or after another document was opened.
    const CTDocument* document = Doc();
    return document && m_viewer.m_menuTrack &&
           document->IndexOfChild(m_viewer.m_menuTrack.get()) >= 0;
}

void CTrackViewerCommands::PostDocumentChanged() const {
    // Posted and not sent: the frame deals with it after the running handler has returned. Without
    // a frame nothing happens.
    if (CWnd* frame = CTrackViewer::Frame())
        frame->PostMessage(kMsgDocumentChanged);
}

TransitionList CTrackViewerCommands::SelectedTransitions() const {
    // Children of the document that are not containers are passed over. The list is built afresh
    // on each call, so it also serves HasSelectedTransitions as a test.
    TransitionList out;
    const CTDocument* document = Doc();
    if (!document)
        return out;
    for (const auto& child : document->GetChildren())
        if (const auto* track = dynamic_cast<const CTContainer*>(child.get()))
            for (const auto& clip : track->GetChildren())
                clip->CollectTransitions(out, 1);
    return out;
}

std::vector<std::shared_ptr<CLayerProperty>>
CTrackViewerCommands::SelectedBars(CTElement*& element) const {
    std::vector<std::shared_ptr<CLayerProperty>> bars;
    const CTDocument* document = Doc();
    // Always sets element, to null when there is no document or no element has its rows open. An
    // empty result can therefore come with an element that is not null, when rows are open but no
    // bar in them is selected.
    element = document ? document->FindExpandedElement() : nullptr;
    if (const CPropertyController* controller =
            element ? element->GetPropertyController() : nullptr)
        controller->CollectSelectedLayerProperties(bars);
    return bars;
}

// --- the track menu
// -------------------------------------------------------------------------------

void CTrackViewerCommands::Paste(UINT id) {
    CTDocument* document = Doc();
    if (!document)
        return;
    // The animation clipboard goes first: as long as it holds anything, both paste commands paste
    // animations and the elements are not looked at. That is why Cut and Copy empty it once they
    // have succeeded.
    if (!document->GetAnimationClipboard().empty()) {
        document->PasteAnimations();
        return;
    }
    // Pasting at the playhead needs no click position, so it comes before the test for the menu
    // element and also works when the last right click hit nothing.
    if (id == kCmdPasteAtPlayhead) {
        document->PasteElements(0, nullptr, 0);
        return;
    }
    const std::shared_ptr<CTElement> element = MenuElement();
    if (!element)
        return;
    std::shared_ptr<CTTrack> target;
    // A click on a clip means the track that the clip lies on, and a click on a track means that
    // track. GetParent gives a plain pointer, which Held turns into the document's shared one. For
    // another kind of element the target stays null and the document gets the position alone.
    switch (element->GetType()) {
    case kElementImage:
    case kElementVideo:
    case kElementAudio:
    case kElementCaption:
        target = std::dynamic_pointer_cast<CTTrack>(Held(element->GetParent()));
        break;
    case kElementTrack:
        target = std::dynamic_pointer_cast<CTTrack>(element);
        break;
    default:
        break;
    }
    // The position is the x of the right click in content coordinates, the same point that the
    // freeze frame commands use.
    document->PasteElements(1, target, m_viewer.m_rightClickPoint.x);
}

bool CTrackViewerCommands::CanPaste() const {
    const CTDocument* document = Doc();
    return document && CCopyPasteController::CanPaste(*document);
}

void CTrackViewerCommands::RemoveTrack(UINT) {
    if (CTDocument* document = Doc(); document && HasTrack())
        document->RemoveTrack(m_viewer.m_menuTrack);
}

bool CTrackViewerCommands::CanRemoveTrack() const {
    // IsRealTrack comes first because it proves both the document and the track, which the rest
    // dereferences without a test. Three children allow a removal; with two left it is refused,
    // whichever track was clicked.
    return IsRealTrack() && Doc()->GetChildCount() > 2 && !m_viewer.m_menuTrack->IsLocked();
}

void CTrackViewerCommands::RemoveEmptyTracks(UINT) {
    if (CTDocument* document = Doc())
        document->RemoveEmptyTracks();
}

bool CTrackViewerCommands::CanRemoveEmptyTracks() const {
    return HasTrack() && Doc()->HasEmptyTracks();
}

void CTrackViewerCommands::InsertTrack(UINT id) {
    if (!HasTrack())
        return;
    CTDocument* document = Doc();
    const std::shared_ptr<CTTrack>& track = m_viewer.m_menuTrack;
    // HasTrack has just found the track in the document, so the index is not negative. For a real
    // track at index 3, above asks for index 3 and below for index 4. For the virtual track at
    // index 0 both ask for index 1 and differ only in the second argument.
    const int index = document->IndexOfChild(track.get());
    if (id == kCmdInsertTrackAbove)
        // Nothing goes above the drop row: the new track takes the first place below it.
        document->InsertTrack(index + (track->IsVirtual() ? 1 : 0), 1);
    else
        document->InsertTrack(index + 1, 0);
}

void CTrackViewerCommands::RenameTrack(UINT) {
    if (!IsRealTrack())
        return;
    // A copy of the pointer and not a reference: the dialog runs its own message loop, in which
    // the viewer's menu track may be replaced. The copy keeps the renamed track alive, and the
    // document is fetched again afterwards for the same reason.
    const std::shared_ptr<CTTrack> track = m_viewer.m_menuTrack;
    CRenameTrackDlg dialog(track->GetName());
    if (dialog.DoModal() != IDOK)
        return;
    track->SetName(dialog.GetName());
    // No command records a rename, so the document is marked here: otherwise closing would not
    // offer to save it.
    if (CTDocument* document = Doc())
        document->SetModified(1);
    PostDocumentChanged();
    m_viewer.RepaintTitleColumn();
}

void CTrackViewerCommands::SelectTrackMedia(UINT) {
    CTDocument* document = Doc();
    if (!document || !HasTrack())
        return;
    // The whole document is deselected first and the track selected second. In the opposite order
    // the track would lose its selection again.
    document->SetSelected(0);
    m_viewer.m_menuTrack->SetSelected(1);
    m_viewer.CWnd::Invalidate(TRUE);
}

bool CTrackViewerCommands::CanSelectTrackMedia() const {
    if (!IsRealTrack())
        return false;
    // A locked, disabled or empty track offers nothing to select.
    const CTTrack& track = *m_viewer.m_menuTrack;
    return !track.IsLocked() && track.IsEnabled() && track.GetChildCount() > 0;
}

void CTrackViewerCommands::SetTrackState(UINT id) {
    if (!HasTrack())
        return;
    // The id names the state wanted, not a toggle, so the current state is not read. Each change
    // goes through a command issuer and not straight to the track.
    const std::shared_ptr<CTTrack>& track = m_viewer.m_menuTrack;
    switch (id) {
    case kCmdDisableTrack:
        IssueSetTrackEnableCommand(track, 0);
        break;
    case kCmdEnableTrack:
        IssueSetTrackEnableCommand(track, 1);
        break;
    case kCmdLockTrack:
        IssueSetTrackLockCommand(track, 1);
        break;
    case kCmdUnlockTrack:
        IssueSetTrackLockCommand(track, 0);
        break;
    default:
        break;
    }
}

void CTrackViewerCommands::SetTrackHeight(UINT id) {
    if (!HasTrack())
        return;
    // Only the minimize id leads to the lowest height; any other id that is routed here gets the
    // greatest one.
    const int height = id == kCmdMinimizeTrack ? CTrackTitleWnd::MinimumTrackHeight()
                                               : CTrackTitleWnd::MaximumTrackHeight();
    IssueAdjustTrackHeightCommand(m_viewer.m_menuTrack.get(), height);
}

// --- the element clipboard and deletion
// -----------------------------------------------------------

void CTrackViewerCommands::Cut(UINT) {
    CTDocument* document = Doc();
    CCopyPasteController* controller = document ? document->GetCopyPasteController() : nullptr;
    // Paste prefers animations to elements. If they stayed on their clipboard after a successful
    // cut, the next paste would bring the old animations back and not the elements just cut. When
    // the cut fails they are kept.
    if (controller && controller->Cut())
        document->ClearAnimationClipboard();
}

bool CTrackViewerCommands::CanCutSelection() const {
    const CTDocument* document = Doc();
    if (!document)
        return false;
    // With a time selection the cut concerns a range, so no element has to lie under the click.
    // Without one the clicked element must still be in the document and be editable.
    if (document->HasTimeSelection())
        return true;
    return IsMenuElementEditable() && CCopyPasteController::CanCut();
}

void CTrackViewerCommands::Copy(UINT) {
    CTDocument* document = Doc();
    CCopyPasteController* controller = document ? document->GetCopyPasteController() : nullptr;
    if (!controller)
        return;
    // Clears the animations for the same reason as Cut, and again only on success. The frame is
    // told in either case.
    if (controller->Copy())
        document->ClearAnimationClipboard();
    PostDocumentChanged();
}

bool CTrackViewerCommands::CanCopySelection() const {
    const CTDocument* document = Doc();
    if (!document)
        return false;
    // Copying asks for more than cutting here: a time selection that contains no element leaves
    // the item disabled.
    if (document->HasTimeSelection()) {
        CTContainer::ElementList inside;
        document->CollectElementsInSelection(inside);
        return !inside.empty();
    }
    return IsMenuElementEditable() && CCopyPasteController::CanCopy();
}

void CTrackViewerCommands::Delete(UINT) {
    if (CTDocument* document = Doc())
        document->DeleteSelection();
}

bool CTrackViewerCommands::CanDelete() const {
    // IsMenuElementEditable can only be true when Held has found the element in a document, so
    // Doc() needs no null test after it. The other tests of this form depend on the same order of
    // evaluation.
    return IsMenuElementEditable() && Doc()->HasDeletableSelection();
}

void CTrackViewerCommands::ForwardDelete(UINT) {
    if (CTDocument* document = Doc())
        document->ForwardDelete();
}

bool CTrackViewerCommands::CanForwardDelete() const {
    if (!IsMenuElementEditable())
        return false;
    const CTDocument* document = Doc();
    return document->HasTimeSelection() || document->GetSelectedElementCount() > 0;
}

void CTrackViewerCommands::SelectAll(UINT) {
    CTDocument* document = Doc();
    if (!document)
        return;
    // The selection changes first, and then the elements' observers, the frame and the window hear
    // of it, so that each of them sees the new state.
    document->SetSelected(1);
    document->NotifyElementsChanged(0);
    PostDocumentChanged();
    m_viewer.CWnd::Invalidate(TRUE);
}

void CTrackViewerCommands::SmartDelete(UINT) {
    CTDocument* document = Doc();
    if (!document)
        return;
    // One delete for the key and for three menu items. It tries the kinds of selection in a fixed
    // order: elements or a time range, then property bars, then animations, then transitions. The
    // first kind found is deleted and the call ends. With a clip and a transition both selected,
    // the first Delete takes the clip and leaves the transition to a later one.
    if (document->HasDeletableSelection()) {
        document->DeleteSelection();
        return;
    }
    CTElement* expanded = nullptr;
    const std::vector<std::shared_ptr<CLayerProperty>> bars = SelectedBars(expanded);
    if (!bars.empty()) {
        // SelectedBars gives a plain pointer. Held turns it into an owning one, which the removal
        // needs, above all while the conflict dialog is open.
        const std::shared_ptr<CTElement> element = Held(expanded);
        if (!element)
            return;
        // Only the first of the selected bars is handed on. It counts as a clip speed when both
        // its class and its type id say so; a bar that passes just one of the two tests takes the
        // filter route.
        if (auto speed = std::dynamic_pointer_cast<CClipSpeedProperty>(bars.front());
            speed && speed->GetType() == kClipSpeedType)
            RemoveClipSpeedBar(element, speed);
        else
            document->RemoveFilterProperty(element, bars.front());
        return;
    }
    AnimationList animations;
    document->CollectAnimations(animations, 1);
    if (!animations.empty()) {
        document->RemoveSelectedAnimations(animations);
        return;
    }
    // Reached only when no element, bar or animation was selected.
    const TransitionList transitions = SelectedTransitions();
    if (!transitions.empty())
        IssueTransitionRemoveCommand(transitions);
}

void CTrackViewerCommands::RemoveClipSpeedBar(const std::shared_ptr<CTElement>& element,
                                              const std::shared_ptr<CClipSpeedProperty>& bar) {
    // The length the clip takes back without the speed, kept to the thousandth of a frame.
    const CTimeStamp duration = bar->GetEnd().Minus(bar->GetBegin());
    // The key counts thousandths of a frame. A bar of 100 frames with factor 2 has the key 100000,
    // which gives 200000 and so a length of 200 frames. A fraction of a thousandth is cut off:
    // 33333 times 1.5 is 49999.5 and becomes 49999, so rounding never makes the clip longer than
    // the product.
    const double thousandths = static_cast<double>(duration.Key()) * bar->m_speedFactor;
    const CTimeStamp length =
        CTimeStamp::FromKey(static_cast<std::int64_t>(std::floor(thousandths)), duration.rate);
    CTDocument* document = Doc();
    // With enough room no question is needed and the removal runs without a conflict option.
    if (bar->HasRoomFor(length)) {
        document->RemoveSelectedClipSpeed(element, bar, 0, 1);
        return;
    }
    auto* frame = dynamic_cast<ITimelineFrame*>(CTrackViewer::Frame());
    // Only the frame can show the conflict dialog. Without it the speed stays on the clip, because
    // removing it unasked could run into the following clip.
    if (!frame) {
        LogWarning("timeline", "no main frame to settle the clip-speed removal of clip %d",
                   element->GetID());
        return;
    }
    // The dialog writes the user's choice here. Any answer other than OK leaves the clip
    // unchanged; on OK the choice goes to the document, with the argument before it set to 1 to
    // mark a settled conflict.
    int option = 0;
    if (frame->ShowClipSpeedConflictDlg(&option) != IDOK)
        return;
    document->RemoveSelectedClipSpeed(element, bar, 1, option);
}

bool CTrackViewerCommands::HasSelectedTransitions() const {
    return !SelectedTransitions().empty();
}

bool CTrackViewerCommands::CanDeleteBar() const {
    CTElement* expanded = nullptr;
    // Has to be a statement of its own ahead of the return: SelectedBars sets expanded as it runs.
    // Called at the end of the condition below, it would come too late, since expanded would be
    // tested while still null and the answer would always be false.
    const bool anyBar = !SelectedBars(expanded).empty();
    return expanded && !expanded->IsLocked() && expanded->IsEnabled() && anyBar;
}

// --- properties, filters and property rows ----------------------------------------------------

void CTrackViewerCommands::ToggleProperties(UINT) {
    // Stays 0, which means hidden, if the options callback does not run.
    int shown = 0;
    WithOptionsGroup<CGenericOptions>(&COptions::GetGenericOptions,
                                      [&](CGenericOptions& o) { shown = o.showPropertyWnd; });
    // The pressed state the pane is about to take; the frame toggles the option and the pane.
    CWnd* frame = CTrackViewer::Frame();
    // The button is set to the opposite of the option as it is now: shown 1 gives 0, shown 0 gives
    // 1. The option must be read before the message is posted, because the frame flips it when it
    // handles that message.
    if (auto* timelineFrame = dynamic_cast<ITimelineFrame*>(frame))
        timelineFrame->SetPropertiesButtonHighlighted(shown ? 0 : 1);
    if (frame)
        frame->PostMessage(kMsgTogglePropertyPane);
}

void CTrackViewerCommands::CopyProperties(UINT) {
    if (CTDocument* document = Doc())
        document->CopyProperties();
    PostDocumentChanged();
}

bool CTrackViewerCommands::CanCopyProperties() const {
    // As in CanDelete, the clicked element proves the document; what can be copied is then decided
    // by the document's selection.
    return IsMenuElementEditable() && Doc()->CanCopyProperties();
}

void CTrackViewerCommands::PasteProperties(UINT) {
    if (CTDocument* document = Doc())
        document->PasteProperties();
}

bool CTrackViewerCommands::CanPasteProperties() const {
    return IsMenuElementEditable() && Doc()->CanPasteProperties();
}

void CTrackViewerCommands::ToggleRows(UINT) {
    CTDocument* document = Doc();
    if (!document)
        return;
    CTContainer::ElementList withLayers;
    // The outcome depends on how many elements are collected. With none nothing happens. With a
    // single one its rows toggle, and other open rows in the document close. With two or more the
    // rows are closed and none is opened.
    document->CollectElementsWithLayers(withLayers);
    if (withLayers.empty())
        return;
    // Read before the document closes its rows. Afterwards the answer would be 0 each time, and an
    // open element would open again and never close.
    const int wasExpanded = withLayers.size() == 1 && withLayers.front()->ArePropertyRowsExpanded();
    document->SetPropertyRowsExpanded(0);
    if (withLayers.size() == 1)
        withLayers.front()->SetPropertyRowsExpanded(wasExpanded ? 0 : 1);
    // Open rows take up space, so the positions are computed anew before the repaint that uses
    // them.
    m_viewer.LayoutDocument();
    m_viewer.CWnd::Invalidate(TRUE);
}

bool CTrackViewerCommands::CanToggleRows() const {
    const std::shared_ptr<CTElement> element = MenuElement();
    // The key for the same handler has no test. There the empty list in ToggleRows takes care of a
    // selection without layers.
    return element && element->IsEditable() && element->IsSelected() &&
           element->HasPropertyLayers();
}

// --- audio
// -----------------------------------------------------------------------------------------

void CTrackViewerCommands::EditAudio(UINT) {
    if (CTDocument* document = Doc())
        document->EditAudio();
}

void CTrackViewerCommands::SeparateAudio(UINT) {
    if (CTDocument* document = Doc())
        document->SeparateAudioFromVideo();
}

bool CTrackViewerCommands::CanEditVideoAudio() const {
    // Looks at the document's selection and not at the clicked element. It decides for editing as
    // well as for separating the sound.
    const CTDocument* document = Doc();
    return document && document->HasSelectedVideoWithSound();
}

void CTrackViewerCommands::RemoveAudio(UINT) {
    // The document is given no element. The lookup only makes sure that the clip which was
    // right-clicked still exists.
    if (CTDocument* document = Doc(); document && MenuElement())
        document->RemoveAudioFromVideo();
}

bool CTrackViewerCommands::CanRemoveAudio() const {
    const std::shared_ptr<CTElement> element = MenuElement();
    return element && element->IsEditable() && element->IsSelected() && element->HasAudio();
}

void CTrackViewerCommands::AddAudioPoint(UINT) {
    CTDocument* document = Doc();
    const std::shared_ptr<CTElement> element = MenuElement();
    // The menu test asks only for an editable, selected element, so sound and envelope editing are
    // checked here. The cast of a null pointer gives null, which covers a missing menu element and
    // one that is not an audio stream.
    auto* stream = dynamic_cast<CTAudioStream*>(element.get());
    if (!document || !stream || !stream->HasAudio() || !stream->IsEnvelopeEditing())
        return;
    // AddAudioControlPoint gets the element but no position, so the clicked point has to be left
    // with the stream beforehand.
    stream->SetLastMenuPoint(m_viewer.m_rightClickPoint);
    document->AddAudioControlPoint(element);
}

void CTrackViewerCommands::DeleteAudioPoints(UINT) {
    // Both steps are needed: the document carries out the change, and the element must still
    // belong to it.
    if (CTDocument* document = Doc())
        if (const std::shared_ptr<CTElement> element = MenuElement())
            document->RemoveSelectedControlPoints(element);
}

void CTrackViewerCommands::RemoveAllAudioPoints(UINT) {
    if (CTDocument* document = Doc())
        if (const std::shared_ptr<CTElement> element = MenuElement())
            document->RemoveAllControlPoints(element);
}

bool CTrackViewerCommands::HasAudioPoints() const {
    const std::shared_ptr<CTElement> element = MenuElement();
    return element && element->HasAudioControlPoints();
}

// --- clip speed, freeze frames and durations ---------------------------------------------------

void CTrackViewerCommands::AddClipSpeed(UINT) {
    if (CTDocument* document = Doc())
        document->AddClipSpeed(nullptr, 1);
}

bool CTrackViewerCommands::CanAddClipSpeed() const {
    const CTDocument* document = Doc();
    return document && document->CanAddClipSpeed();
}

void CTrackViewerCommands::RemoveClipSpeed(UINT) {
    if (CTDocument* document = Doc(); document && MenuElement())
        document->RemoveClipSpeeds();
}

bool CTrackViewerCommands::CanRemoveClipSpeed() const {
    const std::shared_ptr<CTElement> element = MenuElement();
    // An element may have no controller; it then has no clip speed and the item stays disabled.
    const CPropertyController* controller = element ? element->GetPropertyController() : nullptr;
    return element && element->IsEditable() && controller && controller->FindClipSpeedProperty();
}

void CTrackViewerCommands::FreezeFrame(UINT) {
    CTDocument* document = Doc();
    if (!document)
        return;
    // The document fills this list with the freeze frames it has made. They are already in place
    // when the duration dialog opens, so Cancel there leaves them with the length they were
    // created with. An empty list means that nothing was added, and no dialog appears.
    std::vector<std::shared_ptr<CFreezeFrameProperty>> added;
    document->AddFreezeFrame(added);
    if (!added.empty())
        EditFreezeFrames(added);
}

bool CTrackViewerCommands::CanFreezeFrame() const {
    const CTDocument* document = Doc();
    return document && document->CanAddFreezeFrame();
}

void CTrackViewerCommands::StopEnvelopeEditing(CTElement& element) {
    // Called ahead of the removal and the duration dialog. An element without sound, one that is
    // not an audio stream and one without an audio property are left alone.
    if (!element.HasAudio())
        return;
    if (auto* stream = dynamic_cast<CTAudioStream*>(&element))
        if (CAudioProperty* audio = stream->GetAudioProperty())
            audio->SetEnvelopeEditing(0);
}

void CTrackViewerCommands::RemoveFreezeFrame(UINT) {
    CTDocument* document = Doc();
    const std::shared_ptr<CTElement> element = MenuElement();
    if (!document || !element)
        return;
    // Envelope editing must end before the freeze frame goes. The x of the click, in content
    // coordinates, then decides which freeze frame is meant.
    StopEnvelopeEditing(*element);
    document->RemoveFreezeFrameAt(element, m_viewer.m_rightClickPoint.x);
}

bool CTrackViewerCommands::HasFreezeFrameAtPoint() const {
    const std::shared_ptr<CTElement> element = MenuElement();
    return element && element->IsEditable() &&
           element->HasFreezeFrameAtX(m_viewer.m_rightClickPoint.x);
}

void CTrackViewerCommands::FreezeFrameDuration(UINT) {
    const std::shared_ptr<CTElement> element = MenuElement();
    if (!element)
        return;
    StopEnvelopeEditing(*element);
    // The click may no longer be on a freeze frame, since the clip can have changed after the menu
    // opened; no dialog appears then.
    if (auto frame = element->FindFreezeFrameAtX(m_viewer.m_rightClickPoint.x))
        EditFreezeFrames({frame});
}

void CTrackViewerCommands::RemoveAllFreezeFrames(UINT) {
    if (CTDocument* document = Doc(); document && MenuElement())
        document->RemoveAllFreezeFrames();
}

bool CTrackViewerCommands::CanRemoveAllFreezeFrames() const {
    const CTDocument* document = Doc();
    return document && document->CanRemoveAllFreezeFrames();
}

void CTrackViewerCommands::EditFreezeFrames(
    const std::vector<std::shared_ptr<CFreezeFrameProperty>>& frames) {
    const CTDocument* document = Doc();
    if (!document || frames.empty())
        return;
    int mixed = 0;
    CTimeStamp duration, minimum, maximum;
    // The document fills in the last four arguments: whether the lengths are mixed, the length to
    // start with and the two limits. They have to be known before the dialog is built from them.
    document->EditFreezeFrameDuration(frames, mixed, duration, minimum, maximum);
    CDurationSettingDlg dialog(mixed, duration, minimum, maximum, &m_viewer);
    // Has to be set before DoModal, which does not return until the dialog is closed.
    dialog.SetFreezeFrameMode(1);
    if (dialog.DoModal() == IDOK)
        IssueAdjustFreezeFramePropertiesDurationCommand(frames, dialog.GetResultDuration());
}

void CTrackViewerCommands::Duration(UINT) {
    const CTDocument* document = Doc();
    const std::shared_ptr<CTElement> element = MenuElement();
    // The clicked element gives the dialog its starting length, so it must itself have a length
    // that can be set, whatever else is selected.
    if (!document || !element || !element->HasFreeDuration())
        return;
    CTContainer::ElementList collected;
    // The command applies to the selected clips on all tracks, not only on the clicked one.
    // Selected clips whose length is not free are left out without notice.
    for (const auto& child : document->GetChildren())
        if (const auto* track = dynamic_cast<const CTContainer*>(child.get()))
            for (const auto& clip : track->GetChildren())
                if (clip->IsSelected() && clip->HasFreeDuration())
                    collected.push_back(clip);
    if (collected.empty())
        return;
    const CTimeStamp initial = element->GetEnd().Minus(element->GetBegin());
    const CTimeStamp minimum = CTimeStamp::OneFrame();
    // The largest gap: the duration command stops each clip at its own successor.
    CTimeStamp maximum;
    int mixed = 0;
    for (const auto& clip : collected) {
        const std::shared_ptr<CTElement> next = clip->GetNextSibling();
        // Room is measured from the start of the clip to the start of its successor, so it
        // includes the present length. With one clip at 0 s followed at 10 s and another at 20 s
        // followed at 25 s, the rooms are 10 s and 5 s, and the dialog allows up to 10 s. A clip
        // without a successor raises the limit to six hours.
        const CTimeStamp room =
            next ? next->GetBegin().Minus(clip->GetBegin()) : CTimeStamp(kLongestDuration, 0);
        if (maximum.IsBefore(room))
            maximum = room;
        // Each clip is compared with the clicked one. Lengths of 5, 5 and 8 seconds with a clicked
        // clip of 5 make the set mixed, and one differing clip is enough.
        if (!CDurationSettingDlg::IsSameLength(clip->GetEnd().Minus(clip->GetBegin()), initial))
            mixed = 1;
    }
    CDurationSettingDlg dialog(mixed, initial, minimum, maximum, &m_viewer);
    if (dialog.DoModal() == IDOK)
        IssueAdjustDurationCommand(collected, dialog.GetResultDuration());
}

// --- captions ----------------------------------------------------------------------------------

void CTrackViewerCommands::EditCaption(UINT) {
    CTDocument* document = Doc();
    // Null when the menu element is gone or is not a caption, because casting an empty pointer
    // gives an empty one.
    const auto caption = std::dynamic_pointer_cast<CTCaption>(MenuElement());
    if (!document || !caption)
        return;
    // The handles standing on the playhead go with it.
    document->UpdateStackedHandles();
    // The handles are brought up to date before this move, and the snap points are rebuilt after
    // it. The text edit starts last, when the playhead already stands at the caption's list time.
    document->SetPlayheadTime(caption->GetListTime());
    document->RebuildSnapPoints();
    document->BeginCaptionTextEdit(nullptr);
}

bool CTrackViewerCommands::CanEditCaption() const {
    const auto caption = std::dynamic_pointer_cast<CTCaption>(MenuElement());
    return caption && caption->IsEditable() && caption->IsSelected() && caption->IsListed();
}

void CTrackViewerCommands::ClearCaption(UINT) {
    // Goes straight to the caption, without a call on the document.
    if (const auto caption = std::dynamic_pointer_cast<CTCaption>(MenuElement()))
        caption->ClearText();
}

bool CTrackViewerCommands::CanClearCaption() const {
    // Unlike editing, clearing does not ask whether the caption is listed.
    const std::shared_ptr<CTElement> element = MenuElement();
    return element && element->IsEditable() && element->GetType() == kElementCaption &&
           element->IsSelected();
}

// --- the Remove sub-menu ---------------------------------------------------------------------

void CTrackViewerCommands::RemoveAll(UINT id) {
    CTDocument* document = Doc();
    if (!document)
        return;
    // Each case names one operation on the document, which gets no element from here. An id that
    // is not listed does nothing.
    switch (id) {
    case kCmdRemoveAllTransitions:
        document->RemoveAllTransitions();
        break;
    case kCmdRemoveAllFilters:
        document->RemoveAllFilters();
        break;
    case kCmdRemoveAllLayers:
        document->RemoveAllLayers();
        break;
    case kCmdRemoveAllBehaviors:
        document->RemoveBehaviorsFromSelection();
        break;
    case kCmdRemoveAllAnimations:
        document->RemoveAllAnimations();
        break;
    default:
        break;
    }
}

bool CTrackViewerCommands::CanRemoveAllTransitions() const {
    // The clicked element must be editable, and the document must then find something to remove.
    // The four tests that follow work the same way, each with its own question to the document.
    return IsMenuElementEditable() && Doc()->CanRemoveAllTransitions();
}

bool CTrackViewerCommands::CanRemoveAllFilters() const {
    return IsMenuElementEditable() && Doc()->CanRemoveAllFilters();
}

bool CTrackViewerCommands::CanRemoveAllLayers() const {
    return IsMenuElementEditable() && Doc()->CanRemoveAllLayers();
}

bool CTrackViewerCommands::CanRemoveAllBehaviors() const {
    return IsMenuElementEditable() && Doc()->CanRemoveAllBehaviors();
}

bool CTrackViewerCommands::CanRemoveAllAnimations() const {
    return IsMenuElementEditable() && Doc()->CanRemoveAllAnimations();
}

// --- the animation and time-selection menus ------------------------------------------------------

void CTrackViewerCommands::CutAnimations(UINT) {
    if (CTDocument* document = Doc())
        document->CutAnimations();
}

void CTrackViewerCommands::CopyAnimations(UINT) {
    // The message to the frame goes out even without a document, as it does after copying
    // properties.
    if (CTDocument* document = Doc())
        document->CopyAnimations();
    PostDocumentChanged();
}

void CTrackViewerCommands::SetEasing(UINT id) {
    CTDocument* document = Doc();
    if (!document || !MenuElement())
        return;
    // Automatic easing is the starting value, so its id needs no case of its own and falls through
    // the default.
    int easing = kEasingAuto;
    switch (id) {
    case kCmdEasingExponential:
        easing = kEasingExponentialInOut;
        break;
    case kCmdEasingLinear:
        easing = kEasingLinear;
        break;
    case kCmdEasingSpring:
        easing = kEasingSpring;
        break;
    case kCmdEasingBounce:
        easing = kEasingBounce;
        break;
    default:
        break;
    }
    // Neither the element nor the property is passed: the document decides which animations get
    // the easing. The menu element is only required to exist still.
    document->SetAnimationEasing(easing);
}

bool CTrackViewerCommands::IsMenuPropertySelected() const {
    // The viewer shares ownership of the property, so it can be asked even after a command has
    // taken it off its element.
    return m_viewer.m_menuProperty && m_viewer.m_menuProperty->IsSelected();
}

void CTrackViewerCommands::InsertTime(UINT) {
    if (CTDocument* document = Doc())
        document->InsertTime();
}

void CTrackViewerCommands::Deselect(UINT) {
    if (CTDocument* document = Doc())
        document->ClearSelection();
    PostDocumentChanged();
}

void CTrackViewerCommands::ProduceSelection(UINT) {
    // The cast gives null both without a frame and with a frame that does not implement the
    // interface; the command then does nothing.
    if (auto* frame = dynamic_cast<ITimelineFrame*>(CTrackViewer::Frame()))
        frame->StartProduce(1);
}
