/*
 * Keeps one half of a transition on a clip: its time range, its drawing and dragging, and its
 * pairing with the half across the cut. Times are absolute on the timeline; Save turns them into
 * frame counts from the clip's begin and Load turns them back. CalcLayout sets the bar and handle
 * rectangles that Draw and HitTest read, and OnEdgeDrag needs the grab offset HitTest left.
 * Partners are looked up afresh through FindPartnerShared and no link is stored, so a changed key
 * or neighbour counts at the next look-up. Methods that change times or the key take the recursive
 * lock and may call one another.
 */
#include "properties/TransitionProperty.h"

#include "controls/DpiScale.h"
#include "document/JsonRead.h"
#include "document/TElement.h"
#include "document/TextHelpers.h"
#include "document/TimeCode.h"
#include "document/Timeline.h"
#include "document/TransitionLibraryStore.h"
#include "drawing/GdiplusHelpers.h"
#include "platform/mfc/DC.h"
#include "platform/mfc/GdiObject.h"
#include "properties/PanelScale.h"
#include "properties/PropertyController.h"
#include "properties/TransitionLock.h"
#include "shell/MultiLanguage.h"

#include <algorithm>
#include <string>

namespace {

using namespace rfpanel;

// Returns a reference to one of its arguments, so a result made from a temporary has to be copied
// within the same expression. A tie gives a.
const CTimeStamp& Earlier(const CTimeStamp& a, const CTimeStamp& b) {
    return b.IsBefore(a) ? b : a;
}
const CTimeStamp& Later(const CTimeStamp& a, const CTimeStamp& b) {
    return b.IsAfter(a) ? b : a;
}

// A frame count relative to the clip, written at 30 per second because it is read at 30.
Json::Value FrameCountAt30(const CTimeStamp& t) {
    // The stamp ConvertedToRateOf is called on supplies the rate and its argument the time, so a
    // default stamp yields t at the default rate.
    return CTimeStamp().ConvertedToRateOf(t).ToFrameCount();
}

CTimeStamp ReadFrameCount(const Json::Value& object, const char* key) {
    return CTimeStamp::FromFrameCount(ClampedReadFrameCount(JsonInt(object, key)));
}

// A null element gives null, so the result of a neighbour look-up can be passed straight in. The
// shared pointer keeps the transition alive while the caller uses it.
std::shared_ptr<CTransitionProperty> TransitionOf(const CTElement* element, int direction) {
    const CPropertyController* controller = element ? element->GetPropertyController() : nullptr;
    return controller ? controller->GetTransitionAt(direction) : nullptr;
}

constexpr COLORREF kNormalBar = RGB(0x0A, 0x9D, 0x8E);
constexpr COLORREF kPendingNewBar = RGB(0x62, 0xE2, 0xE9);
constexpr COLORREF kPendingReplacingBar = RGB(0xCD, 0x70, 0x81);
constexpr COLORREF kSelectedBar = RGB(0xFF, 0xC8, 0x2E);
constexpr COLORREF kGrip = RGB(255, 255, 255);

CString Text(const wchar_t* section, const wchar_t* id, const wchar_t* englishDefault) {
    return GetMultiLanguage()->GetString(section, id, englishDefault);
}

CString TransitionKindName() {
    return Text(L"LibraryTransition", L"IDS_LIBRARY_TRANSITION", L"Transition");
}

} // namespace

CTransitionProperty::CTransitionProperty(CPropertyController* owner, int transitionType)
    : CTimeStampProperty(owner), m_transitionType(transitionType) {}

CTransitionProperty::~CTransitionProperty() = default;

CTElement* CTransitionProperty::GetElement() const {
    return GetOwner() ? GetOwner()->GetOwner() : nullptr;
}

CString CTransitionProperty::GetName() const {
    return TransitionKindName();
}

// Without a clip nothing is subtracted and the absolute time comes back.
CTimeStamp CTransitionProperty::GetRelativeBegin() const {
    const CTElement* element = GetElement();
    return m_begin.Minus(element ? element->GetBegin() : CTimeStamp());
}

CTimeStamp CTransitionProperty::GetRelativeEnd() const {
    const CTElement* element = GetElement();
    return m_end.Minus(element ? element->GetBegin() : CTimeStamp());
}

CString CTransitionProperty::GetDurationText() const {
    return FormatTimeCode(GetDuration());
}

void CTransitionProperty::Save(Json::Value& object) const {
    object["type"] = m_transitionType;
    object["direction"] = m_direction;
    object["begintimestamp"] = FrameCountAt30(GetRelativeBegin());
    object["endtimestamp"] = FrameCountAt30(GetRelativeEnd());
    // A detached key is left out, so the half has no key at all once it is read back.
    if (m_key && !m_key->m_detached) {
        std::string text;
        WideToUtf8(m_key->m_text, text);
        object["connectionkey"] = text;
    }
}

// The clip's begin must already be set, because the stored counts are added to it here. With the
// clip at frame 100, stored counts 0 and 30 give the range 100 to 130.
void CTransitionProperty::Load(const Json::Value& object) {
    const auto lock = LockTransitions();
    const CTElement* element = GetElement();
    const CTimeStamp clipBegin = element ? element->GetBegin() : CTimeStamp();
    m_begin = clipBegin.Plus(ReadFrameCount(object, "begintimestamp"));
    m_end = clipBegin.Plus(ReadFrameCount(object, "endtimestamp"));
    const Json::Value& key = JsonMember(object, "connectionkey");
    // Without a stored key the present one stays; a stored key replaces it and starts out not
    // detached.
    if (!key.isNull())
        SetConnectionKey(JsonString(object, "connectionkey"));
    m_pending = 0;
}

// The former key is destroyed here, so pointers taken earlier from GetConnectionKey end with this
// call. Passing null leaves the half unpaired.
void CTransitionProperty::SetConnectionKey(std::unique_ptr<CTransitionConnectionKey> key) {
    const auto lock = LockTransitions();
    m_key = std::move(key);
}

void CTransitionProperty::SetConnectionKey(const CString& text, int detached) {
    auto key = std::make_unique<CTransitionConnectionKey>(text);
    key->m_detached = detached;
    SetConnectionKey(std::move(key));
}

// Only equal key texts on touching clips make a pair. The ids inside the text are not looked up,
// and neither type nor duration is compared, so a pair survives while its halves differ in length
// and SyncPartnerDuration can even them out.
std::shared_ptr<CTransitionProperty> CTransitionProperty::FindPartnerShared() const {
    const auto lock = LockTransitions();
    if (!m_key)
        return nullptr;
    const CTElement* element = GetElement();
    if (!element)
        return nullptr;
    const int facing = m_direction == kBegin ? kEnd : kBegin;
    // Neighbour 1 is the clip before this one and neighbour 0 the clip after it.
    const CTElement* neighbour = element->GetNeighbourElement(m_direction == kBegin ? 1 : 0);
    std::shared_ptr<CTransitionProperty> candidate = TransitionOf(neighbour, facing);
    if (!candidate || !candidate->m_key || candidate.get() == this)
        return nullptr;
    if (m_key->m_detached || candidate->m_key->m_detached)
        return nullptr;
    return m_key->m_text == candidate->m_key->m_text ? candidate : nullptr;
}

// The shared pointer is gone on return, so the result lasts only as long as something else, such
// as the neighbour's slot, holds the transition.
CTransitionProperty* CTransitionProperty::FindPartnerTransition() const {
    return FindPartnerShared().get();
}

bool CTransitionProperty::CanPairWith(const CTransitionProperty& other) const {
    return m_transitionType == other.m_transitionType && m_direction != other.m_direction &&
           GetDuration() == other.GetDuration();
}

// The outer edge is put back on the clip's present edge, so this also moves a transition along
// after its clip has moved. The duration is not limited here; callers keep it within the clip.
void CTransitionProperty::ApplyDuration(const CTimeStamp& duration) {
    const auto lock = LockTransitions();
    const CTElement* element = GetElement();
    if (!element)
        return;
    if (m_direction == kBegin) {
        m_begin = element->GetBegin();
        m_end = m_begin.Plus(duration);
    } else {
        m_end = element->GetEnd();
        m_begin = m_end.Minus(duration);
    }
}

void CTransitionProperty::SyncPartnerDuration() {
    const auto lock = LockTransitions();
    const std::shared_ptr<CTransitionProperty> partner = FindPartnerShared();
    if (!partner)
        return;
    const CTimeStamp mine = GetDuration();
    // The partner's duration is brought to this half's rate before the comparison. With 40 here
    // and 25 there, this half shrinks to 25; on a tie the partner is set again and docks to its
    // clip's edge.
    const CTimeStamp theirs = mine.ConvertedToRateOf(partner->GetDuration());
    if (mine.IsAfter(theirs))
        ApplyDuration(theirs);
    else
        partner->ApplyDuration(mine);
}

// CTransitionPropertyController::OnSpeedChanged works from the anchor, so repeated speed changes
// start from this duration and not from one already shortened.
void CTransitionProperty::SaveAnchor(int /*flag*/) {
    m_anchor = GetDuration();
}

// The bar starts at the clip's outer edge and is at least three scaled pixels wide, so a very
// short transition still shows. At scale one, a bar of 40 pixels gets its inner 10 as handle,
// while a bar of 6 is all handle and Draw leaves out the grip.
void CTransitionProperty::CalcLayout(const RECT& body) {
    const auto lock = LockTransitions();
    CRect bar(body);
    bar.top += Y(1);
    CRect handle = bar;
    int width = Zoom().TimeToPixel(m_end.Minus(m_begin));
    if (width < X(3))
        width = X(3);
    if (m_direction == kBegin) {
        bar.right = bar.left + width;
        handle.right = bar.right;
        handle.left = width < X(10) ? bar.left : handle.right - X(10);
    } else {
        bar.left = bar.right - width;
        handle.left = bar.left;
        handle.right = width < X(10) ? bar.right : handle.left + X(10);
    }
    m_barRect = bar;
    m_handleRect = handle;
}

bool CTransitionProperty::Draw(CDC& dc, POINT origin) {
    const CTElement* element = GetElement();
    if (!element)
        return false;
    COLORREF colour = kNormalBar;
    BYTE alpha = 190;
    // Selection wins over the pending colours. A pending half is coloured as replacing when
    // TransitionOf finds a transition already on the same side of the clip.
    if (IsSelected()) {
        colour = kSelectedBar;
        alpha = 255;
    } else if (m_pending) {
        const bool replacing = TransitionOf(element, m_direction) != nullptr;
        colour = replacing ? kPendingReplacingBar : kPendingNewBar;
        alpha = replacing ? 255 : 190;
    }
    CRect bar = element->ContentToClient(m_barRect);
    bar.OffsetRect(-origin.x, -origin.y);
    if (bar.Width() > X(6))
        GdiplusFillRoundRectSolid(dc, bar, X(3), X(3), colour, alpha);
    else
        FillSolidRectCutCorners(dc, colour, bar);

    if (m_handleRect.Width() < X(10))
        return false;
    CRect handle = element->ContentToClient(m_handleRect);
    handle.OffsetRect(-origin.x, -origin.y);
    const int mid = (handle.top + handle.bottom) / 2;
    CPen pen(PS_SOLID, X(1), kGrip);
    CPen* previous = dc.SelectObject(&pen);
    for (const int x : {handle.left + Y(3), handle.left + Y(5), handle.left + Y(7)}) {
        dc.MoveTo(x, mid - Y(5));
        dc.LineTo(x, mid + Y(5));
    }
    // The old pen goes back before pen is destroyed, since GDI must not delete an object still
    // selected into a device context.
    dc.SelectObject(previous);
    return true;
}

bool CTransitionProperty::HitTest(POINT point) {
    m_dragMode = 0;
    m_grabOffset = 0;
    m_hit = 0;
    if (m_handleRect.PtInRect(point)) {
        // Keeps the distance from the inner edge to the pointer, so the edge does not jump at the
        // start of a drag. With the edge at 200 and a press at 196 the offset is 4; moving to 210
        // then counts as 14 pixels.
        m_grabOffset =
            m_direction == kBegin ? m_handleRect.right - point.x : point.x - m_handleRect.left;
        m_hit = 1;
    }
    return m_hit != 0;
}

// The distance is measured from the handle as last laid out and added to the present time, so
// CalcLayout has to run between two drag steps or the same pixels count twice.
void CTransitionProperty::OnEdgeDrag(POINT point) {
    const auto lock = LockTransitions();
    const CTElement* element = GetElement();
    if (!element)
        return;
    const std::shared_ptr<CTransitionProperty> partner = FindPartnerShared();
    if (m_direction == kBegin) {
        const int grab = m_handleRect.right - m_grabOffset;
        if (point.x >= grab) {
            // Growing stops at the clip's far edge or, if the clip has a transition there, where
            // that one starts.
            CTimeStamp limit = element->GetEnd();
            if (const auto other = TransitionOf(element, kEnd))
                limit = other->m_begin;
            if (partner) {
                if (const CTElement* before = element->GetNeighbourElement(1)) {
                    // The partner takes the same length at the end of the clip before, so it must
                    // fit there too. If that clip lasts 50 frames and its own begin transition 20,
                    // this half can reach 30.
                    limit = Earlier(limit, m_begin.Plus(before->GetDuration()));
                    if (const auto beforeBegin = TransitionOf(before, kBegin))
                        limit = Earlier(limit,
                                        m_begin.Plus(before->GetEnd().Minus(beforeBegin->m_end)));
                }
            }
            m_end = Earlier(m_end.Plus(TimeOfPixels(point.x - grab)), limit);
        } else {
            // Shrinking stops at one frame, so the range never becomes empty or reversed.
            m_end = Later(m_end.Minus(TimeOfPixels(grab - point.x)),
                          m_begin.Plus(CTimeStamp::OneFrame()));
        }
    } else {
        const int grab = m_handleRect.left + m_grabOffset;
        if (point.x >= grab) {
            m_begin = Earlier(m_begin.Plus(TimeOfPixels(point.x - grab)),
                              m_end.Minus(CTimeStamp::OneFrame()));
        } else {
            CTimeStamp limit = element->GetBegin();
            if (const auto other = TransitionOf(element, kBegin))
                limit = other->m_end;
            if (partner) {
                if (const CTElement* after = element->GetNeighbourElement(0)) {
                    // The mirror case: the partner grows from the begin of the clip after, up to
                    // that clip's end or the start of its end transition.
                    limit = Later(limit, m_end.Minus(after->GetDuration()));
                    if (const auto afterEnd = TransitionOf(after, kEnd))
                        limit =
                            Later(limit, m_end.Minus(afterEnd->m_begin.Minus(after->GetBegin())));
                }
            }
            m_begin = Later(m_begin.Minus(TimeOfPixels(grab - point.x)), limit);
        }
    }
    // Runs after the limits, so the partner gets the length really reached; it docks to its own
    // clip's edge.
    if (partner)
        partner->ApplyDuration(m_end.Minus(m_begin));
}

CString CTransitionProperty::GetTooltip() const {
    const wchar_t* section = L"MediaElement";
    CString labels[4] = {
        Text(section, L"IDS_MEDIA_ELEMENT_NAME", L"Name:"),
        Text(section, L"IDS_MEDIA_ELEMENT_START_TIME", L"Start time:"),
        Text(section, L"IDS_MEDIA_ELEMENT_DURATION", L"Duration:"),
        Text(section, L"IDS_MEDIA_ELEMENT_MEDIA_TYPE", L"Media type:"),
    };
    int width = 0;
    // The labels are translated and differ in length, so the padding follows the longest one,
    // counted in characters.
    for (const CString& label : labels)
        width = std::max(width, label.GetLength());
    const CString values[4] = {
        CTransitionLibraryStore::Instance()->GetTransitionName(m_transitionType),
        FormatTimeCode(m_begin),
        FormatTimeCode(m_end.Minus(m_begin)),
        TransitionKindName(),
    };
    // Labels and values come from editable files and are joined, never used as a format.
    CString text;
    for (int i = 0; i < 4; ++i) {
        text.Append(PadRightWithSpaces(width, labels[i]));
        text.Append(L"  ");
        text.Append(values[i]);
        if (i < 3)
            text.Append(L"\n");
    }
    return text;
}
