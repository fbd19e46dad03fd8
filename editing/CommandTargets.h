// Where a command's changes go: the element's property controller and the document to notify.
#pragma once

#include "app/CurrentDocument.h"
#include "document/TElement.h"
#include "properties/PropertyBase.h"
#include "properties/PropertyController.h"

// Null without an element or for an element without properties.
inline CPropertyController* ControllerOf(const CTElement* element) {
    return element ? element->GetPropertyController() : nullptr;
}

// The element's document, else the current one (an element taken out of its document keeps
// none).
inline CTDocument* DocumentOf(const CTElement* element) {
    CTDocument* document = element ? element->GetDocument() : nullptr;
    return document ? document : GetCurrentDocument();
}

// The document of the property's element.
inline CTDocument* DocumentOf(const CPropertyBase* property) {
    const CPropertyController* controller = property ? property->GetOwner() : nullptr;
    return DocumentOf(controller ? controller->GetOwner() : nullptr);
}
