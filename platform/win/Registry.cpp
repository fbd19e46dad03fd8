/*
 * Answers the Win32 registry calls from one process-wide store. A call turns its HKEY into an
 * OpenKey through the handle table, checks the rights kept there, runs one or two operations on
 * the store through WithStore, and then copies the results into the caller's buffers. The handle
 * table and the store each have their own mutex, and the two are not held at the same time.
 * Handles carry key ids rather than anything tied to the connection, so closing and reopening the
 * store does not disturb them.
 */
#include "platform/win/Registry.h"

#include "platform/win/NoDestructor.h"
#include "platform/win/RegistryStore.h"
#include "platform/win/TextConversion.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

using rf::registry::CRegistryStore;
using rf::registry::KeyId;

namespace {

// Asking for one of these rights is enough to be refused below a read-only root. KEY_READ contains
// none of them, so plain reading passes.
constexpr REGSAM kWriteAccess =
    KEY_SET_VALUE | KEY_CREATE_SUB_KEY | KEY_CREATE_LINK | DELETE | WRITE_DAC | WRITE_OWNER;
// The view flags choose between 32- and 64-bit views on Windows; there is one view here.
constexpr REGSAM kIgnoredAccess = KEY_WOW64_32KEY | KEY_WOW64_64KEY;

// Read again at each lookup of HKEY_CURRENT_USER, so a change takes effect with the next call on
// the root, while entries already in the handle table keep what they were given.
std::atomic<bool> g_currentUserReadOnly{false};

// What a handle stands for. Both the flag and the rights are fixed when the key is opened: machine
// is inherited from the parent, access is what the caller asked for, and later calls check them
// without looking at the parent again.
struct OpenKey {
    KeyId id = 0;
    bool machine = false; // refuses every write: the machine root, or a read-only user root
    REGSAM access = 0;
};

// Open keys by handle value. A handle is a number, never a pointer to memory, so a stale or
// forged handle is only ever "not found".
class KeyHandleTable {
public:
    HKEY Add(const OpenKey& key) {
        std::lock_guard lock(m_mutex);
        // The first handle is 0x10004 and each later one is 4 higher. Multiples of 4 cannot equal
        // HKEY_CURRENT_USER or HKEY_LOCAL_MACHINE, whose values end in 1 and 2, and counting on
        // keeps a closed handle from naming the next key opened.
        m_next += 4;
        m_keys.emplace(m_next, key);
        return reinterpret_cast<HKEY>(m_next);
    }
    // Resolves the two roots without the table; any other value must have come from Add. The entry
    // is copied out under the lock, so the caller can go on using it even if another thread closes
    // the handle meanwhile.
    bool Find(HKEY handle, OpenKey* key) {
        if (handle == HKEY_CURRENT_USER) {
            if (g_currentUserReadOnly.load())
                *key = {rf::registry::kCurrentUserRoot, true, KEY_READ};
            else
                *key = {rf::registry::kCurrentUserRoot, false, KEY_ALL_ACCESS};
            return true;
        }
        if (handle == HKEY_LOCAL_MACHINE) {
            *key = {rf::registry::kLocalMachineRoot, true, KEY_READ};
            return true;
        }
        std::lock_guard lock(m_mutex);
        const auto found = m_keys.find(reinterpret_cast<ULONG_PTR>(handle));
        if (found == m_keys.end())
            return false;
        *key = found->second;
        return true;
    }
    bool Remove(HKEY handle) {
        std::lock_guard lock(m_mutex);
        return m_keys.erase(reinterpret_cast<ULONG_PTR>(handle)) > 0;
    }

private:
    // Guards both m_keys and m_next.
    std::mutex m_mutex;
    std::unordered_map<ULONG_PTR, OpenKey> m_keys;
    ULONG_PTR m_next = 0x10000;
};

KeyHandleTable& Handles() {
    static NoDestructor<KeyHandleTable> table;
    return table.get();
}

// One connection per process, opened on first use (possibly during static initialisation).
struct StoreHolder {
    std::mutex mutex;
    std::unique_ptr<CRegistryStore> store;
};

StoreHolder& Holder() {
    static NoDestructor<StoreHolder> holder;
    return holder.get();
}

// Runs operation with the store locked and returns its status. The store is opened here if it is
// not open yet or was closed by RegistryCloseStore. The mutex is not recursive, so an operation
// must not call WithStore or a registry function that uses it, or the thread would deadlock. Steps
// that must not be separated by another thread belong in one operation.
template <typename Operation>
LONG WithStore(Operation operation) {
    StoreHolder& holder = Holder();
    std::lock_guard lock(holder.mutex);
    if (holder.store == nullptr)
        holder.store = std::make_unique<CRegistryStore>(rf::registry::DefaultStorePath());
    return operation(*holder.store);
}

std::vector<std::wstring> SplitKeyPath(LPCWSTR path) {
    std::vector<std::wstring> parts;
    if (path == nullptr)
        return parts;
    std::wstring part;
    for (const wchar_t* p = path; *p != L'\0'; ++p) {
        if (*p == L'\\') {
            if (!part.empty())
                parts.push_back(std::move(part));
            // A moved-from string has an unspecified value, so it is emptied explicitly before the
            // next part is collected.
            part.clear();
        } else {
            part += *p;
        }
    }
    if (!part.empty())
        parts.push_back(std::move(part));
    return parts;
}

// The key's default value goes by the empty name, so null and empty mean the same.
std::wstring ValueName(LPCWSTR name) {
    return name == nullptr ? std::wstring() : std::wstring(name);
}

// Copies a value's bytes with RegQueryValueEx's size rules.
LONG DeliverData(const std::string& bytes, LPBYTE data, LPDWORD dataSize) {
    const auto needed = static_cast<DWORD>(bytes.size());
    // With neither buffer nor size the caller only wants to know the type or whether the value
    // exists. A buffer of unknown size cannot be filled.
    if (dataSize == nullptr)
        return data == nullptr ? ERROR_SUCCESS : ERROR_INVALID_PARAMETER;
    if (data != nullptr) {
        // Nothing is copied when the buffer is too small: for 6 bytes and room for 4, *dataSize
        // becomes 6 and the caller can retry with that much.
        if (*dataSize < needed) {
            *dataSize = needed;
            return ERROR_MORE_DATA;
        }
        if (needed > 0)
            std::memcpy(data, bytes.data(), needed);
    }
    *dataSize = needed;
    return ERROR_SUCCESS;
}

// The types whose data RegSetValueExA has to convert from narrow text.
bool IsStringType(DWORD type) {
    return type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ;
}

// Hands out a handle only if the key was found; on failure *result is left as the caller set it.
// The new entry takes over the parent's machine flag, so read-only status spreads to every level
// below.
LONG OpenExisting(const OpenKey& parent, LPCWSTR subKey, REGSAM access, PHKEY result) {
    KeyId id = 0;
    const LONG found = WithStore(
        [&](CRegistryStore& store) { return store.FindKey(parent.id, SplitKeyPath(subKey), &id); });
    if (found != ERROR_SUCCESS)
        return found;
    *result = Handles().Add({id, parent.machine, access});
    return ERROR_SUCCESS;
}

// Looks for the key first, so an existing one opens even where creation is not allowed. Finding
// and creating are two store operations with the lock released between them. *result and
// *disposition are written only on success.
LONG CreateInStore(const OpenKey& parent, const std::vector<std::wstring>& path, REGSAM access,
                   bool mayCreate, PHKEY result, LPDWORD disposition) {
    KeyId id = 0;
    LONG status =
        WithStore([&](CRegistryStore& store) { return store.FindKey(parent.id, path, &id); });
    bool created = false;
    if (status == ERROR_FILE_NOT_FOUND) {
        // The key is missing, but the caller is told that access is denied, because creating it is
        // what was refused.
        if (!mayCreate)
            return ERROR_ACCESS_DENIED;
        status = WithStore(
            [&](CRegistryStore& store) { return store.CreateKey(parent.id, path, &id, &created); });
    }
    if (status != ERROR_SUCCESS)
        return status;
    *result = Handles().Add({id, parent.machine, access});
    if (disposition != nullptr)
        *disposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
    return ERROR_SUCCESS;
}

} // namespace

LSTATUS RegCreateKeyExW(HKEY hKey, LPCWSTR subKey, DWORD /*reserved*/, LPWSTR /*keyClass*/,
                        DWORD /*options*/, REGSAM samDesired,
                        const SECURITY_ATTRIBUTES* /*security*/, PHKEY result,
                        LPDWORD disposition) {
    if (result == nullptr)
        return ERROR_INVALID_PARAMETER;
    *result = nullptr;
    OpenKey parent;
    if (!Handles().Find(hKey, &parent))
        return ERROR_INVALID_HANDLE;
    const REGSAM access = samDesired & ~kIgnoredAccess;
    // The machine root belongs to the administrator: an ordinary user may read what is there.
    if (parent.machine && (access & kWriteAccess) != 0)
        return ERROR_ACCESS_DENIED;
    // Creation depends on the rights of the parent handle, not on samDesired: a parent opened with
    // KEY_READ can still reach existing sub-keys here but cannot add one.
    const bool mayCreate = !parent.machine && (parent.access & KEY_CREATE_SUB_KEY) != 0;
    return CreateInStore(parent, SplitKeyPath(subKey), access, mayCreate, result, disposition);
}

// Once the pointer check has passed, *result is null on every failure. The rights asked for are
// settled here and stored with the handle; later calls test those and do not widen them.
LSTATUS RegOpenKeyExW(HKEY hKey, LPCWSTR subKey, DWORD /*options*/, REGSAM samDesired,
                      PHKEY result) {
    if (result == nullptr)
        return ERROR_INVALID_PARAMETER;
    *result = nullptr;
    OpenKey parent;
    if (!Handles().Find(hKey, &parent))
        return ERROR_INVALID_HANDLE;
    const REGSAM access = samDesired & ~kIgnoredAccess;
    if (parent.machine && (access & kWriteAccess) != 0)
        return ERROR_ACCESS_DENIED;
    return OpenExisting(parent, subKey, access, result);
}

LSTATUS RegCloseKey(HKEY hKey) {
    // The roots have no table entry, so closing one succeeds without effect and it stays usable.
    // Closing another handle twice gives ERROR_INVALID_HANDLE the second time.
    if (hKey == HKEY_CURRENT_USER || hKey == HKEY_LOCAL_MACHINE)
        return ERROR_SUCCESS;
    return Handles().Remove(hKey) ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}

LSTATUS RegQueryValueExW(HKEY hKey, LPCWSTR valueName, LPDWORD /*reserved*/, LPDWORD type,
                         LPBYTE data, LPDWORD dataSize) {
    if (data != nullptr && dataSize == nullptr)
        return ERROR_INVALID_PARAMETER;
    OpenKey key;
    if (!Handles().Find(hKey, &key))
        return ERROR_INVALID_HANDLE;
    if ((key.access & KEY_QUERY_VALUE) == 0)
        return ERROR_ACCESS_DENIED;
    DWORD storedType = REG_NONE;
    std::string bytes;
    // The value is copied into locals while the store is locked; the caller's buffers are filled
    // after the lock is released.
    const LONG status = WithStore([&](CRegistryStore& store) {
        return store.QueryValue(key.id, ValueName(valueName), &storedType, &bytes);
    });
    if (status != ERROR_SUCCESS)
        return status;
    // Set before the size is checked, so the type is known even when only the size was asked for
    // or the buffer is too small.
    if (type != nullptr)
        *type = storedType;
    return DeliverData(bytes, data, dataSize);
}

LSTATUS RegSetValueExW(HKEY hKey, LPCWSTR valueName, DWORD /*reserved*/, DWORD type,
                       const BYTE* data, DWORD dataSize) {
    if (data == nullptr && dataSize != 0)
        return ERROR_INVALID_PARAMETER;
    OpenKey key;
    if (!Handles().Find(hKey, &key))
        return ERROR_INVALID_HANDLE;
    if (key.machine || (key.access & KEY_SET_VALUE) == 0)
        return ERROR_ACCESS_DENIED;
    // A null pointer gets this far only with size 0 and stores an empty value.
    const std::string_view bytes(reinterpret_cast<const char*>(data),
                                 data == nullptr ? 0 : dataSize);
    return WithStore([&](CRegistryStore& store) {
        return store.SetValue(key.id, ValueName(valueName), type, bytes);
    });
}

// Converts name and data, then leaves the handle and rights checks to RegSetValueExW. The size
// passed on counts bytes after conversion: the REG_SZ text "Ab" with its terminator comes in as 3
// bytes and is stored as 6.
LSTATUS RegSetValueExA(HKEY hKey, LPCSTR valueName, DWORD reserved, DWORD type, const BYTE* data,
                       DWORD dataSize) {
    if (data == nullptr && dataSize != 0)
        return ERROR_INVALID_PARAMETER;
    const std::wstring name = valueName == nullptr ? std::wstring() : Windows1252ToWide(valueName);
    // Other types hold raw bytes, which a text conversion would corrupt.
    if (!IsStringType(type))
        return RegSetValueExW(hKey, name.c_str(), reserved, type, data, dataSize);
    // Every Windows-1252 character is one UTF-16 unit, terminators and inner zeros included.
    const std::string utf16 = WideToUtf16LEBytes(Windows1252ToWide(
        std::string_view(reinterpret_cast<const char*>(data), data == nullptr ? 0 : dataSize)));
    return RegSetValueExW(hKey, name.c_str(), reserved, type,
                          reinterpret_cast<const BYTE*>(utf16.data()),
                          static_cast<DWORD>(utf16.size()));
}

LSTATUS RegDeleteValueW(HKEY hKey, LPCWSTR valueName) {
    OpenKey key;
    if (!Handles().Find(hKey, &key))
        return ERROR_INVALID_HANDLE;
    // Deleting a value counts as changing the key, so it takes KEY_SET_VALUE rather than DELETE.
    if (key.machine || (key.access & KEY_SET_VALUE) == 0)
        return ERROR_ACCESS_DENIED;
    return WithStore(
        [&](CRegistryStore& store) { return store.DeleteValue(key.id, ValueName(valueName)); });
}

LSTATUS RegDeleteKeyW(HKEY hKey, LPCWSTR subKey) {
    OpenKey parent;
    if (!Handles().Find(hKey, &parent))
        return ERROR_INVALID_HANDLE;
    if (parent.machine)
        return ERROR_ACCESS_DENIED;
    // Lookup and deletion share one operation, so no other thread in this process can alter the
    // key between them. The false argument makes DeleteKey refuse a key that still has sub-keys.
    return WithStore([&](CRegistryStore& store) {
        KeyId id = 0;
        const LONG found = store.FindKey(parent.id, SplitKeyPath(subKey), &id);
        return found != ERROR_SUCCESS ? found : store.DeleteKey(id, false);
    });
}

LSTATUS RegDeleteTreeW(HKEY hKey, LPCWSTR subKey) {
    OpenKey parent;
    if (!Handles().Find(hKey, &parent))
        return ERROR_INVALID_HANDLE;
    if (parent.machine)
        return ERROR_ACCESS_DENIED;
    // Without a sub-key the contents go but the key itself remains, and hKey goes on referring to
    // it.
    if (subKey == nullptr)
        return WithStore([&](CRegistryStore& store) { return store.EmptyKey(parent.id); });
    // Here true lets the deletion take everything below the key as well.
    return WithStore([&](CRegistryStore& store) {
        KeyId id = 0;
        const LONG found = store.FindKey(parent.id, SplitKeyPath(subKey), &id);
        return found != ERROR_SUCCESS ? found : store.DeleteKey(id, true);
    });
}

// The index is resolved anew on each call, so adding or deleting sub-keys during an enumeration
// shifts the ones that follow. Success overwrites *nameChars with the name's length, so a loop
// must set it back to the buffer size before each call.
LSTATUS RegEnumKeyExW(HKEY hKey, DWORD index, LPWSTR name, LPDWORD nameChars, LPDWORD /*reserved*/,
                      LPWSTR keyClass, LPDWORD classChars, FILETIME* lastWriteTime) {
    if (name == nullptr || nameChars == nullptr)
        return ERROR_INVALID_PARAMETER;
    OpenKey key;
    if (!Handles().Find(hKey, &key))
        return ERROR_INVALID_HANDLE;
    if ((key.access & KEY_ENUMERATE_SUB_KEYS) == 0)
        return ERROR_ACCESS_DENIED;
    std::wstring found;
    const LONG status =
        WithStore([&](CRegistryStore& store) { return store.EnumKey(key.id, index, &found); });
    if (status != ERROR_SUCCESS)
        return status;
    // The terminator needs room too: a name of 3 characters takes a buffer of 4. When it does not
    // fit, *nameChars is left unchanged and does not tell the needed size.
    if (found.size() + 1 > *nameChars)
        return ERROR_MORE_DATA;
    std::copy(found.begin(), found.end(), name);
    name[found.size()] = L'\0';
    *nameChars = static_cast<DWORD>(found.size());
    // Key classes are reported as empty. This test reads *classChars, so it has to come before the
    // count is cleared.
    if (keyClass != nullptr && classChars != nullptr && *classChars > 0)
        keyClass[0] = L'\0';
    if (classChars != nullptr)
        *classChars = 0;
    if (lastWriteTime != nullptr)
        *lastWriteTime = FILETIME{0, 0};
    return ERROR_SUCCESS;
}

LSTATUS RegEnumKeyExA(HKEY hKey, DWORD index, LPSTR name, LPDWORD nameChars, LPDWORD reserved,
                      LPSTR keyClass, LPDWORD classChars, FILETIME* lastWriteTime) {
    if (name == nullptr || nameChars == nullptr)
        return ERROR_INVALID_PARAMETER;
    // Names are at most 255 characters, and one Windows-1252 byte stands for one character.
    std::wstring wide(256, L'\0');
    // 256 leaves room for the longest name and its terminator. The call below replaces this size
    // with the actual length, which keeps the unused zeros out of the conversion.
    DWORD wideChars = static_cast<DWORD>(wide.size());
    // The class buffer is narrow here, so it is not passed on but filled at the end of this
    // function.
    const LONG status = RegEnumKeyExW(hKey, index, wide.data(), &wideChars, reserved, nullptr,
                                      nullptr, lastWriteTime);
    if (status != ERROR_SUCCESS)
        return status;
    const std::string narrow = WideToWindows1252(std::wstring_view(wide.data(), wideChars));
    if (narrow.size() + 1 > *nameChars)
        return ERROR_MORE_DATA;
    // Copies the terminator along with the text.
    std::memcpy(name, narrow.c_str(), narrow.size() + 1);
    *nameChars = static_cast<DWORD>(narrow.size());
    if (keyClass != nullptr && classChars != nullptr && *classChars > 0)
        keyClass[0] = '\0';
    if (classChars != nullptr)
        *classChars = 0;
    return ERROR_SUCCESS;
}

// Name and data have separate size rules. If the name does not fit, nothing is written at all; if
// only the data does not fit, the name, its length and the type have already been delivered along
// with ERROR_MORE_DATA. Both sizes are overwritten, so a loop has to reset them before each call.
LSTATUS RegEnumValueW(HKEY hKey, DWORD index, LPWSTR valueName, LPDWORD valueNameChars,
                      LPDWORD /*reserved*/, LPDWORD type, LPBYTE data, LPDWORD dataSize) {
    if (valueName == nullptr || valueNameChars == nullptr)
        return ERROR_INVALID_PARAMETER;
    if (data != nullptr && dataSize == nullptr)
        return ERROR_INVALID_PARAMETER;
    OpenKey key;
    if (!Handles().Find(hKey, &key))
        return ERROR_INVALID_HANDLE;
    if ((key.access & KEY_QUERY_VALUE) == 0)
        return ERROR_ACCESS_DENIED;
    std::wstring name;
    DWORD storedType = REG_NONE;
    std::string bytes;
    const LONG status = WithStore([&](CRegistryStore& store) {
        return store.EnumValue(key.id, index, &name, &storedType, &bytes);
    });
    if (status != ERROR_SUCCESS)
        return status;
    if (name.size() + 1 > *valueNameChars)
        return ERROR_MORE_DATA;
    std::copy(name.begin(), name.end(), valueName);
    valueName[name.size()] = L'\0';
    *valueNameChars = static_cast<DWORD>(name.size());
    if (type != nullptr)
        *type = storedType;
    return DeliverData(bytes, data, dataSize);
}

LSTATUS RegQueryInfoKeyW(HKEY hKey, LPWSTR keyClass, LPDWORD classChars, LPDWORD /*reserved*/,
                         LPDWORD subKeys, LPDWORD maxSubKeyChars, LPDWORD maxClassChars,
                         LPDWORD values, LPDWORD maxValueNameChars, LPDWORD maxValueBytes,
                         LPDWORD securityDescriptorBytes, FILETIME* lastWriteTime) {
    OpenKey key;
    if (!Handles().Find(hKey, &key))
        return ERROR_INVALID_HANDLE;
    if ((key.access & KEY_QUERY_VALUE) == 0)
        return ERROR_ACCESS_DENIED;
    rf::registry::KeyInfo info;
    const LONG status =
        WithStore([&](CRegistryStore& store) { return store.QueryInfo(key.id, &info); });
    if (status != ERROR_SUCCESS)
        return status;
    // Must run before the loop below, which sets *classChars to 0.
    if (keyClass != nullptr && classChars != nullptr && *classChars > 0)
        keyClass[0] = L'\0';
    // Each output is optional, so pointers and values are paired and null pointers skipped. The
    // first entry spells out std::pair because the element type is deduced from it; the bare
    // braces after it rely on that.
    for (auto [out, value] : {std::pair{classChars, DWORD{0}},
                              {subKeys, info.subKeys},
                              {maxSubKeyChars, info.maxSubKeyChars},
                              {maxClassChars, DWORD{0}},
                              {values, info.values},
                              {maxValueNameChars, info.maxValueNameChars},
                              {maxValueBytes, info.maxValueBytes},
                              {securityDescriptorBytes, DWORD{0}}}) {
        if (out != nullptr)
            *out = value;
    }
    if (lastWriteTime != nullptr)
        *lastWriteTime = FILETIME{0, 0};
    return ERROR_SUCCESS;
}

LSTATUS RegistryCreateMachineKeyForSetup(LPCWSTR subKey, PHKEY result) {
    if (result == nullptr)
        return ERROR_INVALID_PARAMETER;
    *result = nullptr;
    // Find would return this root with machine set, which refuses writes. This entry is built by
    // hand with the flag clear, and CreateInStore copies the flag into the new handle.
    const OpenKey machineRoot{rf::registry::kLocalMachineRoot, false, KEY_ALL_ACCESS};
    // Keys opened below this handle write too; keys opened from HKEY_LOCAL_MACHINE stay read-only.
    return CreateInStore(machineRoot, SplitKeyPath(subKey), KEY_ALL_ACCESS, true, result, nullptr);
}

// Waits for a running operation to finish, since both take the same mutex. Does nothing if the
// store is not open.
void RegistryCloseStore() {
    StoreHolder& holder = Holder();
    std::lock_guard lock(holder.mutex);
    holder.store.reset();
}

void RegistrySetCurrentUserReadOnly(bool readOnly) {
    g_currentUserReadOnly.store(readOnly);
}
