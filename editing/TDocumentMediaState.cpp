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

namespace {

// The captions of one enabled track in list order, with the largest end reached so far, so
// that those overlapping a span are found without reading the whole track: a project of many
// captions lists them in one pass rather than each against every caption above it.
struct TrackCaptions {
    std::vector<std::pair<CTimeStamp, CTimeStamp>> spans;
    std::vector<CTimeStamp> reach;
    bool sorted = true; // by begin; a track between a move and its re-sort may not be
};

std::vector<TrackCaptions> IndexCaptions(const CTDocument& document, int endPosition) {
    std::vector<TrackCaptions> index(static_cast<std::size_t>(std::max(endPosition, 0)));
    for (int position = 1; position < endPosition; ++position) {
        const auto* track = dynamic_cast<const CTContainer*>(document.GetChildAt(position).get());
        if (!track || !track->IsEnabled())
            continue;
        TrackCaptions& captions = index[static_cast<std::size_t>(position)];
        for (const auto& element : track->GetChildren()) {
            if (element->GetType() != kElementCaption)
                continue;
            const CTimeStamp begin = element->GetBegin();
            const CTimeStamp end = element->GetEnd();
            if (!captions.spans.empty()) {
                captions.sorted = captions.sorted && !captions.spans.back().first.IsAfter(begin);
                captions.reach.push_back(
                    end.IsAfter(captions.reach.back()) ? end : captions.reach.back());
            } else {
                captions.reach.push_back(end);
            }
            captions.spans.emplace_back(begin, end);
        }
    }
    return index;
}

// The spans of the captions above position own that overlap [begin, end), by begin, equal
// begins in the order met.
std::vector<std::pair<CTimeStamp, CTimeStamp>> CoversAbove(const std::vector<TrackCaptions>& index,
                                                           int own, const CTimeStamp& begin,
                                                           const CTimeStamp& end) {
    std::vector<std::pair<CTimeStamp, CTimeStamp>> covers;
    for (int position = 1; position < own && position < static_cast<int>(index.size());
         ++position) {
        const TrackCaptions& captions = index[static_cast<std::size_t>(position)];
        std::size_t first = 0;
        std::size_t last = captions.spans.size();
        if (captions.sorted) {
            first = static_cast<std::size_t>(
                std::partition_point(captions.reach.begin(), captions.reach.end(),
                                     [&](const CTimeStamp& r) { return !r.IsAfter(begin); }) -
                captions.reach.begin());
            last = static_cast<std::size_t>(
                std::partition_point(captions.spans.begin(), captions.spans.end(),
                                     [&](const auto& span) { return span.first.IsBefore(end); }) -
                captions.spans.begin());
        }
        for (std::size_t i = first; i < last; ++i) {
            const auto& span = captions.spans[i];
            if (!span.first.IsBefore(end) || !span.second.IsAfter(begin))
                continue;
            const auto at = std::find_if(covers.begin(), covers.end(), [&](const auto& c) {
                return c.first.IsAfter(span.first);
            });
            covers.insert(at, span);
        }
    }
    return covers;
}

void ListCaptionBelow(CTCaption& caption,
                      const std::vector<std::pair<CTimeStamp, CTimeStamp>>& covers) {
    const CTimeStamp begin = caption.GetBegin();
    const CTimeStamp end = caption.GetEnd();
    caption.SetListed(1);
    caption.SetListTime(begin);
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

} // namespace

void CTDocument::UpdateCaptionVisibility() {
    const std::vector<TrackCaptions> index = IndexCaptions(*this, GetChildCount());
    // Position 0 is the drop row.
    for (int position = 1; position < GetChildCount(); ++position) {
        const auto* track = dynamic_cast<const CTTrack*>(m_children[position].get());
        if (!track || track->IsVirtual())
            continue;
        for (const auto& element : track->GetChildren())
            if (element->GetType() == kElementCaption)
                if (auto* caption = dynamic_cast<CTCaption*>(element.get()))
                    ListCaptionBelow(*caption, CoversAbove(index, position, caption->GetBegin(),
                                                           caption->GetEnd()));
    }
}

void CTDocument::UpdateCaptionVisibilityOf(CTCaption& caption) {
    const int own = IndexOfChild(caption.GetParent());
    ListCaptionBelow(
        caption, CoversAbove(IndexCaptions(*this, own), own, caption.GetBegin(), caption.GetEnd()));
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
