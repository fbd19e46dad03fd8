/*
 * Provides the steps from which the clip commands assemble Execute and Undo. Clips are reached
 * through their own parent pointer, so no track has to be passed in. Without a document the
 * document steps do nothing, except that the epilogue still runs.
 */
#include "editing/ElementCommandSteps.h"

#include "document/TDocument.h"
#include "document/TimelineItems.h"
#include "editing/Command.h"
#include "editing/CommandTargets.h"

namespace element_steps {

CTDocument* DocumentOfList(const ElementList& elements) {
    return DocumentOf(elements.empty() ? nullptr : elements.front().get());
}

void RefreshRange(CTDocument* document) {
    if (document)
        document->MoveTo(CTimeStamp());
}

void Announce(CTDocument* document) {
    if (document) {
        document->NotifyElementAdded();
        document->NotifyElementsChanged(1);
    }
    RunCommandEpilogue();
}

// An undo relies on an element that was taken out still naming its former track, as no other
// record of the place is kept here.
void PutBack(const ElementList& elements) {
    for (const auto& element : elements)
        if (CTContainer* track = element ? element->GetParent() : nullptr)
            track->AddChild(element);
}

void TakeOut(const ElementList& elements) {
    for (const auto& element : elements)
        if (CTContainer* track = element ? element->GetParent() : nullptr)
            track->RemoveChild(element);
}

void ShiftAll(const ElementList& elements, const CTimeStamp& shift, bool later) {
    for (const auto& element : elements)
        if (element) {
            const CTimeStamp& begin = element->GetBegin();
            // The new time comes from the current begin, so the same shift with the opposite flag
            // reverses the step: 9 less 2 is 7, and 7 plus 2 is 9.
            element->MoveTo(later ? begin.Plus(shift) : begin.Minus(shift));
        }
}

HandleTimes ReadHandles(const CTDocument* document) {
    // A document is taken to have all three handles or none, so the playhead alone is tested.
    if (!document || !document->GetPlayhead())
        return {};
    return {document->GetLeftHandle()->GetTime(), document->GetRightHandle()->GetTime(),
            document->GetPlayhead()->GetTime()};
}

void RestoreHandles(CTDocument* document, const HandleTimes& times) {
    if (!document || !document->GetPlayhead())
        return;
    document->GetLeftHandle()->SetTime(times.left);
    document->GetRightHandle()->SetTime(times.right);
    document->GetPlayhead()->SetTime(times.playhead);
    // Comes after all three times are set, since which handles follow the playhead depends on
    // them.
    document->UpdateStackedHandles();
}

void CollapseSelection(CTDocument* document, int movePlayhead, const CTimeStamp& time) {
    if (!document)
        return;
    RECT repaint{};
    document->CollapseSelectionToPlayhead(repaint, movePlayhead, time);
}

} // namespace element_steps
