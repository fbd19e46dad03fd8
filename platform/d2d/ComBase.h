// COM conventions of the drawing layer: GUIDs, IUnknown, interface ids and a counted holder.
#pragma once

#include "platform/win/GuidType.h"
#include "platform/win/WinTypes.h"

#include <atomic>
#include <cstdint>
#include <utility>

using IID = GUID;
using CLSID = GUID;
using REFGUID = const GUID&;
using REFIID = const IID&;
using REFCLSID = const CLSID&;

constexpr bool IsEqualGUID(const GUID& a, const GUID& b) {
    return a == b;
}

namespace rf_guid_detail {
constexpr std::uint32_t HexDigit(char c) {
    return c >= '0' && c <= '9'   ? std::uint32_t(c - '0')
           : c >= 'a' && c <= 'f' ? std::uint32_t(c - 'a' + 10)
           : c >= 'A' && c <= 'F' ? std::uint32_t(c - 'A' + 10)
                                  : throw "not a hex digit";
}
constexpr std::uint32_t Hex(const char* s, int digits) {
    std::uint32_t v = 0;
    for (int i = 0; i < digits; ++i)
        v = (v << 4) | HexDigit(s[i]);
    return v;
}
} // namespace rf_guid_detail

// A GUID from its text "XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX" (no braces), at compile time.
constexpr GUID MakeGuid(const char (&s)[37]) {
    using rf_guid_detail::Hex;
    GUID g{Hex(s, 8), std::uint16_t(Hex(s + 9, 4)), std::uint16_t(Hex(s + 14, 4)), {}};
    g.Data4[0] = std::uint8_t(Hex(s + 19, 2));
    g.Data4[1] = std::uint8_t(Hex(s + 21, 2));
    for (int i = 0; i < 6; ++i)
        g.Data4[2 + i] = std::uint8_t(Hex(s + 24 + 2 * i, 2));
    return g;
}

// The interface id of an interface type. There is no __uuidof here: each interface declares its
// id once with RF_DECLARE_IID, and code asks for it with rf_uuidof<T>().
template <class T>
struct rf_iid_of;
template <class T>
constexpr const IID& rf_uuidof() {
    return rf_iid_of<T>::value;
}
#define RF_DECLARE_IID(Interface, text)                                                            \
    template <>                                                                                    \
    struct rf_iid_of<Interface> {                                                                  \
        static constexpr IID value = MakeGuid(text);                                               \
    }

struct IUnknown {
    virtual HRESULT QueryInterface(REFIID iid, void** object) = 0;
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;

protected:
    ~IUnknown() = default;
};
RF_DECLARE_IID(IUnknown, "00000000-0000-0000-C000-000000000046");

// A counted holder of one interface reference. Attach() adopts a reference the caller already
// holds; the constructor from a raw pointer adds one of its own.
//
// The engine's holder (engine_api/ComPtr.h) spells adoption as a tag instead (ComPtr(p, kAdopt))
// and makes the adding constructor explicit, since engine factories hand out references the
// caller adopts. This one keeps the conventions the drawing code is written in (implicit
// add-reference construction, Attach, operator& for out-parameters); the two layers share no
// interfaces, so neither holder meets the other's.
template <class T>
class ComPtr {
public:
    ComPtr() = default;
    ComPtr(T* p) : p_(p) {
        if (p_)
            p_->AddRef();
    }
    ComPtr(const ComPtr& o) : ComPtr(o.p_) {}
    ComPtr(ComPtr&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
    ~ComPtr() { Reset(); }
    ComPtr& operator=(ComPtr o) noexcept {
        std::swap(p_, o.p_);
        return *this;
    }
    static ComPtr Adopt(T* p) {
        ComPtr r;
        r.p_ = p;
        return r;
    }
    void Attach(T* p) {
        Reset();
        p_ = p;
    }
    T* Detach() { return std::exchange(p_, nullptr); }
    void Reset() {
        if (T* p = std::exchange(p_, nullptr))
            p->Release();
    }
    // The address to receive a new reference through an out-parameter; releases the old one.
    T** operator&() {
        Reset();
        return &p_;
    }
    T** GetAddressOf() { return &p_; }
    T* Get() const { return p_; }
    T* operator->() const { return p_; }
    explicit operator bool() const { return p_ != nullptr; }
    // Queries another interface into out (pass &holder).
    template <class U>
    HRESULT As(U** out) const {
        if (!p_)
            return E_POINTER;
        return p_->QueryInterface(rf_uuidof<U>(), reinterpret_cast<void**>(out));
    }
    // Copies the reference into a caller's out-parameter (with a reference of its own).
    void CopyTo(T** out) const {
        *out = p_;
        if (p_)
            p_->AddRef();
    }

private:
    T* p_ = nullptr;
};
