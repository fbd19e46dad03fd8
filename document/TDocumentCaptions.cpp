/*
 * Decides whether a caption has no other caption above it at a given time, by searching the
 * enabled tracks at lower positions than its own.
 */
#include "document/ElementTypes.h"
#include "document/TDocument.h"

int CTDocument::IsTopmostCaptionAt(const CTElement* caption, const CTimeStamp& time) const {
    if (!caption || caption->GetType() != kElementCaption || !caption->IsEnabled())
        return 0;
    const int own = IndexOfChild(caption->GetParent());
    // The test covers one whole frame: at frame 10, a caption ending at 10 does not count, one
    // beginning at 10 does.
    const CTimeStamp frameEnd = time.Plus(CTimeStamp::OneFrame());
    // Position 0 is the virtual track, never looked at.
    for (int position = 1; position < own; ++position) {
        const std::shared_ptr<CTElement> track = GetChildAt(position);
        if (!track || !track->IsEnabled())
            continue;
        const auto* container = dynamic_cast<const CTContainer*>(track.get());
        if (!container)
            continue;
        for (const auto& element : container->GetChildren())
            if (element && element->GetType() == kElementCaption &&
                element->GetBegin().IsBefore(frameEnd) && element->GetEnd().IsAfter(time))
                return 0;
    }
    return 1;
}
