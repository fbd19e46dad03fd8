// Live edits of a clip's image transform from the properties pane and the canvas tools: every
// change is shown at once, and the end of the gesture is one undo step.
#include "document/ElementTypes.h"
#include "document/TDocument.h"
#include "editing/AnimationCommands.h"
#include "editing/CommandTargets.h"
#include "editing/ImagePropertyCommands.h"
#include "platform/win/Log.h"
#include "properties/AnimationPropertyController.h"
#include "properties/ImageProperty.h"
#include "properties/PropertyController.h"

void CTDocument::PreviewImagePropertyEdit(CTElement* element, const CTimeStamp& time,
                                          const std::shared_ptr<CImageProperty>& values,
                                          const void* sender) {
    CPropertyController* controller = ControllerOf(element);
    if (!controller || !values)
        return;
    if (CAnimationPropertyController* animations = controller->GetAnimationController()) {
        CAnimationPropertyController::Ranges removed, added;
        const bool split = animations->Split(time, removed, added, values);
        // Once this element's gesture has split its range, the later steps split nothing more
        // and record nothing.
        if (split && m_liveEditSplit != element) {
            m_liveEditSplit = element;
            IssueAnimationSplitCommand(removed, added);
        }
    }
    controller->SetImagePropertyAt(time, values);
    void* origin = const_cast<void*>(sender);
    if (element->GetType() == kElementAnnotation)
        NotifyImageBlendChanged(origin);
    else
        NotifyImagePropertyChanged(origin);
}

void CTDocument::CommitImagePropertyEdit(CTElement* element, const CTimeStamp& time,
                                         const std::shared_ptr<CImageProperty>& oldValues,
                                         const std::shared_ptr<CImageProperty>& newValues,
                                         int zRotationStep, int yRotationStep, int xRotationStep) {
    CPropertyController* controller = ControllerOf(element);
    if (!controller || !newValues)
        return;
    controller->SetImagePropertyAt(time, newValues);
    // The split recorded by this element's preview stands for the whole gesture. A split of
    // another element's abandoned gesture absorbs nothing here, and is forgotten.
    const bool absorbed = m_liveEditSplit == element;
    m_liveEditSplit = nullptr;
    if (absorbed)
        return;
    const std::shared_ptr<CTElement> shared = FindInDocument(this, element);
    if (!shared) {
        LogWarning("editing", "image edit of element %d not recorded: not in the document",
                   element->GetID());
        return;
    }
    IssueUpdateImagePropertyCommand(shared, time, oldValues ? *oldValues : *newValues, *newValues,
                                    zRotationStep, yRotationStep, xRotationStep);
}
