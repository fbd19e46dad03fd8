// The option groups of a settings object: each made on its first request and lent out through
// a counted holder with the group's own lock; the slots own the groups.
#pragma once

#include "settings/OptionsTemplate.h"

#include <array>
#include <memory>
#include <mutex>

// One lent-out group: the group (owned by the slots; null once it is gone) and a lock the holding
// thread may take again. A handle (shared pointer) is one reference; the slots keep one of their
// own.
struct LockedHolder {
    COptionsTemplate* object = nullptr;
    std::recursive_mutex lock;
};
using LockedHolderHandle = std::shared_ptr<LockedHolder>;

// Drops the handle's reference; the last one frees the holder, never the group.
inline void LockedHolderRelease(LockedHolderHandle& handle) {
    handle.reset();
}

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

template <size_t N>
class COptionGroupSlots {
public:
    COptionGroupSlots() = default;
    // Destroys the groups in slot order, then lets go of the holders from the last slot to the
    // first; a handle still out then finds no group.
    ~COptionGroupSlots() {
        for (SlotState& slot : m_slots) {
            if (!slot.holder)
                continue;
            {
                const std::lock_guard<std::recursive_mutex> hold(slot.holder->lock);
                slot.holder->object = nullptr;
            }
            slot.group.reset();
        }
        for (auto slot = m_slots.rbegin(); slot != m_slots.rend(); ++slot)
            LockedHolderRelease(slot->holder);
    }
    COptionGroupSlots(const COptionGroupSlots&) = delete;
    COptionGroupSlots& operator=(const COptionGroupSlots&) = delete;

    // The slot's holder, making its group with make() (a std::unique_ptr to it) on the first
    // request; *made (when given) tells whether this request made it. Any thread; making is
    // guarded, so two threads asking at once get the one group.
    template <typename Make>
    LockedHolderHandle Get(size_t slot, Make&& make, bool* made = nullptr) {
        const std::lock_guard<std::mutex> hold(m_slotLock);
        SlotState& state = m_slots.at(slot);
        if (made)
            *made = !state.holder;
        if (!state.holder) {
            state.group = make();
            InstallHolder(state);
        }
        return state.holder;
    }
    // The slot's group when it was made, else null; not locked.
    COptionsTemplate* Made(size_t slot) {
        const std::lock_guard<std::mutex> hold(m_slotLock);
        return m_slots.at(slot).group.get();
    }
    // Every group made so far saves itself under its own lock, in slot order.
    void SaveAll() {
        for (size_t slot = 0; slot < N; ++slot) {
            LockedHolderHandle holder;
            {
                const std::lock_guard<std::mutex> hold(m_slotLock);
                holder = m_slots[slot].holder;
            }
            LockedHolderGuard<COptionsTemplate> guard(std::move(holder));
            if (COptionsTemplate* group = guard.LockOptionsGroup())
                group->Save();
        }
    }

private:
    struct SlotState {
        std::unique_ptr<COptionsTemplate> group;
        LockedHolderHandle holder;
    };

    // A new holder of the slot's group, with the slots' own reference; an old one is let go.
    static void InstallHolder(SlotState& state) {
        LockedHolderRelease(state.holder);
        state.holder = std::make_shared<LockedHolder>();
        state.holder->object = state.group.get();
    }

    std::mutex m_slotLock;
    std::array<SlotState, N> m_slots;
};
