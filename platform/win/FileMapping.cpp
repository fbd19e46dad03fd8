/*
 * Gives out kernel handles for shared memory and regular files, maps them and remembers each view
 * by its address. A regular file goes through CreateFileW, CreateFileMappingW and MapViewOfFile,
 * each object holding the one before it, so the handles may be closed while a view lives. Named
 * memory skips the first step, and its object owns the mapping. File views also enter a lock-free
 * slot table, which CoverShortenedFileViewPage searches from a fault handler; UnmapViewOfFile
 * clears the slot before it releases the addresses.
 */
#include "platform/win/FileMapping.h"

#include "platform/win/FileSystem.h"
#include "platform/win/NoDestructor.h"
#include "platform/win/SharedMemory.h"
#include "platform/win/TextConversion.h"

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <mutex>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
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

// An open regular file of CreateFileW.
class CFileObject : public CKernelObject {
public:
    // Takes over the descriptor. The size is the one seen at open; later growth or shortening of
    // the file does not change it.
    CFileObject(int descriptor, ULONGLONG size) : m_descriptor(descriptor), m_size(size) {}
    ~CFileObject() override { ::close(m_descriptor); }
    int Descriptor() const { return m_descriptor; }
    ULONGLONG Size() const { return m_size; }

private:
    int m_descriptor;
    ULONGLONG m_size;
};

// A read-only mapping of a file's first bytes.
class CFileViewSource : public CKernelObject {
public:
    CFileViewSource(std::shared_ptr<CFileObject> file, ULONGLONG size)
        : m_file(std::move(file)), m_size(size) {}
    const CFileObject& File() const { return *m_file; }
    ULONGLONG Size() const { return m_size; }

private:
    std::shared_ptr<CFileObject> m_file;
    ULONGLONG m_size;
};

// Each view holds its object; a view address of a named mapping may be mapped more than once.
// File views are unmapped with their length.
struct View {
    std::shared_ptr<CKernelObject> object;
    std::size_t mappedBytes = 0; // 0: a view of shared memory, which its object unmaps
};

// The mutex guards the map. Mapping one named object twice yields one address with two entries,
// and each UnmapViewOfFile takes out a single entry.
struct Views {
    std::mutex mutex;
    std::unordered_multimap<const void*, View> byAddress;
};

Views& AllViews() {
    static NoDestructor<Views> views;
    return views.get();
}

std::atomic<SIZE_T> g_fileViewLimit{0};

// The file views a fault handler may look up without taking a lock: one slot a view, begin 0
// when free. A view that finds no slot is still mapped; its faults are then not covered.
struct FaultSlot {
    std::atomic<std::uintptr_t> begin{0};
    std::atomic<std::uintptr_t> end{0};
    std::atomic<bool> shortened{false};
};
FaultSlot g_faultSlots[256];

// Claims a free slot by swapping begin from 0. Until the last store end is still 0, so no address
// matches a half-filled slot, and the mark of an earlier view is cleared before a lookup can find
// this one.
void RegisterFaultSlot(const void* view, std::size_t length) {
    const auto begin = reinterpret_cast<std::uintptr_t>(view);
    for (FaultSlot& slot : g_faultSlots) {
        std::uintptr_t expected = 0;
        if (slot.begin.compare_exchange_strong(expected, begin)) {
            slot.shortened.store(false);
            slot.end.store(begin + length);
            return;
        }
    }
}

// Any address in the half-open range matches, not just the view's start. Only atomics are read, so
// a fault handler can't block here on a lock the faulting thread holds.
FaultSlot* FindFaultSlot(std::uintptr_t address) {
    for (FaultSlot& slot : g_faultSlots) {
        const std::uintptr_t begin = slot.begin.load();
        if (begin != 0 && address >= begin && address < slot.end.load())
            return &slot;
    }
    return nullptr;
}

void ReleaseFaultSlot(const void* view) {
    if (FaultSlot* slot = FindFaultSlot(reinterpret_cast<std::uintptr_t>(view))) {
        // end goes first: once begin is 0 another thread may claim the slot, and a later store to
        // end would wipe out its range.
        slot->end.store(0);
        slot->begin.store(0);
    }
}

constexpr ULONGLONG kViewGranularity = 64 * 1024;

LPVOID MapFileView(const std::shared_ptr<CFileViewSource>& mapping, ULONGLONG offset,
                   SIZE_T bytes) {
    // The offset is checked against the size before the subtraction, which therefore can't wrap.
    if (offset % kViewGranularity != 0 || offset >= mapping->Size() ||
        bytes > mapping->Size() - offset) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // With a mapping of 200000 bytes, offset 65536 and bytes 0, the view covers 134464 bytes.
    const ULONGLONG length = bytes != 0 ? bytes : mapping->Size() - offset;
    const SIZE_T limit = g_fileViewLimit.load();
    if (length > static_cast<ULONGLONG>(SIZE_MAX) || (limit != 0 && length > limit)) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    void* view = ::mmap(nullptr, static_cast<std::size_t>(length), PROT_READ, MAP_PRIVATE,
                        mapping->File().Descriptor(), static_cast<off_t>(offset));
    if (view == MAP_FAILED) {
        SetLastError(errno == ENOMEM ? ERROR_NOT_ENOUGH_MEMORY : Win32ErrorFromErrno(errno));
        return nullptr;
    }
    RegisterFaultSlot(view, static_cast<std::size_t>(length));
    Views& views = AllViews();
    std::lock_guard lock(views.mutex);
    views.byAddress.emplace(view, View{mapping, static_cast<std::size_t>(length)});
    return view;
}

} // namespace

bool CoverShortenedFileViewPage(const void* address) {
    FaultSlot* slot = FindFaultSlot(reinterpret_cast<std::uintptr_t>(address));
    if (slot == nullptr)
        return false;
    static const long pageSize = ::sysconf(_SC_PAGESIZE);
    // Rounds down to the page start, which works because the page size is a power of two: with
    // 4096-byte pages 0x12345 becomes 0x12000.
    const auto page =
        reinterpret_cast<std::uintptr_t>(address) & ~static_cast<std::uintptr_t>(pageSize - 1);
    // MAP_FIXED swaps the page at its own address, so pointers into the view stay valid and the
    // interrupted read can be repeated. The new page lies in the view's range and goes with the
    // same munmap later.
    if (::mmap(reinterpret_cast<void*>(page), static_cast<std::size_t>(pageSize), PROT_READ,
               MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0) == MAP_FAILED)
        return false;
    slot->shortened.store(true);
    return true;
}

// Accepts an address anywhere in the view. Ask before unmapping, since the mark goes out of reach
// with the slot; a view without a slot answers false.
bool FileViewWasShortened(LPCVOID view) {
    const FaultSlot* slot = FindFaultSlot(reinterpret_cast<std::uintptr_t>(view));
    return slot != nullptr && slot->shortened.load();
}

void SetFileViewLimitForTesting(SIZE_T bytes) {
    g_fileViewLimit = bytes;
}

HANDLE CreateFileW(LPCWSTR path, DWORD access, DWORD /*shareMode*/,
                   LPSECURITY_ATTRIBUTES /*attributes*/, DWORD disposition, DWORD /*flags*/,
                   HANDLE /*templateFile*/) {
    if (access != GENERIC_READ || disposition != OPEN_EXISTING) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return INVALID_HANDLE_VALUE;
    }
    if (path == nullptr || *path == L'\0') {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    const std::string native = WideToUtf8(path);
    // The type is checked before the open, so that a FIFO or a device is never opened at all;
    // fstat checks it again for a path that changed in between.
    struct stat before {};
    if (::stat(native.c_str(), &before) != 0) {
        SetLastError(Win32ErrorFromErrno(errno));
        return INVALID_HANDLE_VALUE;
    }
    if (!S_ISREG(before.st_mode)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return INVALID_HANDLE_VALUE;
    }
    // O_NONBLOCK keeps the open from waiting if the path became a FIFO after the check above;
    // O_NOCTTY keeps a terminal from becoming the controlling one.
    const int descriptor = ::open(native.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (descriptor < 0) {
        SetLastError(Win32ErrorFromErrno(errno));
        return INVALID_HANDLE_VALUE;
    }
    struct stat info {};
    if (::fstat(descriptor, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(descriptor);
        SetLastError(ERROR_ACCESS_DENIED);
        return INVALID_HANDLE_VALUE;
    }
    SetLastError(ERROR_SUCCESS);
    return CreateKernelHandle(
        std::make_shared<CFileObject>(descriptor, static_cast<ULONGLONG>(info.st_size)));
}

DWORD GetFileSize(HANDLE file, LPDWORD high) {
    const auto object = FindKernelObjectAs<CFileObject>(file);
    if (object == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return INVALID_FILE_SIZE;
    }
    if (high != nullptr)
        *high = static_cast<DWORD>(object->Size() >> 32);
    return static_cast<DWORD>(object->Size());
}

// A file handle leads to a CFileViewSource, INVALID_HANDLE_VALUE to named memory. The size has a
// different limit in each case: the file's own size in the first, 32 bits in the second.
HANDLE CreateFileMappingW(HANDLE file, LPSECURITY_ATTRIBUTES /*attributes*/, DWORD protect,
                          DWORD maximumSizeHigh, DWORD maximumSizeLow, LPCWSTR name) {
    const ULONGLONG size = (static_cast<ULONGLONG>(maximumSizeHigh) << 32) | maximumSizeLow;
    if (file != INVALID_HANDLE_VALUE) {
        auto object = FindKernelObjectAs<CFileObject>(file);
        if (object == nullptr) {
            SetLastError(ERROR_INVALID_HANDLE);
            return nullptr;
        }
        if (name != nullptr || protect != PAGE_READONLY) {
            SetLastError(ERROR_NOT_SUPPORTED);
            return nullptr;
        }
        if (object->Size() == 0) {
            SetLastError(ERROR_FILE_INVALID);
            return nullptr;
        }
        if (size > object->Size()) {
            SetLastError(ERROR_NOT_ENOUGH_MEMORY);
            return nullptr;
        }
        const ULONGLONG mapped = size != 0 ? size : object->Size();
        SetLastError(ERROR_SUCCESS);
        return CreateKernelHandle(std::make_shared<CFileViewSource>(std::move(object), mapped));
    }
    if (name == nullptr || *name == L'\0') {
        SetLastError(ERROR_NOT_SUPPORTED);
        return nullptr;
    }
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
    // Read before memory is moved into the object. The last error is set only after the handle is
    // created, so that nothing done there can overwrite it.
    const bool existed = memory->Existed();
    HANDLE handle = CreateKernelHandle(std::make_shared<CFileMappingObject>(std::move(memory)));
    SetLastError(existed ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
    return handle;
}

// Tries the two mapping kinds by type. For named memory, bytes is only checked against the size:
// the view is the whole object however little was asked for.
LPVOID MapViewOfFile(HANDLE mapping, DWORD /*desiredAccess*/, DWORD offsetHigh, DWORD offsetLow,
                     SIZE_T bytes) {
    if (auto file = FindKernelObjectAs<CFileViewSource>(mapping))
        return MapFileView(file, (static_cast<ULONGLONG>(offsetHigh) << 32) | offsetLow, bytes);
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
    views.byAddress.emplace(view, View{std::move(object), 0});
    return view;
}

BOOL UnmapViewOfFile(LPCVOID view) {
    View released;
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
    // Views of shared memory have 0 here; their memory goes when the last reference to the object
    // does.
    if (released.mappedBytes != 0) {
        // The slot must go before munmap. Afterwards the kernel may give these addresses to
        // another mapping, and a fault there would be taken for one in this view.
        ReleaseFaultSlot(view);
        ::munmap(const_cast<void*>(view), released.mappedBytes);
    }
    return TRUE;
}
