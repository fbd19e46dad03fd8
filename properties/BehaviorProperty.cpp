/*
 * Moves, scales, turns and fades a clip's picture in up to three phases: at its start, in between
 * and at its end. Presets or the project file fill the phase records, and UpdatePhaseTimes or
 * OnRangeChanged gives them times counted from the clip's begin. EvaluateAt finds the phase for a
 * time, turns the time into a progress from 0 to 1, interpolates the keyframes and applies them to
 * a copy of the image property. SetPhaseData does not lay out the times, so a layout must follow
 * before they are read. The rest draws a bar on the clip and composes its tooltip.
 */
#include "properties/BehaviorProperty.h"

#include "controls/DpiScale.h"
#include "controls/UITheme.h"
#include "document/BehaviorPresetManager.h"
#include "document/CanvasDimensionSettings.h"
#include "document/CurrentDocument.h"
#include "document/JsonRead.h"
#include "document/TElement.h"
#include "document/TMedia.h"
#include "document/TextHelpers.h"
#include "document/ThemePainting.h"
#include "document/TimeCode.h"
#include "drawing/GdiplusHelpers.h"
#include "platform/mfc/DC.h"
#include "properties/ClipSpeedProperty.h"
#include "properties/Easing.h"
#include "properties/ImageProperty.h"
#include "properties/PanelScale.h"
#include "properties/PropertyController.h"
#include "shell/MultiLanguage.h"

#include <algorithm>

namespace {

using rfpanel::X;
using rfpanel::Y;

// Indexed like m_phases, so the order must match the phase constants. Save and LoadPhases share
// these names; a changed one would no longer find its entry in existing project files.
constexpr const char* kPhaseKeys[3] = {"attributesInBehavior", "attributesDuringBehavior",
                                       "attributesOutBehavior"};

// A length in seconds as whole seconds and whole frames at 30 per second.
CTimeStamp SecondsToTime(float seconds) {
    // 2.5 seconds become 2 seconds and 15 frames. Parts of a frame are cut off, so a length below
    // a thirtieth of a second becomes zero.
    const auto whole = static_cast<std::int32_t>(seconds);
    const auto frames = static_cast<std::int32_t>((seconds - static_cast<float>(whole)) * 30.0f);
    return CTimeStamp(whole, frames, 0, 30);
}

// Together with BeforeOneFrame this keeps neighbouring phases one frame apart in the layout.
CTimeStamp AfterOneFrame(const CTimeStamp& t) {
    return t.Plus(CTimeStamp::OneFrame());
}
CTimeStamp BeforeOneFrame(const CTimeStamp& t) {
    return t.Minus(CTimeStamp::OneFrame());
}

// Thousandths of a frame at 30 per second scaled by a / b, each step truncated.
CTimeStamp ScaleLength(const CTimeStamp& length, double a, double b) {
    // Two seconds are 60 frames, so key 60000; with a = 1 and b = 2 the result is key 30000, one
    // second.
    const CTimeStamp at30 = CTimeStamp().ConvertedToRateOf(length);
    const auto scaled = static_cast<std::int64_t>(static_cast<double>(at30.Key()) * a);
    return CTimeStamp::FromKey(static_cast<std::int64_t>(static_cast<double>(scaled) / b), 30);
}

// The first key whose keyframe is at or after t, interpolated with the one before it.
template <class Key, class Blend>
bool KeyAt(const std::vector<Key>& keys, float t, Key& out, const Blend& blend) {
    // Expects the keys in ascending order. Before the first key that key's values hold; behind the
    // last one nothing is found and out keeps what the caller put in.
    for (size_t i = 0; i < keys.size(); ++i) {
        if (keys[i].keyframe < t)
            continue;
        if (i == 0) {
            out = keys[i];
            return true;
        }
        const Key& previous = keys[i - 1];
        const float span = keys[i].keyframe - previous.keyframe;
        // With keys at 0.2 and 0.6, a t of 0.3 gives u = 0.25. Two keys at the same place would
        // divide by zero, so the later one is taken in full.
        const float u = span != 0.0f ? (t - previous.keyframe) / span : 1.0f;
        out = u <= 0.0f ? previous : blend(previous, keys[i], u);
        return true;
    }
    return false;
}

CString Text(const wchar_t* section, const wchar_t* id, const wchar_t* english) {
    return GetMultiLanguage()->GetString(section, id, english);
}

} // namespace

// Returns false without touching the outputs if there is no phase or t lies outside 0 to 1.
// Otherwise it returns true, even when a list has no key for t.
bool EvaluateBehaviorMotion(float t, const CBehaviorData* phase, MotionPosition& position,
                            MotionEffect& effect) {
    if (!phase || t < 0.0f || t > 1.0f)
        return false;
    // Reset first, because KeyAt leaves its output alone when it finds no key.
    position = MotionPosition{};
    effect = MotionEffect{};
    const int easing = phase->easingId;
    KeyAt(phase->positions, t, position,
          [easing](const MotionPosition& a, const MotionPosition& b, float u) {
              // The end of a segment takes the key's values exactly, whatever the easing function
              // would make of them.
              if (u >= 1.0f)
                  return b;
              return MotionPosition{b.keyframe, InterpolateValue(a.xpos, b.xpos, u, easing),
                                    InterpolateValue(a.ypos, b.ypos, u, easing)};
          });
    KeyAt(phase->effects, t, effect,
          [easing](const MotionEffect& a, const MotionEffect& b, float u) {
              return InterpolateMotionEffect(a, b, u, easing);
          });
    return true;
}

CBehaviorProperty::CBehaviorProperty(CPropertyController* owner, int presetId)
    : CTimeStampProperty(owner), m_presetId(presetId) {
    // An unknown preset id leaves all phases empty, though m_presetId still keeps it.
    ApplyPreset(presetId);
}

CString CBehaviorProperty::GetName() const {
    return Text(L"PropertyBehavior", L"IDS_PROPERTY_BEHAVIOR_TYPE", L"Behavior");
}

// A property not attached to a clip falls back on its own times, as does ClipEnd.
CTimeStamp CBehaviorProperty::ClipBegin() const {
    const CTElement* clip = GetOwner() ? GetOwner()->GetOwner() : nullptr;
    return clip ? clip->GetBegin() : m_begin;
}

CTimeStamp CBehaviorProperty::ClipEnd() const {
    const CTElement* clip = GetOwner() ? GetOwner()->GetOwner() : nullptr;
    return clip ? clip->GetEnd() : m_end;
}

double CBehaviorProperty::ClipSpeedFactor() const {
    const CClipSpeedProperty* speed = GetOwner() ? GetOwner()->FindClipSpeedProperty() : nullptr;
    return speed ? speed->m_speedFactor : 1.0;
}

void CBehaviorProperty::ApplyPreset(int presetId) {
    // The preset's type decides which of the three phases it fills; the others stay as they are.
    if (const std::shared_ptr<CBehaviorData> preset =
            CBehaviorPresetManager::Instance().FindPreset(presetId))
        SetPhaseData(preset->type, preset);
}

// Null data removes the phase, and a phase number out of range is ignored. The times are not
// updated here.
void CBehaviorProperty::SetPhaseData(int phase, const std::shared_ptr<const CBehaviorData>& data) {
    if (phase < kBehaviorIn || phase > kBehaviorOut)
        return;
    Phase& slot = m_phases[static_cast<size_t>(phase)];
    if (!data) {
        slot.reset();
        return;
    }
    // An existing record is overwritten in place, so whoever holds a pointer to it sees the new
    // values. A new slot gets a copy, which keeps the caller's record apart from this clip's.
    if (slot)
        *slot = *data;
    else
        slot = CopyBehaviorData(data);
    // One loop lasts the preset's duration divided by the clip's speed: two seconds at factor 2
    // give one. This replaces any loop time set before.
    if (phase == kBehaviorDuring)
        m_loopTime = static_cast<float>(static_cast<double>(data->duration) / ClipSpeedFactor());
}

// Any number other than In or During answers with the Out phase. The result is the live record,
// not a copy.
CBehaviorProperty::Phase CBehaviorProperty::GetPhase(int phase) const {
    if (phase == kBehaviorIn)
        return m_phases[0];
    if (phase == kBehaviorDuring)
        return m_phases[1];
    return m_phases[2];
}

bool CBehaviorProperty::HasAnyPhase() const {
    return std::any_of(m_phases.begin(), m_phases.end(),
                       [](const Phase& p) { return p != nullptr; });
}

// Merges: phases the other property lacks are kept here, the rest are overwritten.
void CBehaviorProperty::CopyPhasesFrom(const CBehaviorProperty& other) {
    for (size_t i = 0; i < m_phases.size(); ++i) {
        if (!other.m_phases[i])
            continue;
        if (m_phases[i])
            *m_phases[i] = *other.m_phases[i];
        else
            m_phases[i] = CopyBehaviorData(other.m_phases[i]);
    }
    // The loop settings belong to the During phase, so they come along with it or not at all.
    if (other.m_phases[kBehaviorDuring]) {
        m_loopTime = other.m_loopTime;
        m_loop = other.m_loop;
        m_loopForever = other.m_loopForever;
    }
    // The copied records carry times that fit the other clip's length, so they are laid out again
    // for this one.
    UpdatePhaseTimes();
}

// Fills just the empty slots, and shares the other property's record rather than copying it: times
// written through one property then show in both. The layout is left to the caller.
void CBehaviorProperty::AdoptMissingPhasesFrom(const CBehaviorProperty& other) {
    for (size_t i = 0; i < m_phases.size(); ++i) {
        if (m_phases[i] || !other.m_phases[i])
            continue;
        m_phases[i] = other.m_phases[i];
        if (i == kBehaviorDuring) {
            m_loopTime = other.m_loopTime;
            m_loop = other.m_loop;
            m_loopForever = other.m_loopForever;
        }
    }
}

bool CBehaviorProperty::HasSamePhases(const std::shared_ptr<CBehaviorProperty>& other) const {
    if (!other)
        return false;
    for (size_t i = 0; i < m_phases.size(); ++i) {
        const Phase& mine = m_phases[i];
        const Phase& theirs = other->m_phases[i];
        if (!mine && !theirs)
            continue;
        // Presets are compared by id alone; different speeds, easings or loop settings still count
        // as the same.
        if (!mine || !theirs || mine->id != theirs->id)
            return false;
    }
    return true;
}

// Takes a time counted from the clip's begin. A phase includes its begin but not its end, so one
// whose end equals its begin is never found. Where phases overlap, the order In, During, Out
// decides.
CBehaviorProperty::Phase CBehaviorProperty::FindPhaseAt(const CTimeStamp& time) const {
    for (const Phase& phase : m_phases)
        if (phase && !phase->phaseBegin.IsAfter(time) && phase->phaseEnd.IsAfter(time))
            return phase;
    return {};
}

void CBehaviorProperty::CopyFrom(const CPropertyBase* other) {
    // A property of another type changes nothing.
    const auto* source = dynamic_cast<const CBehaviorProperty*>(other);
    if (!source)
        return;
    CTimeStampProperty::CopyFrom(other);
    m_barRect = source->m_barRect;
    m_presetId = source->m_presetId;
    // Each phase gets a record of its own, unlike in AdoptMissingPhasesFrom, so later edits do not
    // reach the source.
    for (size_t i = 0; i < m_phases.size(); ++i)
        m_phases[i] = CopyBehaviorData(source->m_phases[i]);
    m_loopTime = source->m_loopTime;
    m_loop = source->m_loop;
    m_loopForever = source->m_loopForever;
}

// --- project file ------------------------------------------------------------------------------

void CBehaviorProperty::Save(Json::Value& object) const {
    for (size_t i = 0; i < m_phases.size(); ++i) {
        const Phase& phase = m_phases[i];
        // A missing phase writes no entry, which LoadPhases reads as no phase. The phase times are
        // not saved either, since loading computes them anew.
        if (!phase)
            continue;
        Json::Value entry(Json::objectValue);
        entry["ID"] = phase->id;
        entry["easingFunc"] = phase->easingId;
        if (i == kBehaviorDuring) {
            entry["loopTime"] = static_cast<double>(m_loopTime);
            entry["loop"] = m_loop;
            entry["bLoopForever"] = m_loopForever ? 1 : 0;
        } else {
            entry["speed"] = static_cast<double>(phase->speed);
        }
        object[kPhaseKeys[i]] = entry;
    }
}

// Takes id, easing and speed from the file and everything else, the keyframes included, from the
// preset. Returns whether at least one phase was loaded.
bool CBehaviorProperty::LoadPhases(const Json::Value& object) {
    bool any = false;
    for (size_t i = 0; i < m_phases.size(); ++i) {
        const Json::Value& entry = JsonMember(object, kPhaseKeys[i]);
        if (entry.isNull())
            continue;
        const std::shared_ptr<CBehaviorData> preset =
            CBehaviorPresetManager::Instance().FindPreset(JsonInt(entry, "ID"));
        // Without its preset a phase has no keyframes, so the entry is passed over.
        if (!preset)
            continue;
        // The store's record is shared with every other clip: only a copy takes the file's values.
        const std::shared_ptr<CBehaviorData> phase = CopyBehaviorData(preset);
        phase->id = JsonInt(entry, "ID");
        phase->easingId = JsonInt(entry, "easingFunc");
        if (i != kBehaviorDuring)
            phase->speed = static_cast<float>(JsonDouble(entry, "speed"));
        SetPhaseData(phase->type, phase);
        if (i == kBehaviorDuring) {
            // Must come after SetPhaseData, which sets the loop time from the preset's duration
            // and would overwrite the saved one.
            m_loopTime = static_cast<float>(JsonDouble(entry, "loopTime"));
            m_loop = JsonInt(entry, "loop");
            m_loopForever = JsonBool(entry, "bLoopForever") ? 1 : 0;
        }
        any = true;
    }
    UpdatePhaseTimes();
    return any;
}

// --- phase layout ------------------------------------------------------------------------------

CTimeStamp CBehaviorProperty::PhaseLength(const CBehaviorData& phase) const {
    // Speed is the share taken off the duration: 0.25 of two seconds leaves 1.5, that is 1 second
    // and 15 frames.
    const CTimeStamp base = SecondsToTime((1.0f - phase.speed) * phase.duration);
    const CTElement* clip = GetOwner() ? GetOwner()->GetOwner() : nullptr;
    const CTimeStamp scaled = clip ? clip->ScaleBySpeed(base, 0) : base;
    // A faster clip shortens the phases; a slower one does not lengthen them.
    return scaled.IsBefore(base) ? scaled : base;
}

// In starts at zero, Out ends with the clip, and During gets the room between them. In a
// ten-second clip with one second of In and two of Out, During runs from one frame after second 1
// to one frame before second 8.
void CBehaviorProperty::UpdatePhaseTimes() {
    const CTimeStamp length = ClipEnd().Minus(ClipBegin());
    const Phase& in = m_phases[kBehaviorIn];
    const Phase& during = m_phases[kBehaviorDuring];
    const Phase& out = m_phases[kBehaviorOut];
    CTimeStamp duringStart;
    if (in) {
        in->phaseBegin = CTimeStamp();
        const CTimeStamp own = PhaseLength(*in);
        // In goes first when the clip is short: it may fill the whole clip.
        in->phaseEnd = own.IsBefore(length) ? own : length;
        duringStart = AfterOneFrame(in->phaseEnd);
    }
    CTimeStamp duringEnd = length;
    if (out) {
        out->phaseEnd = length;
        out->phaseBegin = length.Minus(PhaseLength(*out));
        // Out gives way to In and loses its front part rather than overlapping it.
        if (out->phaseBegin.IsBefore(duringStart))
            out->phaseBegin = duringStart;
        duringEnd = BeforeOneFrame(out->phaseBegin);
    }
    if (!during)
        return;
    during->phaseBegin = duringStart;
    // With no room left During gets zero length, and FindPhaseAt then passes it over.
    if (!duringEnd.IsAfter(duringStart)) {
        during->phaseEnd = during->phaseBegin;
        return;
    }
    during->phaseEnd = duringEnd;
    if (!m_loopForever) {
        // Three loops of 1.5 seconds end During after 4.5 seconds, unless the room ends earlier.
        const CTimeStamp loops =
            duringStart.Plus(SecondsToTime(static_cast<float>(m_loop) * m_loopTime));
        if (loops.IsBefore(during->phaseEnd))
            during->phaseEnd = loops;
    }
}

void CBehaviorProperty::OnRangeChanged(const CTimeStamp& /*oldBegin*/, const CTimeStamp& /*oldEnd*/,
                                       const CTimeStamp& /*newBegin*/, const CTimeStamp& /*newEnd*/,
                                       double oldFactor, double newFactor) {
    // Written as a negation so that a factor that is not a number is refused as well as zero and
    // negative ones.
    if (!(newFactor > 0.0))
        return;
    // The length is read from the clip and not from the parameters, so the clip must already have
    // its new range when this is called.
    const CTimeStamp length = ClipEnd().Minus(ClipBegin());
    const Phase& in = m_phases[kBehaviorIn];
    const Phase& during = m_phases[kBehaviorDuring];
    const Phase& out = m_phases[kBehaviorOut];
    const auto baseLength = [](const CBehaviorData& phase) {
        return SecondsToTime((1.0f - phase.speed) * phase.duration);
    };
    CTimeStamp duringStart;
    if (in) {
        in->phaseBegin = CTimeStamp();
        // The length is scaled by old over new factor: from 1 to 2, a two-second phase becomes one
        // second.
        in->phaseEnd = ScaleLength(baseLength(*in), oldFactor, newFactor);
        duringStart = AfterOneFrame(in->phaseEnd);
    }
    CTimeStamp duringEnd = length;
    if (out) {
        out->phaseEnd = length;
        out->phaseBegin = length.Minus(ScaleLength(baseLength(*out), oldFactor, newFactor));
        duringEnd = BeforeOneFrame(out->phaseBegin);
    }
    if (!during)
        return;
    // The stored loop time itself is scaled, so each call builds on the last one; a second call
    // for the same change would scale it twice. The In and Out lengths start from the record's
    // duration each time.
    m_loopTime = static_cast<float>(static_cast<double>(m_loopTime) * oldFactor / newFactor);
    during->phaseBegin = duringStart;
    during->phaseEnd = duringEnd;
    if (!m_loopForever) {
        const CTimeStamp loops =
            duringStart.Plus(SecondsToTime(static_cast<float>(m_loop) * m_loopTime));
        if (loops.IsBefore(during->phaseEnd))
            during->phaseEnd = loops;
    }
}

// --- evaluation --------------------------------------------------------------------------------

float CBehaviorProperty::Progress(const CBehaviorData& phase, const CTimeStamp& r) const {
    const CTimeStamp elapsed = r.Minus(phase.phaseBegin);
    // Greater than zero for a phase found by FindPhaseAt, whose end lies after the time asked for.
    const CTimeStamp span = phase.phaseEnd.Minus(phase.phaseBegin);
    // Recognises During by the address of its record, so the caller must pass the record held here
    // and not a copy. In and Out simply run through once: half a second into two gives 0.25.
    if (&phase != m_phases[kBehaviorDuring].get())
        return static_cast<float>(elapsed.RatioTo(span));
    if (m_loopForever) {
        // The motion runs once across the whole room between In and Out.
        CTimeStamp within = elapsed;
        CTimeStamp out;
        within.Modulo(out, span);
        return static_cast<float>(within.RatioTo(span));
    }
    const CTimeStamp all = SecondsToTime(static_cast<float>(m_loop) * m_loopTime);
    // When all loops are done the motion stays at its end position.
    if (!elapsed.IsBefore(all))
        return 1.0f;
    CTimeStamp loop = SecondsToTime(m_loopTime);
    // A loop shorter than a frame would divide by nothing; it lasts one frame.
    if (loop.Key() <= 0)
        loop = CTimeStamp::OneFrame();
    CTimeStamp within = elapsed;
    CTimeStamp out;
    // Afterwards within holds the time into the current loop: with loops of 1.5 seconds, 4 seconds
    // elapsed leave 1 second, a progress of about 0.67.
    within.Modulo(out, loop);
    return static_cast<float>(within.RatioTo(loop));
}

// Leaves the image passed in unchanged. The same pointer comes back when no phase applies at t;
// otherwise the result is a new property with the motion added.
std::shared_ptr<CImageProperty>
CBehaviorProperty::EvaluateAt(const std::shared_ptr<CImageProperty>& image,
                              const CTimeStamp& t) const {
    if (!image)
        return image;
    const CTimeStamp clipBegin = ClipBegin();
    if (t.IsBefore(clipBegin) || t.IsAfter(ClipEnd()))
        return image;
    // Phase times count from the clip's begin, so the track time is shifted to match.
    const CTimeStamp r = t.Minus(clipBegin);
    const Phase phase = FindPhaseAt(r);
    if (!phase)
        return image;
    MotionPosition position;
    MotionEffect effect;
    if (!EvaluateBehaviorMotion(Progress(*phase, r), phase.get(), position, effect))
        return image;

    std::shared_ptr<CImageProperty> moved = MakeSharedImageProperty(image->GetOwner());
    moved->CopyFrom(image.get());
    const std::shared_ptr<CCanvasDimensionSettings> canvas = GetCanvasScaleSetting();
    const CCanvasDimensionSettings defaults;
    // Without canvas settings the default dimensions serve to turn positions into offsets.
    const CCanvasDimensionSettings& settings = canvas ? *canvas : defaults;
    CImageTransform& transform = moved->m_transform;
    // Positions are fractions of the canvas with 0.5 as no shift: an xpos of 0.75 on a width of
    // 1920 adds 480. The y direction is reversed, so a ypos of 0.25 on a height of 1080 adds 270.
    transform.xoffset += (position.xpos - 0.5f) * static_cast<float>(settings.width);
    transform.yoffset += (0.5f - position.ypos) * static_cast<float>(settings.height);
    // Scales multiply and angles add, so the motion comes on top of the clip's own transform
    // instead of replacing it.
    transform.xscale *= effect.xscale;
    transform.yscale *= effect.yscale;
    transform.xrotatevalue += effect.xrotate;
    transform.yrotatevalue += effect.yrotate;
    transform.zrotatevalue += effect.zrotate;
    // Both opacities are percentages: 80 with an effect of 50 gives 40, with fractions cut off.
    moved->m_opacity =
        static_cast<int>(static_cast<float>(image->m_opacity * effect.opacity) / 100.0f);
    return moved;
}

// --- bar ---------------------------------------------------------------------------------------

void CBehaviorProperty::CalcLayout(const RECT& /*rect*/) {
    const CTElement* clip = GetOwner() ? GetOwner()->GetOwner() : nullptr;
    if (clip) {
        const CRect body = clip->GetBodyRect();
        const auto* media = dynamic_cast<const CTMedia*>(clip);
        const CRect thumbnail = media ? media->GetThumbnailRect() : CRect(body);
        // The bar sits in the thumbnail's lower left corner, 44 by 18 before scaling, and is cut
        // where the body ends.
        m_barRect.left = thumbnail.left;
        m_barRect.right = std::min<LONG>(thumbnail.left + X(44), body.right);
        m_barRect.bottom = thumbnail.bottom;
        m_barRect.top = std::max<LONG>(thumbnail.bottom - Y(18), body.top);
    }
    // The times are refreshed with every layout, so they follow a clip whose length has changed.
    UpdatePhaseTimes();
}

const CThemeImage* CBehaviorProperty::GetBarImage() const {
    // One bit per phase makes each combination a number of its own: In and Out together give 1 + 4
    // = 5.
    const int in = m_phases[kBehaviorIn] ? 1 : 0;
    const int during = m_phases[kBehaviorDuring] ? 2 : 0;
    const int out = m_phases[kBehaviorOut] ? 4 : 0;
    switch (in | during | out) {
    case 1:
        return CUITheme::GetBehaviorsInImage();
    case 2:
        return CUITheme::GetBehaviorsDuringImage();
    case 4:
        return CUITheme::GetBehaviorsOutImage();
    case 3:
        return CUITheme::GetBehaviorsInDuringImage();
    case 5:
        return CUITheme::GetBehaviorsInOutImage();
    case 6:
        return CUITheme::GetBehaviorsDuringOutImage();
    case 7:
        return CUITheme::GetBehaviorsInDuringOutImage();
    default:
        return CUITheme::GetBehaviorsNoneImage();
    }
}

// Returns false just when there is no bar to draw; a missing icon still leaves the dark background
// and returns true.
bool CBehaviorProperty::Draw(CDC& dc, POINT origin) {
    if (m_barRect.IsRectEmpty())
        return false;
    const CTElement* clip = GetOwner() ? GetOwner()->GetOwner() : nullptr;
    CRect bar = clip ? clip->ContentToClient(m_barRect) : m_barRect;
    if (!clip)
        bar.OffsetRect(0, Y(46));
    bar.OffsetRect(-origin.x, -origin.y);
    GdiplusFillRectSolid(dc, bar, RGB(0, 0, 0), 150);
    CRect inner = bar;
    inner.DeflateRect(X(3), X(3));
    const CThemeImage* image = GetBarImage();
    if (!image || !image->GetBitmap() || inner.IsRectEmpty())
        return true;
    const CSize size = image->GetSize();
    // An icon larger than the inner area is cropped, and a smaller one is stretched to fill it.
    const int sourceWidth = std::min<int>(size.cx, inner.Width());
    const int sourceHeight = std::min<int>(size.cy, inner.Height());
    CDC source;
    if (!source.CreateCompatibleDC(&dc))
        return true;
    CBitmap* previous = source.SelectObject(CBitmap::FromHandle(image->GetBitmap()));
    dc.AlphaBlend(inner.left, inner.top, inner.Width(), inner.Height(), &source, 0, 0, sourceWidth,
                  sourceHeight, *CUITheme::GetAlphaBlendFunction(255));
    // Takes the theme's bitmap out again before the temporary dc is destroyed.
    source.SelectObject(previous);
    return true;
}

CBehaviorProperty::Phase CBehaviorProperty::FormatTooltip(POINT point) {
    // Chooses the phase by the distance from the bar's left edge: if X leaves lengths unscaled, up
    // to 15 means In, up to 29 During, and beyond that Out. The height of the point is not
    // considered, so the caller must know that it is on the bar.
    const int d = point.x - m_barRect.left;
    int index = kBehaviorDuring;
    if (d <= X(12) + X(3))
        index = kBehaviorIn;
    else if (d > 2 * (X(12) + X(1)) + X(3))
        index = kBehaviorOut;
    const Phase phase = m_phases[static_cast<size_t>(index)];
    // An empty phase leaves the previous tooltip text in place, so the returned pointer tells
    // whether the text is new.
    if (!phase)
        return {};
    const CString labels[4] = {
        Text(L"MediaElement", L"IDS_MEDIA_ELEMENT_NAME", L"Name:"),
        Text(L"MediaElement", L"IDS_MEDIA_ELEMENT_START_TIME", L"Start time:"),
        Text(L"MediaElement", L"IDS_MEDIA_ELEMENT_DURATION", L"Duration:"),
        Text(L"MediaElement", L"IDS_MEDIA_ELEMENT_MEDIA_TYPE", L"Media type:"),
    };
    // The labels are padded to the longest one, counted in characters, so the values line up in
    // any language as far as the font allows.
    int width = 0;
    for (const CString& label : labels)
        width = std::max(width, label.GetLength());
    // The start is shown as a time on the track, hence the clip's begin is added to the phase's
    // own.
    const CString values[4] = {phase->GetDisplayName(),
                               FormatTimeCode(ClipBegin().Plus(phase->phaseBegin)),
                               FormatTimeCode(phase->phaseEnd.Minus(phase->phaseBegin)), GetName()};
    CString text;
    for (int i = 0; i < 4; ++i) {
        text += PadRightWithSpaces(width, labels[i]) + L" " + values[i];
        if (i < 3)
            text += L"\n";
    }
    m_tooltip = text;
    return phase;
}

// A property of another type, or an empty pointer, gives an empty result.
std::shared_ptr<CBehaviorProperty>
DynamicCastToBehaviorProperty(const std::shared_ptr<CPropertyBase>& property) {
    return std::dynamic_pointer_cast<CBehaviorProperty>(property);
}
