#include "editing/CommandTargets.h"

#include "app/CurrentDocument.h"
#include "document/TDocument.h"
#include "properties/PropertyBase.h"
#include "properties/PropertyController.h"

CTDocument* DocumentOf(const CTElement* clip) {
    CTDocument* document = clip ? clip->GetDocument() : nullptr;
    return document ? document : GetCurrentDocument();
}

CTElement* ClipOf(const CPropertyBase* property) {
    const CPropertyController* controller = property ? property->GetOwner() : nullptr;
    return controller ? controller->GetOwner() : nullptr;
}

std::shared_ptr<CTElement> FindInDocument(const CTDocument* document, const CTElement* clip) {
    if (!document || !clip)
        return {};
    return document->FindChildById(clip->GetID());
}

std::unique_lock<std::recursive_mutex> LockImagesOf(const CPropertyBase* property) {
    const CPropertyController* controller = property ? property->GetOwner() : nullptr;
    return controller ? controller->LockImages() : std::unique_lock<std::recursive_mutex>();
}
