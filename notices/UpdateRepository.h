// The client's view of the update file it shares with the message centre and the other program:
// it loads the notices, keeps each notice's status in step with the builds installed here,
// stores the user's answers, cleans the product folders of entries no notice owns and publishes
// every installed product's pending build and download address ("uv", "udu"). One repository
// lives for one update check. Every read-modify-write of the file happens under the named lock
// "hr2_update_repos_file_access"; inside the process the record list has its own lock, always
// taken before the product summary list's.
#pragma once

#include "notices/InstalledProducts.h"
#include "notices/UpdateFolder.h"
#include "notices/UpdateRecord.h"
#include "notices/UpdateSerializer.h"

#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class CLockFile;

// Held while the repository's file lock is; handed back to UnlockFile.
class RepositoryLockGuard {
public:
    enum State { Acquired = 0, TimedOut = 1, Failed = 2 };

    explicit RepositoryLockGuard(CLockFile* mutex) : m_mutex(mutex) {}
    State GetState() const { return m_state; }

private:
    friend class UpdateRepository;
    CLockFile* m_mutex;
    State m_state = Failed;
};

class UpdateRepository {
public:
    // `mutex` may be null (the lock could not be made): nothing is then locked.
    UpdateRepository(UpdateFolder& folder, ProductSummaryList& products,
                     std::unique_ptr<IUpdateSerializer> serializer, CLockFile* mutex);
    virtual ~UpdateRepository();
    UpdateRepository(const UpdateRepository&) = delete;
    UpdateRepository& operator=(const UpdateRepository&) = delete;

    // Waits for the file lock as long as it takes. Every operation goes ahead whatever the
    // guard's state.
    std::unique_ptr<RepositoryLockGuard> LockFile();
    void UnlockFile(std::unique_ptr<RepositoryLockGuard> guard);

    // Reads the file; a missing, empty or rootless file keeps the records as they were. Then
    // refreshes the statuses (saving when one changed), cleans the product folders and
    // publishes. Always true.
    bool Load();
    // Publishes, then writes the file; false when it cannot be opened for writing.
    bool Save();
    // Under the file lock: loads, replaces the record with the same id and saves. A record the
    // file no longer holds is not written.
    void StoreRecord(const UpdateRecord& record);
    // Refreshes the statuses in memory, then the first record of exactly that product.
    bool FindRecord(const std::wstring& productId, UpdateRecord& record);
    // Overwrites the first record whose id equals the given one ignoring case (no save).
    bool ReplaceRecordById(const UpdateRecord& record);
    // A notice applies while its offered build is newer than the installed one; true when any
    // status changed. Postponed and ignored notices keep their status while they apply.
    bool RefreshStatuses();
    void RemoveStaleEntries();

    std::vector<UpdateRecord> Records() const;

private:
    mutable std::recursive_mutex m_lock; // guards m_records
    std::vector<UpdateRecord> m_records;
    UpdateFolder& m_folder;
    ProductSummaryList& m_products;
    std::unique_ptr<IUpdateSerializer> m_serializer;
    CLockFile* m_mutex;
};

// "uv" and "udu" for every installed product: the first record of the product's id, or two
// empty texts. Written only under a product key below "Software\".
void PublishUpdateValues(const std::vector<InstalledProduct>& products,
                         const std::vector<UpdateRecord>& records);
// The local midnight at which today began, as seconds since 1970 UTC; the runtime's local-time
// rules decide daylight-saving time.
std::int64_t TodayAtMidnight();
// Opens a web address for the user without bringing its window forward; other addresses are
// refused.
void OpenUrlNoActivate(const std::wstring& url);

// The current time the update notices read; tests set theirs, null restores the system's.
void SetUpdateClock(std::function<std::time_t()> clock);
std::time_t UpdateNow();
