// Where a command's changes go: the element's property controller and the document to notify,
// reached through the objects the command holds.
#pragma once

#include "document/CurrentDocument.h"
#include "document/TElement.h"
#include "properties/PropertyBase.h"
#include "properties/PropertyController.h"

#include <memory>
#include <mutex>
#include <vector>

class CAnimationProperty;
class CTDocument;

// Null without an element or for an element without properties.
inline CPropertyController* ControllerOf(const CTElement* element) {
    return element ? element->GetPropertyController() : nullptr;
}

// The element's document, else the current one (an element taken out of its document keeps
// none).
CTDocument* DocumentOf(const CTElement* element);
// The document of the property's element.
CTDocument* DocumentOf(const CPropertyBase* property);
// The clip that owns the property through its property controller; null without one.
CTElement* ClipOf(const CPropertyBase* property);
// The document's own shared pointer to the element with the clip's identifier; empty when the
// clip is null or no longer in the document.
std::shared_ptr<CTElement> FindInDocument(const CTDocument* document, const CTElement* clip);
// The image lock of the property's controller, which the canvas and preview threads take to
// read animation ranges and behaviours; not locked for a property without a controller.
std::unique_lock<std::recursive_mutex> LockImagesOf(const CPropertyBase* property);
// Each range out of (into) its own clip through its property controller; a range without one
// is skipped. A range going in with its selected flag set selects its clip again.
void RemoveAnimationsFromClips(const std::vector<std::shared_ptr<CAnimationProperty>>& ranges);
void AddAnimationsToClips(const std::vector<std::shared_ptr<CAnimationProperty>>& ranges);
