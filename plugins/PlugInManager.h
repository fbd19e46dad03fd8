// CPlugInManager: owns every image plug-in object of the process. One table per kind and one of
// all plug-ins (each under its own binary semaphore), the registry keys and settings of the
// host, the host-information block, the folders to scan and the loading window. The lookups and
// the scan are in PlugInLookup.cpp and PlugInScan.cpp.
#pragma once

#include "plugins/ID_PlugIn.h"
#include "plugins/PlugInKinds.h"
#include "plugins/PlugInRecords.h"
#include "shell/FallbackRegKey.h"
#include "shell/SemaphoreLock.h"
#include "shell/Table.h"

#include <array>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>

class CDialog;
class CPlugInQuarantine;

// A table kept in plug-in order (PlugIn::ComesBefore).
template <typename T>
class STable : public Table<T, T*> {
public:
    explicit STable(bool owning = false) : Table<T, T*>(owning, owning ? &DeleteItem : nullptr) {}
    int InsertSorted(T* item) {
        return Table<T, T*>::InsertSorted(item, [](T* a, T* b) { return a->ComesBefore(*b); });
    }
    void Clear() { Table<T, T*>::RemoveAll(); }

private:
    static void DeleteItem(T* item) { delete item; }
};

// What the start-up passes to CPlugInManager::Init.
struct PlugInHostParams {
    HINSTANCE resourceModule = nullptr;
    std::wstring companyName;
    std::wstring productName;
    std::int32_t hostFlag = 0;
    std::uint8_t quiet = 0;
    std::int32_t noCacheWrite = 0;
    std::uint64_t hostValue = 0; // 0: none
};

// The registry key of the host, under HKEY_CURRENT_USER.
inline constexpr const wchar_t* kPlugInBaseKey = L"Software\\Qor Systems\\PlugIns\\V2";
inline constexpr const wchar_t* kStandardDecoderFile = L"IDE_QorStd.apl";
inline constexpr const wchar_t* kHeicDecoderFile = L"ID_DUVA.apl";
// The four-character code of Canon RAW 2, whose files are TIFF-based.
inline constexpr std::uint32_t kCanonRaw2Format = 'C' | ('R' << 8) | ('2' << 16);
inline constexpr std::uint32_t kNoFormat = 1;

class CPlugInManager {
public:
    using FileFilter = bool (*)(const wchar_t* fileName);
    using FolderSet = std::set<std::wstring>;
    using FileMap = std::map<std::wstring, std::wstring>;

    explicit CPlugInManager(CPlugInQuarantine& quarantine);
    ~CPlugInManager();
    CPlugInManager(const CPlugInManager&) = delete;
    CPlugInManager& operator=(const CPlugInManager&) = delete;

    void Init(const PlugInHostParams& params, int listOwnFormat);
    void SetAutoQuarantine() { m_autoQuarantine = 1; }
    void SetFileFilter(FileFilter filter) { m_fileFilter = filter; }
    int SetDialogParent(HWND parent);
    // After a caught plug-in fault the message is posted to the window (the main window), so
    // that the application reacts on its own thread, e.g. by saving the open project at once.
    void SetFaultNotice(HWND window, UINT message);

    // --- the scan (PlugInScan.cpp) -------------------------------------------------------
    void AddFolder(const wchar_t* folder);
    int Scan(unsigned mask);
    bool ScanFile(unsigned mask, const wchar_t* path);
    void EnumeratePlugInFiles(const FolderSet& folders, FileMap& map, const wchar_t* pattern) const;
    bool CheckEnvironmentState(const wchar_t* path);
    bool IsBlacklistedArchivePlugIn(const wchar_t* path) const;
    void ShowLoadingDialog(PlugIn& plugIn);
    void CloseLoadingDialog();
    const FolderSet& GetFolders() const { return m_folders; }
    HWND GetLoadingWindow() const { return m_loadingWindow; }

    int LoadByFileName(const wchar_t* name);
    void NumberPlugIns();
    void SaveInfoCaches(unsigned mask);
    std::uint8_t GetIgnoreFileExtension() const { return m_hostInfo.ignoreFileExtension; }
    void Shutdown();

    int RegisterArchive(AM_PlugIn* plugIn);
    int RegisterCommand(CX_PlugIn* plugIn);
    int RegisterCamera(DC_PlugIn* plugIn);
    int RegisterDecoder(ID_PlugIn* plugIn);
    int RegisterEncoder(IE_PlugIn* plugIn);
    int RegisterPane(PX_PlugIn* plugIn);
    void CollectArchives(STable<AM_PlugIn>& out);
    void CollectCommands(STable<CX_PlugIn>& out);
    void CollectCameras(STable<DC_PlugIn>& out);
    void CollectDecoders(STable<ID_PlugIn>& out);
    void CollectEncoders(STable<IE_PlugIn>& out);
    void CollectPanes(STable<PX_PlugIn>& out);
    void CollectAll(STable<PlugIn>& out);

    // --- the lookups (PlugInLookup.cpp) ---------------------------------------------------
    std::uint32_t GetFormatIdForExtension(const wchar_t* path);
    std::uint32_t GetFormatIdForExtensionText(const wchar_t* extension);
    ID_PlugIn* FindDecoderForFormat(std::uint32_t formatCode, int* index = nullptr);
    ID_PlugIn* OpenImage(const ImageOpenParams* params, ID_PlugIn* preferred, std::uint64_t* handle,
                         int strict);

    // --- what the plug-ins read -----------------------------------------------------------
    const PlugInHostInfo& HostInfo() const { return m_hostInfo; }
    int GetAutoQuarantine() const { return m_autoQuarantine; }
    int GetListOwnFormat() const { return m_listOwnFormat; }
    int GetNoCacheWrite() const { return m_noCacheWrite; }
    HINSTANCE GetResourceModule() const { return m_resourceModule; }
    const std::wstring& GetProductName() const { return m_productName; }
    CPlugInQuarantine& Quarantine() const { return m_quarantine; }
    // The kind's cache key, or null before Init.
    CFallbackRegKey* CacheKey(unsigned kindBit) const;
    CFallbackRegKey* BaseKey() const { return m_baseKey.get(); }
    void RaiseFaultNotice();

    // The host answer routine handed to every module.
    static std::int32_t HostAnswer(const char* text);

private:
    enum TableLock {
        kArchiveLock,
        kCommandLock,
        kCameraLock,
        kDecoderLock,
        kPaneLock,
        kAllLock,
        kEncoderLock,
        kLockCount
    };
    template <typename T>
    int RegisterInto(T* plugIn, STable<T>& table, TableLock lock);
    template <typename T>
    void CollectFrom(const STable<T>& table, STable<T>& out, TableLock lock);
    template <typename T>
    bool HasFileName(STable<T>& table, const wchar_t* fileName, TableLock lock);
    void FillHostInfo(const PlugInHostParams& params);
    void ReadByteSetting(const wchar_t* name, std::uint8_t& value) const;
    std::wstring ResolveScanPath(const wchar_t* path) const;
    void WriteFileVersion(const std::wstring& path);

    STable<AM_PlugIn> m_archives{true};
    STable<CX_PlugIn> m_commands{true};
    STable<DC_PlugIn> m_cameras{true};
    STable<ID_PlugIn> m_decoders{true};
    STable<PX_PlugIn> m_panes{true};
    STable<PlugIn> m_all{false};
    std::unique_ptr<CFallbackRegKey> m_baseKey;
    // Archive, command, camera, image decoder, image encoder and pane, in this order.
    std::array<std::unique_ptr<CFallbackRegKey>, 6> m_cacheKeys;
    HINSTANCE m_resourceModule = nullptr;
    PlugInHostInfo m_hostInfo{};
    int m_autoQuarantine = 0;
    int m_listOwnFormat = 0;
    std::unique_ptr<CDialog> m_loadingDialog;
    HWND m_loadingWindow = nullptr;
    HWND m_loadingWindowParent = nullptr;
    std::array<CSemaphoreLock, kLockCount> m_locks;
    bool m_locksReady = false;
    FileFilter m_fileFilter = nullptr;
    int m_noCacheWrite = 0;
    FolderSet m_folders;
    STable<IE_PlugIn> m_encoders{true};

    CPlugInQuarantine& m_quarantine;
    std::wstring m_productName;
    HWND m_faultNoticeWindow = nullptr;
    UINT m_faultNoticeMessage = 0;
    bool m_shutDown = false;
};

// The process's plug-in manager, destroyed at process exit.
CPlugInManager& GetPlugInManager();

// The editor's start-up of the plug-in host: Init, auto-quarantine, the scan of the image
// decoders and encoders, and the loads of the standard and HEIC decoders. Returns the HEIC
// decoder's load (0 loaded, -1 not). Main thread, once.
int StartImagePlugIns(CPlugInManager& manager, HINSTANCE resourceModule);
