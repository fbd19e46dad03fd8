// Named shared memory between processes of one user (CreateFileMapping with a name plus
// MapViewOfFile): POSIX shared memory named with the user id, mode 0600. Like a Windows mapping
// the object goes away when its last user closes it.
#pragma once

#include "platform/win/WinTypes.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

// How long a take of a shared lock waits before it gives up: a peer that hangs while holding it
// must not freeze this process.
inline constexpr DWORD kSharedLockWaitMs = 2000;

class CSharedMemory {
public:
    // Opens the object of that name, or creates it zero-filled with size bytes. `initialize`
    // runs on a new object's bytes before any other process can see them. Null on failure,
    // with *error: ERROR_ACCESS_DENIED for an object of another user or one others may open,
    // ERROR_INVALID_PARAMETER for an existing object smaller than size, ERROR_TIMEOUT when a
    // peer holds the object's lock longer than kSharedLockWaitMs.
    static std::unique_ptr<CSharedMemory> Open(std::wstring_view name, size_t size,
                                               const std::function<void(void*)>& initialize,
                                               DWORD* error);
    ~CSharedMemory();
    CSharedMemory(const CSharedMemory&) = delete;
    CSharedMemory& operator=(const CSharedMemory&) = delete;

    void* Data() const;
    size_t Size() const { return m_size; }
    // Whether the object existed before (ERROR_ALREADY_EXISTS on Windows).
    bool Existed() const { return m_existed; }

    // The object's process-shared lock, for objects built on these bytes. A holder that died
    // leaves the lock to the next taker; one that holds it longer than timeoutMs leaves the
    // taker without it (Held() false, logged). Callers touch the bytes only while Held().
    class Lock {
    public:
        explicit Lock(const CSharedMemory& memory, DWORD timeoutMs = kSharedLockWaitMs);
        ~Lock();
        Lock(const Lock&) = delete;
        Lock& operator=(const Lock&) = delete;

        bool Held() const { return m_held; }
        // Whether the previous holder died holding it: the bytes may be half written.
        bool TookOverFromDeadHolder() const { return m_tookOver; }

    private:
        const CSharedMemory& m_memory;
        bool m_held = false;
        bool m_tookOver = false;
    };

private:
    struct Header;
    CSharedMemory(std::string name, void* base, size_t mapped, size_t size, bool existed);
    Header* HeaderOf() const;

    std::string m_name;
    void* m_base;
    size_t m_mapped;
    size_t m_size;
    bool m_existed;
};
