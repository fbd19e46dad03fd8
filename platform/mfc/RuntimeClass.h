// CRuntimeClass: what a class says about itself at run time, its name, its base and, for
// classes that can be made by name, a factory. A class opts in with DECLARE_DYNAMIC (name and
// base) or DECLARE_DYNCREATE (also CreateObject) in its body and the matching IMPLEMENT_ macro
// in one source file.
#pragma once

struct CRuntimeClass {
    const char* m_lpszClassName;
    const CRuntimeClass* m_pBaseClass;
    // Null for classes that cannot be made by name.
    void* (*m_pfnCreateObject)();

    // True for this class and every class derived from base, however far down.
    bool IsDerivedFrom(const CRuntimeClass* base) const;
    // A new object of the class that the caller owns, or null when it cannot be made by name.
    void* CreateObject() const;
    // The class with the name among the ones that declared themselves, or null.
    static const CRuntimeClass* FromName(const char* name);
};

namespace rf::mfc::detail {
// Enters a class into the table behind CRuntimeClass::FromName.
struct RuntimeClassEntry {
    explicit RuntimeClassEntry(const CRuntimeClass* cls);
};
} // namespace rf::mfc::detail

#define RUNTIME_CLASS(name) (&name::class##name)

#define DECLARE_DYNAMIC(name)                                                                      \
public:                                                                                            \
    static const CRuntimeClass class##name;                                                        \
    const CRuntimeClass* GetRuntimeClass() const override {                                        \
        return &class##name;                                                                       \
    }

#define DECLARE_DYNCREATE(name)                                                                    \
    DECLARE_DYNAMIC(name)                                                                          \
    static void* CreateObject();

#define IMPLEMENT_DYNAMIC(name, base)                                                              \
    const CRuntimeClass name::class##name { #name, RUNTIME_CLASS(base), nullptr };                 \
    static const ::rf::mfc::detail::RuntimeClassEntry s_runtime##name(&name::class##name);

#define IMPLEMENT_DYNCREATE(name, base)                                                            \
    void* name::CreateObject() {                                                                   \
        return new name;                                                                           \
    }                                                                                              \
    const CRuntimeClass name::class##name { #name, RUNTIME_CLASS(base), &name::CreateObject };     \
    static const ::rf::mfc::detail::RuntimeClassEntry s_runtime##name(&name::class##name);
