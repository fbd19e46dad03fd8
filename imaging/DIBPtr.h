// CDIBPtr: the counted handle through which every image buffer is reached.
#pragma once

#include <atomic>

class CDIB;

// One pointer wide; copies share one control block. Every count change takes the image
// factory's lock while a factory exists, so that the registry and the counts move together.
// When only the registry's handle is left, the buffer is unregistered and destroyed at once,
// on the thread that dropped the last user handle.
class CDIBPtr {
public:
    CDIBPtr() noexcept = default;
    // Takes ownership of a raw buffer (Attach); null gives an empty handle. A buffer must never
    // be given to two handles this way: copy the handle instead.
    explicit CDIBPtr(CDIB* buffer);
    CDIBPtr(const CDIBPtr& other);
    CDIBPtr(CDIBPtr&& other) noexcept : m_block(other.m_block) { other.m_block = nullptr; }
    CDIBPtr& operator=(const CDIBPtr& other);
    CDIBPtr& operator=(CDIBPtr&& other) noexcept;
    ~CDIBPtr();

    // Drops this handle's reference and shares the other's buffer (no-op for the same block).
    void Assign(const CDIBPtr& other);
    // Drops this handle's reference; a non-null buffer gets a new control block (count 1).
    void Reset(CDIB* buffer = nullptr);
    // Drops this handle's reference and leaves it empty; never throws.
    void DropRef() noexcept;

    CDIB* Get() const noexcept { return m_block ? m_block->buffer : nullptr; }
    // The buffer of a handle known to be non-empty.
    CDIB& Deref() const noexcept { return *m_block->buffer; }
    CDIB* operator->() const noexcept { return m_block->buffer; }
    bool IsNull() const noexcept { return m_block == nullptr; }
    explicit operator bool() const noexcept { return m_block != nullptr; }
    bool IsSame(const CDIBPtr& other) const noexcept { return m_block == other.m_block; }
    bool IsDifferent(const CDIBPtr& other) const noexcept { return m_block != other.m_block; }
    bool Holds(const CDIB* buffer) const noexcept { return Get() == buffer; }
    bool HoldsOther(const CDIB* buffer) const noexcept { return Get() != buffer; }
    // Handles sharing this one's control block, the registry's own included; 0 when empty.
    int GetRefCount() const noexcept;

private:
    struct ControlBlock {
        CDIB* buffer;
        std::atomic<int> count;
    };

    void AddRefUnlocked() noexcept;

    ControlBlock* m_block = nullptr;
};
