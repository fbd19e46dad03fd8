/*
 * Keeps the registry of window classes in one list, built on first use with the AfxWnd class
 * already in it. Find looks names up without regard to case, and RegisterClass relies on it to
 * refuse duplicates. Each record owns its name and its WNDCLASS points at that string, so name
 * pointers given to callers last until the class is unregistered. The class-long functions read a
 * window's own copy of the values, and setting one updates the class record as well.
 */
#include "platform/mfc/WindowClass.h"

#include "platform/mfc/Wnd.h"
#include "platform/mfc/detail/WndAccess.h"
#include "platform/mfc/detail/WndState.h"

#include <list>
#include <string>

namespace {

struct ClassRecord {
    std::wstring name;
    WNDCLASS wc;
};

// A list keeps its records in place as classes are added, so pointers to a record or to its name
// stay valid.
std::list<ClassRecord>& Classes() {
    static std::list<ClassRecord> classes = [] {
        std::list<ClassRecord> initial;
        WNDCLASS wc{};
        wc.style = CS_DBLCLKS;
        wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
        initial.push_back({kAfxWndClass, wc});
        // Points at the record's own string. Returning the list may move it, but a moved std::list
        // keeps its nodes, so the pointer still holds.
        initial.back().wc.lpszClassName = initial.back().name.c_str();
        return initial;
    }();
    return classes;
}

// Class names compare without regard to case, as on Windows.
bool SameName(const std::wstring& a, const wchar_t* b) {
    const std::wstring other(b);
    if (a.size() != other.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::towlower(a[i]) != std::towlower(other[i]))
            return false;
    return true;
}

ClassRecord* Find(LPCWSTR name) {
    if (!name)
        return nullptr;
    for (ClassRecord& r : Classes())
        if (SameName(r.name, name))
            return &r;
    return nullptr;
}

} // namespace

ATOM RegisterClass(const WNDCLASS* wc) {
    if (!wc || !wc->lpszClassName || !*wc->lpszClassName || Find(wc->lpszClassName)) {
        SetLastError(wc && wc->lpszClassName ? 1410 /* ERROR_CLASS_ALREADY_EXISTS */
                                             : ERROR_INVALID_PARAMETER);
        return 0;
    }
    Classes().push_back({wc->lpszClassName, *wc});
    ClassRecord& r = Classes().back();
    // The caller's name buffer may not outlive the call: AfxRegisterWndClass passes an array from
    // its own stack.
    r.wc.lpszClassName = r.name.c_str();
    r.wc.lpszMenuName = nullptr;
    // With just the built-in class present, the next registration makes the size 2 and returns
    // 0xC002.
    return static_cast<ATOM>(0xC000 + Classes().size());
}

BOOL UnregisterClass(LPCWSTR className, HINSTANCE) {
    ClassRecord* r = Find(className);
    if (!r)
        return FALSE;
    Classes().remove_if([r](const ClassRecord& c) { return &c == r; });
    return TRUE;
}

BOOL GetClassInfo(HINSTANCE, LPCWSTR className, WNDCLASS* wc) {
    ClassRecord* r = Find(className);
    if (!r || !wc) {
        SetLastError(1411 /* ERROR_CLASS_DOES_NOT_EXIST */);
        return FALSE;
    }
    *wc = r->wc;
    return TRUE;
}

LONG_PTR GetClassLongPtr(HWND hwnd, int index) {
    CWnd* wnd = CWnd::FromHandle(hwnd);
    if (!wnd)
        return 0;
    auto& s = rf::mfc::detail::WndAccess::State(wnd);
    switch (index) {
    case GCL_STYLE:
        return static_cast<LONG_PTR>(s.classStyle);
    case GCLP_HCURSOR:
        return reinterpret_cast<LONG_PTR>(s.classCursor);
    case GCLP_HBRBACKGROUND:
        return reinterpret_cast<LONG_PTR>(s.classBackground);
    default:
        return 0;
    }
}

LONG_PTR SetClassLongPtr(HWND hwnd, int index, LONG_PTR value) {
    CWnd* wnd = CWnd::FromHandle(hwnd);
    if (!wnd)
        return 0;
    auto& s = rf::mfc::detail::WndAccess::State(wnd);
    // Taken before the switch overwrites the value.
    const LONG_PTR old = GetClassLongPtr(hwnd, index);
    // The class record changes too, so that later windows of the class see the new value.
    ClassRecord* r = Find(s.className.c_str());
    switch (index) {
    case GCL_STYLE:
        s.classStyle = static_cast<UINT>(value);
        if (r)
            r->wc.style = s.classStyle;
        break;
    case GCLP_HCURSOR:
        s.classCursor = reinterpret_cast<HCURSOR>(value);
        if (r)
            r->wc.hCursor = s.classCursor;
        break;
    case GCLP_HBRBACKGROUND:
        s.classBackground = reinterpret_cast<HBRUSH>(value);
        if (r)
            r->wc.hbrBackground = s.classBackground;
        break;
    default:
        return 0;
    }
    return old;
}

void AfxThrowResourceException() {
    throw CResourceException();
}

LPCWSTR AfxRegisterWndClass(UINT classStyle, HCURSOR cursor, HBRUSH background, HICON icon) {
    wchar_t name[96];
    std::swprintf(name, 96, L"Afx:%x:%lx:%lx:%lx", classStyle,
                  static_cast<unsigned long>(reinterpret_cast<std::uintptr_t>(cursor)),
                  static_cast<unsigned long>(reinterpret_cast<std::uintptr_t>(background)),
                  static_cast<unsigned long>(reinterpret_cast<std::uintptr_t>(icon)));
    // Equal arguments build equal names, so the name itself is the key for sharing: style 8 with
    // three null handles gives "Afx:8:0:0:0" each time.
    if (ClassRecord* r = Find(name))
        return r->name.c_str();
    WNDCLASS wc{};
    wc.style = classStyle;
    wc.hCursor = cursor;
    wc.hbrBackground = background;
    wc.hIcon = icon;
    wc.lpszClassName = name;
    if (!RegisterClass(&wc))
        AfxThrowResourceException();
    // Looked up again to return the registry's string, since the local array ends with this call.
    return Find(name)->name.c_str();
}
