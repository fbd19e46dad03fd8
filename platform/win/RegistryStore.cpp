#include "platform/win/RegistryStore.h"

#include "platform/win/CaseMapping.h"
#include "platform/win/Log.h"
#include "platform/win/TextConversion.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <sqlite3.h>
#include <sys/stat.h>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace rf::registry {

namespace {

constexpr int kBusyTimeoutMs = 10000;

// Version 1: the two tables below.
constexpr int kSchemaVersion = 1;

constexpr const char* kSchema = R"sql(
CREATE TABLE IF NOT EXISTS reg_keys(
  id INTEGER PRIMARY KEY,
  parent INTEGER NOT NULL,
  folded TEXT NOT NULL,
  name TEXT NOT NULL,
  UNIQUE(parent, folded));
CREATE TABLE IF NOT EXISTS reg_values(
  key INTEGER NOT NULL,
  folded TEXT NOT NULL,
  name TEXT NOT NULL,
  type INTEGER NOT NULL,
  data BLOB NOT NULL,
  PRIMARY KEY(key, folded)) WITHOUT ROWID;
INSERT OR IGNORE INTO reg_keys(id, parent, folded, name) VALUES
  (1, 0, 'HKEY_CURRENT_USER', 'HKEY_CURRENT_USER'),
  (2, 0, 'HKEY_LOCAL_MACHINE', 'HKEY_LOCAL_MACHINE');
)sql";

// Every statement is reset when its use ends, so early returns leave no statement running
// (a running read would keep the WAL snapshot open and block checkpoints).
class StatementUse {
public:
    explicit StatementUse(sqlite3_stmt* stmt) : m_stmt(stmt) {}
    ~StatementUse() {
        if (m_stmt != nullptr) {
            sqlite3_reset(m_stmt);
            sqlite3_clear_bindings(m_stmt);
        }
    }
    StatementUse(const StatementUse&) = delete;
    StatementUse& operator=(const StatementUse&) = delete;
    explicit operator bool() const { return m_stmt != nullptr; }
    sqlite3_stmt* get() const { return m_stmt; }
    void BindInt(int index, std::int64_t value) { sqlite3_bind_int64(m_stmt, index, value); }
    void BindText(int index, const std::string& text) {
        sqlite3_bind_text(m_stmt, index, text.data(), static_cast<int>(text.size()),
                          SQLITE_TRANSIENT);
    }
    void BindBlob(int index, std::string_view data) {
        // A zero-length blob must still be a blob, not NULL.
        sqlite3_bind_blob(m_stmt, index, data.empty() ? "" : data.data(),
                          static_cast<int>(data.size()), SQLITE_TRANSIENT);
    }
    int Step() { return sqlite3_step(m_stmt); }
    std::int64_t Int(int column) const { return sqlite3_column_int64(m_stmt, column); }
    std::string Text(int column) const {
        const auto* text = sqlite3_column_text(m_stmt, column);
        return text == nullptr
                   ? std::string()
                   : std::string(reinterpret_cast<const char*>(text),
                                 static_cast<size_t>(sqlite3_column_bytes(m_stmt, column)));
    }
    std::string Blob(int column) const {
        const void* data = sqlite3_column_blob(m_stmt, column);
        const int size = sqlite3_column_bytes(m_stmt, column);
        return data == nullptr
                   ? std::string()
                   : std::string(static_cast<const char*>(data), static_cast<size_t>(size));
    }

private:
    sqlite3_stmt* m_stmt;
};

// Switching a fresh file to WAL needs the exclusive lock, and SQLite answers a second process
// doing the same at the same moment with SQLITE_BUSY without calling the busy handler: the
// switch is retried here for as long as the busy timeout would have waited.
int SwitchToWal(sqlite3* db) {
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(kBusyTimeoutMs);
    for (;;) {
        const int rc = sqlite3_exec(db, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr);
        if ((rc != SQLITE_BUSY && rc != SQLITE_LOCKED) ||
            std::chrono::steady_clock::now() >= deadline)
            return rc;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

// Every key below ?1, ?1 included. UNION, not UNION ALL: a damaged parent column can form a
// loop, and the walk must still end.
#define RF_SUBTREE                                                                                 \
    "WITH RECURSIVE sub(id) AS (SELECT ?1 UNION "                                                  \
    "SELECT k.id FROM reg_keys k JOIN sub ON k.parent = sub.id) "

// The store may hold secrets (when there is no keyring): only its owner may read it. A shared
// folder (sticky, as /tmp is) is not ours to close and is left as it is.
void KeepPrivate(const std::string& path, mode_t wanted, bool folder) {
    struct stat status {};
    if (stat(path.c_str(), &status) != 0 || (status.st_mode & 077) == 0)
        return;
    if (folder && (status.st_mode & S_ISVTX) != 0)
        return;
    const mode_t was = status.st_mode & 07777;
    if (chmod(path.c_str(), wanted) != 0) {
        LogError("registry", "\"%s\" is open to others (mode %04o) and cannot be closed: %s",
                 path.c_str(), static_cast<unsigned>(was), std::strerror(errno));
        return;
    }
    LogWarning("registry", "\"%s\" was open to others (mode %04o); now %04o", path.c_str(),
               static_cast<unsigned>(was), static_cast<unsigned>(wanted));
}

// The store's file and its journals: created private when missing, tightened when looser.
void KeepStoreFilesPrivate(const std::string& path) {
    const int made = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (made >= 0)
        close(made); // an empty file is a new database to SQLite
    for (const char* suffix : {"", "-wal", "-shm", "-journal"})
        KeepPrivate(path + suffix, 0600, /*folder=*/false);
}

std::string FromEnv(const char* name) {
    const char* value = std::getenv(name);
    return value == nullptr ? std::string() : std::string(value);
}

} // namespace

std::string DefaultStorePath() {
    std::string overridePath = FromEnv("QOR_REGISTRY_PATH");
    if (!overridePath.empty())
        return overridePath;
    std::string config = FromEnv("XDG_CONFIG_HOME");
    if (config.empty())
        config = FromEnv("HOME") + "/.config";
    return config + "/Qor Systems/registry.sqlite3";
}

std::string FoldName(std::wstring_view name) {
    // The invariant mapping: two programs with different locales share one store, and its
    // unique index holds the folded names.
    std::wstring folded(name);
    for (wchar_t& ch : folded)
        ch = ToUpperInvariant(ch);
    return WideToUtf8(folded);
}

void CRegistryStore::CloseDb::operator()(sqlite3* db) const {
    sqlite3_close(db);
}
void CRegistryStore::FinalizeStmt::operator()(sqlite3_stmt* stmt) const {
    sqlite3_finalize(stmt);
}

CRegistryStore::CRegistryStore(const std::string& path) : m_path(path) {
    std::error_code ec;
    const std::filesystem::path folder = std::filesystem::path(path).parent_path();
    if (!folder.empty() && !std::filesystem::exists(folder, ec)) {
        std::filesystem::create_directories(folder, ec);
        std::filesystem::permissions(folder, std::filesystem::perms::owner_all, ec);
    }
    // A store at the top of the file system (a path given from outside) never closes the
    // whole system to everyone else: only a folder of its own is kept private.
    if (!folder.empty() && folder != folder.root_path())
        KeepPrivate(folder.string(), 0700, /*folder=*/true);
    KeepStoreFilesPrivate(path);
    std::string error;
    OpenResult result = TryOpen(path, &error);
    if (result == OpenResult::Unusable) {
        MoveAside(error);
        KeepStoreFilesPrivate(path);
        result = TryOpen(path, &error);
    }
    if (result == OpenResult::Ok) {
        // SQLite gives the journals it makes the file's mode; one left by an older run may not.
        KeepStoreFilesPrivate(path);
        return;
    }
    LogError("registry",
             "open the store \"%s\": %s; settings are read from defaults and every change "
             "fails for this run",
             path.c_str(), error.c_str());
    TryOpen(":memory:", &error);
    m_readOnly = true;
}

CRegistryStore::~CRegistryStore() {
    Close();
}

void CRegistryStore::Close() {
    // Statements first: the connection closes only when none is left.
    for (StmtPtr* stmt : {&m_findChild, &m_insertKey, &m_keyExists, &m_hasChildren, &m_queryValue,
                          &m_setValue, &m_deleteValue, &m_enumKey, &m_enumValue, &m_countKeys,
                          &m_countValues, &m_subtreeLoop, &m_deleteTreeValues, &m_deleteTreeKeys})
        stmt->reset();
    m_db.reset();
}

CRegistryStore::OpenResult CRegistryStore::TryOpen(const std::string& file, std::string* error) {
    Close();
    sqlite3* raw = nullptr;
    int rc =
        sqlite3_open_v2(file.c_str(), &raw,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    m_db.reset(raw);
    if (rc == SQLITE_OK) {
        sqlite3_busy_timeout(m_db.get(), kBusyTimeoutMs);
        sqlite3_extended_result_codes(m_db.get(), 0);
        // A file that is not a database fails on its first read, which the journal-mode pragma
        // is. FULL synchronisation makes each commit durable on return, also in WAL mode.
        rc = SwitchToWal(m_db.get());
        if (rc == SQLITE_OK)
            rc = sqlite3_exec(m_db.get(), "PRAGMA synchronous=FULL", nullptr, nullptr, nullptr);
        if (rc == SQLITE_OK) {
            rc = sqlite3_exec(m_db.get(), kSchema, nullptr, nullptr, nullptr);
            // Tables of another layout under our names: a database, but not a store.
            if (rc == SQLITE_ERROR)
                rc = SQLITE_CORRUPT;
        }
    }
    if (rc == SQLITE_OK) {
        sqlite3_stmt* check = nullptr;
        rc = sqlite3_prepare_v2(m_db.get(), "PRAGMA quick_check", -1, &check, nullptr);
        StmtPtr holder(check);
        if (rc == SQLITE_OK) {
            const int step = sqlite3_step(check);
            const auto* verdict = step == SQLITE_ROW ? sqlite3_column_text(check, 0) : nullptr;
            if (step != SQLITE_ROW && step != SQLITE_DONE)
                rc = step;
            else if (verdict == nullptr ||
                     std::string_view(reinterpret_cast<const char*>(verdict)) != "ok")
                rc = SQLITE_CORRUPT;
        }
    }
    // Tables of another layout under our names make the statements fail to prepare.
    if (rc == SQLITE_OK &&
        (Prepare(m_findChild, "SELECT id FROM reg_keys WHERE parent=?1 AND folded=?2") == nullptr ||
         Prepare(m_queryValue, "SELECT type, data FROM reg_values WHERE key=?1 AND folded=?2") ==
             nullptr))
        rc = SQLITE_CORRUPT;
    if (rc == SQLITE_OK) {
        Exec(("PRAGMA user_version=" + std::to_string(kSchemaVersion)).c_str());
        return OpenResult::Ok;
    }
    *error =
        m_db != nullptr ? std::string(sqlite3_errmsg(m_db.get())) : std::string(sqlite3_errstr(rc));
    if (rc == SQLITE_CORRUPT && *error == "not an error")
        *error = sqlite3_errstr(rc);
    Close();
    // Only damaged contents move a file aside: a busy store belongs to a live process, and a
    // file that cannot be opened now (no free descriptors, no permission) may be good.
    const bool unusable = rc == SQLITE_NOTADB || rc == SQLITE_CORRUPT;
    return unusable ? OpenResult::Unusable : OpenResult::Failed;
}

void CRegistryStore::MoveAside(const std::string& reason) {
    std::error_code ec;
    if (!std::filesystem::exists(m_path, ec))
        return;
    const std::string aside = m_path + ".corrupt-" + std::to_string(std::time(nullptr));
    std::filesystem::rename(m_path, aside, ec);
    if (ec) {
        LogError("registry", "move the unusable store \"%s\" (%s) aside: %s", m_path.c_str(),
                 reason.c_str(), ec.message().c_str());
        return;
    }
    // The journal files belong to the old file; a fresh store must not replay them.
    for (const char* suffix : {"-wal", "-shm"}) {
        std::error_code ignored;
        if (std::filesystem::exists(m_path + suffix, ignored))
            std::filesystem::rename(m_path + suffix, aside + suffix, ignored);
    }
    LogWarning("registry",
               "the store \"%s\" is unusable (%s); moved aside to \"%s\", starting "
               "with defaults",
               m_path.c_str(), reason.c_str(), aside.c_str());
}

bool CRegistryStore::Exec(const char* sql) {
    return m_db != nullptr && sqlite3_exec(m_db.get(), sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

sqlite3_stmt* CRegistryStore::Prepare(StmtPtr& slot, const char* sql) {
    if (slot == nullptr && m_db != nullptr) {
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v3(m_db.get(), sql, -1, SQLITE_PREPARE_PERSISTENT, &stmt, nullptr) ==
            SQLITE_OK)
            slot.reset(stmt);
    }
    return slot.get();
}

template <typename Body>
LONG CRegistryStore::InWriteTransaction(Body body) {
    // IMMEDIATE takes the write lock up front, so a second process waits in the busy handler
    // instead of failing when a read transaction would have to be upgraded.
    if (m_readOnly || !Exec("BEGIN IMMEDIATE"))
        return ERROR_CANTWRITE;
    const LONG result = body();
    if (result != ERROR_SUCCESS) {
        Exec("ROLLBACK");
        return result;
    }
    if (!Exec("COMMIT")) {
        Exec("ROLLBACK");
        return ERROR_CANTWRITE;
    }
    return ERROR_SUCCESS;
}

LONG CRegistryStore::FindChild(KeyId parent, const std::string& folded, KeyId* found) {
    StatementUse use(Prepare(m_findChild, "SELECT id FROM reg_keys WHERE parent=?1 AND folded=?2"));
    if (!use)
        return ERROR_BADDB;
    use.BindInt(1, parent);
    use.BindText(2, folded);
    const int rc = use.Step();
    if (rc == SQLITE_ROW) {
        *found = use.Int(0);
        return ERROR_SUCCESS;
    }
    return rc == SQLITE_DONE ? ERROR_FILE_NOT_FOUND : ERROR_CANTREAD;
}

bool CRegistryStore::KeyExists(KeyId key) {
    StatementUse use(Prepare(m_keyExists, "SELECT 1 FROM reg_keys WHERE id=?1"));
    if (!use)
        return false;
    use.BindInt(1, key);
    return use.Step() == SQLITE_ROW;
}

bool CRegistryStore::HasChildren(KeyId key) {
    StatementUse use(Prepare(m_hasChildren, "SELECT 1 FROM reg_keys WHERE parent=?1 LIMIT 1"));
    if (!use)
        return false;
    use.BindInt(1, key);
    return use.Step() == SQLITE_ROW;
}

LONG CRegistryStore::FindKey(KeyId parent, const std::vector<std::wstring>& path, KeyId* found) {
    if (!KeyExists(parent))
        return ERROR_KEY_DELETED;
    KeyId current = parent;
    for (const std::wstring& part : path) {
        const LONG result = FindChild(current, FoldName(part), &current);
        if (result != ERROR_SUCCESS)
            return result;
    }
    *found = current;
    return ERROR_SUCCESS;
}

LONG CRegistryStore::CreateKey(KeyId parent, const std::vector<std::wstring>& path, KeyId* found,
                               bool* created) {
    *created = false;
    return InWriteTransaction([&]() -> LONG {
        if (!KeyExists(parent))
            return ERROR_KEY_DELETED;
        KeyId current = parent;
        for (const std::wstring& part : path) {
            const std::string folded = FoldName(part);
            const LONG result = FindChild(current, folded, &current);
            if (result == ERROR_SUCCESS)
                continue;
            if (result != ERROR_FILE_NOT_FOUND)
                return result;
            StatementUse insert(Prepare(
                m_insertKey, "INSERT INTO reg_keys(parent, folded, name) VALUES(?1, ?2, ?3)"));
            if (!insert)
                return ERROR_BADDB;
            insert.BindInt(1, current);
            insert.BindText(2, folded);
            insert.BindText(3, WideToUtf8(part));
            if (insert.Step() != SQLITE_DONE)
                return ERROR_CANTWRITE;
            current = sqlite3_last_insert_rowid(m_db.get());
            *created = true;
        }
        *found = current;
        return ERROR_SUCCESS;
    });
}

LONG CRegistryStore::DeleteSubtree(KeyId key, bool includeSelf) {
    // Each key has one parent, so a loop reachable from the key passes through the key itself:
    // its own parent then lies in its subtree. Such a store is damaged; nothing is deleted.
    {
        StatementUse loop(Prepare(m_subtreeLoop, RF_SUBTREE "SELECT 1 FROM reg_keys WHERE id = ?1 "
                                                            "AND parent IN (SELECT id FROM sub)"));
        if (!loop)
            return ERROR_BADDB;
        loop.BindInt(1, key);
        const int rc = loop.Step();
        if (rc == SQLITE_ROW) {
            LogError("registry", "delete below key %lld in \"%s\": the key is its own ancestor",
                     static_cast<long long>(key), m_path.c_str());
            return ERROR_BADDB;
        }
        if (rc != SQLITE_DONE)
            return ERROR_CANTREAD;
    }
    // Recursive walks over the parent column. The key's own values always go; includeSelf
    // decides whether its row goes too.
    StatementUse values(Prepare(m_deleteTreeValues, RF_SUBTREE
                                "DELETE FROM reg_values WHERE key IN (SELECT id FROM sub)"));
    if (!values)
        return ERROR_BADDB;
    values.BindInt(1, key);
    if (values.Step() != SQLITE_DONE)
        return ERROR_CANTWRITE;
    StatementUse keys(Prepare(m_deleteTreeKeys,
                              RF_SUBTREE "DELETE FROM reg_keys WHERE id IN (SELECT id FROM sub) "
                                         "AND (?2 OR id <> ?1)"));
    if (!keys)
        return ERROR_BADDB;
    keys.BindInt(1, key);
    keys.BindInt(2, includeSelf ? 1 : 0);
    return keys.Step() == SQLITE_DONE ? ERROR_SUCCESS : ERROR_CANTWRITE;
}

LONG CRegistryStore::DeleteKey(KeyId key, bool tree) {
    if (key == kCurrentUserRoot || key == kLocalMachineRoot)
        return ERROR_ACCESS_DENIED;
    return InWriteTransaction([&]() -> LONG {
        if (!KeyExists(key))
            return ERROR_FILE_NOT_FOUND;
        if (!tree && HasChildren(key))
            return ERROR_ACCESS_DENIED;
        return DeleteSubtree(key, true);
    });
}

LONG CRegistryStore::EmptyKey(KeyId key) {
    return InWriteTransaction([&]() -> LONG {
        if (!KeyExists(key))
            return ERROR_KEY_DELETED;
        return DeleteSubtree(key, false);
    });
}

LONG CRegistryStore::QueryValue(KeyId key, std::wstring_view name, DWORD* type, std::string* data) {
    StatementUse use(
        Prepare(m_queryValue, "SELECT type, data FROM reg_values WHERE key=?1 AND folded=?2"));
    if (!use)
        return ERROR_BADDB;
    use.BindInt(1, key);
    use.BindText(2, FoldName(name));
    const int rc = use.Step();
    if (rc == SQLITE_ROW) {
        *type = static_cast<DWORD>(use.Int(0));
        *data = use.Blob(1);
        return ERROR_SUCCESS;
    }
    if (rc != SQLITE_DONE)
        return ERROR_CANTREAD;
    // Only a miss pays for telling a deleted key from a missing value.
    return KeyExists(key) ? ERROR_FILE_NOT_FOUND : ERROR_KEY_DELETED;
}

LONG CRegistryStore::SetValue(KeyId key, std::wstring_view name, DWORD type,
                              std::string_view data) {
    return InWriteTransaction([&]() -> LONG {
        if (!KeyExists(key))
            return ERROR_KEY_DELETED;
        StatementUse use(Prepare(m_setValue,
                                 "INSERT INTO reg_values(key, folded, name, type, data) "
                                 "VALUES(?1, ?2, ?3, ?4, ?5) ON CONFLICT(key, folded) DO UPDATE "
                                 "SET type=excluded.type, data=excluded.data"));
        if (!use)
            return ERROR_BADDB;
        use.BindInt(1, key);
        use.BindText(2, FoldName(name));
        use.BindText(3, WideToUtf8(name));
        use.BindInt(4, type);
        use.BindBlob(5, data);
        return use.Step() == SQLITE_DONE ? ERROR_SUCCESS : ERROR_CANTWRITE;
    });
}

LONG CRegistryStore::DeleteValue(KeyId key, std::wstring_view name) {
    return InWriteTransaction([&]() -> LONG {
        StatementUse use(
            Prepare(m_deleteValue, "DELETE FROM reg_values WHERE key=?1 AND folded=?2"));
        if (!use)
            return ERROR_BADDB;
        use.BindInt(1, key);
        use.BindText(2, FoldName(name));
        if (use.Step() != SQLITE_DONE)
            return ERROR_CANTWRITE;
        if (sqlite3_changes(m_db.get()) > 0)
            return ERROR_SUCCESS;
        return KeyExists(key) ? ERROR_FILE_NOT_FOUND : ERROR_KEY_DELETED;
    });
}

LONG CRegistryStore::EnumKey(KeyId key, DWORD index, std::wstring* name) {
    StatementUse use(Prepare(
        m_enumKey, "SELECT name FROM reg_keys WHERE parent=?1 ORDER BY folded LIMIT 1 OFFSET ?2"));
    if (!use)
        return ERROR_BADDB;
    use.BindInt(1, key);
    use.BindInt(2, index);
    const int rc = use.Step();
    if (rc == SQLITE_ROW) {
        *name = Utf8ToWide(use.Text(0));
        return ERROR_SUCCESS;
    }
    if (rc != SQLITE_DONE)
        return ERROR_CANTREAD;
    return KeyExists(key) ? ERROR_NO_MORE_ITEMS : ERROR_KEY_DELETED;
}

LONG CRegistryStore::EnumValue(KeyId key, DWORD index, std::wstring* name, DWORD* type,
                               std::string* data) {
    StatementUse use(Prepare(m_enumValue, "SELECT name, type, data FROM reg_values WHERE key=?1 "
                                          "ORDER BY folded LIMIT 1 OFFSET ?2"));
    if (!use)
        return ERROR_BADDB;
    use.BindInt(1, key);
    use.BindInt(2, index);
    const int rc = use.Step();
    if (rc == SQLITE_ROW) {
        *name = Utf8ToWide(use.Text(0));
        *type = static_cast<DWORD>(use.Int(1));
        *data = use.Blob(2);
        return ERROR_SUCCESS;
    }
    if (rc != SQLITE_DONE)
        return ERROR_CANTREAD;
    return KeyExists(key) ? ERROR_NO_MORE_ITEMS : ERROR_KEY_DELETED;
}

LONG CRegistryStore::QueryInfo(KeyId key, KeyInfo* info) {
    if (!KeyExists(key))
        return ERROR_KEY_DELETED;
    *info = KeyInfo{};
    // Lengths are counted in wide characters after decoding, so the names are read whole.
    {
        StatementUse use(Prepare(m_countKeys, "SELECT name FROM reg_keys WHERE parent=?1"));
        if (!use)
            return ERROR_BADDB;
        use.BindInt(1, key);
        while (use.Step() == SQLITE_ROW) {
            ++info->subKeys;
            const DWORD chars = static_cast<DWORD>(Utf8ToWide(use.Text(0)).size());
            info->maxSubKeyChars = std::max(info->maxSubKeyChars, chars);
        }
    }
    StatementUse use(
        Prepare(m_countValues, "SELECT name, length(data) FROM reg_values WHERE key=?1"));
    if (!use)
        return ERROR_BADDB;
    use.BindInt(1, key);
    while (use.Step() == SQLITE_ROW) {
        ++info->values;
        const DWORD chars = static_cast<DWORD>(Utf8ToWide(use.Text(0)).size());
        info->maxValueNameChars = std::max(info->maxValueNameChars, chars);
        info->maxValueBytes = std::max(info->maxValueBytes, static_cast<DWORD>(use.Int(1)));
    }
    return ERROR_SUCCESS;
}

} // namespace rf::registry
