/*
 * Pastes one copied look onto several elements and can give each its own look back. The
 * constructor takes a snapshot of every target before anything is written, in vectors that run
 * parallel to the element list. Execute then writes the single pasted look to all of them, and
 * Undo writes each its snapshot. Both go through WriteLook, then notify the current document once
 * and run the epilogue.
 */
#include "editing/PastePropertiesCommand.h"

#include "document/CurrentDocument.h"
#include "document/TDocument.h"
#include "document/TElement.h"
#include "properties/ImageProperty.h"
#include "properties/PropertyController.h"

#include <utility>

namespace {

std::shared_ptr<CImageProperty> NewImageProperty(CPropertyController* controller) {
    return std::dynamic_pointer_cast<CImageProperty>(
        CPropertyController::CreateProperty(controller, kImagePropertyType, -1));
}

// The transform set and blend mode written into the element's base image property.
void WriteLook(const CTElement& element, const CImageProperty& image, int blendMode) {
    CPropertyController* controller = element.GetPropertyController();
    if (!controller)
        return;
    // Set before the base image is looked up, so a controller without one still gets the blend
    // mode.
    controller->SetBlendMode(blendMode);
    // The canvas threads read the base image under this lock.
    const auto lock = controller->LockImages();
    if (const std::shared_ptr<CImageProperty> base = controller->GetImageProperty())
        CopyTransformSet(*base, image);
}

} // namespace

// Takes no lock itself; WriteLook holds the image lock around it.
void CopyTransformSet(CImageProperty& target, const CImageProperty& source) {
    target.m_opacity = source.m_opacity;
    target.m_transform = source.m_transform;
}

CCommandPasteProperties::CCommandPasteProperties(std::vector<std::shared_ptr<CTElement>> elements,
                                                 const CImageProperty* copiedImage,
                                                 int copiedBlendMode)
    : m_elements(std::move(elements)), m_pastedImage(NewImageProperty(nullptr)),
      m_pastedBlendMode(copiedBlendMode) {
    // The command keeps its own copy, so a later change to the copied image cannot alter a Redo.
    if (copiedImage)
        CopyTransformSet(*m_pastedImage, *copiedImage);
    // Each element gets an entry, even a null one or one without a controller, so that index i
    // means the same element in all three vectors. An element listed twice gets two equal
    // snapshots, because nothing is written until Execute.
    for (const auto& element : m_elements) {
        CPropertyController* controller = element ? element->GetPropertyController() : nullptr;
        m_oldBlendModes.push_back(controller ? controller->GetBlendMode() : 0);
        // A copy and not the base pointer, since WriteLook overwrites the base image in place.
        auto old = NewImageProperty(controller);
        if (const auto base = controller ? controller->GetImageProperty() : nullptr)
            CopyTransformSet(*old, *base);
        m_oldImages.push_back(std::move(old));
    }
}

void CCommandPasteProperties::Execute() {
    for (const auto& element : m_elements)
        if (element)
            WriteLook(*element, *m_pastedImage, m_pastedBlendMode);
    if (CTDocument* document = GetCurrentDocument())
        document->NotifyImagePropertyChanged(nullptr);
    RunCommandEpilogue();
}

void CCommandPasteProperties::Undo() {
    for (size_t i = 0; i < m_elements.size(); ++i)
        if (m_elements[i])
            WriteLook(*m_elements[i], *m_oldImages[i], m_oldBlendModes[i]);
    if (CTDocument* document = GetCurrentDocument())
        document->NotifyImagePropertyChanged(nullptr);
    RunCommandEpilogue();
}

void IssuePastePropertiesCommand(const std::vector<std::shared_ptr<CTElement>>& elements,
                                 const CImageProperty* copiedImage, int copiedBlendMode) {
    IssueCommand<CCommandPasteProperties>(elements, copiedImage, copiedBlendMode);
}
