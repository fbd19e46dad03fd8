/*
 * Holds the begin and end transitions of one clip, plus a pending slot for each side that serves
 * as a drop preview. A drop runs through PreviewTransition, which fills the clip's own pending
 * slots, then PreviewPartners, which fills the facing slots of the touching clips, and then
 * CommitPending or ClearPending. CommitPending only hands over lists of replaced and added
 * transitions; the caller puts the new ones into their slots. The remaining methods refit the two
 * transitions when the clip's range, speed or freeze frames change, and several return the old
 * durations for SwapDurations. Slot changes happen under LockTransitions, which nested calls may
 * take again.
 */
#include "properties/TransitionPropertyController.h"

#include "document/JsonRead.h"
#include "document/TElement.h"
#include "platform/win/Clock.h"
#include "properties/ClipSpeedProperty.h"
#include "properties/FreezeFramePropertyController.h"
#include "properties/PropertyController.h"
#include "properties/TransitionLock.h"
#include "properties/TransitionProperty.h"

#include <cmath>

namespace {

using Transition = CTransitionPropertyController::Transition;

const CTimeStamp& Earlier(const CTimeStamp& a, const CTimeStamp& b) {
    return b.IsBefore(a) ? b : a;
}

// Equality by order, so two stamps count as equal when neither comes before the other.
bool SameLength(const CTimeStamp& a, const CTimeStamp& b) {
    return !a.IsBefore(b) && !a.IsAfter(b);
}

// An empty slot counts as zero, so sums and limits need no null checks.
CTimeStamp DurationOf(const Transition& transition) {
    return transition ? transition->GetDuration() : CTimeStamp();
}

// Half a length in thousandths of a frame, truncated.
CTimeStamp Half(const CTimeStamp& t) {
    // The division drops an odd thousandth: 15001 gives 7500. What is left after subtracting the
    // half is therefore never the smaller part, which OnSpeedChanged relies on.
    return CTimeStamp::FromKey(t.Key() / 2, t.rate);
}

// Leaves out any part of a frame: 2 seconds and 5 frames at rate 30 give 65.
double WholeFrames(const CTimeStamp& t) {
    return static_cast<double>(t.rate) * t.seconds + t.frames;
}

CTransitionPropertyController* TransitionsOf(const CTElement* element) {
    const CPropertyController* controller = element ? element->GetPropertyController() : nullptr;
    return controller ? controller->GetTransitionController() : nullptr;
}

// The transition's inner edge moved back by the freeze intervals before it (the one holding it
// counted up to the edge).
CTimeStamp WithoutFreezeFrames(const CTransitionPropertyController::FreezeFrames& freezeFrames,
                               const CTimeStamp& edge) {
    // The intervals must be in time order, because those up to the found index are all summed.
    // With freezes 20 to 40 and 90 to 110 and the edge at 100, the first counts 20 and the second
    // only 10, so the edge moves back to 70.
    int index = -1;
    bool inside = false;
    if (!CTransitionPropertyController::FindFreezeFramesInTransition(freezeFrames, edge, index,
                                                                     inside))
        return edge;
    CTimeStamp total(0, 0, 0, edge.rate);
    for (int i = 0; i <= index; ++i) {
        const CFreezeFrameProperty& interval = *freezeFrames[static_cast<size_t>(i)];
        const CTimeStamp begin = CTimeStamp::RoundToFrame(interval.m_begin);
        const CTimeStamp end =
            i == index && inside ? edge : CTimeStamp::RoundToFrame(interval.m_end);
        total = total.Plus(end.Minus(begin));
    }
    return edge.Minus(total);
}

} // namespace

CTransitionPropertyController::CTransitionPropertyController(CPropertyController* owner)
    : m_owner(owner) {}

CTransitionPropertyController::~CTransitionPropertyController() = default;

CTElement* CTransitionPropertyController::Element() const {
    return m_owner ? m_owner->GetOwner() : nullptr;
}

// The copied pointer keeps the transition alive after the slot changes, but the lock ends on
// return. A thread other than the main one must hold LockTransitions itself while it uses the
// result; the same goes for the getters below.
Transition CTransitionPropertyController::GetBegin() const {
    const auto lock = LockTransitions();
    return m_begin;
}

Transition CTransitionPropertyController::GetEnd() const {
    const auto lock = LockTransitions();
    return m_end;
}

Transition CTransitionPropertyController::GetPendingBegin() const {
    const auto lock = LockTransitions();
    return m_pendingBegin;
}

Transition CTransitionPropertyController::GetPendingEnd() const {
    const auto lock = LockTransitions();
    return m_pendingEnd;
}

// Stores the pointer as it is. Direction, times and pending flag must already suit the slot, and
// the key is not touched.
void CTransitionPropertyController::SetBegin(const Transition& transition) {
    const auto lock = LockTransitions();
    m_begin = transition;
}

void CTransitionPropertyController::SetEnd(const Transition& transition) {
    const auto lock = LockTransitions();
    m_end = transition;
}

// Any value other than 0 selects the end, whereas RemoveAt ignores values other than 0 and 1.
Transition CTransitionPropertyController::GetTransitionAt(int direction) const {
    const auto lock = LockTransitions();
    return direction == 0 ? m_begin : m_end;
}

// Tests the whole bar as last laid out, not just the handle. Where the two bars overlap the begin
// transition wins, and pending halves are not hit.
CTransitionProperty* CTransitionPropertyController::HitTest(POINT point) const {
    if (m_begin && m_begin->GetBarRect().PtInRect(point))
        return m_begin.get();
    if (m_end && m_end->GetBarRect().PtInRect(point))
        return m_end.get();
    return nullptr;
}

// Appends to out without clearing it, begin before end, so the transitions of several clips can be
// gathered in one list.
void CTransitionPropertyController::CollectTransitions(Transitions& out, int selectedOnly) const {
    for (const Transition& transition : {m_begin, m_end})
        if (transition && (!selectedOnly || transition->IsSelected()))
            out.push_back(transition);
}

// The neighbour's half and its key stay as they are; its partner search then finds no facing
// transition, so it counts as unpaired.
void CTransitionPropertyController::RemoveAt(int direction) {
    const auto lock = LockTransitions();
    if (direction == 0)
        m_begin.reset();
    else if (direction == 1)
        m_end.reset();
}

// The result is still pending and has no times; callers place it with ApplyDuration or Load. It is
// null when the factory returns nothing or a property of another class.
Transition CTransitionPropertyController::MakeTransition(CPropertyController* controller,
                                                         int transitionType, int direction) {
    auto transition = std::dynamic_pointer_cast<CTransitionProperty>(
        CPropertyController::CreateProperty(controller, kTransitionPropertyType, transitionType));
    if (transition)
        transition->SetDirection(direction);
    return transition;
}

// Builds new transitions field by field, because CTransitionProperty::CopyFrom copies nothing.
// Slots the source leaves empty keep what they hold here, and neither pending halves nor anchors
// are taken over.
void CTransitionPropertyController::CopyFrom(const CTransitionPropertyController& source) {
    const auto lock = LockTransitions();
    for (const Transition& from : {source.m_begin, source.m_end}) {
        if (!from)
            continue;
        Transition copy = MakeTransition(m_owner, from->GetTransitionType(), from->GetDirection());
        if (!copy)
            continue;
        // The copy carries the same key text, so it pairs as soon as a touching clip has a facing
        // half with an equal, attached key.
        if (const CTransitionConnectionKey* key = from->GetConnectionKey())
            copy->SetConnectionKey(key->m_text, key->m_detached);
        copy->SetPending(0);
        // Placed by its own direction: a copied begin transition starts at the clip's begin.
        copy->ApplyDuration(from->GetDuration());
        (copy->GetDirection() == CTransitionProperty::kBegin ? m_begin : m_end) = copy;
    }
}

void CTransitionPropertyController::Save(Json::Value& object) const {
    // A clip without transitions writes no member at all. Pending halves are not saved.
    if (!m_begin && !m_end)
        return;
    Json::Value list(Json::arrayValue);
    for (const Transition& transition : {m_begin, m_end}) {
        if (!transition)
            continue;
        Json::Value entry(Json::objectValue);
        transition->Save(entry);
        list.append(entry);
    }
    object["attributesTransitions"] = list;
}

// The lock covers the whole list, so no other thread that takes it sees a slot filled but not yet
// loaded. If two entries name the same side the later one stays, and sides the list does not name
// keep their transition.
void CTransitionPropertyController::LoadList(const Json::Value& list, bool version3) {
    const auto lock = LockTransitions();
    for (Json::ArrayIndex i = 0; i < JsonSize(list); ++i) {
        const Json::Value& entry = JsonAt(list, i);
        const int direction = JsonInt(entry, "direction");
        // Direction and type are set here because CTransitionProperty::Load does not read them.
        Transition transition = MakeTransition(m_owner, JsonInt(entry, "type"), direction);
        if (!transition)
            continue;
        if (direction != 0)
            m_end = transition;
        else
            m_begin = transition;
        if (version3)
            transition->LoadV3(entry);
        else
            transition->Load(entry);
    }
}

void CTransitionPropertyController::Load(const Json::Value& list) {
    LoadList(list, false);
}

// CTransitionProperty::LoadV3 forwards to Load, so both forms are read alike.
void CTransitionPropertyController::LoadV3(const Json::Value& list) {
    LoadList(list, true);
}

// Fits a dropped length to the space at one side. Take 60 frames dropped at the start: a clip
// before it without an end transition halves this to 30, and if that clip lasts 40 with a begin
// transition of 15, 25 remain. If this clip lasts 100 and its end transition 80, the result is 20.
void CTransitionPropertyController::LimitDuration(int direction, CTimeStamp& duration) const {
    const CTElement* element = Element();
    if (!element)
        return;
    const bool atBegin = direction == 0;
    const Transition& own = atBegin ? m_begin : m_end;
    if (own) {
        // A drop on an existing transition changes its type, not its length.
        duration = own->GetDuration();
        return;
    }
    const CTElement* neighbour = element->GetNeighbourElement(atBegin ? 1 : 0);
    if (neighbour) {
        const CTransitionPropertyController* theirs = TransitionsOf(neighbour);
        const Transition facing = theirs ? theirs->GetTransitionAt(atBegin ? 1 : 0) : nullptr;
        // The length is split only when the neighbour's side of the cut is free, since the drop
        // then makes a half on both clips. If the neighbour already has a facing half, this side
        // keeps the full length.
        if (!facing) {
            duration = Half(duration);
            const Transition far = theirs ? theirs->GetTransitionAt(atBegin ? 0 : 1) : nullptr;
            // The neighbour's half will get the same duration, so it has to fit beside the
            // transition at that clip's far end.
            duration = Earlier(duration, neighbour->GetDuration().Minus(DurationOf(far)));
        }
    }
    const Transition& other = atBegin ? m_end : m_begin;
    duration = Earlier(duration, element->GetDuration().Minus(DurationOf(other)));
}

void CTransitionPropertyController::MakePending(int direction, int transitionType,
                                                const CTimeStamp& duration, const RECT& trackRect) {
    Transition pending = MakeTransition(m_owner, transitionType, direction);
    if (!pending)
        return;
    CTimeStamp limited = duration;
    LimitDuration(direction, limited);
    // The times come before the layout, because CalcLayout derives the bar's width from them.
    pending->ApplyDuration(limited);
    pending->CalcLayout(trackRect);
    (direction == 0 ? m_pendingBegin : m_pendingEnd) = pending;
}

// Fills the pending slots that the drop position calls for. A slot it does not choose keeps its
// earlier content, so ClearPending has to run between two previews or a half from the last
// position remains.
void CTransitionPropertyController::PreviewTransition(int transitionType, int position,
                                                      const CTimeStamp& duration,
                                                      const RECT& trackRect) {
    const CTElement* element = Element();
    if (!element)
        return;
    const auto lock = LockTransitions();
    const CTimeStamp length = element->GetDuration();
    // A transition as long as the clip leaves no room for another one. A drop on the opposite side
    // is then turned to the covering transition, where LimitDuration keeps its length and only the
    // type changes.
    const bool beginCovers = m_begin && SameLength(m_begin->GetDuration(), length);
    const bool endCovers = m_end && SameLength(m_end->GetDuration(), length);
    bool makeBegin = false;
    bool makeEnd = false;
    switch (position) {
    case kAtStart:
        (endCovers ? makeEnd : makeBegin) = true;
        break;
    case kAtEnd:
        (beginCovers ? makeBegin : makeEnd) = true;
        break;
    case kAtBothEnds:
        // With the end covered only the end is remade; with the begin covered only the begin;
        // otherwise both sides get a half.
        if (endCovers) {
            makeEnd = true;
        } else {
            makeBegin = true;
            makeEnd = !beginCovers;
        }
        break;
    default:
        return;
    }
    if (makeBegin)
        MakePending(0, transitionType, duration, trackRect);
    if (makeEnd)
        MakePending(1, transitionType, duration, trackRect);
}

// Runs after PreviewTransition, whose pending halves it reads, and writes the matching halves
// straight into the neighbours' pending slots.
void CTransitionPropertyController::PreviewPartners(int transitionType, int position) {
    const CTElement* element = Element();
    if (!element)
        return;
    const auto lock = LockTransitions();
    CTElement* before = element->GetNeighbourElement(1);
    CTElement* after = element->GetNeighbourElement(0);
    CTransitionPropertyController* beforeTransitions = TransitionsOf(before);
    CTransitionPropertyController* afterTransitions = TransitionsOf(after);

    // Whether the pending half of one side gets a partner: the neighbour takes a new half, or
    // the existing pair across that cut changes its type.
    const auto pairsAcross = [&](int direction) {
        CTransitionPropertyController* theirs =
            direction == 0 ? beforeTransitions : afterTransitions;
        if (!theirs)
            return false;
        const Transition& own = direction == 0 ? m_begin : m_end;
        const Transition facing = theirs->GetTransitionAt(direction == 0 ? 1 : 0);
        // With both sides of the cut empty, a new pair can be made.
        if (!facing && !own)
            return true;
        // An existing pair is changed on both sides, because halves of different types would fail
        // IsPairableWith when committed. A transition on just one side of the cut, or two that are
        // not partners, gets no pending partner.
        return own && facing && own->FindPartnerTransition() == facing.get();
    };
    // A pending half turned to the other side pairs with a neighbour that has no facing half.
    const auto facingFree = [&](int direction) {
        CTransitionPropertyController* theirs =
            direction == 0 ? beforeTransitions : afterTransitions;
        return theirs && !theirs->GetTransitionAt(direction == 0 ? 1 : 0);
    };
    const auto facingPendingFree = [&](int direction) {
        CTransitionPropertyController* theirs =
            direction == 0 ? beforeTransitions : afterTransitions;
        // Keeps a half the neighbour already has pending from being overwritten; only the drop at
        // both ends asks for this.
        return theirs && !(direction == 0 ? theirs->m_pendingEnd : theirs->m_pendingBegin);
    };
    const auto makePartner = [&](int direction) {
        CTElement* neighbour = direction == 0 ? before : after;
        CTransitionPropertyController* theirs =
            direction == 0 ? beforeTransitions : afterTransitions;
        const Transition& pending = direction == 0 ? m_pendingBegin : m_pendingEnd;
        if (!neighbour || !theirs || !pending)
            return;
        // 1 - direction names the facing side: the partner of a begin half is an end half, and the
        // reverse.
        Transition partner =
            MakeTransition(neighbour->GetPropertyController(), transitionType, 1 - direction);
        if (!partner)
            return;
        // Copies the length LimitDuration has already fitted to both clips, so the two halves
        // match exactly when CommitSide compares them.
        partner->ApplyDuration(pending->GetDuration());
        partner->CalcLayout(neighbour->GetPropertyController()->GetTransitionPreviewRect());
        (direction == 0 ? theirs->m_pendingEnd : theirs->m_pendingBegin) = partner;
    };

    switch (position) {
    case kAtStart:
        if (m_pendingBegin) {
            // Reached when the half was made on the side asked for. The branch below handles a
            // half that PreviewTransition turned to the other side, which is why it asks about the
            // other neighbour.
            if (pairsAcross(0))
                makePartner(0);
        } else if (m_pendingEnd && facingFree(1)) {
            makePartner(1);
        }
        break;
    case kAtEnd:
        if (m_pendingEnd) {
            if (pairsAcross(1))
                makePartner(1);
        } else if (m_pendingBegin && facingFree(0)) {
            makePartner(0);
        }
        break;
    case kAtBothEnds:
        if (m_pendingBegin && m_pendingEnd) {
            for (const int direction : {0, 1})
                if (pairsAcross(direction) && facingPendingFree(direction))
                    makePartner(direction);
        } else {
            // Only one half was made because a transition covers the clip, so just that side can
            // get a partner.
            const int direction = m_pendingBegin ? 0 : 1;
            if ((m_pendingBegin || m_pendingEnd) && facingFree(direction) &&
                facingPendingFree(direction))
                makePartner(direction);
        }
        break;
    default:
        break;
    }
}

// Clip 7 and neighbour 9 at tick 5000 give "7:5000:9"; at tick 2147483648 the middle part reads
// -2147483648. Pairing only compares the whole text, so the sign does no harm.
CString CTransitionPropertyController::MakeConnectionKeyText(int clipId, int neighbourId) {
    CString text;
    // The tick count prints as a signed value once it passes 2^31, as stored keys show it.
    text.Format(L"%d:%d:%d", clipId, static_cast<int>(GetTickCount()), neighbourId);
    return text;
}

// Hands one pending half over to the caller's lists and empties its slot. The slots m_begin and
// m_end are not changed here.
void CTransitionPropertyController::CommitSide(int direction, Transitions& replaced,
                                               Transitions& added) {
    Transition& pending = direction == 0 ? m_pendingBegin : m_pendingEnd;
    if (!pending)
        return;
    const CTElement* element = Element();
    const CTElement* neighbour =
        element ? element->GetNeighbourElement(direction == 0 ? 1 : 0) : nullptr;
    if (CTransitionPropertyController* theirs = TransitionsOf(neighbour)) {
        const Transition& facing = direction == 0 ? theirs->m_pendingEnd : theirs->m_pendingBegin;
        // Whichever clip commits first writes the same text into both halves. When the neighbour
        // commits later its half already has a key and keeps it, although the facing slot here is
        // empty by then.
        if (facing && !pending->GetConnectionKey() && pending->IsPairableWith(*facing)) {
            const CString text = MakeConnectionKeyText(element->GetID(), neighbour->GetID());
            pending->SetConnectionKey(text);
            facing->SetConnectionKey(text);
        }
    }
    // An empty slot is pushed as null on purpose: the entries of replaced and added stay in step,
    // and null tells the caller that nothing was there before.
    replaced.push_back(direction == 0 ? m_begin : m_end);
    pending->SetPending(0);
    added.push_back(pending);
    pending.reset();
}

void CTransitionPropertyController::CommitPending(Transitions& replaced, Transitions& added) {
    const auto lock = LockTransitions();
    CommitSide(0, replaced, added);
    CommitSide(1, replaced, added);
}

// Clears this clip's slots only. Partners that PreviewPartners placed on the neighbours need the
// same call on their own controllers.
void CTransitionPropertyController::ClearPending() {
    const auto lock = LockTransitions();
    m_pendingBegin.reset();
    m_pendingEnd.reset();
}

// To be called once the clip has its new range. Transitions move to the new edges and are cut to
// the clip's length if longer: in a clip trimmed to 20 frames, a transition of 30 becomes 20.
void CTransitionPropertyController::OnElementRangeChanged() {
    const CTElement* element = Element();
    if (!element)
        return;
    const auto lock = LockTransitions();
    const CTimeStamp length = element->GetDuration();
    for (const Transition& transition : {m_begin, m_end})
        if (transition)
            transition->ApplyDuration(Earlier(transition->GetDuration(), length));
}

CTimeStamp CTransitionPropertyController::GetTotalDuration() const {
    return DurationOf(m_begin).Plus(DurationOf(m_end));
}

// The begin side is settled first, against the clip before, and then the end side against the clip
// after.
void CTransitionPropertyController::SyncPartnerDurations() {
    const auto lock = LockTransitions();
    for (const Transition& transition : {m_begin, m_end})
        if (transition)
            transition->SyncPartnerDuration();
}

// Has to run before a speed change, since OnSpeedChanged reads the anchors and an anchor never
// saved is zero.
void CTransitionPropertyController::SaveAnchor() {
    for (const Transition& transition : {m_begin, m_end})
        if (transition)
            transition->SaveAnchor(0);
}

// Refits the transitions to the clip's new range from their anchors, not from their present
// lengths. An anchor of 30 gives 20 in a clip of 20 frames and is back at 30 when the clip grows
// to 50.
void CTransitionPropertyController::OnSpeedChanged(const CTimeStamp& newBegin,
                                                   const CTimeStamp& newEnd, int keepBegin) {
    const auto lock = LockTransitions();
    const CTimeStamp length = newEnd.Minus(newBegin);
    if (m_begin && !m_end) {
        m_begin->SetRange(newBegin, newBegin.Plus(Earlier(m_begin->GetAnchor(), length)));
        return;
    }
    if (m_end && !m_begin) {
        m_end->SetRange(newEnd.Minus(Earlier(m_end->GetAnchor(), length)), newEnd);
        return;
    }
    if (!m_begin)
        return;
    const CTimeStamp savedBegin = m_begin->GetAnchor();
    const CTimeStamp savedEnd = m_end->GetAnchor();
    const CTimeStamp both = savedBegin.Plus(savedEnd);
    // Both fit, so only the transition on the moved edge is placed again; the one on the kept edge
    // is already right.
    if (!both.IsAfter(length)) {
        if (keepBegin)
            m_end->SetRange(newEnd.Minus(savedEnd), newEnd);
        else
            m_begin->SetRange(newBegin, newBegin.Plus(savedBegin));
        return;
    }
    // The side that moved gives up the larger half of the excess, and the two meet.
    const CTimeStamp excess = both.Minus(length);
    // With anchors of 80 and 50 in a clip of 100, the excess is 30 and each side loses 15, so they
    // meet 65 after the begin. An odd thousandth goes to rest, the share of the side that moved.
    const CTimeStamp half = Half(excess);
    const CTimeStamp rest = excess.Minus(half);
    const CTimeStamp meet =
        keepBegin ? newEnd.Minus(savedEnd).Plus(rest) : newBegin.Plus(savedBegin).Minus(rest);
    m_begin->SetRange(newBegin, meet);
    m_end->SetRange(meet, newEnd);
}

// Returns the factor unchanged if the clip stays long enough for its transitions, otherwise the
// factor that brings it down to the minimum length. Without transitions or a clip there is no
// limit.
double CTransitionPropertyController::LimitSpeedFactor(double factor) const {
    const CTElement* element = Element();
    if ((!m_begin && !m_end) || !element)
        return factor;
    double current = 1.0;
    if (const CClipSpeedProperty* speed = m_owner->FindClipSpeedProperty())
        current = speed->m_speedFactor;
    const CTimeStamp duration = element->GetDuration();
    // Undoes the present speed first: a clip of 100 frames at factor 2 is 200 frames at speed one,
    // so a new factor of 4 would leave 50.
    const CTimeStamp atSpeedOne = CTimeStamp::FromKey(
        static_cast<std::int64_t>(static_cast<double>(duration.Key()) * current), duration.rate);
    const double frames = WholeFrames(atSpeedOne) / factor;
    CTimeStamp minimum = CTimeStamp::OneFrame();
    if (m_begin && m_end) {
        const CTimeStamp a = m_begin->GetDuration();
        const CTimeStamp b = a.ConvertedToRateOf(m_end->GetDuration());
        const CTimeStamp longer = a.IsAfter(b) ? a : b;
        const CTimeStamp shorter = a.IsAfter(b) ? b : a;
        // OnSpeedChanged takes the same amount from both sides, so the clip must stay longer than
        // the difference of the two. Lengths 40 and 25 in a clip of 17 lose 24 each and keep 16
        // and 1; at 15 the shorter one would be gone.
        minimum = longer.Minus(shorter).Plus(CTimeStamp(0, 2));
        if (WholeFrames(minimum) <= frames)
            return factor;
    } else if (frames >= 1) {
        return factor;
    }
    // The length at speed one against the minimum: 200 frames and a minimum of one frame give a
    // factor of 200.
    return atSpeedOne.RatioTo(minimum);
}

CTransitionPropertyController::DurationPair
CTransitionPropertyController::CurrentDurations() const {
    return {DurationOf(m_begin), DurationOf(m_end)};
}

// Exchanges the clip's durations with the given pair, so a second call with the same pair brings
// the first state back. ApplyDuration docks to the clip's present edges, so the clip's range has
// to be restored before. An empty slot ignores its value and returns zero.
void CTransitionPropertyController::SwapDurations(DurationPair& durations) {
    const auto lock = LockTransitions();
    const DurationPair current = CurrentDurations();
    if (m_begin)
        m_begin->ApplyDuration(durations.first);
    if (m_end)
        m_end->ApplyDuration(durations.second);
    durations = current;
}

// Keeps the transitions clear of a new freeze. With the freeze at 20, a begin transition from 0 to
// 30 is cut to end at 20; one that ends by then is unchanged.
void CTransitionPropertyController::ApplyFreezeFrameAdded(const CFreezeFrameProperty& freezeFrame,
                                                          DurationPair& saved) {
    const auto lock = LockTransitions();
    saved = CurrentDurations();
    const CTimeStamp at = CTimeStamp::RoundToFrame(freezeFrame.m_begin);
    if (m_begin && m_begin->GetEnd().IsAfter(at))
        m_begin->SetRange(m_begin->GetBegin(), at);
    if (m_end) {
        // The length comes from the stored times, and ApplyDuration then docks it to the clip's
        // present end, which may have moved. With the freeze at 80, an end transition from 70 to
        // 100 keeps 20; one starting at 80 or later keeps its full length.
        const CTimeStamp length =
            m_end->GetBegin().IsBefore(at) ? m_end->GetEnd().Minus(at) : m_end->GetDuration();
        m_end->ApplyDuration(length);
    }
}

void CTransitionPropertyController::ApplyFreezeFrameRemoved(const CFreezeFrameProperty& freezeFrame,
                                                            DurationPair& saved) {
    const auto lock = LockTransitions();
    saved = CurrentDurations();
    const CTimeStamp from = CTimeStamp::RoundToFrame(freezeFrame.m_begin);
    const CTimeStamp to = CTimeStamp::RoundToFrame(freezeFrame.m_end);
    if (m_begin && m_begin->GetEnd().IsAfter(from)) {
        // With a freeze from 20 to 40, an end at 30 lies inside it and falls back to 20, while an
        // end at 50 moves back by the full 20 to 30.
        const CTimeStamp end =
            m_begin->GetEnd().IsBefore(to) ? from : m_begin->GetEnd().Minus(to.Minus(from));
        m_begin->SetRange(m_begin->GetBegin(), end);
    }
    if (m_end) {
        CTimeStamp length = m_end->GetDuration();
        if (m_end->GetBegin().IsBefore(to)) {
            // Only the part of the freeze under the transition is taken off. For the same freeze,
            // a transition from 30 to 100 loses 10 and one from 10 to 100 loses 20.
            const CTimeStamp covered =
                m_end->GetBegin().IsAfter(from) ? to.Minus(m_end->GetBegin()) : to.Minus(from);
            length = length.Minus(covered);
        }
        m_end->ApplyDuration(length);
    }
}

// Finds the last interval that starts at or before the edge, searching from the back, so the list
// must be in time order. With freezes 20 to 40 and 90 to 110, edge 100 gives index 1 and inside,
// edge 60 gives index 0 and not inside. On false, index and inside are left untouched.
bool CTransitionPropertyController::FindFreezeFramesInTransition(const FreezeFrames& freezeFrames,
                                                                 const CTimeStamp& edge, int& index,
                                                                 bool& inside) {
    for (int i = static_cast<int>(freezeFrames.size()) - 1; i >= 0; --i) {
        const CFreezeFrameProperty* interval = freezeFrames[static_cast<size_t>(i)].get();
        if (!interval)
            continue;
        const CTimeStamp begin = CTimeStamp::RoundToFrame(interval->m_begin);
        if (begin.IsAfter(edge))
            continue;
        index = i;
        inside = CTimeStamp::RoundToFrame(interval->m_end).IsAfter(edge);
        return true;
    }
    return false;
}

// The inner edges are worked out from the stored times, which still include the freezes, but the
// end transition's outer edge is the clip's present end. The clip must therefore have been
// shortened already, while the transitions must not have been refitted.
void CTransitionPropertyController::ApplyAllFreezeFramesRemoved(const FreezeFrames& freezeFrames,
                                                                DurationPair& saved) {
    const auto lock = LockTransitions();
    saved = CurrentDurations();
    const CTElement* element = Element();
    if (m_begin)
        m_begin->SetRange(m_begin->GetBegin(),
                          WithoutFreezeFrames(freezeFrames, m_begin->GetEnd()));
    if (m_end)
        m_end->SetRange(WithoutFreezeFrames(freezeFrames, m_end->GetBegin()),
                        element ? element->GetEnd() : m_end->GetEnd());
}

// Only the end transition is refitted, yet saved holds both durations even when there is no end
// transition.
void CTransitionPropertyController::ApplyFreezeFrameResized(const CFreezeFrameProperty& freezeFrame,
                                                            const CTimeStamp& previousEnd,
                                                            DurationPair& saved) {
    const auto lock = LockTransitions();
    saved = CurrentDurations();
    if (!m_end)
        return;
    const CTimeStamp from = CTimeStamp::RoundToFrame(freezeFrame.m_begin);
    const CTimeStamp to = CTimeStamp::RoundToFrame(freezeFrame.m_end);
    CTimeStamp begin = m_end->GetBegin();
    // For a freeze from 20 whose end moves from 40 to 50, a transition starting at 60 shifts to
    // 70, one starting at 30, inside the freeze, now starts at 50, and one starting at 10 stays.
    if (begin.IsAfter(from))
        begin = begin.IsAfter(previousEnd) ? begin.Plus(to.Minus(previousEnd)) : to;
    const CTElement* element = Element();
    m_end->SetRange(begin, element ? element->GetEnd() : m_end->GetEnd());
}
