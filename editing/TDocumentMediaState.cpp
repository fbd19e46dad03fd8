// The document's answers to overlapping captions and to a media item that finished loading.
#include "document/ElementTypes.h"
#include "document/TCaption.h"
#include "document/TDocument.h"
#include "document/TTrack.h"
#include "document/TVideo.h"
#include "document/TrackViewerLink.h"

#include <algorithm>
#include <utility>
#include <vector>

void CTDocument::UpdateCaptionVisibility() {
    // Position 0 is the drop row.
    for (int position = 1; position < GetChildCount(); ++position) {
        const auto* track = dynamic_cast<const CTTrack*>(m_children[position].get());
        if (!track || track->IsVirtual())
            continue;
        for (const auto& element : track->GetChildren())
            if (element->GetType() == kElementCaption)
                if (auto* caption = dynamic_cast<CTCaption*>(element.get()))
                    UpdateCaptionVisibilityOf(*caption);
    }
}

void CTDocument::UpdateCaptionVisibilityOf(CTCaption& caption) {
    const CTimeStamp begin = caption.GetBegin();
    const CTimeStamp end = caption.GetEnd();
    caption.SetListed(1);
    caption.SetListTime(begin);

    // The spans of the captions above that overlap this one, by begin, equal begins in the
    // order met.
    std::vector<std::pair<CTimeStamp, CTimeStamp>> covers;
    const int own = IndexOfChild(caption.GetParent());
    for (int position = 1; position < own; ++position) {
        const auto* track = dynamic_cast<const CTContainer*>(m_children[position].get());
        if (!track || !track->IsEnabled())
            continue;
        for (const auto& element : track->GetChildren()) {
            if (element->GetType() != kElementCaption || !element->GetBegin().IsBefore(end) ||
                !element->GetEnd().IsAfter(begin))
                continue;
            const auto at = std::find_if(covers.begin(), covers.end(), [&](const auto& span) {
                return span.first.IsAfter(element->GetBegin());
            });
            covers.insert(at, {element->GetBegin(), element->GetEnd()});
        }
    }
    if (covers.empty() || covers.front().first.IsAfter(begin))
        return;

    // The end of the first unbroken run of covers; touching spans leave no gap.
    CTimeStamp reach = covers.front().second;
    for (size_t i = 1; i < covers.size() && !covers[i].first.IsAfter(reach); ++i)
        if (covers[i].second.IsAfter(reach))
            reach = covers[i].second;
    if (reach.IsBefore(end))
        caption.SetListTime(reach);
    else
        caption.SetListed(0);
}

void CTDocument::OnThumbnailReady(const CString& path) {
    ElementList matching;
    CollectByName(path, matching);
    for (const auto& element : matching)
        if (element->GetType() == kElementVideo)
            if (auto* video = dynamic_cast<CTVideo*>(element.get()))
                video->GetCachedThumbnail();
    if (!matching.empty())
        if (CTrackViewerLink* view = GetView())
            view->InvalidateRect(view->GetClientRect());
}
