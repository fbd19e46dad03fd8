/*
 * Keeps a table of class records for lookup by name and follows their base links to test
 * derivation; static objects fill the table during program start-up.
 */
#include "platform/mfc/RuntimeClass.h"

#include <cstring>
#include <vector>

namespace {

// Built on the first call, so a registering static in any source file finds it ready, whatever the
// initialization order.
std::vector<const CRuntimeClass*>& Table() {
    static std::vector<const CRuntimeClass*> table;
    return table;
}

} // namespace

bool CRuntimeClass::IsDerivedFrom(const CRuntimeClass* base) const {
    for (const CRuntimeClass* c = this; c; c = c->m_pBaseClass)
        if (c == base)
            return true;
    return false;
}

void* CRuntimeClass::CreateObject() const {
    return m_pfnCreateObject ? m_pfnCreateObject() : nullptr;
}

const CRuntimeClass* CRuntimeClass::FromName(const char* name) {
    if (!name)
        return nullptr;
    for (const CRuntimeClass* c : Table())
        if (std::strcmp(c->m_lpszClassName, name) == 0)
            return c;
    return nullptr;
}

namespace rf::mfc::detail {
RuntimeClassEntry::RuntimeClassEntry(const CRuntimeClass* cls) {
    Table().push_back(cls);
}
} // namespace rf::mfc::detail

#include "platform/mfc/Edit.h"

// Written out because IMPLEMENT_DYNAMIC requires a base; the null base here ends the walk in
// IsDerivedFrom.
const CRuntimeClass CWnd::classCWnd{"CWnd", nullptr, nullptr};
static const rf::mfc::detail::RuntimeClassEntry s_runtimeCWnd(&CWnd::classCWnd);
IMPLEMENT_DYNAMIC(CEdit, CWnd)
