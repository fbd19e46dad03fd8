// The document's clipboards: animation ranges, clips and the look of a clip, and the commands
// that remove every transition, filter, layer, behaviour or animation of the selected clips.
#include "controls/CustomTooltipWnd.h"
#include "controls/DpiScale.h"
#include "document/ElementTypes.h"
#include "document/TDocument.h"
#include "document/TTrack.h"
#include "document/Timeline.h"
#include "document/TimelineItems.h"
#include "document/TrackViewerLink.h"
#include "editing/AnimationCommands.h"
#include "editing/CopyPasteController.h"
#include "editing/FilterLayerCommands.h"
#include "editing/PastePropertiesCommand.h"
#include "editing/TransitionCommands.h"
#include "platform/mfc/WinApp.h"
#include "platform/win/Log.h"
#include "properties/AnimationProperty.h"
#include "properties/AnimationPropertyController.h"
#include "properties/ImageProperty.h"
#include "properties/PropertyController.h"
#include "properties/PropertyTypes.h"
#include "shell/MultiLanguage.h"

namespace {

using ElementList = CTContainer::ElementList;

// The key finds the translated text, and the English text is handed along with it to the lookup.
// Width and height are unscaled and are multiplied for the screen in ShowTip.
struct AnimationTip {
    const wchar_t* key;
    const wchar_t* english;
    int width;
    int height;
};

constexpr AnimationTip kMultiSelectCopy{
    L"IDS_ANIMATION_TOOLTIP_MULTISELECT_COPY",
    L"To copy multiple animations, they must be on the same clip.", 445, 85};
constexpr AnimationTip kNoTargetClip{
    L"IDS_ANIMATION_TOOLTIP_NON_ELEMENT",
    L"To paste animation, select desired media clip and place playhead where animation will end. "
    L"Press CTRL + V or click the Paste icon.",
    445, 110};
constexpr AnimationTip kNonVisual{L"IDS_ANIMATION_TOOLTIP_PASTE_NON_VISUAL",
                                  L"Animations cannot be pasted on non-visual media.", 445, 85};
constexpr AnimationTip kTooLong{
    L"IDS_ANIMATION_TOOLTIP_PASTE_TOO_LONG",
    L"The animation being pasted is too long to fit in current position.", 400, 85};

// Only images and videos count. Any other kind of clip makes PasteAnimations show the non-visual
// tip.
bool IsVisualClip(const CTElement& element) {
    return element.GetType() == kElementImage || element.GetType() == kElementVideo;
}

// A detached copy of the range, or one owned by the controller: same kind, times, easing and
// key values.
std::shared_ptr<CAnimationProperty> CopyOfRange(const CAnimationProperty& range,
                                                CPropertyController* controller) {
    // The kind has to be given at creation, and CopyFrom fills in the rest. A null controller
    // gives the detached copy kept on the clipboard, while a clip's controller gives one ready to
    // paste. The result is null if creation fails.
    auto copy = std::dynamic_pointer_cast<CAnimationProperty>(
        CPropertyController::CreateProperty(controller, kAnimationPropertyType, range.GetKind()));
    if (copy)
        copy->CopyFrom(&range);
    return copy;
}

} // namespace

// Expects width and height already scaled for the screen. The rectangle is worked out in the track
// view's client coordinates and turned into screen coordinates just before the balloon is made.
void CTDocument::ShowAnimationTooltip(const CString& text, int width, int height) {
    const CTrackViewerLink* view = GetView();
    const HWND window = view ? view->GetWindowHandle() : nullptr;
    if (!window) {
        LogError("editing", "animation warning: no track view window to point from");
        return;
    }
    // The balloon's tail tip stands on the playhead, just above the track area.
    const int tailOffset = CDpiScale::ScaleXByStep(7);
    const int tailWidth = CDpiScale::ScaleXByStep(16);
    // The scroll offset is taken off because the timeline's pixel counts from its start and the
    // window shows a scrolled part of it.
    const int x =
        CTimeline::GetInstance().GetCurrentUnit().TimeToPixel(GetPlayhead()->GetTime()) - m_scrollX;
    CRect rect;
    // Puts the middle of the tail on x. With x at 200, a tail 16 wide and an offset of 7, left is
    // 200 - 8 - 7 = 185, so the tail runs from 192 to 208.
    rect.left = x - tailWidth / 2 - tailOffset;
    rect.right = rect.left + width;
    rect.bottom = CDpiScale::ScaleYByStep(5);
    // The top is normally negative, as the balloon stands above the client area. With bottom 5 and
    // height 85 it is -80, which the conversion to screen coordinates accepts.
    rect.top = rect.bottom - height;
    POINT topLeft{rect.left, rect.top};
    POINT bottomRight{rect.right, rect.bottom};
    ::ClientToScreen(window, &topLeft);
    ::ClientToScreen(window, &bottomRight);

    // The balloon sits in one shared cell, so a second tip shown in the same action takes the
    // place of the first.
    CCustomTooltipWnd& balloon = RecreateCustomTooltip(SharedCustomTooltipCell());
    balloon.hasTail = 1;
    balloon.tailVertical = 1;
    balloon.tailAtTop = 0;
    balloon.tailOffset = tailOffset;
    balloon.tailWidth = tailWidth;
    balloon.tailHeight = CDpiScale::ScaleYByStep(11);
    balloon.SetWarningStyle();
    balloon.text = text;
    if (balloon.Create(CRect(topLeft.x, topLeft.y, bottomRight.x, bottomRight.y), AfxGetMainWnd()))
        balloon.ShowTip();
}

namespace {

void ShowTip(CTDocument& document, const AnimationTip& tip) {
    const CString text = GetMultiLanguage()->GetString(L"AnimationTooltip", tip.key, tip.english);
    document.ShowAnimationTooltip(text, CDpiScale::ScaleXByStep(tip.width),
                                  CDpiScale::ScaleYByStep(tip.height));
}

} // namespace

// --- animations -------------------------------------------------------------------------------

bool CTDocument::CopyAnimations() {
    // Copies the selected ranges to the document's own clipboard. The result is true once that
    // clipboard has been refilled, which CutAnimations relies on before it removes anything.
    AnimationList selected;
    CollectAnimations(selected, 1);
    if (selected.empty())
        return false;
    const CPropertyController* owner = selected.front()->GetOwner();
    // The ranges must share one owner. This is checked before anything is cleared, so a refused
    // copy leaves the earlier clipboard as it was.
    for (const auto& range : selected) {
        if (range->GetOwner() != owner) {
            ShowTip(*this, kMultiSelectCopy);
            return false;
        }
    }
    m_animationClipboard.clear();
    // The clip clipboard is emptied along with the old ranges, so that a later paste finds the
    // animations and not clips copied earlier.
    if (m_copyPaste)
        m_copyPaste->ResetClipboard();
    for (const auto& range : selected)
        if (auto copy = CopyOfRange(*range, nullptr))
            m_animationClipboard.push_back(std::move(copy));
    return true;
}

void CTDocument::CutAnimations() {
    // Collected before the copy, with the same arguments CopyAnimations uses, so the ranges
    // removed are those that were copied.
    AnimationList selected;
    CollectAnimations(selected, 1);
    // Only what the copy took goes: a refused copy leaves the ranges where they are.
    if (selected.empty() || !CopyAnimations())
        return;
    RemoveSelectedAnimations(selected);
}

// Narrows the selection in steps: visual clips, then those under the playhead, then those with
// room for the ranges. Each step that loses clips shows a tip, and what is left is pasted with one
// command.
void CTDocument::PasteAnimations() {
    ElementList clips;
    CollectSelected(clips);
    if (clips.empty()) {
        ShowTip(*this, kNoTargetClip);
        return;
    }
    const CTimeStamp t = GetPlayhead()->GetTime();
    ElementList underPlayhead;
    size_t visual = 0;
    for (const auto& clip : clips) {
        if (!IsVisualClip(*clip))
            continue;
        ++visual;
        // Both ends count as under the playhead: a clip from 4 to 9 is accepted with the playhead
        // at 4 and at 9.
        if (!clip->GetBegin().IsAfter(t) && !clip->GetEnd().IsBefore(t))
            underPlayhead.push_back(clip);
    }
    if (underPlayhead.empty()) {
        // If the whole selection is visual, the playhead is what is out of place. Otherwise the
        // tip names the non-visual clips as the reason.
        ShowTip(*this, visual == clips.size() ? kNoTargetClip : kNonVisual);
        return;
    }
    // A mixed selection is not refused. The tip is shown and the visual clips under the playhead
    // go on.
    if (visual < clips.size())
        ShowTip(*this, kNonVisual);

    ElementList fitting;
    for (const auto& clip : underPlayhead) {
        const CPropertyController* controller = clip->GetPropertyController();
        const CAnimationPropertyController* ranges =
            controller ? controller->GetAnimationController() : nullptr;
        // The copied ranges are tested as one set, so a clip takes all of them or is left out. A
        // clip without an animation controller is left out too.
        if (ranges && ranges->CanPasteAt(m_animationClipboard, t))
            fitting.push_back(clip);
    }
    if (fitting.size() < underPlayhead.size())
        ShowTip(*this, kTooLong);

    // Each clip needs copies of its own, owned by its controller. Two clips and three copied
    // ranges give up to six new ranges, grouped by clip.
    AnimationList pasted;
    for (const auto& clip : fitting)
        for (const auto& copied : m_animationClipboard)
            if (auto range = CopyOfRange(*copied, clip->GetPropertyController()))
                pasted.push_back(std::move(range));
    if (!pasted.empty())
        IssueAnimationPasteCommand(std::move(fitting), std::move(pasted), t);
}

// --- clips ------------------------------------------------------------------------------------

void CTDocument::PasteElements(int atPoint, const std::shared_ptr<CTTrack>& track, int x) {
    // Copied animations take precedence over copied clips. The arguments are then unused, as
    // PasteAnimations works from the selection and the playhead.
    if (!m_animationClipboard.empty()) {
        PasteAnimations();
        return;
    }
    const CTDocument* clipboard = m_copyPaste ? m_copyPaste->GetClipboardDocument() : nullptr;
    if (!clipboard || clipboard->GetChildCount() == 0)
        return;
    CTimeStamp t = GetPlayhead()->GetTime();
    // Without a point, the paste goes to the playhead's time on the last track. With a point, both
    // are replaced by the pixel's time and the track given.
    int target = GetChildCount() - 1;
    if (atPoint) {
        CTimeline::GetInstance().GetCurrentUnit().PixelToTime(t, x, 1);
        target = track ? IndexOfChild(track.get()) : -1;
    }
    // Covers a document without tracks, a point on no track, and a track that is not a child of
    // this document.
    if (target < 0)
        return;
    // The clipboard document found above came from m_copyPaste, so the pointer cannot be null
    // here.
    m_copyPaste->Paste(t, target);
}

// --- the look of a clip -----------------------------------------------------------------------

void CTDocument::CopyProperties() {
    // A new copy every time, so an earlier one is gone even when this one copies nothing.
    m_copiedImageProperty = std::dynamic_pointer_cast<CImageProperty>(
        CPropertyController::CreateProperty(nullptr, kImagePropertyType, -1));
    ElementList selected;
    CollectSelected(selected);
    if (selected.empty())
        return;
    // The first selected clip alone is the source, however many are selected.
    const CPropertyController* controller = selected.front()->GetPropertyController();
    if (!controller)
        return;
    if (const auto image = controller->GetImagePropertyAtPlayhead(); image && m_copiedImageProperty)
        CopyTransformSet(*m_copiedImageProperty, *image);
    // Taken even when the clip has no image property at the playhead, so the blend mode does not
    // depend on the transform being copied.
    m_copiedBlendMode = controller->GetBlendMode();
}

void CTDocument::PasteProperties() {
    // Before any copy there is no look to paste, and defaults would overwrite the clips' own.
    if (!m_copiedImageProperty)
        return;
    ElementList selected;
    CollectSelected(selected);
    ElementList targets;
    for (const auto& element : selected) {
        const CPropertyController* controller = element->GetPropertyController();
        // A clip with no image property at the playhead has nothing to receive the look, so it is
        // not handed to the command.
        if (controller && controller->GetImagePropertyAtPlayhead())
            targets.push_back(element);
    }
    if (!targets.empty())
        IssuePastePropertiesCommand(targets, m_copiedImageProperty.get(), m_copiedBlendMode);
}

// --- remove-all commands ----------------------------------------------------------------------

void CTDocument::RemoveAllTransitions() {
    ElementList selected;
    CollectSelected(selected);
    TransitionList transitions;
    // Gathers the transitions of the whole selection in one list, so they are removed by a single
    // command.
    for (const auto& element : selected)
        element->CollectTransitions(transitions, 0);
    if (!transitions.empty())
        IssueTransitionRemoveCommand(transitions);
}

void CTDocument::RemoveAllFilters() {
    // Has to come before the selection is collected, so that the clips are read from tracks
    // already in order of begin. It runs even if no filter is found.
    SortTrackChildrenByBegin();
    ElementList selected;
    CollectSelected(selected);
    bool anyFilter = false;
    for (const auto& element : selected) {
        const CPropertyController* controller = element->GetPropertyController();
        anyFilter = anyFilter || (controller && controller->CountFilterLayers() > 0);
    }
    // One clip with a filter is enough, and the command then gets the whole selection, including
    // clips without filters.
    if (anyFilter)
        IssueRemoveAllFilterPropertiesCommand(selected);
}

void CTDocument::RemoveAllLayers() {
    ElementList selected;
    CollectSelected(selected);
    std::vector<std::shared_ptr<CLayerProperty>> properties;
    bool anyLayer = false;
    for (const auto& element : selected) {
        if (const CPropertyController* controller = element->GetPropertyController()) {
            controller->CollectLayerProperties(properties);
            anyLayer = anyLayer || controller->HasPropertyLayers();
        }
    }
    // The command is told whether a clip speed is among the collected layers. One such property
    // anywhere in the selection sets the flag for the whole command.
    int hasSpeed = 0;
    for (const auto& property : properties)
        if (property && property->GetType() == kClipSpeedType)
            hasSpeed = 1;
    if (anyLayer)
        IssueRemoveAllLayerPropertiesCommand(selected, hasSpeed);
}

void CTDocument::RemoveBehaviorsFromSelection() {
    ElementList selected;
    CollectSelected(selected);
    for (const auto& element : selected) {
        const CPropertyController* controller = element->GetPropertyController();
        if (controller && controller->GetBehaviorProperty()) {
            // The first behaviour found proves there is something to remove. The call covers the
            // whole selection, so the return keeps it from running again for the next clip.
            RemoveBehaviorsOf(selected);
            return;
        }
    }
}

void CTDocument::RemoveAllAnimations() {
    ElementList selected;
    CollectSelected(selected);
    AnimationList ranges;
    for (const auto& element : selected) {
        const CPropertyController* controller = element->GetPropertyController();
        // The ranges of all selected clips go into one list, whether or not the ranges themselves
        // are selected, and are removed in one call.
        if (const CAnimationPropertyController* animations =
                controller ? controller->GetAnimationController() : nullptr)
            animations->GetAnimations(ranges, false);
    }
    RemoveSelectedAnimations(ranges);
}
