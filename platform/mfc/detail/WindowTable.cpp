/*
 * Maps made-up window handles to CWnd pointers in one process-wide table. Each function takes the
 * table's mutex for its own access only, so an answer can be out of date once it is returned. The
 * table stores the pointers without owning or following them.
 */
#include "platform/mfc/detail/WindowTable.h"

#include "platform/win/NoDestructor.h"

#include <cstdint>
#include <map>
#include <mutex>

namespace rf::mfc::detail {
namespace {

struct Table {
    std::mutex mutex;
    std::map<std::uintptr_t, CWnd*> windows; // ordered: creation order
    std::uintptr_t next = 0x10000;
};

Table& TheTable() {
    static NoDestructor<Table> table;
    return table.get();
}

std::uintptr_t Key(HWND hwnd) {
    return reinterpret_cast<std::uintptr_t>(hwnd);
}

} // namespace

HWND RegisterWindow(CWnd* wnd) {
    Table& t = TheTable();
    std::lock_guard lock(t.mutex);
    // Step by 4 so that handles look like the aligned values Windows hands out.
    const std::uintptr_t key = (t.next += 4);
    t.windows.emplace(key, wnd);
    return reinterpret_cast<HWND>(key);
}

void RebindWindow(HWND hwnd, CWnd* wnd) {
    Table& t = TheTable();
    std::lock_guard lock(t.mutex);
    const auto it = t.windows.find(Key(hwnd));
    if (it != t.windows.end())
        it->second = wnd;
}

void UnregisterWindow(HWND hwnd) {
    Table& t = TheTable();
    std::lock_guard lock(t.mutex);
    t.windows.erase(Key(hwnd));
}

CWnd* LookupWindow(HWND hwnd) {
    if (!hwnd)
        return nullptr;
    Table& t = TheTable();
    std::lock_guard lock(t.mutex);
    const auto it = t.windows.find(Key(hwnd));
    return it == t.windows.end() ? nullptr : it->second;
}

bool IsLiveWindow(HWND hwnd) {
    // A handle bound to a null window counts as not live.
    return LookupWindow(hwnd) != nullptr;
}

std::vector<HWND> LiveWindows() {
    Table& t = TheTable();
    std::lock_guard lock(t.mutex);
    // Returned as a copy, so callers can create or destroy windows while going through it.
    std::vector<HWND> result;
    result.reserve(t.windows.size());
    for (const auto& [key, wnd] : t.windows)
        result.push_back(reinterpret_cast<HWND>(key));
    return result;
}

} // namespace rf::mfc::detail
