// QorID::Storage: typed access to one registry value at a time. Every call opens (or creates)
// the key, reads, writes or deletes one value and closes the key again; nothing is cached, so
// the calls are safe on any thread. Out arguments change only on success.
#pragma once

#include "platform/win/Registry.h"

#include <cstdint>
#include <string>

namespace QorID {

class Storage {
public:
    virtual ~Storage() = default;

    // Writes create every missing level of subKey with `access`; true when the write landed.
    virtual bool SetDword(HKEY root, const std::wstring& subKey, const std::wstring& name,
                          std::uint32_t value, REGSAM access) = 0;
    // REG_BINARY of the text's bytes, without a terminator.
    virtual bool SetBinaryFromNarrow(HKEY root, const std::wstring& subKey,
                                     const std::wstring& name, const std::string& value,
                                     REGSAM access) = 0;
    // REG_BINARY of two bytes per character, without a terminator.
    virtual bool SetBinaryFromWide(HKEY root, const std::wstring& subKey, const std::wstring& name,
                                   const std::wstring& value, REGSAM access) = 0;
    // REG_SZ with its terminator.
    virtual bool SetString(HKEY root, const std::wstring& subKey, const std::wstring& name,
                           const std::wstring& value, REGSAM access) = 0;
    virtual bool SetBool(HKEY root, const std::wstring& subKey, const std::wstring& name,
                         bool value, REGSAM access) = 0;
    virtual bool SetBinary(HKEY root, const std::wstring& subKey, const std::wstring& name,
                           const BYTE* data, DWORD size, REGSAM access) = 0;
    virtual bool SetQword(HKEY root, const std::wstring& subKey, const std::wstring& name,
                          std::uint64_t value, REGSAM access) = 0;

    // Reads never create the key. A DWORD (and a bool) must be exactly 4 bytes, a QWORD 8, of
    // any stored type.
    virtual bool GetDword(HKEY root, const std::wstring& subKey, const std::wstring& name,
                          std::uint32_t& value, REGSAM access) = 0;
    // Any value, its bytes taken as narrow text.
    virtual bool GetNarrowString(HKEY root, const std::wstring& subKey, const std::wstring& name,
                                 std::string& value, REGSAM access) = 0;
    // Any value taken as UTF-16, with or without its own terminator.
    virtual bool GetWideText(HKEY root, const std::wstring& subKey, const std::wstring& name,
                             std::wstring& value, REGSAM access) = 0;
    virtual bool GetString(HKEY root, const std::wstring& subKey, const std::wstring& name,
                           std::wstring& value, REGSAM access) = 0;
    // True for the number 1, false for any other number.
    virtual bool GetBool(HKEY root, const std::wstring& subKey, const std::wstring& name,
                         bool& value, REGSAM access) = 0;
    // Without a buffer only the size is reported; a buffer smaller than the value fails.
    virtual bool GetBinary(HKEY root, const std::wstring& subKey, const std::wstring& name,
                           BYTE* buffer, DWORD capacity, DWORD& size, REGSAM access) = 0;
    virtual bool GetQword(HKEY root, const std::wstring& subKey, const std::wstring& name,
                          std::uint64_t& value, REGSAM access) = 0;

    // The registry's error code, 0 on success (the open's error when the key cannot be opened).
    virtual LSTATUS DeleteValue(HKEY root, const std::wstring& subKey, const std::wstring& name,
                                REGSAM access) = 0;
};

class RegStorage : public Storage {
public:
    bool SetDword(HKEY root, const std::wstring& subKey, const std::wstring& name,
                  std::uint32_t value, REGSAM access) override;
    bool SetBinaryFromNarrow(HKEY root, const std::wstring& subKey, const std::wstring& name,
                             const std::string& value, REGSAM access) override;
    bool SetBinaryFromWide(HKEY root, const std::wstring& subKey, const std::wstring& name,
                           const std::wstring& value, REGSAM access) override;
    bool SetString(HKEY root, const std::wstring& subKey, const std::wstring& name,
                   const std::wstring& value, REGSAM access) override;
    bool SetBool(HKEY root, const std::wstring& subKey, const std::wstring& name, bool value,
                 REGSAM access) override;
    bool SetBinary(HKEY root, const std::wstring& subKey, const std::wstring& name,
                   const BYTE* data, DWORD size, REGSAM access) override;
    bool SetQword(HKEY root, const std::wstring& subKey, const std::wstring& name,
                  std::uint64_t value, REGSAM access) override;

    bool GetDword(HKEY root, const std::wstring& subKey, const std::wstring& name,
                  std::uint32_t& value, REGSAM access) override;
    bool GetNarrowString(HKEY root, const std::wstring& subKey, const std::wstring& name,
                         std::string& value, REGSAM access) override;
    bool GetWideText(HKEY root, const std::wstring& subKey, const std::wstring& name,
                     std::wstring& value, REGSAM access) override;
    bool GetString(HKEY root, const std::wstring& subKey, const std::wstring& name,
                   std::wstring& value, REGSAM access) override;
    bool GetBool(HKEY root, const std::wstring& subKey, const std::wstring& name, bool& value,
                 REGSAM access) override;
    bool GetBinary(HKEY root, const std::wstring& subKey, const std::wstring& name, BYTE* buffer,
                   DWORD capacity, DWORD& size, REGSAM access) override;
    bool GetQword(HKEY root, const std::wstring& subKey, const std::wstring& name,
                  std::uint64_t& value, REGSAM access) override;

    LSTATUS DeleteValue(HKEY root, const std::wstring& subKey, const std::wstring& name,
                        REGSAM access) override;
};

} // namespace QorID
