// COptions: the settings object that owns the option groups and lends them out under a lock.
#pragma once

#include "settings/CaptionOptions.h"

#include <memory>
#include <mutex>

// One lent-out group: the group (owned by COptions), a lock the holding thread may take again.
// A handle (shared pointer) is one reference; COptions keeps one of its own.
struct LockedHolder {
    COptionsTemplate* object = nullptr;
    std::recursive_mutex lock;
};
using LockedHolderHandle = std::shared_ptr<LockedHolder>;

// Holds the holder's lock from LockOptionsGroup until Unlock or its end.
template <typename Group>
class LockedHolderGuard {
public:
    explicit LockedHolderGuard(LockedHolderHandle handle) : m_holder(std::move(handle)) {}
    ~LockedHolderGuard() { LockedHolderUnlock(); }
    LockedHolderGuard(const LockedHolderGuard&) = delete;
    LockedHolderGuard& operator=(const LockedHolderGuard&) = delete;

    // Enters the lock the first time; the group, or null for an empty handle.
    Group* LockOptionsGroup() {
        if (!m_holder)
            return nullptr;
        if (!m_locked) {
            m_holder->lock.lock();
            m_locked = true;
        }
        return static_cast<Group*>(m_holder->object);
    }
    void LockedHolderUnlock() {
        if (m_locked)
            m_holder->lock.unlock();
        m_locked = false;
    }

private:
    LockedHolderHandle m_holder;
    bool m_locked = false;
};

// The groups made so far are the caption group. Each is made and loaded on first request (by
// whichever thread asks first; creation is guarded) and lives until the settings object goes.
class COptions {
public:
    explicit COptions(const CString& registryKey) : m_registryKey(registryKey) {}
    virtual ~COptions() = default;
    COptions(const COptions&) = delete;
    COptions& operator=(const COptions&) = delete;

    LockedHolderHandle GetCaptionOptions();
    // Every group that exists, one at a time under its lock.
    void ResetAllToDefaults();
    void SaveAll();

private:
    CString m_registryKey;
    std::mutex m_slotLock;
    std::unique_ptr<CCaptionOptions> m_caption;
    LockedHolderHandle m_captionHolder;
};

// The application's settings object; null until the application makes it (not owned here).
COptions* GetOptions();
void SetOptions(COptions* options);
