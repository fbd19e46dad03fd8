/*
 * Keeps the update file's notices in memory, brings their statuses in line with the installed
 * products, and publishes the offered version and address under each product's registry key. Two
 * locks are in play: the file lock is taken around a whole load or load-change-save, while m_lock
 * guards only the record list. Load can itself write the file and delete folders, so its callers
 * take the file lock first, as StoreRecord does. The day arithmetic for reminders is here too, on
 * a clock that can be replaced.
 */
#include "notices/UpdateRepository.h"

#include "notices/HeraldValues.h"
#include "notices/UpdateText.h"
#include "platform/win/LockFile.h"
#include "platform/win/Log.h"
#include "platform/win/TextConversion.h"

#include <map>
#include <sstream>

namespace {

constexpr char kLogArea[] = "notices";

// Empty until SetUpdateClock sets it; UpdateNow then falls back on the system time.
std::function<std::time_t()>& Clock() {
    static std::function<std::time_t()> clock;
    return clock;
}

// "uv" and "udu" land only under a product's own key, never in the hive's root or elsewhere.
bool IsProductKey(const std::wstring& regPath) {
    constexpr std::wstring_view kSoftware = L"Software\\";
    // The size must be greater, not equal, so that "Software\" alone, with no key after it, is
    // refused. Case does not matter.
    return regPath.size() > kSoftware.size() &&
           EqualsNoCase(std::wstring_view(regPath).substr(0, kSoftware.size()), kSoftware);
}

} // namespace

// The folder, the product list and the mutex are only referred to and must outlive the repository;
// the serializer is owned. The mutex may be null.
UpdateRepository::UpdateRepository(UpdateFolder& folder, ProductSummaryList& products,
                                   std::unique_ptr<IUpdateSerializer> serializer, CLockFile* mutex)
    : m_folder(folder), m_products(products), m_serializer(std::move(serializer)), m_mutex(mutex) {}

UpdateRepository::~UpdateRepository() = default;

// Never returns null, and a lock that is missing or fails does not stop the caller: the work goes
// on with a warning, and the guard's state tells UnlockFile whether there is anything to release.
std::unique_ptr<RepositoryLockGuard> UpdateRepository::LockFile() {
    auto guard = std::make_unique<RepositoryLockGuard>(m_mutex);
    if (m_mutex && m_mutex->IsOpen())
        guard->m_state = m_mutex->Lock() == CLockFile::Result::Acquired
                             ? RepositoryLockGuard::Acquired
                             : RepositoryLockGuard::Failed;
    if (guard->m_state != RepositoryLockGuard::Acquired)
        LogWarning(kLogArea, "the update file is used without its lock");
    return guard;
}

void UpdateRepository::UnlockFile(std::unique_ptr<RepositoryLockGuard> guard) {
    if (guard && guard->m_state == RepositoryLockGuard::Acquired && guard->m_mutex)
        guard->m_mutex->Unlock();
}

// A missing, empty or rootless file returns true as well and leaves the records from an earlier
// load in place.
bool UpdateRepository::Load() {
    std::string bytes;
    if (!m_folder.ReadManifest(bytes) || bytes.empty())
        return true;
    // Parsed into a local list, so a failed read cannot leave the records half replaced. m_lock is
    // held only for the move below.
    std::vector<UpdateRecord> records;
    std::istringstream in(bytes);
    if (!m_serializer->Read(in, records)) {
        LogWarning(kLogArea, "the update file has no root element; its notices are not read");
        return true;
    }
    {
        std::lock_guard lock(m_lock);
        m_records = std::move(records);
    }
    // The file is rewritten only when a status changed, so an ordinary load leaves its bytes
    // alone.
    if (RefreshStatuses())
        Save();
    RemoveStaleEntries();
    std::vector<InstalledProduct> products;
    if (LoadInstalledProducts(products))
        PublishUpdateValues(products, Records());
    return true;
}

bool UpdateRepository::Save() {
    // One copy serves both the registry values and the file, so the two agree. If the installed
    // products cannot be loaded, the file is still written.
    const std::vector<UpdateRecord> records = Records();
    std::vector<InstalledProduct> products;
    if (LoadInstalledProducts(products))
        PublishUpdateValues(products, records);
    std::ostringstream out;
    m_serializer->Write(records, out);
    return m_folder.WriteManifest(out.str());
}

// Takes the file lock itself, so callers release theirs first, as UpdateCheck does. Loading again
// before the change keeps what another program has written to other notices since the record was
// read.
void UpdateRepository::StoreRecord(const UpdateRecord& record) {
    auto guard = LockFile();
    Load();
    if (ReplaceRecordById(record))
        Save();
    else
        LogWarning(kLogArea,
                   "the update notice \"%s\" is gone from the update file; the answer "
                   "is not stored",
                   WideToUtf8(record.id).c_str());
    UnlockFile(std::move(guard));
}

// The first record with exactly this product id wins. RefreshStatuses takes m_lock again on the
// same thread, so the mutex has to allow that. Statuses changed here stay in memory until the next
// Save.
bool UpdateRepository::FindRecord(const std::wstring& productId, UpdateRecord& record) {
    std::lock_guard lock(m_lock);
    RefreshStatuses();
    for (const UpdateRecord& candidate : m_records) {
        if (candidate.pid == productId) {
            record = candidate;
            return true;
        }
    }
    return false;
}

// Ids are compared without case, and the whole record is overwritten, not just the status and
// reminder.
bool UpdateRepository::ReplaceRecordById(const UpdateRecord& record) {
    std::lock_guard lock(m_lock);
    for (UpdateRecord& candidate : m_records) {
        if (EqualsNoCase(candidate.id, record.id)) {
            candidate = record;
            return true;
        }
    }
    return false;
}

// A notice that stops applying loses its answer: Ignored (3) becomes NotApplicable (0), and should
// the notice apply again it becomes New (1). RemindLater and Ignored are kept while it applies.
bool UpdateRepository::RefreshStatuses() {
    std::lock_guard lock(m_lock);
    bool changed = false;
    for (UpdateRecord& record : m_records) {
        std::int32_t status = record.status;
        if (!CheckAppVersion(m_products, record.pid, record.version))
            status = NotApplicable;
        else if (status == NotApplicable)
            status = New;
        changed = changed || status != record.status;
        record.status = status;
    }
    return changed;
}

// All ids of a product go in one call, because the folder deletes whatever the list does not name;
// one call per notice would remove the entries of the others. Products without a notice are not
// touched.
void UpdateRepository::RemoveStaleEntries() {
    std::map<std::wstring, std::vector<std::wstring>> groups;
    for (const UpdateRecord& record : Records())
        groups[record.pid].push_back(record.id);
    for (const auto& [pid, ids] : groups)
        m_folder.RemoveStaleEntries(pid, ids);
}

// Returns a copy, so callers can go through it without holding m_lock during file or registry
// work.
std::vector<UpdateRecord> UpdateRepository::Records() const {
    std::lock_guard lock(m_lock);
    return m_records;
}

void PublishUpdateValues(const std::vector<InstalledProduct>& products,
                         const std::vector<UpdateRecord>& records) {
    for (const InstalledProduct& product : products) {
        if (!IsProductKey(product.regPath)) {
            LogWarning(kLogArea,
                       "the product \"%s\" names the key \"%s\", which is not below "
                       "Software; its update values are not written",
                       WideToUtf8(product.productId).c_str(), WideToUtf8(product.regPath).c_str());
            continue;
        }
        // A product without a notice keeps both texts empty, and these are written too, in place
        // of values from an earlier notice. The first match counts, as in FindRecord, whatever its
        // status.
        std::wstring version;
        std::wstring address;
        for (const UpdateRecord& record : records) {
            if (record.pid == product.productId) {
                version = record.version;
                address = record.downloadUrl;
                break;
            }
        }
        WriteUpdateValues(product.regPath, version, address);
    }
}

void SetUpdateClock(std::function<std::time_t()> clock) {
    Clock() = std::move(clock);
}

std::time_t UpdateNow() {
    return Clock() ? Clock()() : std::time(nullptr);
}

// Local midnight at the start of today: at 15:30:20 the result lies 55820 seconds back, unless the
// clocks changed in between. If the local time cannot be worked out, the current time is returned
// instead.
std::int64_t TodayAtMidnight() {
    const std::time_t now = UpdateNow();
    std::tm local{};
    if (!::localtime_r(&now, &local))
        return static_cast<std::int64_t>(now);
    local.tm_hour = 0;
    local.tm_min = 0;
    local.tm_sec = 0;
    // -1 makes mktime work out daylight saving for midnight itself. Keeping the current flag would
    // put the result an hour off on a day when the clocks change.
    local.tm_isdst = -1;
    return static_cast<std::int64_t>(std::mktime(&local));
}

void OpenUrlNoActivate(const std::wstring& url) {
    OpenWebAddress(url);
}
