/*
 * Works out the timeline and source times of clips that play a span of a source, for the two sides
 * of a cut and for the drag of a trim handle. ScaleBySpeed with 1 turns a timeline length into a
 * source length and with 0 turns it back, so a change on the timeline is paired with its matching
 * source time. The trim measures from the opposite edge, which stays fixed, and writes to the clip
 * only when a time changes.
 */
#include "document/SoundClipParts.h"

#include "document/MediaInfo.h"
#include "document/TAudioStream.h"
#include "document/TContainer.h"
#include "document/TDocument.h"
#include "properties/PanelScale.h"

namespace soundclip {

namespace {

// The latest end a clip may reach: 100 hours.
constexpr CTimeStamp kTimelineLimit(360000, 0);

using rfpanel::TimeOfPixels;

} // namespace

void KeepTailFrom(const CTElement& source, CTElement& copy, const CTimeStamp& cut) {
    copy.SetBegin(cut);
    // KeepHeadTo computes the same source time for its internal end, so the two pieces meet
    // exactly: begin 10 s, in-point 2 s and a cut at 13 s give 5 s at normal speed. The begin is
    // read from source after copy has changed, so the two must be different objects.
    copy.SetInPoint(source.GetInPoint().Plus(source.ScaleBySpeed(cut.Minus(source.GetBegin()), 1)));
}

void KeepHeadTo(const CTElement& source, CTElement& copy, const CTimeStamp& cut) {
    copy.SetEnd(cut);
    copy.SetInternalEnd(
        source.GetInPoint().Plus(source.ScaleBySpeed(cut.Minus(source.GetBegin()), 1)));
}

int DragSoundTrimHandle(CTAudioStream& clip, POINT point, const CTimeStamp& shortest,
                        const CTimeStamp& sourceExtra) {
    const CTimeStamp begin = clip.GetBegin();
    const CTimeStamp end = clip.GetEnd();
    const int width = clip.GetWidth();
    const CTimeStamp zero;
    if (clip.IsLeftHandleGrabbed()) {
        const int x0 = clip.GetX() + clip.GetGrabOffset();
        CTimeStamp newBegin;
        if (point.x < x0) {
            const std::shared_ptr<CTElement> previous = clip.GetPreviousSibling();
            CTimeStamp limit = previous ? previous->GetEnd() : zero;
            // Where the source would start on the timeline.
            const CTimeStamp earliest = begin.Minus(clip.ScaleBySpeed(clip.GetInPoint(), 0));
            // The later of the two bounds wins: the previous clip's end, or the time at which the
            // source would run out.
            if (limit.IsBefore(earliest))
                limit = earliest;
            newBegin = end.Minus(TimeOfPixels(width + x0 - point.x));
            if (newBegin.IsBefore(limit))
                newBegin = limit;
        } else {
            // At least one pixel of width remains, so a pointer past the right edge cannot give a
            // zero or negative length.
            newBegin = end.Minus(TimeOfPixels(std::max(x0 + width - point.x, 1)));
            const CTimeStamp latest = end.Minus(CTimeStamp::OneFrame()).Minus(shortest);
            if (newBegin.IsAfter(latest))
                newBegin = latest;
        }
        if (newBegin == begin)
            return 0;
        // Counted back from the internal end, which this trim leaves alone, so the result depends
        // on the new length and not on the old in-point.
        CTimeStamp inPoint = clip.ScaleBySpeed(
            clip.ScaleBySpeed(clip.GetInternalEnd(), 0).Minus(end.Minus(newBegin)), 1);
        if (inPoint.IsBefore(zero))
            inPoint = zero;
        clip.SetInPoint(inPoint);
        clip.SetBegin(newBegin);
        return 1;
    }
    if (!clip.IsRightHandleGrabbed())
        return 0;
    const CMediaInfo* item = clip.GetMediaInfo();
    // Without a media item the duration counts as 0 and only sourceExtra is left.
    const CTimeStamp source =
        CTMedia::MediaDurationToTime(item ? item->GetDuration() : 0.0).Plus(sourceExtra);
    const int x1 = clip.GetX() + width - clip.GetGrabOffset();
    CTimeStamp newEnd;
    if (point.x < x1) {
        newEnd = begin.Plus(TimeOfPixels(std::max(point.x + width - x1, 1)));
        const CTimeStamp earliest = begin.Plus(CTimeStamp::OneFrame()).Plus(shortest);
        if (newEnd.IsBefore(earliest))
            newEnd = earliest;
    } else {
        const std::shared_ptr<CTElement> next = clip.GetNextSibling();
        CTimeStamp limit = next ? next->GetBegin() : kTimelineLimit;
        const CTimeStamp room = end.Plus(clip.ScaleBySpeed(source.Minus(clip.GetInternalEnd()), 0));
        if (limit.IsAfter(room))
            limit = room;
        newEnd = begin.Plus(TimeOfPixels(width + point.x - x1));
        if (newEnd.IsAfter(limit))
            newEnd = limit;
    }
    if (newEnd == end)
        return 0;
    CTimeStamp internalEnd =
        clip.ScaleBySpeed(clip.ScaleBySpeed(clip.GetInPoint(), 0).Plus(newEnd.Minus(begin)), 1);
    if (internalEnd.IsAfter(source))
        internalEnd = source;
    clip.SetInternalEnd(internalEnd);
    clip.SetEnd(newEnd);
    return 1;
}

std::shared_ptr<CTElement> SharedSelf(const CTElement& clip) {
    const CTContainer* parent = clip.GetParent();
    if (!parent)
        return {};
    const int index = parent->IndexOfChild(&clip);
    return index >= 0 ? parent->GetChildAt(index) : nullptr;
}

void NotifyEnvelopeChanged(const CTElement& clip) {
    // Without a document nothing is sent; a clip outside a container is reported as an empty
    // pointer.
    if (CTDocument* document = clip.GetDocument())
        document->NotifyAudioEnvelopeChanged(SharedSelf(clip));
}

} // namespace soundclip
