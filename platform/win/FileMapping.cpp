#include "platform/win/FileMapping.h"

#include "platform/win/NoDestructor.h"
#include "platform/win/SharedMemory.h"

#include <mutex>
#include <unordered_map>

namespace {

class CFileMappingObject : public CKernelObject {
public:
    explicit CFileMappingObject(std::unique_ptr<CSharedMemory> memory)
        : m_memory(std::move(memory)) {}
    CSharedMemory& Memory() const { return *m_memory; }

private:
    std::unique_ptr<CSharedMemory> m_memory;
};

// Each view holds its object; a view address may be mapped more than once.
struct Views {
    std::mutex mutex;
    std::unordered_multimap<const void*, std::shared_ptr<CFileMappingObject>> byAddress;
};

Views& AllViews() {
    static NoDestructor<Views> views;
    return views.get();
}

} // namespace

HANDLE CreateFileMappingW(HANDLE file, LPSECURITY_ATTRIBUTES /*attributes*/, DWORD protect,
                          DWORD maximumSizeHigh, DWORD maximumSizeLow, LPCWSTR name) {
    if (file != INVALID_HANDLE_VALUE || name == nullptr || *name == L'\0') {
        SetLastError(ERROR_NOT_SUPPORTED);
        return nullptr;
    }
    const ULONGLONG size = (static_cast<ULONGLONG>(maximumSizeHigh) << 32) | maximumSizeLow;
    if (size == 0 || size > 0xFFFFFFFFu ||
        (protect != PAGE_READWRITE && protect != PAGE_READONLY)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    DWORD error = ERROR_SUCCESS;
    auto memory = CSharedMemory::Open(name, static_cast<size_t>(size), nullptr, &error);
    if (memory == nullptr) {
        SetLastError(error);
        return nullptr;
    }
    const bool existed = memory->Existed();
    HANDLE handle = CreateKernelHandle(std::make_shared<CFileMappingObject>(std::move(memory)));
    SetLastError(existed ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
    return handle;
}

LPVOID MapViewOfFile(HANDLE mapping, DWORD /*desiredAccess*/, DWORD offsetHigh, DWORD offsetLow,
                     SIZE_T bytes) {
    auto object = FindKernelObjectAs<CFileMappingObject>(mapping);
    if (object == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    if (offsetHigh != 0 || offsetLow != 0 || bytes > object->Memory().Size()) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    void* view = object->Memory().Data();
    Views& views = AllViews();
    std::lock_guard lock(views.mutex);
    views.byAddress.emplace(view, std::move(object));
    return view;
}

BOOL UnmapViewOfFile(LPCVOID view) {
    std::shared_ptr<CFileMappingObject> released;
    {
        Views& views = AllViews();
        std::lock_guard lock(views.mutex);
        const auto found = views.byAddress.find(view);
        if (found == views.byAddress.end()) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
        // The object may go away here; that happens outside the lock.
        released = std::move(found->second);
        views.byAddress.erase(found);
    }
    return TRUE;
}
