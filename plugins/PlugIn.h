// PlugIn: one kind of service of one ".apl" module. It loads and unloads the module, binds the
// kind's entries by their prefixed names, hands the module the host-information block, keeps a
// copy of the module's information, and calls every entry through one pattern that loads the
// module on demand and traps crashes. The six kinds derive from it (PlugInKinds.h, ID_PlugIn.h).
#pragma once

#include "platform/win/CrashGuard.h"
#include "platform/win/CriticalSection.h"
#include "platform/win/Module.h"
#include "platform/win/WinTypes.h"
#include "plugins/PlugInInfoCopy.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

class CFallbackRegKey;
class CPlugInManager;

// A kind's bit in a kind mask.
enum PlugInKindBit : unsigned {
    kArchiveKind = 1,
    kCameraKind = 2,
    kDecoderKind = 4,
    kEncoderKind = 8,
    kCommandKind = 0x10,
    kPaneKind = 0x20,
};

// How a kind's format entries are laid out, copied and cached.
enum class PlugInEntryLayout { Format, Command, Camera, Encoder, PaneItem };

constexpr int kNoEntry = -1;

// Everything that tells one kind from another.
struct PlugInKindDescription {
    PlugInKindBit bit;
    const char* prefix;       // "IDP_"
    const wchar_t* cacheName; // "IDP"
    std::span<const char* const> entryNames;
    // Each required entry; a pair's second index is an alternative (OpenImage or OpenImageW).
    std::span<const std::pair<int, int>> required;
    int init, free, getPlugInInfo, showPlugInDialog, help, errorHandler;
    std::int32_t notAvailable;
    std::int32_t entryMissing;
    std::uint16_t cacheVersion;
    PlugInEntryLayout layout;
    // Whether GetDisplayName answers requests 3 (format short names) and 4 (folder).
    bool listsFormats;
};

// GetDisplayName's request.
struct PlugInNameRequest {
    std::int32_t code; // 0 file title, 2 plug-in name, 3 format short names, 4 folder
    wchar_t* buffer;
    std::int32_t capacity; // characters
};

class PlugIn {
public:
    static constexpr std::uint16_t kInfoValid = 1;
    static constexpr std::uint16_t kEnabled = 2;
    static constexpr std::uint16_t kHasDialog = 4;
    static constexpr std::uint16_t kHasHelp = 8;
    static constexpr std::uint16_t kUnnumbered = 0x8000;

    // Load's results.
    static constexpr int kLoaded = 0;
    static constexpr int kLoadFailed = 1;
    static constexpr int kEntryMissing = 2;
    static constexpr int kInitFailed = 3;
    static constexpr int kNoInformation = 4;

    virtual ~PlugIn();
    PlugIn(const PlugIn&) = delete;
    PlugIn& operator=(const PlugIn&) = delete;

    virtual int Load();
    virtual void Unload();
    virtual bool HasRequiredEntries() const;
    virtual void ClearEntries();
    // The entry's result or the kind's code; the editor never asks for these two.
    virtual std::int32_t ShowPlugInDialog(HWND owner);
    virtual std::int32_t Help(HWND owner, std::uint32_t context, void* reserved);
    virtual bool WriteInfoCache(CFallbackRegKey& key) const;
    virtual bool ReadInfoCache(const CFallbackRegKey& key);
    virtual void FreeInfo();
    virtual void GetDisplayName(const PlugInNameRequest& request) const;
    // No icons are kept for modules here: always null.
    virtual HICON GetIcon(int large) const;

    const PlugInKindDescription& Kind() const { return m_kind; }
    CPlugInManager& Manager() const { return m_manager; }

    // The scan's identity of the file.
    void SetFile(const std::wstring& path, DWORD fileSize, FILETIME fileTime);
    const std::wstring& GetPath() const { return m_path; }
    // The name without its folder.
    const wchar_t* GetFileName() const;
    DWORD GetFileSize() const { return m_fileSize; }
    FILETIME GetFileTime() const { return m_fileTime; }

    std::uint16_t GetOrdinal() const { return m_ordinal.load(std::memory_order_relaxed); }
    void SetOrdinal(std::uint16_t ordinal) { m_ordinal.store(ordinal, std::memory_order_relaxed); }
    std::uint16_t GetFlags() const { return m_flags.load(std::memory_order_acquire); }
    void SetFlags(std::uint16_t flags) { m_flags.store(flags, std::memory_order_release); }
    void ClearFlag(std::uint16_t flag) { m_flags.fetch_and(static_cast<std::uint16_t>(~flag)); }
    // Enabled, and not switched off for the run by a caught fault.
    bool IsEnabled() const;
    bool IsLoaded() const { return m_loaded.load(std::memory_order_acquire) != 0; }
    bool IsSwitchedOffForRun() const { return m_switchedOff.load(std::memory_order_acquire); }
    HMODULE GetModule() const { return m_module.load(std::memory_order_acquire); }
    // A snapshot that stays valid while the plug-in replaces its information.
    std::shared_ptr<const CPlugInInfoCopy> GetInfo() const;

    // Plug-in order: ordinal, then the file name without regard to case.
    bool ComesBefore(const PlugIn& other) const;

    // --- the crash reaction ---------------------------------------------------------------
    void OnCrashWithFile(const wchar_t* path);
    void OnCrashWithHandle(std::uint64_t handle);
    std::int32_t CallErrorHandler();
    void HandleCrashFlags(std::int32_t flags);

protected:
    PlugIn(CPlugInManager& manager, const PlugInKindDescription& kind);

    FARPROC Entry(int index) const {
        return index == kNoEntry ? nullptr : m_entries[index].load(std::memory_order_acquire);
    }
    // One GetProcAddress per entry name, in table order; answers HasRequiredEntries.
    bool BindEntries();
    // Copies the module's record into an owned copy (null when the record is null).
    virtual std::shared_ptr<CPlugInInfoCopy> CopyInfo(const void* record) const;
    // The decoder asks for each format's metadata records after the copy; 0 or a failure.
    virtual std::int32_t CompleteInfo(CPlugInInfoCopy& /*info*/) { return 0; }
    void SetInfo(std::shared_ptr<const CPlugInInfoCopy> info);

    // The call pattern: steps 1 and 2 (enabled, loaded) unless during load, then the entry
    // (kind's entry-missing code when null) under the guard when HandleExceptions is on; a
    // caught fault runs the crash reaction for `handle` and answers the not-available code.
    template <typename Function, typename... Args>
    std::int32_t CallEntry(int index, bool hasHandle, std::uint64_t handle, bool duringLoad,
                           Args... args) {
        if (!duringLoad) {
            if (!IsEnabled())
                return m_kind.notAvailable;
            if (!IsLoaded() && Load() != kLoaded)
                return m_kind.notAvailable;
        }
        const auto entry = reinterpret_cast<Function>(Entry(index));
        if (entry == nullptr)
            return m_kind.entryMissing;
        if (!HandleExceptions())
            return entry(args...);
        std::int32_t result = m_kind.notAvailable;
        if (RunUnderCrashGuard([&] { result = entry(args...); }) != CrashGuardOutcome::Completed) {
            LogCaughtFault();
            if (IsLoadingOnThisThread())
                m_crashedInLoad = true; // reacted to once the load has left the lock
            else
                OnCrashWithHandle(hasHandle ? handle : 0);
            return m_kind.notAvailable;
        }
        return result;
    }

    bool HandleExceptions() const;
    void LogCaughtFault() const;
    // Whether this thread is inside this plug-in's Load (holding its lock).
    bool IsLoadingOnThisThread() const;

    CPlugInManager& m_manager;
    const PlugInKindDescription& m_kind;
    mutable CRITICAL_SECTION m_lock;

private:
    int LoadLocked();
    void FreeModuleLocked();
    bool ShowsCrashTextOnly() const;
    void ReportCrash(std::int32_t flags);

    std::wstring m_path;
    std::atomic<HMODULE> m_module{nullptr};
    std::atomic<std::uint16_t> m_ordinal{kUnnumbered};
    std::atomic<std::uint16_t> m_flags{kEnabled};
    DWORD m_fileSize = 0;
    FILETIME m_fileTime{};
    std::atomic<int> m_loaded{0};
    std::atomic<bool> m_switchedOff{false};
    // Set under the lock by a fault inside Load; the reaction runs after the lock is left.
    bool m_crashedInLoad = false;
    std::unique_ptr<std::atomic<FARPROC>[]> m_entries;
    mutable std::mutex m_infoMutex;
    std::shared_ptr<const CPlugInInfoCopy> m_info;
};
