// A holder for one reference to an engine interface.
//
// The drawing layer has a holder of its own (platform/d2d/ComBase.h) with the other common
// idiom: an implicit constructor that adds a reference and Attach/Adopt to take one over, plus
// operator& for out-parameters, because the Direct2D and DirectWrite code is written against
// those COM conventions. The engine's callers mostly receive references from factory functions,
// so here adopting is the spelled-out case (kAdopt) and adding a reference needs an explicit
// constructor; neither header includes the other, as the two layers never share interfaces.
#pragma once

#include <utility>

namespace QorVE {

// Tag for adopting a pointer that already carries the caller's reference (what every engine
// factory returns), as opposed to adding a reference of the holder's own.
struct AdoptRef {};
inline constexpr AdoptRef kAdopt{};

template <typename T>
class ComPtr {
public:
    ComPtr() = default;
    // Adds a reference of its own; the caller keeps its reference.
    explicit ComPtr(T* p) : p_(p) {
        if (p_)
            p_->AddRef();
    }
    // Takes over the reference the caller holds.
    ComPtr(T* p, AdoptRef) : p_(p) {}
    ComPtr(const ComPtr& o) : ComPtr(o.p_) {}
    ComPtr(ComPtr&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
    ComPtr& operator=(ComPtr o) noexcept {
        std::swap(p_, o.p_);
        return *this;
    }
    ~ComPtr() { Reset(); }

    void Reset() {
        if (T* p = std::exchange(p_, nullptr))
            p->Release();
    }
    // Hands the reference to the caller, who must release it.
    T* Detach() { return std::exchange(p_, nullptr); }
    T* Get() const { return p_; }
    T* operator->() const { return p_; }
    explicit operator bool() const { return p_ != nullptr; }

private:
    T* p_ = nullptr;
};

} // namespace QorVE
