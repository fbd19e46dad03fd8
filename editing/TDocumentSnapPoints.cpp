// The document's snap points and the counts that editing operations and update handlers ask.
#include "document/AlignmentManager.h"
#include "document/TDocument.h"
#include "document/TimelineItems.h"

#include <memory>

namespace {

// A null item still yields a marker, with the time and x that CAlignment starts with, so the
// caller need not test its handles.
std::unique_ptr<CAlignment> MakeMarker(const CTimelineToolItemBase* item) {
    auto marker = std::make_unique<CAlignment>();
    if (item) {
        marker->time = item->GetTime();
        marker->x = item->GetX();
    }
    marker->beginEdge = 1;
    marker->marker = 1;
    return marker;
}

} // namespace

// Starts from an empty manager on each call, otherwise the points of the previous layout would
// remain beside the new ones. Clips' points go in first, then the three markers, whose ownership
// passes on as unique pointers.
void CTDocument::RebuildSnapPoints() {
    if (!m_snapManager)
        return;
    m_snapManager->ClearAlignments();
    AddSnapPoints(*m_snapManager);
    // Also without a time selection: both handles then stand at one time.
    m_snapManager->AddAlignment(MakeMarker(m_playhead.get()));
    m_snapManager->AddAlignment(MakeMarker(m_leftHandle.get()));
    m_snapManager->AddAlignment(MakeMarker(m_rightHandle.get()));
}

int CTDocument::GetSelectedElementCount() const {
    ElementList selected;
    CollectSelected(selected);
    return static_cast<int>(selected.size());
}

// Adds up the direct children of each container; a child of the document that is no container adds
// nothing.
int CTDocument::GetTotalElementCount() const {
    int total = 0;
    for (const auto& track : m_children)
        if (const auto container = DynamicCastToContainer(track))
            total += container->GetChildCount();
    return total;
}

int CTDocument::GetTotalTrackHeight() const {
    int total = 0;
    for (const auto& track : m_children)
        total += track->GetHeight();
    return total;
}

// Appends to out without clearing it, so a caller can gather into a list already in use.
void CTDocument::CollectElementsWithLayers(ElementList& out) const {
    ElementList selected;
    CollectSelected(selected);
    for (const auto& element : selected)
        if (element->HasPropertyLayers())
            out.push_back(element);
}
