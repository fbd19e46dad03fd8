// CPropertyBase: the root of every property a timeline element can carry.
#pragma once

#include "document/TObject.h"
#include "platform/win/String.h"
#include "properties/PropertyTypes.h"

#include <json/value.h>

class CPropertyController;

// Identity and owner of a property. The id is the owning element's id x 1000 plus the
// controller's running counter; a property made without a controller keeps id 0 and touches no
// counter.
class CPropertyBase : public CTObject {
public:
    explicit CPropertyBase(CPropertyController* owner);

    // A fresh id by the same rule; the controller's counter advances again.
    int GenerateID() override;

    virtual int GetType() const = 0;
    virtual CString GetName() const = 0;
    virtual void Save(Json::Value& object) const = 0;
    virtual void Load(const Json::Value& object) = 0;
    virtual void LoadV3(const Json::Value& object) = 0;
    // Copies the values of another property of the same class; a null source changes nothing.
    virtual void CopyFrom(const CPropertyBase* other) = 0;

    CPropertyController* GetOwner() const { return m_owner; }

private:
    CPropertyController* m_owner; // not owned
};
