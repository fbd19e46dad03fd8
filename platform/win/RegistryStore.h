// The registry's keys and typed values in one SQLite file, shared by all processes of the user.
//
// Keys form a tree of ids; each key and value keeps its name as given for display and a
// case-folded copy for lookup and ordering. Results are Win32 error codes. Not thread-safe on
// its own: Registry.cpp serialises the calls.
#pragma once

#include "platform/win/WinTypes.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace rf::registry {

using KeyId = std::int64_t;
constexpr KeyId kCurrentUserRoot = 1;
constexpr KeyId kLocalMachineRoot = 2;

// The store file: $QOR_REGISTRY_PATH, else $XDG_CONFIG_HOME (default ~/.config)/Qor Systems/.
std::string DefaultStorePath();

// Names compare as Windows compares them: upper-cased code point by code point, independent of
// the process locale. Returned as UTF-8, whose byte order is the code point order.
std::string FoldName(std::wstring_view name);

struct KeyInfo {
    DWORD subKeys = 0;
    DWORD maxSubKeyChars = 0;
    DWORD values = 0;
    DWORD maxValueNameChars = 0;
    DWORD maxValueBytes = 0;
};

class CRegistryStore {
public:
    // Opens (or creates) the store at path, creating its folder. A file whose contents SQLite
    // cannot use is reported once on stderr, renamed aside with a ".corrupt-<time>" suffix and
    // replaced by an empty store. When the store cannot be opened at all (even so, or busy past
    // the timeout, or no file can be opened now), that is logged and an empty store in memory
    // serves this run: reads give defaults and every change fails with ERROR_CANTWRITE, so
    // nothing is reported saved that is not. The file and its journals are its owner's alone
    // (0600) and so is its folder (0700, unless shared and sticky): found looser at open, they are
    // tightened with a log line.
    explicit CRegistryStore(const std::string& path);
    ~CRegistryStore();
    CRegistryStore(const CRegistryStore&) = delete;
    CRegistryStore& operator=(const CRegistryStore&) = delete;

    bool KeyExists(KeyId key);
    // Walks path (components already split) below parent.
    LONG FindKey(KeyId parent, const std::vector<std::wstring>& path, KeyId* found);
    // Finds or creates every level; *created tells whether any level was new.
    LONG CreateKey(KeyId parent, const std::vector<std::wstring>& path, KeyId* found,
                   bool* created);
    // ERROR_ACCESS_DENIED when the key has sub-keys and !tree.
    LONG DeleteKey(KeyId key, bool tree);
    // Deletes all values and sub-keys of key, keeping the key.
    LONG EmptyKey(KeyId key);

    LONG QueryValue(KeyId key, std::wstring_view name, DWORD* type, std::string* data);
    LONG SetValue(KeyId key, std::wstring_view name, DWORD type, std::string_view data);
    LONG DeleteValue(KeyId key, std::wstring_view name);

    LONG EnumKey(KeyId key, DWORD index, std::wstring* name);
    LONG EnumValue(KeyId key, DWORD index, std::wstring* name, DWORD* type, std::string* data);
    LONG QueryInfo(KeyId key, KeyInfo* info);

    const std::string& Path() const { return m_path; }

private:
    struct CloseDb {
        void operator()(sqlite3* db) const;
    };
    struct FinalizeStmt {
        void operator()(sqlite3_stmt* stmt) const;
    };
    using DbPtr = std::unique_ptr<sqlite3, CloseDb>;
    using StmtPtr = std::unique_ptr<sqlite3_stmt, FinalizeStmt>;

    enum class OpenResult { Ok, Unusable, Failed };
    OpenResult TryOpen(const std::string& file, std::string* error);
    void Close();
    void MoveAside(const std::string& reason);
    bool Exec(const char* sql);
    sqlite3_stmt* Prepare(StmtPtr& slot, const char* sql);
    template <typename Body>
    LONG InWriteTransaction(Body body);
    LONG FindChild(KeyId parent, const std::string& folded, KeyId* found);
    bool HasChildren(KeyId key);
    LONG DeleteSubtree(KeyId key, bool includeSelf);

    std::string m_path;
    DbPtr m_db;
    StmtPtr m_findChild, m_insertKey, m_keyExists, m_hasChildren, m_queryValue, m_setValue,
        m_deleteValue, m_enumKey, m_enumValue, m_countKeys, m_countValues, m_subtreeLoop,
        m_deleteTreeValues, m_deleteTreeKeys;
    // The file could not be opened: the empty store in memory refuses every change.
    bool m_readOnly = false;
};

} // namespace rf::registry
