// The reference count shared by every engine object of ours.
#pragma once

#include "platform/win/WinTypes.h"

#include <atomic>

namespace QorVE::impl {

// Implements AddRef/Release of Interface. Objects start with one reference, the creator's,
// and destroy themselves when the last one goes. Thread-safe.
template <typename Interface>
class RefCounted : public Interface {
public:
    ULONG AddRef() override { return refs_.fetch_add(1, std::memory_order_relaxed) + 1; }
    ULONG Release() override {
        const ULONG left = refs_.fetch_sub(1, std::memory_order_acq_rel) - 1;
        if (left == 0)
            delete this;
        return left;
    }

protected:
    RefCounted() = default;
    RefCounted(const RefCounted&) = delete;
    RefCounted& operator=(const RefCounted&) = delete;
    virtual ~RefCounted() = default;

private:
    std::atomic<ULONG> refs_{1};
};

} // namespace QorVE::impl
