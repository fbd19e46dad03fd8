// COptionsTemplate: the base of every option group, which knows its registry values, their
// defaults, and how to load, save and reset them.
#pragma once

#include "platform/win/Registry.h"
#include "platform/win/String.h"

// Every value lives directly in the product key of HKEY_CURRENT_USER.
class COptionsTemplate {
public:
    explicit COptionsTemplate(const CString& registryKey) : m_registryKey(registryKey) {}
    virtual ~COptionsTemplate() = default;
    COptionsTemplate(const COptionsTemplate&) = delete;
    COptionsTemplate& operator=(const COptionsTemplate&) = delete;

    virtual void Load() = 0;
    virtual void Save() = 0;
    virtual HKEY GetRootKey() const { return m_hive; }
    virtual CString GetRegistryKey() const { return m_registryKey; }
    // The in-memory defaults; writes nothing.
    virtual void ResetToDefaults() = 0;

protected:
    // The product key for one Load or Save: created when missing, else opened read-only, in
    // which case writes do nothing. Closed when it goes.
    class CGroupKey {
    public:
        explicit CGroupKey(const COptionsTemplate& group);
        ~CGroupKey();
        CGroupKey(const CGroupKey&) = delete;
        CGroupKey& operator=(const CGroupKey&) = delete;

        // Missing, or data longer than 4 bytes: the fallback. Any 4-byte type is an integer.
        DWORD ReadDword(const wchar_t* name, DWORD fallback) const;
        // False when the value is missing or unreadable.
        bool ReadString(const wchar_t* name, CString& out) const;
        // A failed write is dropped.
        void WriteDword(const wchar_t* name, DWORD value) const;
        void WriteString(const wchar_t* name, const CString& value) const;

    private:
        HKEY m_key = nullptr;
    };

private:
    HKEY m_hive = HKEY_CURRENT_USER;
    CString m_registryKey;
};
