// IPrivateStorage: the values of one registry key that the client shares with the message
// centre. RegistryPrivateStorage opens and closes its own handles in every call, so it is safe
// on any thread.
#pragma once

#include "platform/win/Registry.h"

#include <cstdint>
#include <string>

class IPrivateStorage {
public:
    virtual ~IPrivateStorage() = default;
    virtual bool Exists(const std::wstring& name) = 0;
    // The value must be exactly 8 bytes.
    virtual bool GetQword(const std::wstring& name, std::uint64_t& value) = 0;
    // Always true; the value is 0 when it cannot be read or is longer than 4 bytes.
    virtual bool GetDword(const std::wstring& name, std::uint32_t& value) = 0;
    // Whether the value exists; only a non-empty text replaces `value`.
    virtual bool GetString(const std::wstring& name, std::wstring& value) = 0;
    virtual bool SetQword(const std::wstring& name, std::uint64_t value) = 0;
    virtual bool SetDword(const std::wstring& name, std::uint32_t value) = 0;
    virtual bool SetString(const std::wstring& name, const wchar_t* value) = 0;
};

class RegistryPrivateStorage : public IPrivateStorage {
public:
    RegistryPrivateStorage(HKEY root, std::wstring subKey)
        : m_root(root), m_subKey(std::move(subKey)) {}

    bool Exists(const std::wstring& name) override;
    bool GetQword(const std::wstring& name, std::uint64_t& value) override;
    bool GetDword(const std::wstring& name, std::uint32_t& value) override;
    bool GetString(const std::wstring& name, std::wstring& value) override;
    bool SetQword(const std::wstring& name, std::uint64_t value) override;
    bool SetDword(const std::wstring& name, std::uint32_t value) override;
    bool SetString(const std::wstring& name, const wchar_t* value) override;

private:
    HKEY m_root;
    std::wstring m_subKey;
};
