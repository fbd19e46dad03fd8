// The layer's properties brought along when freeze frames lengthen or shorten the clip.
#include "properties/FreezeFrameProperty.h"
#include "properties/LayerProperty.h"
#include "properties/PropertyController.h"
#include "properties/PropertyLayer.h"
#include "properties/PropertyTypes.h"

#include <algorithm>

namespace {

CTimeStamp ToFrames(const CTimeStamp& t) {
    return CTimeStamp::RoundToFrame(t);
}

// Multiplying in 64 bits keeps a long time at a high rate from overflowing.
bool IsZeroFrames(const CTimeStamp& t) {
    return static_cast<std::int64_t>(t.seconds) * t.rate + t.frames == 0;
}

bool AtOrAfter(const CTimeStamp& a, const CTimeStamp& b) {
    return !a.IsBefore(b);
}
bool AtOrBefore(const CTimeStamp& a, const CTimeStamp& b) {
    return !a.IsAfter(b);
}

// The rescale about the layer's begin: the distance from it, in thousandths of a frame, times
// a, then divided by b, each step truncated toward zero.
class Rescale {
public:
    Rescale(const CTimeStamp& begin, double a, double b) : m_begin(begin), m_a(a), m_b(b) {}
    CTimeStamp operator()(const CTimeStamp& x) const {
        const CTimeStamp d = x.Minus(m_begin);
        // With a 1 and b 2, a point 30 frames after begin has the key 30000, which halves to
        // 15000, so it lands 15 frames after begin. A point at begin stays there.
        const auto scaled = static_cast<std::int64_t>(static_cast<double>(d.Key()) * m_a);
        const auto back = static_cast<std::int64_t>(static_cast<double>(scaled) / m_b);
        return m_begin.Plus(CTimeStamp::FromKey(back, d.rate));
    }

private:
    CTimeStamp m_begin;
    double m_a;
    double m_b;
};

// The frozen time before t: the lengths of the freeze frames before index, then the part of
// that freeze frame before t (all of it when t lies past it), brought to whole frames once.
CTimeStamp FrozenBefore(const std::vector<std::shared_ptr<CFreezeFrameProperty>>& freezeFrames,
                        const CTimeStamp& t, int index, int inside) {
    CTimeStamp sum;
    if (index < 0)
        return sum;
    CTimeStamp out;
    // With freeze frames at 10 to 20 and 40 to 50, t 45 has index 1 and inside set: 10 frames plus
    // 5 of the second give 15. For t 60 inside is 0 and the sum is 20.
    for (int k = 0; k < index; ++k)
        sum.Add(out, freezeFrames[static_cast<size_t>(k)]->GetDuration());
    const CFreezeFrameProperty& last = *freezeFrames[static_cast<size_t>(index)];
    sum.Add(out, inside ? t.Minus(last.m_begin) : last.GetDuration());
    return ToFrames(sum);
}

} // namespace

// What a rule decides for one property. Keep leaves the object in the layer untouched, Replace
// swaps it for a copy with the given range, and Delete takes it out without a copy. The two times
// are read for Replace only.
struct CPropertyLayer::FreezeOutcome {
    enum Kind { Keep, Replace, Delete } kind = Keep;
    CTimeStamp begin;
    CTimeStamp end;

    static FreezeOutcome Kept() { return {}; }
    static FreezeOutcome Deleted() { return {Delete, {}, {}}; }
    static FreezeOutcome Range(const CTimeStamp& b, const CTimeStamp& e) { return {Replace, b, e}; }
};

// The factory takes one id for the filters plus a sub-id, so a filter's layer type is split first:
// type 10 becomes id 3 with sub-id 7. Null when the factory's result is not a CLayerProperty, so
// the caller has to check.
std::shared_ptr<CLayerProperty> CPropertyLayer::MakeCopy(const CLayerProperty& property) const {
    const int type = property.GetType();
    const bool filter = IsFilterLayerType(type);
    auto copy = std::dynamic_pointer_cast<CLayerProperty>(CPropertyController::CreateProperty(
        m_controller, filter ? kFilterPropertyType : type, filter ? FilterSubId(type) : -1));
    if (copy)
        copy->CopyFrom(&property);
    return copy;
}

// Shared driver of the four freeze operations: each passes a rule that maps a property and its
// dock state to an outcome. Dock state 1 ties a property to the layer's begin, 2 to its end, 3 to
// both and 0 to neither. Changes are gathered in local lists first, because adding or removing
// inside the loop would alter the vector being walked.
template <class Rule>
void CPropertyLayer::ApplyFreezeRule(const Rule& rule, LayerProperties& removed,
                                     LayerProperties& added, const CTimeStamp& begin,
                                     const CTimeStamp& end) {
    m_begin = begin;
    m_end = end;
    LayerProperties ownRemoved;
    LayerProperties ownAdded;
    for (const auto& property : m_properties) {
        const int dock = property->GetDockState();
        if (dock == 3) {
            // Stretched in place, so it stays the same object and enters neither list.
            property->SetRange(begin, end);
            continue;
        }
        const FreezeOutcome outcome = rule(*property, dock);
        if (outcome.kind == FreezeOutcome::Keep)
            continue;
        if (outcome.kind == FreezeOutcome::Replace) {
            std::shared_ptr<CLayerProperty> copy = MakeCopy(*property);
            // Without a copy the original has to stay, or the property would be lost.
            if (!copy)
                continue;
            copy->SetLayer(this);
            copy->SetRange(outcome.begin, outcome.end);
            ownAdded.push_back(copy);
        }
        ownRemoved.push_back(property);
    }
    // Originals leave before the copies arrive, so a copy never shares the layer with the property
    // it replaces. The shared pointers in the local lists keep the originals alive for an undo.
    for (const auto& property : ownRemoved)
        RemoveProperty(property);
    for (const auto& property : ownAdded)
        AddProperty(property);
    RebuildSegments();
    removed.insert(removed.end(), ownRemoved.begin(), ownRemoved.end());
    added.insert(added.end(), ownAdded.begin(), ownAdded.end());
}

// Times at or after the freeze frame's begin move later by its length, and the rescale runs on the
// shifted time. With begin 0, equal factors and a freeze frame from 30 to 40, a bar from 20 to 40
// becomes 20 to 50, and one from 30 to 40 becomes 40 to 50.
void CPropertyLayer::ApplyAddFreezeFrame(const CFreezeFrameProperty& freezeFrame,
                                         LayerProperties& removed, LayerProperties& added,
                                         const CTimeStamp& begin, const CTimeStamp& end,
                                         double oldFactor, double newFactor) {
    const CTimeStamp& fb = freezeFrame.m_begin;
    const CTimeStamp d = ToFrames(freezeFrame.m_end.Minus(fb));
    const Rescale s(begin, oldFactor, newFactor);
    const auto rule = [&](const CLayerProperty& q, int dock) {
        const CTimeStamp& qb = q.m_begin;
        const CTimeStamp& qe = q.m_end;
        switch (dock) {
        case 0:
            if (qb.IsBefore(fb))
                return qe.IsBefore(fb) ? FreezeOutcome::Kept()
                                       : FreezeOutcome::Range(s(qb), s(qe.Plus(d)));
            return FreezeOutcome::Range(s(qb.Plus(d)), s(qe.Plus(d)));
        case 1:
            if (qe.IsBefore(fb) || IsZeroFrames(d))
                return FreezeOutcome::Kept();
            return FreezeOutcome::Range(begin, s(qe.Plus(d)));
        case 2:
            // Has no kept case, because the end must follow the layer's new end even where the
            // begin needs no shift.
            return FreezeOutcome::Range(qb.IsBefore(fb) ? s(qb) : s(qb.Plus(d)), end);
        default:
            return FreezeOutcome::Kept();
        }
    };
    ApplyFreezeRule(rule, removed, added, begin, end);
}

// Times past the freeze frame move earlier by its length, and times inside it fall back to its
// begin. With begin 0, equal factors and a freeze frame from 30 to 40, a bar from 20 to 35 becomes
// 20 to 30, and one from 50 to 60 becomes 40 to 50.
void CPropertyLayer::ApplyRemoveFreezeFrame(const CFreezeFrameProperty& freezeFrame,
                                            LayerProperties& removed, LayerProperties& added,
                                            const CTimeStamp& begin, const CTimeStamp& end,
                                            double oldFactor, double newFactor) {
    const CTimeStamp& fb = freezeFrame.m_begin;
    const CTimeStamp& fe = freezeFrame.m_end;
    const CTimeStamp d = ToFrames(fe.Minus(fb));
    const Rescale s(begin, oldFactor, newFactor);
    const auto rule = [&](const CLayerProperty& q, int dock) {
        const CTimeStamp& qb = q.m_begin;
        const CTimeStamp& qe = q.m_end;
        switch (dock) {
        case 0:
            if (qb.IsBefore(fb)) {
                if (qe.IsBefore(fb))
                    return FreezeOutcome::Kept();
                if (AtOrBefore(qe, fe))
                    return FreezeOutcome::Range(qb, s(qe.Minus(ToFrames(qe.Minus(fb)))));
                return FreezeOutcome::Range(qb, s(qe.Minus(d)));
            }
            if (AtOrBefore(qb, fe)) {
                if (AtOrBefore(qe, fe))
                    return FreezeOutcome::Deleted();
                // The bar starts inside the freeze frame and outlasts it, so both ends move back
                // until it starts where the freeze frame did. With the freeze frame from 30 to 40,
                // a bar from 35 to 60 gives k 5 and becomes 30 to 55; if the clip now ends at 50,
                // so does the bar.
                const CTimeStamp k = ToFrames(qb.Minus(fb));
                CTimeStamp newEnd = s(qe.Minus(k));
                // Keeping its length would carry it past the shortened clip.
                if (newEnd.IsAfter(end))
                    newEnd = end;
                return FreezeOutcome::Range(s(qb.Minus(k)), newEnd);
            }
            return FreezeOutcome::Range(s(qb.Minus(d)), s(qe.Minus(d)));
        case 1: {
            if (qe.IsBefore(fb))
                return FreezeOutcome::Kept();
            // An end inside the freeze frame gives up only the frozen time before it: 35 in a
            // freeze frame from 30 to 40 loses 5 and lands on 30. An end exactly at 30 loses
            // nothing, and the property is kept.
            const CTimeStamp k = qe.IsBefore(fe) ? ToFrames(qe.Minus(fb)) : d;
            if (IsZeroFrames(k))
                return FreezeOutcome::Kept();
            return FreezeOutcome::Range(begin, s(qe.Minus(k)));
        }
        case 2:
            if (qb.IsBefore(fb))
                return FreezeOutcome::Range(s(qb), end);
            if (qb.IsBefore(fe))
                return FreezeOutcome::Range(s(qb.Minus(ToFrames(qb.Minus(fb)))), end);
            return FreezeOutcome::Range(s(qb.Minus(d)), end);
        default:
            return FreezeOutcome::Kept();
        }
    };
    ApplyFreezeRule(rule, removed, added, begin, end);
}

bool CPropertyLayer::LocateFreezeFrames(
    const std::vector<std::shared_ptr<CFreezeFrameProperty>>& freezeFrames,
    const CLayerProperty& property, int& beginIndex, int& beginInside, int& endIndex,
    int& endInside) {
    // Searches from the back and stops at the first hit, which is the latest one only if the list
    // is in time order. Both borders count as inside. With 10 to 20 and 40 to 50, a time of 30
    // gives index 0 and inside 0, while 50 gives 1 and 1.
    const auto locate = [&freezeFrames](const CTimeStamp& t, int& index, int& inside) {
        index = -1;
        inside = 0;
        for (int k = static_cast<int>(freezeFrames.size()) - 1; k >= 0; --k) {
            const CFreezeFrameProperty* freezeFrame = freezeFrames[static_cast<size_t>(k)].get();
            if (!freezeFrame)
                continue;
            if (freezeFrame->m_end.IsBefore(t)) {
                index = k;
                return;
            }
            if (AtOrAfter(t, freezeFrame->m_begin)) {
                index = k;
                inside = 1;
                return;
            }
        }
    };
    locate(property.m_begin, beginIndex, beginInside);
    locate(property.m_end, endIndex, endInside);
    return beginIndex != -1 || endIndex != -1;
}

void CPropertyLayer::ApplyRemoveAllFreezeFrames(
    const std::vector<std::shared_ptr<CFreezeFrameProperty>>& freezeFrames,
    LayerProperties& removed, LayerProperties& added, const CTimeStamp& begin,
    const CTimeStamp& end, double oldFactor, double newFactor) {
    const Rescale s(begin, oldFactor, newFactor);
    const auto rule = [&](const CLayerProperty& q, int dock) {
        int bi = -1, bIn = 0, ei = -1, eIn = 0;
        const bool located = LocateFreezeFrames(freezeFrames, q, bi, bIn, ei, eIn);
        // Each end loses the frozen time before itself, so the two can move by different amounts.
        // With freeze frames at 10 to 20 and 40 to 50 and equal factors, a bar from 30 to 60
        // becomes 20 to 40. Index -1 subtracts nothing and leaves only the rescale.
        const auto earlier = [&](const CTimeStamp& t, int index, int inside) {
            return s(t.Minus(FrozenBefore(freezeFrames, t, index, inside)));
        };
        switch (dock) {
        case 0:
            if (!located)
                return FreezeOutcome::Kept();
            return FreezeOutcome::Range(earlier(q.m_begin, bi, bIn), earlier(q.m_end, ei, eIn));
        case 1:
            if (ei == -1)
                return FreezeOutcome::Kept();
            return FreezeOutcome::Range(begin, earlier(q.m_end, ei, eIn));
        case 2:
            return FreezeOutcome::Range(earlier(q.m_begin, bi, bIn), end);
        default:
            return FreezeOutcome::Kept();
        }
    };
    ApplyFreezeRule(rule, removed, added, begin, end);
}

void CPropertyLayer::ApplyFreezeFrameDuration(const CFreezeFrameProperty& freezeFrame,
                                              const CTimeStamp& oldEnd, LayerProperties& removed,
                                              LayerProperties& added, const CTimeStamp& begin,
                                              const CTimeStamp& end, double oldFactor,
                                              double newFactor) {
    // Negative when the freeze frame got shorter, so the same additions then pull times earlier.
    // The rules compare with oldEnd because the properties still stand where the old length put
    // them. With equal factors, an end moved from 40 to 45 turns a bar from 50 to 60 into 55 to
    // 65.
    const CTimeStamp delta = ToFrames(freezeFrame.m_end.Minus(oldEnd));
    const Rescale s(begin, oldFactor, newFactor);
    const auto rule = [&](const CLayerProperty& q, int dock) {
        const CTimeStamp& qb = q.m_begin;
        const CTimeStamp& qe = q.m_end;
        switch (dock) {
        case 0:
            if (qe.IsBefore(oldEnd) || IsZeroFrames(delta))
                return FreezeOutcome::Kept();
            return FreezeOutcome::Range(s(qb.Plus(delta)), s(qe.Plus(delta)));
        case 1:
            // Replaced even when delta is zero, so the rescale and the layer's new begin still
            // reach it.
            return FreezeOutcome::Range(begin, qe.IsBefore(oldEnd) ? s(qe) : s(qe.Plus(delta)));
        case 2:
            return FreezeOutcome::Range(qb.IsBefore(oldEnd) ? s(qb) : s(qb.Plus(delta)), end);
        default:
            return FreezeOutcome::Kept();
        }
    };
    ApplyFreezeRule(rule, removed, added, begin, end);
}
