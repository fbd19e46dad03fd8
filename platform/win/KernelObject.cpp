/*
 * Maps HANDLE values to shared objects through one process-wide table behind a mutex. Creating a
 * handle stores a shared_ptr under a fresh number, looking one up copies that pointer out, and
 * closing takes the entry away. A lookup's copy keeps the object alive even if another thread
 * closes the handle meanwhile.
 */
#include "platform/win/KernelObject.h"

#include "platform/win/NoDestructor.h"

#include <cstdint>
#include <mutex>
#include <unordered_map>

namespace {

class HandleTable {
public:
    HANDLE Add(std::shared_ptr<CKernelObject> object) {
        std::lock_guard guard(m_mutex);
        // Multiples of four from 0x100, as Windows' handles look; never reused.
        m_next += 4;
        HANDLE handle = reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(m_next));
        m_objects.emplace(handle, std::move(object));
        return handle;
    }

    std::shared_ptr<CKernelObject> Find(HANDLE handle) {
        std::lock_guard guard(m_mutex);
        auto it = m_objects.find(handle);
        return it == m_objects.end() ? nullptr : it->second;
    }

    std::shared_ptr<CKernelObject> Remove(HANDLE handle) {
        std::lock_guard guard(m_mutex);
        auto it = m_objects.find(handle);
        if (it == m_objects.end())
            return nullptr;
        // Moved out before the erase, so that erasing destroys only an empty pointer while the
        // non-recursive mutex is held.
        auto object = std::move(it->second);
        m_objects.erase(it);
        return object;
    }

private:
    std::mutex m_mutex;
    // Add steps by four before use, so the first handle is 0xFC + 4 = 0x100 and the next 0x104.
    std::uint64_t m_next = 0xFC;
    std::unordered_map<HANDLE, std::shared_ptr<CKernelObject>> m_objects;
};

HandleTable& Table() {
    static NoDestructor<HandleTable> table;
    return table.get();
}

} // namespace

HANDLE CreateKernelHandle(std::shared_ptr<CKernelObject> object) {
    return Table().Add(std::move(object));
}

std::shared_ptr<CKernelObject> FindKernelObject(HANDLE handle) {
    return Table().Find(handle);
}

BOOL CloseHandle(HANDLE handle) {
    // The object is released outside the table's lock: its destructor may close handles too.
    std::shared_ptr<CKernelObject> object = Table().Remove(handle);
    if (!object) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return TRUE;
}
