/*
 * Keeps the process's plug-in objects and the state they share. Init prepares the host block,
 * registry keys, semaphores and plug-in folder; after that, objects are registered in a table of
 * their kind, which owns them, and in m_all, which merely points to them. Readers do not walk
 * these tables directly but collect a sorted snapshot under the table's semaphore and work on it
 * after release. Shutdown deletes the objects before the keys go, and a later Init can start
 * again. StartImagePlugIns shows the whole order for the editor.
 */
#include "plugins/PlugInManager.h"

#include "platform/mfc/Dialog.h"
#include "platform/mfc/WinUser.h"
#include "platform/win/CrtRand.h"
#include "platform/win/FileFind.h"
#include "platform/win/Paths.h"
#include "platform/win/ShellPath.h"
#include "platform/win/StringNoCase.h"
#include "platform/win/TextConversion.h"
#include "plugins/PlugInPrompts.h"
#include "plugins/PlugInQuarantine.h"
#include "shell/PathHelpers.h"

#include <cstring>
#include <mutex>

namespace {

// The company name the host answer routine works with (set by Init).
std::mutex g_answerMutex;
// Global because HostAnswer is static and is handed to modules as a bare address, with no manager
// to ask.
std::string g_answerCompany;

// Holds one table semaphore for its scope.
class CTableLock {
public:
    // Remembers whether Lock succeeded, so that the destructor does not release a semaphore it
    // never got.
    explicit CTableLock(CSemaphoreLock& lock) : m_lock(lock), m_held(lock.Lock()) {}
    ~CTableLock() {
        if (m_held)
            m_lock.Unlock();
    }
    CTableLock(const CTableLock&) = delete;
    CTableLock& operator=(const CTableLock&) = delete;

private:
    CSemaphoreLock& m_lock;
    bool m_held;
};

// Copies a Windows-1252 name to its place in the block, at most `room` bytes with its zero.
void CopyName(char* destination, const std::string& name, std::size_t room) {
    // The room must be at least 1, or the subtraction wraps around. With room 16, a name of 18
    // bytes is cut to 15 plus the zero.
    const std::size_t count = std::min(name.size(), room - 1);
    std::memcpy(destination, name.data(), count);
    destination[count] = '\0';
}

} // namespace

CPlugInManager::CPlugInManager(CPlugInQuarantine& quarantine) : m_quarantine(quarantine) {
    m_hostInfo.handleExceptions = 1;
}

CPlugInManager::~CPlugInManager() {
    Shutdown();
}

std::int32_t CPlugInManager::HostAnswer(const char* text) {
    // FNV-1a over the company name and the text. A module contract, not a protection.
    std::uint32_t hash = 2166136261u;
    // Bytes go in as unsigned, so characters from 0x80 up do not spread their sign over the hash.
    // A null text adds nothing, and no separator is mixed in between the two strings.
    const auto mix = [&hash](const char* at) {
        for (; at != nullptr && *at != '\0'; ++at) {
            hash ^= static_cast<unsigned char>(*at);
            hash *= 16777619u;
        }
    };
    {
        std::lock_guard lock(g_answerMutex);
        mix(g_answerCompany.c_str());
    }
    mix(text);
    return static_cast<std::int32_t>(hash);
}

void CPlugInManager::FillHostInfo(const PlugInHostParams& params) {
    auto* bytes = reinterpret_cast<std::uint8_t*>(&m_hostInfo);
    // Random filler for bytes 4 to 43 and 44 to 83. The writes below must come after it, or the
    // filler would overwrite them.
    for (int i = 0; i < 40; ++i) {
        bytes[4 + i] = static_cast<std::uint8_t>(CrtRand() % 256);
        bytes[44 + i] = static_cast<std::uint8_t>(CrtRand() % 256);
    }
    std::memset(bytes + 36, 0, 8);
    m_hostInfo.answerRoutine = reinterpret_cast<std::uint64_t>(&CPlugInManager::HostAnswer);
    // The names go first and never reach the marker when a value is given, nor the routine's
    // address otherwise.
    CopyName(m_hostInfo.companyName, WideToWindows1252(params.companyName), 40);
    // The room includes the zero: 31 characters without a host value, 15 with one. The
    // 18-character name from StartImagePlugIns, which sets no host value, fits whole.
    CopyName(m_hostInfo.productName, WideToWindows1252(params.productName),
             params.hostValue != 0 ? 16 : 32);
    if (params.hostValue != 0) {
        m_hostInfo.marker = kHostValueMarker;
        m_hostInfo.hostValue = params.hostValue;
    }
}

void CPlugInManager::ReadByteSetting(const wchar_t* name, std::uint8_t& value) const {
    BYTE data = 0;
    DWORD size = 1;
    // The caller's default survives unless exactly one byte was read; a missing key, a failed
    // query or another size changes nothing.
    if (m_baseKey && m_baseKey->QueryValue(name, &data, &size) == 0 && size == 1)
        value = data;
}

// The order matters: the base key is opened before the cache keys and settings that are read
// through it, and quiet is set before it decides on the prompt window.
void CPlugInManager::Init(const PlugInHostParams& params, int listOwnFormat) {
    m_noCacheWrite = params.noCacheWrite;
    m_listOwnFormat = listOwnFormat;
    FillHostInfo(params);
    m_baseKey = std::make_unique<CFallbackRegKey>(HKEY_CURRENT_USER, kPlugInBaseKey);
    const wchar_t* const letters[6] = {L"AMP", L"CXP", L"DCP", L"IDP", L"IEP", L"PXP"};
    // The order of the letters is the one CacheKey relies on: archive 0, command 1, camera 2,
    // decoder 3, encoder 4, pane 5.
    for (std::size_t i = 0; i < m_cacheKeys.size(); ++i)
        m_cacheKeys[i] = std::make_unique<CFallbackRegKey>(CFallbackRegKey::OpenSubKey(
            *m_baseKey, (std::wstring(L"InfoCache\\") + letters[i]).c_str()));
    m_hostInfo.handleExceptions = 1;
    m_hostInfo.ignoreFileExtension = 0;
    ReadByteSetting(L"HandleExceptions", m_hostInfo.handleExceptions);
    ReadByteSetting(L"IgnoreFileExtension", m_hostInfo.ignoreFileExtension);
    // Done once per manager, with one free slot of one, so each semaphore works as a mutex. A
    // second Init leaves them alone.
    if (!m_locksReady) {
        for (CSemaphoreLock& lock : m_locks)
            lock.Init(1, 1);
        m_locksReady = true;
    }
    {
        std::lock_guard lock(g_answerMutex);
        g_answerCompany = WideToWindows1252(params.companyName);
    }
    m_productName = params.productName;
    m_hostInfo.hostFlag = params.hostFlag;
    m_resourceModule = params.resourceModule;
    m_hostInfo.quiet = params.quiet;
    m_shutDown = false;
    if (m_hostInfo.quiet == 0)
        InstallPlugInPromptWindow();
    wchar_t folder[MAX_PATH] = {};
    CopyAndAppendPath(folder, GetProgramFolder().c_str(), L"PlugIns");
    AddFolder(folder);
}

int CPlugInManager::SetDialogParent(HWND parent) {
    m_loadingWindowParent = parent;
    return 0;
}

void CPlugInManager::SetFaultNotice(HWND window, UINT message) {
    m_faultNoticeWindow = window;
    m_faultNoticeMessage = message;
}

// Posting returns without waiting for the window's thread, so the caller is not held up. Without a
// window no notice is sent.
void CPlugInManager::RaiseFaultNotice() {
    if (m_faultNoticeWindow != nullptr)
        PostMessage(m_faultNoticeWindow, m_faultNoticeMessage, 0, 0);
}

// Takes a single kind bit; a combined mask matches no case and gives null.
CFallbackRegKey* CPlugInManager::CacheKey(unsigned kindBit) const {
    switch (kindBit) {
    case kArchiveKind:
        return m_cacheKeys[0].get();
    case kCommandKind:
        return m_cacheKeys[1].get();
    case kCameraKind:
        return m_cacheKeys[2].get();
    case kDecoderKind:
        return m_cacheKeys[3].get();
    case kEncoderKind:
        return m_cacheKeys[4].get();
    case kPaneKind:
        return m_cacheKeys[5].get();
    default:
        return nullptr;
    }
}

// --- tables -------------------------------------------------------------------------------

template <typename T>
int CPlugInManager::RegisterInto(T* plugIn, STable<T>& table, TableLock lock) {
    {
        // The inner scope releases this semaphore before the kind's is taken. The two are never
        // held together here, so no lock order can deadlock.
        CTableLock all(m_locks[kAllLock]);
        m_all.Add(plugIn);
    }
    CTableLock kind(m_locks[lock]);
    table.InsertSorted(plugIn);
    return 0;
}

template <typename T>
void CPlugInManager::CollectFrom(const STable<T>& table, STable<T>& out, TableLock lock) {
    // Copies pointers, not objects: the entries stay valid only while the manager keeps its
    // plug-ins, so until Shutdown. InsertSorted also puts m_all, which is filled in order of
    // registration, into plug-in order.
    out.Clear();
    CTableLock held(m_locks[lock]);
    for (int i = 0; i < table.GetCount(); ++i)
        out.InsertSorted(table[i]);
}

int CPlugInManager::RegisterArchive(AM_PlugIn* p) {
    return RegisterInto(p, m_archives, kArchiveLock);
}
int CPlugInManager::RegisterCommand(CX_PlugIn* p) {
    return RegisterInto(p, m_commands, kCommandLock);
}
int CPlugInManager::RegisterCamera(DC_PlugIn* p) {
    return RegisterInto(p, m_cameras, kCameraLock);
}
int CPlugInManager::RegisterDecoder(ID_PlugIn* p) {
    return RegisterInto(p, m_decoders, kDecoderLock);
}
int CPlugInManager::RegisterEncoder(IE_PlugIn* p) {
    return RegisterInto(p, m_encoders, kEncoderLock);
}
int CPlugInManager::RegisterPane(PX_PlugIn* p) {
    return RegisterInto(p, m_panes, kPaneLock);
}

void CPlugInManager::CollectArchives(STable<AM_PlugIn>& out) {
    CollectFrom(m_archives, out, kArchiveLock);
}
void CPlugInManager::CollectCommands(STable<CX_PlugIn>& out) {
    CollectFrom(m_commands, out, kCommandLock);
}
void CPlugInManager::CollectCameras(STable<DC_PlugIn>& out) {
    CollectFrom(m_cameras, out, kCameraLock);
}
void CPlugInManager::CollectDecoders(STable<ID_PlugIn>& out) {
    CollectFrom(m_decoders, out, kDecoderLock);
}
void CPlugInManager::CollectEncoders(STable<IE_PlugIn>& out) {
    CollectFrom(m_encoders, out, kEncoderLock);
}
void CPlugInManager::CollectPanes(STable<PX_PlugIn>& out) {
    CollectFrom(m_panes, out, kPaneLock);
}
void CPlugInManager::CollectAll(STable<PlugIn>& out) {
    CollectFrom(m_all, out, kAllLock);
}

// Finds only plug-ins already registered, ignoring case. All objects with that file name must
// load: the first failure returns -1, as does finding none.
int CPlugInManager::LoadByFileName(const wchar_t* name) {
    STable<PlugIn> all;
    CollectAll(all);
    int result = -1;
    for (int i = 0; i < all.GetCount(); ++i) {
        if (lstrcmpiW(all[i]->GetFileName(), name) != 0)
            continue;
        if (all[i]->Load() != PlugIn::kLoaded)
            return -1;
        result = 0;
    }
    return result;
}

// Each numbered kind counts from 0 on its own, so a decoder and an encoder can share an ordinal.
// The numbers follow plug-in order and go stale when a plug-in is registered later.
void CPlugInManager::NumberPlugIns() {
    const auto number = [](auto& table) {
        for (int i = 0; i < table.GetCount(); ++i)
            table[i]->SetOrdinal(static_cast<std::uint16_t>(i));
    };
    const auto unnumbered = [](auto& table) {
        for (int i = 0; i < table.GetCount(); ++i)
            table[i]->SetOrdinal(PlugIn::kUnnumbered);
    };
    STable<AM_PlugIn> archives;
    STable<ID_PlugIn> decoders;
    STable<IE_PlugIn> encoders;
    STable<CX_PlugIn> commands;
    STable<DC_PlugIn> cameras;
    STable<PX_PlugIn> panes;
    CollectArchives(archives);
    CollectDecoders(decoders);
    CollectEncoders(encoders);
    CollectCommands(commands);
    CollectCameras(cameras);
    CollectPanes(panes);
    number(archives);
    number(decoders);
    number(encoders);
    unnumbered(commands);
    unnumbered(cameras);
    unnumbered(panes);
}

void CPlugInManager::SaveInfoCaches(unsigned mask) {
    const auto save = [this](auto& table, unsigned bit) {
        CFallbackRegKey* key = CacheKey(bit);
        // There is no key before Init or after Shutdown, and then nothing is written.
        if (key == nullptr)
            return;
        for (int i = 0; i < table.GetCount(); ++i)
            table[i]->WriteInfoCache(*key);
    };
    if ((mask & kArchiveKind) != 0) {
        STable<AM_PlugIn> table;
        CollectArchives(table);
        save(table, kArchiveKind);
    }
    if ((mask & kCommandKind) != 0) {
        STable<CX_PlugIn> table;
        CollectCommands(table);
        save(table, kCommandKind);
    }
    if ((mask & kCameraKind) != 0) {
        STable<DC_PlugIn> table;
        CollectCameras(table);
        save(table, kCameraKind);
    }
    if ((mask & kDecoderKind) != 0) {
        STable<ID_PlugIn> table;
        CollectDecoders(table);
        save(table, kDecoderKind);
    }
    if ((mask & kEncoderKind) != 0) {
        STable<IE_PlugIn> table;
        CollectEncoders(table);
        save(table, kEncoderKind);
    }
}

void CPlugInManager::Shutdown() {
    if (m_shutDown)
        return;
    // Set first, so that the destructor finds the work done after an explicit call.
    m_shutDown = true;
    CloseLoadingDialog();
    // Clearing an owning table deletes its plug-ins. m_all is cleared last and just drops its
    // pointers, which are not followed.
    m_archives.Clear();
    m_commands.Clear();
    m_cameras.Clear();
    m_encoders.Clear();
    m_decoders.Clear();
    m_panes.Clear();
    m_all.Clear();
    // The caches are written by the plug-ins' own destructors no more; the keys can go.
    for (auto& key : m_cacheKeys)
        key.reset();
    m_baseKey.reset();
    m_quarantine.Release();
    if (m_hostInfo.quiet == 0)
        RemovePlugInPromptWindow();
}

CPlugInManager& GetPlugInManager() {
    // Built on the first call. The quarantine is fetched before the manager exists, and the
    // manager's destructor still uses it through Shutdown.
    static CPlugInManager manager(GetPlugInQuarantine());
    return manager;
}

int StartImagePlugIns(CPlugInManager& manager, HINSTANCE resourceModule) {
    PlugInHostParams params;
    params.resourceModule = resourceModule;
    params.companyName = L"Qor Systems";
    params.productName = L"Kestra Reelforge 4";
    params.hostFlag = 0;
    params.quiet = 1;
    params.noCacheWrite = 0;
    manager.Init(params, 0);
    manager.SetAutoQuarantine();
    manager.SetFileFilter(nullptr);
    manager.SetDialogParent(nullptr);
    // Keeps the system's critical-error boxes from appearing while modules are loaded; the
    // previous mode is put back after the last load.
    const UINT previousMode = SetErrorMode(SEM_FAILCRITICALERRORS);
    // Must precede the loads by name, which search only what has been registered.
    manager.Scan(kDecoderKind | kEncoderKind);
    // This result is dropped: the caller learns only whether the HEIC decoder loaded.
    manager.LoadByFileName(kStandardDecoderFile);
    const int heic = manager.LoadByFileName(kHeicDecoderFile);
    manager.CloseLoadingDialog();
    SetErrorMode(previousMode);
    return heic;
}
