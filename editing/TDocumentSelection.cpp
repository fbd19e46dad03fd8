// Freeze-frame limits, neighbour selection and the selection operations of the canvas, the
// caption tools and the track viewer.
#include "document/TCaption.h"
#include "document/TDocument.h"
#include "document/TimelineItems.h"
#include "document/TrackViewerLink.h"
#include "properties/FreezeFrameProperty.h"
#include "properties/PropertyController.h"

#include <algorithm>

namespace {

const CTimeStamp kLongestFreezeFrame(60, 0);

// The longest the freeze frame may become: its own length plus the gap to the next clip, or
// a minute at the end of its track.
CTimeStamp FreezeFrameRoom(const CFreezeFrameProperty& frame, const CTimeStamp& length) {
    // The property reaches its clip through the controller. If either link is null there is no
    // neighbour to measure, and the one-minute limit applies.
    const CPropertyController* controller = frame.GetOwner();
    const CTElement* element = controller ? controller->GetOwner() : nullptr;
    const std::shared_ptr<CTElement> next = element ? element->GetNextSibling() : nullptr;
    if (!next)
        return kLongestFreezeFrame;
    // A frame from 10 s to 13 s with the next clip at 15 s gets 15 - 13 + 3 = 5 s. A non-null next
    // implies a non-null element here.
    return next->GetBegin().Minus(element->GetEnd()).Plus(length);
}

} // namespace

// Reduces several freeze frames to one editable value: the shortest length, and the smallest room,
// so that the maximum fits every frame counted. With an empty list or a null first entry, duration
// and maximum keep what the caller passed in.
void CTDocument::EditFreezeFrameDuration(
    const std::vector<std::shared_ptr<CFreezeFrameProperty>>& frames, int& mixed,
    CTimeStamp& duration, CTimeStamp& minimum, CTimeStamp& maximum) const {
    mixed = 0;
    minimum = CTimeStamp::OneFrame();
    if (frames.empty() || !frames.front())
        return;
    duration = frames.front()->GetEnd().Minus(frames.front()->GetBegin());
    maximum = FreezeFrameRoom(*frames.front(), duration);
    for (size_t i = 1; i < frames.size(); ++i) {
        if (!frames[i])
            continue;
        const CTimeStamp d = frames[i]->GetEnd().Minus(frames[i]->GetBegin());
        // duration may already have shrunk, yet mixed is still right: up to the first differing
        // length it equals the front frame's, so that difference is caught. Lengths 3, 3 and 5 s
        // set mixed at the third.
        if (!(d == duration))
            mixed = 1;
        if (duration.IsAfter(d))
            duration = d;
        const CTimeStamp room = FreezeFrameRoom(*frames[i], d);
        if (maximum.IsAfter(room))
            maximum = room;
    }
}

// Works track by track and extends the selection to everything on the chosen side, not just the
// adjacent clip. With clips beginning at 0, 4, 8 and 12 s and the one at 8 selected, preceding
// adds those at 0 and 4, otherwise the one at 12 is added. Tracks without a selected clip stay as
// they are.
void CTDocument::SelectNeighbourMedia(int preceding) {
    for (const auto& child : m_children) {
        const auto track = DynamicCastToContainer(child);
        if (!track)
            continue;
        ElementList selected;
        track->CollectSelected(selected);
        if (selected.empty())
            continue;
        std::stable_sort(selected.begin(), selected.end(), [](const auto& a, const auto& b) {
            return a->GetBegin().IsBefore(b->GetBegin());
        });
        // The bound is the outermost selected begin on that side, held as a copy, so clips
        // selected in the loop below do not move it.
        const CTimeStamp b = preceding ? selected.front()->GetBegin() : selected.back()->GetBegin();
        ElementList all;
        track->CollectAllElements(all);
        for (const auto& element : all) {
            const bool beyond =
                preceding ? element->GetBegin().IsBefore(b) : element->GetBegin().IsAfter(b);
            if (beyond && !element->IsSelected()) {
                element->SetSelected(1);
                NotifyElementsChanged(0);
            }
        }
    }
}

// A null element just clears the selection and returns 1. A locked one returns 0 before anything
// is touched, so the earlier selection survives.
int CTDocument::SelectOnly(const std::shared_ptr<CTElement>& element) {
    if (element && element->IsLocked())
        return 0;
    SetSelected(0);
    if (element)
        element->SetSelected(1);
    NotifyElementsChanged(0);
    if (m_view)
        m_view->InvalidateRect(m_view->GetClientRect());
    return 1;
}

bool CTDocument::SelectCanvasElement(const std::shared_ptr<CTElement>& element) {
    return SelectOnly(element) != 0;
}

void CTDocument::ClearSelection() {
    CRect repaint;
    CollapseTimeSelection(repaint, 0, CTimeStamp());
    if (!m_view)
        return;
    const CRect view = m_view->GetClientRect();
    // Only the horizontal extent comes from the collapse; the strip is stretched to the full
    // height of the view. If it has no width it stays empty and nothing is repainted.
    repaint.top = view.top;
    repaint.bottom = view.bottom;
    if (!repaint.IsRectEmpty())
        m_view->InvalidateRect(repaint);
}

// The handles may have been dragged past each other, so the earlier is subtracted from the later:
// left at 7 s and right at 4 s give 3 s. A missing handle gives zero.
void CTDocument::GetSelectionDuration(CTimeStamp& out) const {
    out = CTimeStamp();
    if (!m_leftHandle || !m_rightHandle)
        return;
    const CTimeStamp& left = m_leftHandle->GetTime();
    const CTimeStamp& right = m_rightHandle->GetTime();
    out = left.IsBefore(right) ? right.Minus(left) : left.Minus(right);
}

void CTDocument::ClearCaptionActiveFlags() {
    ElementList all;
    CollectAllElements(all);
    for (const auto& element : all)
        if (auto* caption = dynamic_cast<CTCaption*>(element.get()))
            caption->SetNewMark(0);
}

void CTDocument::DeselectAllCaptions() {
    ElementList all;
    CollectAllElements(all);
    for (const auto& element : all)
        if (element->GetType() == kElementCaption)
            element->SetSelected(0);
}
