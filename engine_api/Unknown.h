// The root of every video-engine interface: reference counting in the COM manner.
#pragma once

#include "platform/win/WinTypes.h"

namespace QorVE {

// Every engine object starts with one reference held by whoever created it. AddRef adds one,
// Release drops one and destroys the object at zero; both return the new count. Destructors
// are not public, so an engine object is never deleted directly.
class IQorVEUnknown {
public:
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;

protected:
    ~IQorVEUnknown() = default;
};

} // namespace QorVE
