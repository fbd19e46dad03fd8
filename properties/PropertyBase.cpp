/*
 * Gives a property its id at construction: element 7 with property number 3 gives 7003, and
 * without an element just 3.
 */
#include "properties/PropertyBase.h"

#include "document/TElement.h"
#include "properties/PropertyController.h"

CPropertyBase::CPropertyBase(CPropertyController* owner) : m_owner(owner) {
    GenerateID();
}

int CPropertyBase::GenerateID() {
    if (!m_owner)
        return m_id;
    const CTElement* element = m_owner->GetOwner();
    const int elementId = element ? element->GetID() : 0;
    m_id = elementId * 1000 + m_owner->TakePropertyNumber();
    return m_id;
}
