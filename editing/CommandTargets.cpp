/*
 * Finds the clip, document and image lock behind a property by walking from property to controller
 * to clip to document, handing null on at each step, so a broken chain ends in the current
 * document, no clip or an unlocked lock.
 */
#include "editing/CommandTargets.h"

#include "document/CurrentDocument.h"
#include "document/TDocument.h"
#include "properties/AnimationProperty.h"
#include "properties/PropertyBase.h"
#include "properties/PropertyController.h"

CTDocument* DocumentOf(const CTElement* clip) {
    CTDocument* document = clip ? clip->GetDocument() : nullptr;
    return document ? document : GetCurrentDocument();
}

CTDocument* DocumentOf(const CPropertyBase* property) {
    return DocumentOf(ClipOf(property));
}

CTElement* ClipOf(const CPropertyBase* property) {
    const CPropertyController* controller = property ? property->GetOwner() : nullptr;
    return controller ? controller->GetOwner() : nullptr;
}

std::shared_ptr<CTElement> FindInDocument(const CTDocument* document, const CTElement* clip) {
    if (!document || !clip)
        return {};
    // Matches by identifier, not by address, so the result may be another object than the one
    // passed in.
    return document->FindChildById(clip->GetID());
}

std::unique_lock<std::recursive_mutex> LockImagesOf(const CPropertyBase* property) {
    const CPropertyController* controller = property ? property->GetOwner() : nullptr;
    // The lock is returned by value and is held as long as the caller keeps it; a discarded result
    // releases it at once.
    return controller ? controller->LockImages() : std::unique_lock<std::recursive_mutex>();
}

void RemoveAnimationsFromClips(const std::vector<std::shared_ptr<CAnimationProperty>>& ranges) {
    for (const auto& range : ranges)
        if (CPropertyController* controller = range ? range->GetOwner() : nullptr)
            controller->RemoveAnimation(range);
}

void AddAnimationsToClips(const std::vector<std::shared_ptr<CAnimationProperty>>& ranges) {
    for (const auto& range : ranges)
        if (CPropertyController* controller = range ? range->GetOwner() : nullptr)
            controller->AddAnimation(range);
}
