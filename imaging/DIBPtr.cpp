#include "imaging/DIBPtr.h"

#include "imaging/DIB.h"
#include "imaging/DIBFactory.h"

#include <mutex>
#include <utility>

namespace {

// Runs f under the factory's lock while a factory exists, and without it otherwise.
template <typename F>
void UnderFactoryLock(F&& f) {
    std::shared_ptr<CDIBFactory> factory = GetDIBFactory();
    if (factory) {
        std::lock_guard<std::recursive_mutex> guard(factory->Lock());
        f(factory.get());
    } else {
        f(nullptr);
    }
}

} // namespace

CDIBPtr::CDIBPtr(CDIB* buffer) {
    Reset(buffer);
}

CDIBPtr::CDIBPtr(const CDIBPtr& other) {
    UnderFactoryLock([&](CDIBFactory*) {
        m_block = other.m_block;
        AddRefUnlocked();
    });
}

CDIBPtr& CDIBPtr::operator=(const CDIBPtr& other) {
    Assign(other);
    return *this;
}

CDIBPtr& CDIBPtr::operator=(CDIBPtr&& other) noexcept {
    if (this != &other) {
        DropRef();
        m_block = std::exchange(other.m_block, nullptr);
    }
    return *this;
}

CDIBPtr::~CDIBPtr() {
    DropRef();
}

void CDIBPtr::Assign(const CDIBPtr& other) {
    UnderFactoryLock([&](CDIBFactory*) {
        if (m_block == other.m_block)
            return;
        // Take the other's block first: dropping ours may destroy the buffer holding `other`.
        ControlBlock* incoming = other.m_block;
        if (incoming)
            incoming->count.fetch_add(1, std::memory_order_relaxed);
        DropRef();
        m_block = incoming;
    });
}

void CDIBPtr::Reset(CDIB* buffer) {
    UnderFactoryLock([&](CDIBFactory*) {
        DropRef();
        if (buffer) {
            m_block = new ControlBlock{buffer, 0};
            AddRefUnlocked();
        }
    });
}

void CDIBPtr::AddRefUnlocked() noexcept {
    if (m_block)
        m_block->count.fetch_add(1, std::memory_order_relaxed);
}

void CDIBPtr::DropRef() noexcept {
    if (!m_block)
        return;
    UnderFactoryLock([&](CDIBFactory* factory) {
        // The handle is empty before anything is destroyed, so nested releases that reach
        // this handle again (through a registry entry) find nothing to drop.
        ControlBlock* block = std::exchange(m_block, nullptr);
        if (!block)
            return;
        const int remaining = block->count.fetch_sub(1, std::memory_order_acq_rel) - 1;
        if (remaining == 1 && factory) {
            CDIB* buffer = block->buffer;
            factory->UnregisterBuffer(buffer->GetBits(), buffer->GetImageSize(), buffer);
        } else if (remaining == 0) {
            delete block->buffer;
            delete block;
        }
    });
}

int CDIBPtr::GetRefCount() const noexcept {
    return m_block ? m_block->count.load(std::memory_order_relaxed) : 0;
}
