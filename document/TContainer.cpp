/*
 * Implements a tree node that keeps its children in order and works mostly by passing calls on to
 * them. State changes, layout and drawing go down the tree, while the collect operations recurse
 * through child containers and append the leaves they meet to one vector handed along. The four
 * methods that add, insert or remove a child take the transition lock, change the list and then
 * raise a counter shared by the containers of the process. Code that keeps an index over the tree
 * compares that counter with the value it stored, so a change of the list has to end with
 * MembershipChanged().
 */
#include "document/TContainer.h"

#include "controls/DpiScale.h"
#include "document/TDocument.h"
#include "platform/mfc/DC.h"
#include "properties/TransitionLock.h"

#include <algorithm>
#include <atomic>
#include <tuple>

// The collect walks ask IsContainer() before they pay for a dynamic cast, so the mark has to be
// set for a container from the start.
CTContainer::CTContainer(CTContainer* parent, CTDocument* document) : CTElement(parent, document) {
    m_isContainer = 1;
}

std::shared_ptr<CTContainer> DynamicCastToContainer(const std::shared_ptr<CTElement>& element) {
    return std::dynamic_pointer_cast<CTContainer>(element);
}

namespace {

// Calls f on every child with an extra reference held for the call, so that a child released
// elsewhere meanwhile stays alive until f returns.
template <typename F>
void ForEachHeld(const CTContainer::ElementList& children, F&& f) {
    // Looping over a copy also keeps the iterators valid when f adds children to the live list or
    // removes them from it.
    const CTContainer::ElementList held = children;
    for (const auto& child : held)
        f(*child);
}

// Calls f on every child container (holding a reference for the call).
template <typename F>
void ForEachChildContainer(const CTContainer::ElementList& children, F&& f) {
    // This loop runs over the live list and holds just the container being visited, so f must not
    // add or remove children of this level.
    for (const auto& child : children)
        if (child->IsContainer())
            if (const auto sub = DynamicCastToContainer(child))
                f(*sub);
}

} // namespace

namespace {

// One counter serves all containers, so a change in one document also makes the indexes of another
// look out of date; that costs a rebuild but gives no wrong answer.
std::atomic<std::uint64_t> g_membershipSerial{0};

// Relaxed order makes the count exact across threads but orders no other memory: a thread that
// sees a new value still needs the lock to read the child lists.
void MembershipChanged() {
    g_membershipSerial.fetch_add(1, std::memory_order_relaxed);
}

} // namespace

std::uint64_t CTContainer::GetMembershipSerial() {
    return g_membershipSerial.load(std::memory_order_relaxed);
}

// The base finds nothing, not even among its own children; a container whose clips are to be found
// by id overrides this.
std::shared_ptr<CTElement> CTContainer::FindChildById(int) const {
    return {};
}

// Leaves held directly by this container are not added, here or in the two walks below. A
// container that holds clips has to add them in its own override.
void CTContainer::CollectPendingTransitionElements(ElementList& out) const {
    ForEachChildContainer(m_children,
                          [&](CTContainer& c) { c.CollectPendingTransitionElements(out); });
}

void CTContainer::CollectTransitionElements(ElementList& out) const {
    ForEachChildContainer(m_children, [&](CTContainer& c) { c.CollectTransitionElements(out); });
}

void CTContainer::CollectAllElements(ElementList& out) const {
    ForEachChildContainer(m_children, [&](CTContainer& c) { c.CollectAllElements(out); });
}

// The container branch comes first, so a container's own selected state is not looked at and it
// does not land in the result itself. The order is depth first, in child order.
void CTContainer::CollectSelected(ElementList& out) const {
    for (const auto& child : m_children) {
        if (child->IsContainer()) {
            if (const auto sub = DynamicCastToContainer(child))
                sub->CollectSelected(out);
        } else if (child->IsSelected()) {
            out.push_back(child);
        }
    }
}

void CTContainer::CollectSelectedContaining(ElementList& out, const CTimeStamp& t,
                                            const CTimeStamp& margin) const {
    for (const auto& child : m_children) {
        if (child->IsContainer()) {
            if (const auto sub = DynamicCastToContainer(child))
                sub->CollectSelectedContaining(out, t, margin);
        } else if (child->IsSelected() && child->ContainsTime(t, margin)) {
            out.push_back(child);
        }
    }
}

// A leaf that is over by t lands in neither list. With t at 100, a clip from 40 to 120 is
// spanning, one from 100 to 150 is after, and one from 40 to 90 is left out.
void CTContainer::CollectAroundTime(ElementList& spanning, ElementList& after,
                                    const CTimeStamp& t) const {
    for (const auto& child : m_children) {
        if (child->IsContainer()) {
            if (const auto sub = DynamicCastToContainer(child))
                sub->CollectAroundTime(spanning, after, t);
        } else if (child->GetBegin().IsBefore(t)) {
            if (child->GetEnd().IsAfter(t))
                spanning.push_back(child);
        } else {
            after.push_back(child);
        }
    }
}

void CTContainer::CollectByType(ElementList& out, int type, int selectedOnly) const {
    for (const auto& child : m_children) {
        if (child->IsContainer()) {
            if (const auto sub = DynamicCastToContainer(child))
                sub->CollectByType(out, type, selectedOnly);
        } else if (child->GetType() == type && (!selectedOnly || child->IsSelected())) {
            out.push_back(child);
        }
    }
}

void CTContainer::CollectByName(const CString& name, ElementList& out) const {
    for (const auto& child : m_children) {
        if (child->IsContainer()) {
            if (const auto sub = DynamicCastToContainer(child))
                sub->CollectByName(name, out);
        } else if (child->NameEquals(name)) {
            out.push_back(child);
        }
    }
}

// Nothing here takes the child out of a container that held it before or checks whether it is
// already in this one; that is up to the caller.
int CTContainer::AddChild(const std::shared_ptr<CTElement>& child) {
    if (!child)
        return 0;
    // Partner searches on other threads walk the child lists.
    const auto lock = LockTransitions();
    // The parent is set under the lock and before the child joins the list, so a walker that takes
    // the same lock does not meet a child with its old parent.
    child->SetParent(this);
    m_children.push_back(child);
    MembershipChanged();
    return 1;
}

// With three children, index 1 puts the new one between the first and the second, while 3 or 7
// puts it at the end.
int CTContainer::InsertChildAt(const std::shared_ptr<CTElement>& child, int index) {
    if (!child || index < 0)
        return 0;
    const auto lock = LockTransitions();
    child->SetParent(this);
    if (index >= GetChildCount())
        m_children.push_back(child);
    else
        m_children.insert(m_children.begin() + index, child);
    MembershipChanged();
    return 1;
}

int CTContainer::RemoveChildAt(int index) {
    if (index < 0 || index >= GetChildCount())
        return 0;
    const auto lock = LockTransitions();
    // This drops the list's reference, which may be the last one. A caller that still needs the
    // child gets it with GetChildAt first.
    m_children.erase(m_children.begin() + index);
    MembershipChanged();
    return 1;
}

// The match is by object, not by id. A child that is not here gives 0 and leaves the counter
// alone, so indexes stay valid.
int CTContainer::RemoveChild(const std::shared_ptr<CTElement>& child) {
    if (!child)
        return 0;
    const auto found = std::find(m_children.begin(), m_children.end(), child);
    if (found == m_children.end())
        return 0;
    const auto lock = LockTransitions();
    m_children.erase(found);
    MembershipChanged();
    return 1;
}

std::shared_ptr<CTElement> CTContainer::GetChildAt(int index) const {
    if (index < 0 || index >= GetChildCount())
        return {};
    return m_children[static_cast<size_t>(index)];
}

int CTContainer::IndexOfChild(const CTElement* child) const {
    for (size_t i = 0; i < m_children.size(); ++i)
        if (m_children[i].get() == child)
            return static_cast<int>(i);
    return -1;
}

// An empty result means either that the element is the last child or that its id is unknown here;
// the caller cannot tell the two apart.
std::shared_ptr<CTElement> CTContainer::GetNextChild(const CTElement* element) const {
    if (!element)
        return {};
    for (size_t i = 0; i < m_children.size(); ++i)
        if (m_children[i]->GetID() == element->GetID())
            return i + 1 < m_children.size() ? m_children[i + 1] : nullptr;
    return {};
}

std::shared_ptr<CTElement> CTContainer::GetPreviousChild(const CTElement* element) const {
    if (!element)
        return {};
    for (size_t i = 0; i < m_children.size(); ++i)
        if (m_children[i]->GetID() == element->GetID())
            return i > 0 ? m_children[i - 1] : nullptr;
    return {};
}

// The result is built in a local and written once at the end, so a caller may pass its own member,
// as CTDocument::MoveTo does with m_end.
void CTContainer::GetLatestEnd(CTimeStamp& out) const {
    CTimeStamp latest;
    for (const auto& child : m_children) {
        // For a child container the recursive call overwrites this value, so the container's own
        // stored end does not count, just those of its leaves.
        CTimeStamp end = child->GetEnd();
        if (child->IsContainer())
            if (const auto sub = DynamicCastToContainer(child))
                sub->GetLatestEnd(end);
        if (latest.IsBefore(end))
            latest = end;
    }
    out = latest;
}

// The container's own flag stays as it is; the call reaches the leaves through the children's
// overrides.
void CTContainer::SetSelected(int selected) {
    ForEachHeld(m_children, [&](CTElement& c) { c.SetSelected(selected); });
}

void CTContainer::SetSelectedUnless(int selected, const CTElement* except) {
    ForEachHeld(m_children, [&](CTElement& c) { c.SetSelectedUnless(selected, except); });
}

void CTContainer::SetEnabled(int enabled) {
    m_enabled = enabled;
    for (const auto& child : m_children)
        child->SetEnabled(enabled);
}

void CTContainer::SetLocked(int locked) {
    m_locked = locked;
    for (const auto& child : m_children)
        child->SetLocked(locked);
}

void CTContainer::SetHighlighted(int highlighted) {
    if (highlighted)
        return;
    m_highlighted = 0;
    for (const auto& child : m_children)
        child->SetHighlighted(0);
}

void CTContainer::LayoutOnTrack(const RECT& trackRow) {
    ForEachHeld(m_children, [&](CTElement& c) { c.LayoutOnTrack(trackRow); });
}

int CTContainer::OverlapsRange(const CTimeStamp& a, const CTimeStamp& b, int skipSelected) const {
    for (const auto& child : m_children)
        if (child->OverlapsRange(a, b, skipSelected))
            return 1;
    return 0;
}

void CTContainer::SelectByRect(const RECT& rect) {
    ForEachHeld(m_children, [&](CTElement& c) { c.SelectByRect(rect); });
}

// Children are asked in list order and the first hit wins where they overlap. The container itself
// answers when no child does, and the returned pointer is not owned.
CTElement* CTContainer::ElementFromPoint(POINT point) {
    for (const auto& child : m_children)
        if (CTElement* found = child->ElementFromPoint(point))
            return found;
    return GetTrackRect().PtInRect(point) ? this : nullptr;
}

void CTContainer::WriteJson(Json::Value& array, int isZip) const {
    for (const auto& child : m_children) {
        // The entry starts as an object, and append() needs an array, so a child that is itself a
        // container has to override WriteJson instead of inheriting this one.
        Json::Value entry(Json::objectValue);
        child->WriteJson(entry, isZip);
        array.append(entry);
    }
}

int CTContainer::NameEquals(const CString& name) const {
    for (const auto& child : m_children)
        if (child->NameEquals(name))
            return 1;
    return 0;
}

void CTContainer::AddSnapPoints(CAlignmentManager& manager) {
    for (const auto& child : m_children)
        child->AddSnapPoints(manager);
}

void CTContainer::SetDragging(int dragging) {
    m_dragging = dragging;
    for (const auto& child : m_children)
        child->SetDragging(dragging);
}

void CTContainer::SetDropTarget(int dropTarget) {
    m_dropTarget = dropTarget;
    for (const auto& child : m_children)
        child->SetDropTarget(dropTarget);
}

// Returning too many children costs time, but leaving one out would keep it from being drawn. An
// override may therefore narrow the range only as far as it can prove.
std::pair<std::size_t, std::size_t> CTContainer::ChildrenMeeting(int, int) const {
    return {0, m_children.size()};
}

// Only the clips that meet the DC's drawable area draw: a repaint of a strip costs the clips in
// the strip; a track finds them by place, without a test of every clip.

void CTContainer::Draw(CDC& dc, POINT origin) {
    CRect area;
    // When the clip box cannot be had, the bounds tests below are skipped and the children all
    // draw.
    const bool bounded = dc.GetClipBox(&area) != ERROR;
    // This moves the area from the DC's coordinates to those of GetDrawnRect(), which it is
    // compared with below.
    area.OffsetRect(origin);
    std::size_t first = 0;
    std::size_t last = m_children.size();
    if (bounded) {
        // The area in content columns, widened by the drawn rectangle's border and a pixel.
        const CTDocument* document = OwningDocument();
        const int scroll = document ? document->GetScrollX() : 0;
        const int border = CDpiScale::ScaleXByStep(1) + 1;
        // Content columns are view columns plus the scroll: an area from 300 to 400 with a scroll
        // of 1000 and a border of 2 asks for 1298 to 1402.
        std::tie(first, last) =
            ChildrenMeeting(area.left + scroll - border, area.right + scroll + border);
    }
    // The size is tested again on each turn because last was fixed before the loop and would be
    // too large if a draw shortened the list.
    for (std::size_t i = first; i < last && i < m_children.size(); ++i) {
        const auto& child = m_children[i];
        CRect meet;
        const CRect drawn = child->GetDrawnRect();
        // A child container is drawn without a test of its rectangle, since it tests its own
        // children in the same way.
        if (child->IsContainer()) {
            child->Draw(dc, origin);
            continue;
        }
        if (bounded && !meet.IntersectRect(&drawn, &area))
            continue;
        child->DrawThroughBar(dc, origin);
    }
}

void CTContainer::DrawDropTarget(CDC& dc, POINT origin) {
    for (const auto& child : m_children)
        child->DrawDropTarget(dc, origin);
}

void CTContainer::LayoutAudioEnvelope(int full) {
    ForEachHeld(m_children, [&](CTElement& c) { c.LayoutAudioEnvelope(full); });
}

void CTContainer::StopWatchers() {
    ForEachHeld(m_children, [&](CTElement& c) { c.StopWatchers(); });
}

void CTContainer::SetMark(int mark) {
    if (mark)
        return;
    m_mark = 0;
    for (const auto& child : m_children)
        child->SetMark(0);
}

// There is no single controller to name for many children, so the ones they return are dropped and
// the caller gets null.
CPropertyController* CTContainer::SetPropertyRowsExpanded(int expanded) {
    ForEachHeld(m_children, [&](CTElement& c) { c.SetPropertyRowsExpanded(expanded); });
    return nullptr;
}

void CTContainer::ClearDropPreview(int dragKind) {
    ForEachHeld(m_children, [&](CTElement& c) { c.ClearDropPreview(dragKind); });
}

void CTContainer::CollectAnimations(std::vector<std::shared_ptr<CAnimationProperty>>& out,
                                    int selectedOnly) const {
    for (const auto& child : m_children)
        child->CollectAnimations(out, selectedOnly);
}
