/*
 * Changes clip timing in bulk and takes the change back. Each command holds shared pointers to its
 * clips, so these survive while it waits in the history. Both commands edit the model first, then
 * end in a helper that refreshes the document's range, notifies it and runs the epilogue.
 */
#include "editing/DurationCommands.h"

#include "document/CurrentDocument.h"
#include "document/TDocument.h"
#include "document/TElement.h"
#include "editing/ElementCommandSteps.h"

#include <utility>

using namespace element_steps;

namespace {

void FinishResize(CTDocument* document) {
    RefreshRange(document);
    if (document)
        document->NotifyElementResized();
    RunCommandEpilogue();
}

void FinishInsert(CTDocument* document) {
    if (document) {
        document->SortTrackElements();
        RefreshRange(document);
        document->NotifyTimeInserted();
    }
    RunCommandEpilogue();
}

} // namespace

CCommandAdjustDuration::CCommandAdjustDuration(ElementList elements, const CTimeStamp& duration)
    : m_elements(std::move(elements)), m_duration(duration) {
    // Read before Execute changes an end; index i means the same clip in both lists.
    for (const auto& element : m_elements)
        m_oldEnds.push_back(element->GetEnd());
}

void CCommandAdjustDuration::Execute() {
    for (const auto& element : m_elements) {
        const CTimeStamp& begin = element->GetBegin();
        const std::shared_ptr<CTElement> next = element->NextOnTrack();
        // With a begin at 10, the next clip at 13 and a duration of 5, the distance 3 is shorter,
        // so the end becomes 13; without a next clip it would be 15.
        if (next && next->GetBegin().Minus(begin).IsBefore(m_duration))
            element->SetEnd(next->GetBegin());
        else
            element->SetEnd(begin.Plus(m_duration));
    }
    FinishResize(DocumentOfList(m_elements));
}

void CCommandAdjustDuration::Undo() {
    for (std::size_t i = 0; i < m_elements.size() && i < m_oldEnds.size(); ++i)
        m_elements[i]->SetEnd(m_oldEnds[i]);
    FinishResize(DocumentOfList(m_elements));
}

CCommandInsertTime::CCommandInsertTime(ElementList removed, ElementList added, ElementList shifted,
                                       const CTimeStamp& gap)
    : m_removed(std::move(removed)), m_added(std::move(added)), m_shifted(std::move(shifted)),
      m_gap(gap) {}

void CCommandInsertTime::Execute() {
    ShiftAll(m_shifted, m_gap, true);
    TakeOut(m_removed);
    // The pieces go in one at a time, each deselected once it is on its track.
    for (const auto& piece : m_added) {
        PutBack({piece});
        piece->SetSelected(0);
    }
    FinishInsert(GetCurrentDocument());
}

void CCommandInsertTime::Undo() {
    ShiftAll(m_shifted, m_gap, false);
    TakeOut(m_added);
    PutBack(m_removed);
    FinishInsert(GetCurrentDocument());
}

void IssueAdjustDurationCommand(const ElementList& elements, const CTimeStamp& duration) {
    IssueCommand<CCommandAdjustDuration>(elements, duration);
}
