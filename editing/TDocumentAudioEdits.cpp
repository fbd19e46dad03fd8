// The sound of the selected video clips: showing its envelope for editing, silencing it, and
// putting it on audio clips of its own beside the video.
#include "document/ElementFactories.h"
#include "document/ElementTypes.h"
#include "document/TAudio.h"
#include "document/TDocument.h"
#include "document/TTrack.h"
#include "document/TVideo.h"
#include "document/TrackViewerLink.h"
#include "editing/SeparationCommands.h"
#include "properties/AudioProperty.h"
#include "properties/ClipSpeedProperty.h"
#include "properties/FreezeFramePropertyController.h"
#include "properties/PropertyController.h"

#include <vector>

namespace {

using ElementList = CTContainer::ElementList;

// One stretch of a video that plays (no freeze frame stands over it), with its media range.
struct SoundSegment {
    // The first pair are times on the timeline and the second pair are times in the media, so the
    // two pairs can differ in length when a clip speed applies.
    CTimeStamp begin, end;
    CTimeStamp inPoint, internalEnd;
};

// A video whose own sound plays.
bool HasSoundOn(const CTElement& element) {
    // An element that is not an audio stream, or a stream without an audio property, counts as
    // having no sound, so callers need no check of their own.
    const auto* stream = dynamic_cast<const CTAudioStream*>(&element);
    const CAudioProperty* sound = stream ? stream->GetAudioProperty() : nullptr;
    return sound && sound->IsSoundOn();
}

// Collects by type first and drops the silent videos after that, keeping the order.
// RemoveAudioFromVideo calls it on the whole document, SeparateAudioFromVideo on one track at a
// time.
ElementList SelectedVideosWithSound(const CTContainer& container) {
    ElementList videos;
    container.CollectByType(videos, kElementVideo, 1);
    ElementList kept;
    for (const auto& video : videos)
        if (HasSoundOn(*video))
            kept.push_back(video);
    return kept;
}

const CFreezeFramePropertyController* FreezeFramesOf(const CTElement& video) {
    const CPropertyController* controller = video.GetPropertyController();
    return controller ? controller->m_freezeFrameController.get() : nullptr;
}

// The stretches of the video between its freeze frames, each with the media it plays: the
// frozen time before a stretch is not media, and the clip speed scales what is.
//
//   timeline  B----[freeze]------E        media  IB---------X
//   segments  [B, f0]   [f1, E]                  [IB, a] [a, X]
std::vector<SoundSegment> PlayingSegments(const CTElement& video) {
    const CTimeStamp& begin = video.GetBegin();
    const CTimeStamp& end = video.GetEnd();
    const CFreezeFramePropertyController* freezes = FreezeFramesOf(video);
    // Without freeze frames the clip is a single segment, and its own media range is used as it
    // stands, with no scaling.
    if (!freezes || freezes->GetFreezeFrames().empty())
        return {SoundSegment{begin, end, video.GetInPoint(), video.GetInternalEnd()}};

    // The stretches are gathered unclipped first. Their media ranges are worked out in a second
    // pass, once both ends have been cut to the video.
    std::vector<std::pair<CTimeStamp, CTimeStamp>> spans;
    CTimeStamp cursor;
    for (const auto& freeze : freezes->GetFreezeFrames()) {
        // A freeze that starts where the last one ended leaves no stretch between them. With
        // freezes 3 to 5 and 5 to 8, the cursor goes from 5 to 8 and no empty span is stored.
        if (freeze->GetBegin() == cursor) {
            cursor = freeze->GetEnd();
            continue;
        }
        // A freeze standing at the video's begin has no playing time in front of it, and a cursor
        // at or past the end has left the clip. Neither may produce a span.
        if (freeze->GetBegin().IsAfter(begin) && cursor.IsBefore(end))
            spans.emplace_back(cursor, freeze->GetBegin());
        cursor = freeze->GetEnd();
    }
    // What remains behind the last freeze frame plays up to the end of the clip. A freeze that
    // reaches the end leaves nothing here.
    if (cursor.IsBefore(end))
        spans.emplace_back(cursor, end);

    std::vector<SoundSegment> segments;
    for (auto [from, to] : spans) {
        // The first span starts at the cursor's default value, not at the video's begin, so it is
        // cut to the clip before any offset is taken. The loop works on copies, so the spans stay
        // as they were.
        if (from.IsBefore(begin))
            from = begin;
        if (to.IsAfter(end))
            to = end;
        const CTimeStamp offset = from.Minus(begin);
        // Take a video from 10 to 20 with in point 2, a freeze from 13 to 15 and normal speed. The
        // second stretch starts at offset 5 with 2 frozen, so 3 has been played and its media
        // starts at 5.
        const CTimeStamp frozen = freezes->GetDurationBefore(offset);
        const CTimeStamp played = offset.Minus(frozen);
        SoundSegment segment;
        segment.begin = from;
        segment.end = to;
        segment.inPoint = video.GetInPoint().Plus(video.ScaleBySpeed(played, 1));
        // No freeze lies inside a stretch, so the frozen time at its start holds for its end too.
        // In the same example the end is 2 + (10 - 2) = 10.
        segment.internalEnd =
            video.GetInPoint().Plus(video.ScaleBySpeed(to.Minus(begin).Minus(frozen), 1));
        segments.push_back(segment);
    }
    return segments;
}

// Takes out of the envelope what the freeze frames put there or what lies inside one, until
// the returned holder puts it back.
class FrozenEnvelopePoints {
public:
    // Without a sound or freeze frames nothing is set aside, and the destructor then has nothing
    // to put back.
    FrozenEnvelopePoints(CAudioProperty* sound, const CFreezeFramePropertyController* freezes)
        : m_sound(sound) {
        if (!m_sound || !freezes)
            return;
        for (const auto& freeze : freezes->GetFreezeFrames()) {
            m_sound->TakeControlPointsInRange(m_sound->ToMediaTime(freeze->GetBegin()),
                                              m_sound->ToMediaTime(freeze->GetEnd()), m_aside);
            // A freeze frame's own two points are looked up one by one, because the range may have
            // taken them already. Holds keeps such a point from entering the list twice.
            for (const auto& point : {freeze->GetBeginControlPoint(), freeze->GetEndControlPoint()})
                if (point && Holds(point)) {
                    m_sound->RemoveControlPoint(point);
                    m_aside.push_back(point);
                }
        }
    }
    ~FrozenEnvelopePoints() {
        if (m_sound && !m_aside.empty())
            m_sound->AddControlPoints(m_aside);
    }
    // A copy would put the same points back a second time when it is destroyed.
    FrozenEnvelopePoints(const FrozenEnvelopePoints&) = delete;
    FrozenEnvelopePoints& operator=(const FrozenEnvelopePoints&) = delete;

private:
    // Compares pointers, not values, so another point with the same time and level does not count
    // as this one.
    bool Holds(const std::shared_ptr<CAudioControlPoint>& point) const {
        for (const auto& held : m_sound->GetPoints())
            if (held == point)
                return true;
        return false;
    }

    CAudioProperty* m_sound;
    AudioControlPointList m_aside;
};

// The sound clips of one video, each on no track yet.
ElementList SeparateClips(CTDocument& document, CTVideo& video) {
    const std::vector<SoundSegment> segments = PlayingSegments(video);
    const CPropertyController* controller = video.GetPropertyController();
    const CClipSpeedProperty* speed = controller ? controller->FindClipSpeedProperty() : nullptr;
    // Must live until the last clip has copied the envelope. The points go back into the video's
    // sound when this goes out of scope, on return.
    const FrozenEnvelopePoints aside(video.GetAudioProperty(), FreezeFramesOf(video));
    ElementList clips;
    for (const SoundSegment& segment : segments) {
        const std::shared_ptr<CTAudio> audio =
            CreateAudioElementFromMedia(&document, nullptr, &video);
        // A stretch for which no clip could be made is passed over, and the others still get
        // theirs.
        if (!audio)
            continue;
        audio->SetSourceVideo(&video);
        audio->SetSeparated(1);
        audio->SetBegin(segment.begin);
        audio->SetEnd(segment.end);
        audio->SetInPoint(segment.inPoint);
        audio->SetInternalEnd(segment.internalEnd);
        if (speed) {
            CPropertyController* own = audio->GetPropertyController();
            auto copy = std::make_shared<CClipSpeedProperty>(own);
            copy->CopyFrom(speed);
            // Set after CopyFrom so that the copy ends up covering this stretch and not the whole
            // video.
            copy->SetRange(segment.begin, segment.end);
            if (own)
                own->AddLayerProperty(copy, -1);
        }
        // Reads the video's envelope while the freeze points are out of it, so they do not reach
        // the new clip.
        audio->CopyAudioEnvelopeFrom(video);
        clips.push_back(audio);
    }
    return clips;
}

} // namespace

// Works on any selected audio stream whose sound is on, not just on videos. Clips already in
// envelope editing are skipped and add nothing to the area to repaint.
void CTDocument::EditAudio() {
    ElementList selected;
    CollectSelected(selected);
    CRect repaint;
    for (const auto& element : selected) {
        const auto* stream = dynamic_cast<const CTAudioStream*>(element.get());
        CAudioProperty* sound = stream ? stream->GetAudioProperty() : nullptr;
        if (!sound || !sound->IsSoundOn() || sound->IsEnvelopeEditing())
            continue;
        sound->SetEnvelopeEditing(1);
        repaint.UnionRect(repaint, element->GetClientRect());
    }
    if (!repaint.IsRectEmpty() && m_view)
        m_view->InvalidateRect(repaint);
}

void CTDocument::RemoveAudioFromVideo() {
    const ElementList videos = SelectedVideosWithSound(*this);
    if (!videos.empty())
        IssueRemoveAudioFromVideoCommand(videos);
}

// Plans first and changes the document through one command at the end: for each track it makes the
// clips, picks a target track, and gathers both in lists for the command.
void CTDocument::SeparateAudioFromVideo() {
    NewTrackList planned;
    ElementList allClips;
    for (int index = 0; index < GetChildCount(); ++index) {
        const auto track = std::dynamic_pointer_cast<CTTrack>(m_children[index]);
        if (!track)
            continue;
        ElementList clips;
        for (const auto& element : SelectedVideosWithSound(*track))
            if (const std::shared_ptr<CTVideo> video = CTVideo::Narrow(element))
                for (auto& clip : SeparateClips(*this, *video))
                    clips.push_back(std::move(clip));
        if (clips.empty())
            continue;

        // The preferred home is the track just before this one in child order. If that is missing
        // or virtual, a new track is planned at position 1.
        std::shared_ptr<CTTrack> target = std::dynamic_pointer_cast<CTTrack>(GetChildAt(index - 1));
        if (!target || target->IsVirtual()) {
            target = CreateTrackElement(this, 0);
            planned.push_back({1, target});
        } else {
            // One overlapping clip is enough to send the whole group to a new track, so the sound
            // of one source track stays together.
            bool busy = false;
            for (const auto& clip : clips)
                busy = busy || target->OverlapsTimeRange(clip->GetBegin(), clip->GetEnd(), 0);
            if (busy) {
                target = CreateTrackElement(this, 0);
                // The tracks planned so far are counted in, since they shift this one. With index
                // 3 and one track planned, the new one goes to position 4.
                planned.push_back({index + static_cast<int>(planned.size()), target});
            }
        }
        for (const auto& clip : clips) {
            // The parent is a plain pointer. A new track is kept alive by its entry in planned
            // after target goes out of scope.
            clip->SetParent(target.get());
            allClips.push_back(clip);
        }
    }
    if (!allClips.empty())
        IssueSeparateAudioFromVideoCommand(planned, allClips);
}
