// The document's answer to drives coming and going: clips whose files vanished or came back.
#include "document/MediaInfo.h"
#include "document/TDocument.h"
#include "document/TMedia.h"
#include "document/TrackViewerLink.h"

bool CTDocument::UpdateOfflineMedia() {
    ElementList all;
    CollectAllElements(all);
    bool changed = false;
    for (const auto& element : all) {
        if (!element->IsMediaElement())
            continue;
        auto* media = dynamic_cast<CTMedia*>(element.get());
        if (!media)
            continue;
        const CMediaInfo* item = media->GetMediaInfo();
        const int missing = !item || item->GetLoadState() == MediaLoadState::Missing ? 1 : 0;
        if (media->IsMissing() != missing) {
            media->SetMissing(missing);
            changed = true;
        }
    }
    // The preview graph leaves missing clips out, so only a change of state needs a new one.
    if (changed) {
        BuildPlayGraph();
        if (CTrackViewerLink* view = GetView())
            view->InvalidateRect(view->GetClientRect());
    }
    return changed;
}
