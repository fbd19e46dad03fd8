/*
 * Undoable edits of an element's image settings: blend mode, image properties at a given time,
 * resets, and an annotation's mosaic degree. Each command holds the state before and after the
 * edit, and its Apply method puts in place whichever state it is handed. Apply writes to the
 * property controller or annotation, then notifies the document, then runs the command epilogue.
 * The free functions at the end hand the callers' values to the commands, and the reset ones fill
 * in the fixed target values.
 */
#include "editing/ImagePropertyCommands.h"

#include "document/CurrentDocument.h"
#include "document/TDocument.h"
#include "document/TElement.h"
#include "editing/CommandTargets.h"
#include "properties/AnnotationProperty.h"
#include "properties/ImageProperty.h"
#include "properties/PropertyController.h"

#include <utility>

namespace {

// A copy of the command's own, owned by the given image's controller: later changes to the
// caller's object never reach the command.
std::shared_ptr<CImageProperty> OwnCopyOf(const CImageProperty& image) {
    // The new property has the same owner as the source. The factory returns a more general type,
    // and the cast result is used at once, so kImagePropertyType has to yield a CImageProperty.
    auto copy = std::dynamic_pointer_cast<CImageProperty>(
        CPropertyController::CreateProperty(image.GetOwner(), kImagePropertyType, -1));
    copy->CopyFrom(&image);
    return copy;
}

// Annotations are told of as a blend change (5), every other element as a transform change (4).
void NotifyImageChange(const CTElement* element, void* sender) {
    CTDocument* document = DocumentOf(element);
    if (!document)
        return;
    const CPropertyController* controller = ControllerOf(element);
    // The element decides the kind of notification, not the edit: rotating an annotation is also
    // reported as a blend change. An element without a controller counts as an ordinary one.
    if (controller && controller->GetAnnotationProperty())
        document->NotifyImageBlendChanged(sender);
    else
        document->NotifyImagePropertyChanged(sender);
}

// The reset degree and the annotation's own default are separate constants; changing just one of
// them stops the build here.
static_assert(kResetMosaicDegree == CAnnotationProperty::kDefaultDegree);

} // namespace

// Works in place on the image it is given. An annotation keeps its position, so with offsets of
// 0.2 and 0.3 a nonzero flag leaves both, while zero clears them. Opacity and the three rotations
// are reset in either case, and other fields are left alone.
void ApplyImagePropertyResetValues(CImageProperty& image, int annotation) {
    image.m_opacity = 100;
    image.m_transform.xrotatevalue = 0.0f;
    image.m_transform.yrotatevalue = 0.0f;
    image.m_transform.zrotatevalue = 0.0f;
    if (!annotation) {
        image.m_transform.xoffset = 0.0f;
        image.m_transform.yoffset = 0.0f;
    }
}

CCommandUpdateImageBlendMode::CCommandUpdateImageBlendMode(std::shared_ptr<CTElement> element,
                                                           int oldMode, int newMode, void* sender)
    : m_element(std::move(element)), m_oldMode(oldMode), m_newMode(newMode), m_sender(sender) {}

void CCommandUpdateImageBlendMode::Apply(int mode, void* sender) {
    // An element without a controller gets no new mode, but the notification step and the epilogue
    // still follow.
    if (CPropertyController* controller = ControllerOf(m_element.get()))
        controller->SetBlendMode(mode);
    NotifyImageChange(m_element.get(), sender);
    RunCommandEpilogue();
}

// The flags are stored in the order z, y, x, so GetStepFlag(0) answers with zStep and
// GetStepFlag(2) with xStep.
CCommandUpdateImageProperty::CCommandUpdateImageProperty(std::shared_ptr<CTElement> element,
                                                         const CTimeStamp& time,
                                                         const CImageProperty& before,
                                                         const CImageProperty& after, int zStep,
                                                         int yStep, int xStep)
    : m_element(std::move(element)), m_time(time), m_stepFlags{zStep, yStep, xStep},
      m_before(OwnCopyOf(before)), m_after(OwnCopyOf(after)) {}

// An index outside 0 to 2 yields 0, the same answer as a flag that is not set.
int CCommandUpdateImageProperty::GetStepFlag(int box) const {
    return box >= 0 && box < 3 ? m_stepFlags[box] : 0;
}

// Folds a newer edit into this one: the before image stays and only the after image is
// overwritten. A rotation from 0 to 10 followed by one from 10 to 20 becomes a single step from 0
// to 20. This command's time and flags are kept, and an edit of another type changes nothing.
void CCommandUpdateImageProperty::TakeNewImageOf(const CImagePropertyStepEdit& newer) {
    if (const auto* edit = dynamic_cast<const CCommandUpdateImageProperty*>(&newer))
        m_after->CopyFrom(edit->m_after.get());
}

void CCommandUpdateImageProperty::Apply(const std::shared_ptr<CImageProperty>& image) {
    if (CPropertyController* controller = ControllerOf(m_element.get())) {
        controller->SetImageSnapshot(image);
        // The time was fixed when the command was made, so undoing or redoing later still writes
        // at the moment that was edited.
        controller->SetImagePropertyAt(m_time, image);
    }
    NotifyImageChange(m_element.get(), nullptr);
    RunCommandEpilogue();
}

// The blend mode is kept beside the image as a value of its own, and both sides of the reset are
// stored so that one undo step returns the two together.
CCommandResetImagePropertyValue::CCommandResetImagePropertyValue(
    std::shared_ptr<CTElement> element, const CTimeStamp& time, const CImageProperty& beforeImage,
    int beforeMode, const CImageProperty& afterImage, int afterMode)
    : m_element(std::move(element)), m_time(time), m_beforeImage(OwnCopyOf(beforeImage)),
      m_beforeMode(beforeMode), m_afterImage(OwnCopyOf(afterImage)), m_afterMode(afterMode) {}

void CCommandResetImagePropertyValue::Apply(const std::shared_ptr<CImageProperty>& image,
                                            int mode) {
    if (CPropertyController* controller = ControllerOf(m_element.get())) {
        controller->SetImageSnapshot(image);
        controller->SetImagePropertyAt(m_time, image);
        controller->SetBlendMode(mode);
    }
    // Kind 4 also for annotations: the reset of the image page never is a blend change.
    if (CTDocument* document = DocumentOf(m_element.get()))
        document->NotifyImagePropertyChanged(nullptr);
    RunCommandEpilogue();
}

CCommandResetAnnotationPropertyValue::CCommandResetAnnotationPropertyValue(
    std::shared_ptr<CTElement> element, const CTimeStamp& time, const CImageProperty& beforeImage,
    int beforeMode, int beforeDegree, const CImageProperty& afterImage, int afterMode,
    int afterDegree)
    : m_element(std::move(element)), m_time(time), m_beforeImage(OwnCopyOf(beforeImage)),
      m_beforeMode(beforeMode), m_beforeDegree(beforeDegree), m_afterImage(OwnCopyOf(afterImage)),
      m_afterMode(afterMode), m_afterDegree(afterDegree) {}

void CCommandResetAnnotationPropertyValue::Apply(const std::shared_ptr<CImageProperty>& image,
                                                 int mode, int degree) {
    if (CPropertyController* controller = ControllerOf(m_element.get())) {
        controller->SetImageSnapshot(image);
        if (const std::shared_ptr<CAnnotationProperty> annotation =
                controller->GetAnnotationProperty()) {
            // The image goes into the annotation property itself here, not through
            // SetImagePropertyAt as for other elements.
            annotation->SetImageProperty(image);
            annotation->SetDegree(degree);
            // Has to follow SetDegree, so that the mosaic settings are synchronised with the new
            // degree and not the previous one.
            annotation->SyncMosaicSettings();
        }
        // Stands outside the annotation test, so the mode is set for any element that has a
        // controller.
        controller->SetBlendMode(mode);
    }
    if (CTDocument* document = DocumentOf(m_element.get()))
        document->NotifyImageBlendChanged(nullptr);
    RunCommandEpilogue();
}

// Holds the annotation itself instead of its element, and shares ownership, so it remains valid
// for as long as the command is kept.
CCommandUpdateAnnotationMosaicDegree::CCommandUpdateAnnotationMosaicDegree(
    std::shared_ptr<CAnnotationProperty> annotation, int oldDegree, int newDegree)
    : m_annotation(std::move(annotation)), m_oldDegree(oldDegree), m_newDegree(newDegree) {}

void CCommandUpdateAnnotationMosaicDegree::Apply(int degree) {
    if (m_annotation) {
        m_annotation->SetDegree(degree);
        m_annotation->SyncMosaicSettings();
    }
    // The document is found through the annotation, and the change is reported as a blend change
    // like the other annotation edits.
    if (CTDocument* document = DocumentOf(m_annotation.get()))
        document->NotifyImageBlendChanged(nullptr);
    RunCommandEpilogue();
}

void IssueUpdateImageBlendModeCommand(const std::shared_ptr<CTElement>& element, int oldMode,
                                      int newMode, void* sender) {
    IssueCommand<CCommandUpdateImageBlendMode>(element, oldMode, newMode, sender);
}

void IssueUpdateImagePropertyCommand(const std::shared_ptr<CTElement>& element,
                                     const CTimeStamp& time, const CImageProperty& before,
                                     const CImageProperty& after, int zStep, int yStep, int xStep) {
    // Both images are copied in the command's constructor, so changing the caller's objects
    // afterwards does not alter what Undo or Redo applies.
    IssueCommand<CCommandUpdateImageProperty>(element, time, before, after, zStep, yStep, xStep);
}

void IssueResetImagePropertyValueCommand(const std::shared_ptr<CTElement>& element,
                                         const CTimeStamp& time, const CImageProperty& beforeImage,
                                         int beforeMode, const CImageProperty& afterImage) {
    // The caller supplies the old mode, but the new one is always kResetBlendMode. The after image
    // is taken as it stands; no reset values are applied to it here.
    IssueCommand<CCommandResetImagePropertyValue>(element, time, beforeImage, beforeMode,
                                                  afterImage, kResetBlendMode);
}

void IssueResetAnnotationPropertyValueCommand(const std::shared_ptr<CTElement>& element,
                                              const CTimeStamp& time,
                                              const CImageProperty& beforeImage, int beforeMode,
                                              int beforeDegree, const CImageProperty& afterImage) {
    // Mode and degree both go to fixed reset values, so the caller passes only their old values,
    // which the command does not read from the element itself.
    IssueCommand<CCommandResetAnnotationPropertyValue>(element, time, beforeImage, beforeMode,
                                                       beforeDegree, afterImage, kResetBlendMode,
                                                       kResetMosaicDegree);
}

void IssueUpdateAnnotationMosaicDegreeCommand(
    const std::shared_ptr<CAnnotationProperty>& annotation, int oldDegree, int newDegree) {
    // Old and new degree are both taken from the caller, so the old one must be read before the
    // annotation is changed.
    IssueCommand<CCommandUpdateAnnotationMosaicDegree>(annotation, oldDegree, newDegree);
}
