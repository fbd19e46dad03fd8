/*
 * Shares memory between processes through a POSIX object whose header, ahead of the user's bytes,
 * holds a robust mutex, a user count and a removed flag. Open either creates the object and
 * publishes it by storing the magic last, or maps an existing one, waits for that magic and counts
 * itself in under the mutex. The destructor counts out and unlinks the name when the count reaches
 * zero. Lock hands the same mutex to callers, so their work, opening and closing exclude each
 * other.
 */
#include "platform/win/SharedMemory.h"

#include "platform/win/Log.h"
#include "platform/win/NamedObjects.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <pthread.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

namespace {

// Layout version 1: this header in the first kUserOffset bytes, the user's bytes after it.
constexpr uint32_t kSegmentMagic = 0x31534652; // "RFS1"
constexpr size_t kUserOffset = 128;
// How long an opener waits for the creator to finish setting a new object up.
constexpr int kSetupWaitSteps = 1000;

void PauseBriefly() {
    const timespec millisecond{0, 1000000};
    nanosleep(&millisecond, nullptr);
}

class FdHolder {
public:
    explicit FdHolder(int fd) : m_fd(fd) {}
    ~FdHolder() {
        if (m_fd >= 0)
            close(m_fd);
    }
    FdHolder(const FdHolder&) = delete;
    FdHolder& operator=(const FdHolder&) = delete;
    int get() const { return m_fd; }

private:
    int m_fd;
};

struct Unmap {
    size_t size;
    void operator()(void* base) const { munmap(base, size); }
};
using MappingPtr = std::unique_ptr<void, Unmap>;

enum class LockResult { Taken, TakenFromDeadHolder, TimedOut, Failed };

// Takes a robust process-shared lock within timeoutMs. A holder that died hands it over
// inconsistent: the taker marks it consistent, so that it keeps working for everyone.
LockResult LockRobust(pthread_mutex_t* mutex, DWORD timeoutMs) {
    // The deadline is absolute. With the clock at 10 s 700000000 ns and 1500 ms to wait, the sums
    // are 11 s and 1200000000 ns; the carry turns them into 12 s 200000000 ns, since a timespec
    // must hold less than a full second of nanoseconds.
    timespec deadline{};
    clock_gettime(CLOCK_MONOTONIC, &deadline);
    deadline.tv_sec += static_cast<time_t>(timeoutMs / 1000);
    deadline.tv_nsec += static_cast<long>(timeoutMs % 1000) * 1000000L;
    if (deadline.tv_nsec >= 1000000000L) {
        deadline.tv_sec += 1;
        deadline.tv_nsec -= 1000000000L;
    }
    const int result = pthread_mutex_clocklock(mutex, CLOCK_MONOTONIC, &deadline);
    switch (result) {
    case 0:
        return LockResult::Taken;
    case EOWNERDEAD:
        // Unlocking without this call would leave the mutex unusable: later takers would get
        // ENOTRECOVERABLE.
        pthread_mutex_consistent(mutex);
        return LockResult::TakenFromDeadHolder;
    case ETIMEDOUT:
        return LockResult::TimedOut;
    default:
        LogError("platform", "shared memory: the shared lock cannot be taken (error %d)", result);
        return LockResult::Failed;
    }
}

bool IsTaken(LockResult result) {
    return result == LockResult::Taken || result == LockResult::TakenFromDeadHolder;
}

} // namespace

// Lies at the start of the mapping, so its layout must be the same in every process that opens the
// object. Once magic is stored, users and removed change only under the mutex.
struct CSharedMemory::Header {
    std::atomic<uint32_t> magic;
    uint32_t userSize;
    uint32_t users;
    uint32_t removed;
    pthread_mutex_t mutex;
};
CSharedMemory::CSharedMemory(std::string name, void* base, size_t mapped, size_t size, bool existed)
    : m_name(std::move(name)), m_base(base), m_mapped(mapped), m_size(size), m_existed(existed) {}

CSharedMemory::Header* CSharedMemory::HeaderOf() const {
    static_assert(sizeof(Header) <= kUserOffset);
    return static_cast<Header*>(m_base);
}
void* CSharedMemory::Data() const {
    return static_cast<char*>(m_base) + kUserOffset;
}
// Keeps a reference, so the memory must outlive the Lock. The mutex is not set up as recursive: a
// thread must not nest two Locks on one object.
CSharedMemory::Lock::Lock(const CSharedMemory& memory, DWORD timeoutMs) : m_memory(memory) {
    const LockResult result = LockRobust(&memory.HeaderOf()->mutex, timeoutMs);
    m_held = IsTaken(result);
    m_tookOver = result == LockResult::TakenFromDeadHolder;
    if (result == LockResult::TimedOut)
        LogWarning("platform", "shared memory \"%s\": another process holds the lock over %u ms",
                   memory.m_name.c_str(), static_cast<unsigned>(timeoutMs));
    else if (m_tookOver)
        LogWarning("platform", "shared memory \"%s\": the lock's holder died; taken over",
                   memory.m_name.c_str());
}
CSharedMemory::Lock::~Lock() {
    if (m_held)
        pthread_mutex_unlock(&m_memory.HeaderOf()->mutex);
}

std::unique_ptr<CSharedMemory> CSharedMemory::Open(std::wstring_view name, size_t size,
                                                   const std::function<void(void*)>& initialize,
                                                   DWORD* error) {
    DWORD ignored = 0;
    if (error == nullptr)
        error = &ignored;
    *error = ERROR_SUCCESS;
    const std::string posixName = rf::named::SharedMemoryName(name);
    const size_t mapped = kUserOffset + size;
    // A closing last user may remove the object between our open and our registration: then
    // start again.
    for (int attempt = 0; attempt < 100; ++attempt) {
        // O_EXCL lets one process create the object; the others get EEXIST and go on to open it.
        // The descriptor closes at the end of the round, but the mapping stays valid without it.
        FdHolder created(shm_open(posixName.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
        if (created.get() >= 0) {
            // The umask may narrow the mode given to shm_open, so it is set again. ftruncate grows
            // the object from nothing with zeros, which keeps magic at 0 until the store below.
            if (fchmod(created.get(), 0600) != 0 ||
                ftruncate(created.get(), static_cast<off_t>(mapped)) != 0) {
                shm_unlink(posixName.c_str());
                *error = ERROR_NOT_ENOUGH_MEMORY;
                return nullptr;
            }
            void* base =
                mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_SHARED, created.get(), 0);
            if (base == MAP_FAILED) {
                shm_unlink(posixName.c_str());
                *error = ERROR_NOT_ENOUGH_MEMORY;
                return nullptr;
            }
            auto* header = static_cast<Header*>(base);
            pthread_mutexattr_t attributes;
            pthread_mutexattr_init(&attributes);
            pthread_mutexattr_setpshared(&attributes, PTHREAD_PROCESS_SHARED);
            pthread_mutexattr_setrobust(&attributes, PTHREAD_MUTEX_ROBUST);
            pthread_mutex_init(&header->mutex, &attributes);
            pthread_mutexattr_destroy(&attributes);
            header->userSize = static_cast<uint32_t>(size);
            header->users = 1;
            header->removed = 0;
            if (initialize)
                initialize(static_cast<char*>(base) + kUserOffset);
            // The release store pairs with the openers' acquire loads: whoever sees the magic also
            // sees the finished mutex, counts and user bytes. It must stay the last step of the
            // setup.
            header->magic.store(kSegmentMagic, std::memory_order_release);
            return std::unique_ptr<CSharedMemory>(
                new CSharedMemory(posixName, base, mapped, size, false));
        }
        if (errno != EEXIST) {
            *error = ERROR_ACCESS_DENIED;
            return nullptr;
        }
        FdHolder existing(shm_open(posixName.c_str(), O_RDWR | O_CLOEXEC, 0));
        if (existing.get() < 0) {
            if (errno == ENOENT)
                continue;
            *error = ERROR_ACCESS_DENIED;
            return nullptr;
        }
        struct stat info {};
        // Mode 0640 & 077 leaves 040, so an object its group may read is refused.
        if (fstat(existing.get(), &info) != 0 || info.st_uid != geteuid() ||
            (info.st_mode & 077) != 0) {
            *error = ERROR_ACCESS_DENIED;
            return nullptr;
        }
        // A new object has no bytes until its creator calls ftruncate; touching the header through
        // a mapping before that would raise SIGBUS.
        for (int step = 0;
             step < kSetupWaitSteps && static_cast<size_t>(info.st_size) < kUserOffset; ++step) {
            PauseBriefly();
            fstat(existing.get(), &info);
        }
        const size_t existingSize = static_cast<size_t>(info.st_size);
        // With size 1000, mapped is 1128: an object of 628 bytes gives ERROR_INVALID_PARAMETER,
        // one still under 128 bytes ERROR_ACCESS_DENIED.
        if (existingSize < mapped) {
            *error = existingSize < kUserOffset ? ERROR_ACCESS_DENIED : ERROR_INVALID_PARAMETER;
            return nullptr;
        }
        void* base =
            mmap(nullptr, existingSize, PROT_READ | PROT_WRITE, MAP_SHARED, existing.get(), 0);
        if (base == MAP_FAILED) {
            *error = ERROR_NOT_ENOUGH_MEMORY;
            return nullptr;
        }
        // Unmaps on the early returns and on a retry; release() below passes the mapping to the
        // new CSharedMemory.
        MappingPtr mapping(base, Unmap{existingSize});
        auto* header = static_cast<Header*>(base);
        for (int step = 0; step < kSetupWaitSteps &&
                           header->magic.load(std::memory_order_acquire) != kSegmentMagic;
             ++step)
            PauseBriefly();
        if (header->magic.load(std::memory_order_acquire) != kSegmentMagic) {
            *error = ERROR_ACCESS_DENIED;
            return nullptr;
        }
        if (!IsTaken(LockRobust(&header->mutex, kSharedLockWaitMs))) {
            LogWarning("platform",
                       "shared memory \"%s\": another process holds the lock; not opened",
                       posixName.c_str());
            *error = ERROR_TIMEOUT;
            return nullptr;
        }
        // The last user may have unlinked the name after we opened it. Joining that object would
        // cut us off from processes that create a new one under the name.
        const bool removed = header->removed != 0;
        if (!removed)
            ++header->users;
        pthread_mutex_unlock(&header->mutex);
        if (removed)
            continue;
        return std::unique_ptr<CSharedMemory>(
            new CSharedMemory(posixName, mapping.release(), existingSize, size, true));
    }
    *error = ERROR_ACCESS_DENIED;
    return nullptr;
}

CSharedMemory::~CSharedMemory() {
    Header* header = HeaderOf();
    // A peer hanging on the lock keeps our count: the object then outlives us, which is
    // better than a process that cannot close.
    if (IsTaken(LockRobust(&header->mutex, kSharedLockWaitMs))) {
        // Count, flag and unlink change under one lock, so an opener finds the object either in
        // use or marked removed. With two users the first close leaves 1 and the name stays; the
        // second reaches 0.
        if (--header->users == 0) {
            header->removed = 1;
            shm_unlink(m_name.c_str());
        }
        pthread_mutex_unlock(&header->mutex);
    } else {
        LogWarning("platform",
                   "shared memory \"%s\": another process holds the lock; closed "
                   "without releasing the name",
                   m_name.c_str());
    }
    // The mutex lives in this mapping, so the unlock has to come first.
    munmap(m_base, m_mapped);
}
