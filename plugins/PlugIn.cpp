/*
 * Takes one plug-in module from a file path to callable entries, and keeps a copy of what it says
 * about itself that stays readable when the module is not loaded. Loading goes in a fixed order:
 * check the file, map the library, bind the entries, call Init, fetch and copy the information,
 * publish it. m_lock serialises loading, freeing and the start of the crash reaction, while the
 * information copy has its own mutex and the entry slots are atomics, so lookups need not wait for
 * a load. A fault leads to the module's own error handler, then to a quarantine offer or a report,
 * and leaves the plug-in switched off for the run.
 */
#include "plugins/PlugIn.h"

#include "platform/win/DebugOutput.h"
#include "platform/win/FileFind.h"
#include "platform/win/Log.h"
#include "platform/win/ShellPath.h"
#include "platform/win/StringNoCase.h"
#include "platform/win/TextConversion.h"
#include "plugins/PlugInCrashReport.h"
#include "plugins/PlugInInfoCache.h"
#include "plugins/PlugInManager.h"
#include "plugins/PlugInPrompts.h"
#include "plugins/PlugInQuarantine.h"
#include "plugins/PlugInTrust.h"
#include "shell/DebugTrace.h"
#include "shell/FallbackRegKey.h"
#include "shell/PathHelpers.h"

#include <algorithm>
#include <cstring>
#include <cwchar>
#include <utility>

namespace {

using InitEntry = std::int32_t (*)(PlugInHostInfo*);
using FreeEntry = std::int32_t (*)();
using GetPlugInInfoEntry = std::int32_t (*)(const void**);
using ShowDialogEntry = std::int32_t (*)(HWND);
using HelpEntry = std::int32_t (*)(HWND, std::uint32_t, void*);
using ErrorHandlerEntry = std::int32_t (*)(std::int32_t*);

// Copies a wide text into the caller's buffer, cut to its capacity.
void CopyCut(const std::wstring& text, const PlugInNameRequest& request) {
    // A request without room for even the terminator is left untouched.
    if (request.buffer == nullptr || request.capacity <= 0)
        return;
    // One place is kept for the terminator: with capacity 4, "abcdef" is cut to "abc" and the
    // terminator goes to index 3.
    const std::size_t count =
        std::min<std::size_t>(text.size(), static_cast<std::size_t>(request.capacity) - 1);
    std::wmemcpy(request.buffer, text.data(), count);
    request.buffer[count] = L'\0';
}

} // namespace

// There is one slot for each entry name of the kind, in the same order, so an index into
// entryNames is also an index into m_entries. A null slot means "not bound", which is what
// HasRequiredEntries tests.
PlugIn::PlugIn(CPlugInManager& manager, const PlugInKindDescription& kind)
    : m_manager(manager), m_kind(kind),
      m_entries(std::make_unique<std::atomic<FARPROC>[]>(kind.entryNames.size())) {
    InitializeCriticalSection(&m_lock);
    for (std::size_t i = 0; i < kind.entryNames.size(); ++i)
        m_entries[i].store(nullptr, std::memory_order_relaxed);
}

PlugIn::~PlugIn() {
    // Free has to run while the module is still mapped, so it comes before the release below. A
    // plug-in that is disabled or was switched off after a fault is not entered again, only
    // unmapped.
    if (GetModule() != nullptr && IsEnabled())
        CallEntry<FreeEntry>(m_kind.free, false, 0, true);
    {
        CCriticalSectionLock lock(m_lock);
        m_loaded.store(0, std::memory_order_release);
        FreeModuleLocked();
    }
    FreeInfo();
    DeleteCriticalSection(&m_lock);
}

void PlugIn::SetFile(const std::wstring& path, DWORD fileSize, FILETIME fileTime) {
    // A path that does not fit the field is not kept cut short: it stays empty, so nothing
    // can be loaded through it.
    m_path = path.size() < static_cast<std::size_t>(MAX_PATH) ? path : std::wstring();
    m_fileSize = fileSize;
    m_fileTime = fileTime;
}

// The result points into m_path, so it holds only until SetFile replaces the path.
const wchar_t* PlugIn::GetFileName() const {
    return PathFindFileNameW(m_path.c_str());
}

// Two switches must both agree: the kEnabled flag, which ReadInfoCache restores along with the
// other flags, and the switch for this run, which the crash reaction sets.
bool PlugIn::IsEnabled() const {
    return (GetFlags() & kEnabled) != 0 && !IsSwitchedOffForRun();
}

// A lower ordinal comes first, and equal ordinals are ordered by file name without regard to case.
// Two plug-ins equal in both come before each other in neither direction, as a sort requires.
bool PlugIn::ComesBefore(const PlugIn& other) const {
    if (GetOrdinal() != other.GetOrdinal())
        return GetOrdinal() < other.GetOrdinal();
    return _wcsicmp(GetFileName(), other.GetFileName()) < 0;
}

bool PlugIn::HandleExceptions() const {
    return m_manager.HostInfo().handleExceptions != 0;
}

void PlugIn::LogCaughtFault() const {
    LogError("plugins", "call into %s: fault caught", WideToUtf8(m_path).c_str());
}

// The caller gets its own share of the copy, so the information stays alive in its hands even if a
// load or FreeInfo replaces it a moment later.
std::shared_ptr<const CPlugInInfoCopy> PlugIn::GetInfo() const {
    std::lock_guard lock(m_infoMutex);
    return m_info;
}

void PlugIn::SetInfo(std::shared_ptr<const CPlugInInfoCopy> info) {
    std::lock_guard lock(m_infoMutex);
    m_info = std::move(info);
}

void PlugIn::FreeInfo() {
    SetInfo(nullptr);
}

// --- entries ------------------------------------------------------------------------------

bool PlugIn::BindEntries() {
    // Fills every slot again, with null for a name the module does not export or when there is no
    // module, so no address from an earlier load survives. Optional entries may stay null; only
    // the required ones decide the answer.
    const HMODULE module = GetModule();
    for (std::size_t i = 0; i < m_kind.entryNames.size(); ++i) {
        // The exported name is the kind's prefix followed directly by the entry name, so the same
        // module can be asked for the entries of several kinds.
        const std::string name = std::string(m_kind.prefix) + m_kind.entryNames[i];
        m_entries[i].store(module != nullptr ? GetProcAddress(module, name.c_str()) : nullptr,
                           std::memory_order_release);
    }
    return HasRequiredEntries();
}

bool PlugIn::HasRequiredEntries() const {
    // Each requirement is a pair: the first entry, or the second as a substitute when it is not
    // kNoEntry. LoadLocked also reads a true answer as "bound and initialised", which is why its
    // failure paths must clear the slots.
    return std::all_of(m_kind.required.begin(), m_kind.required.end(), [&](const auto& entry) {
        return Entry(entry.first) != nullptr ||
               (entry.second != kNoEntry && Entry(entry.second) != nullptr);
    });
}

// Goes together with FreeModuleLocked: a slot left filled would point into an unmapped library and
// make the next load skip binding and Init.
void PlugIn::ClearEntries() {
    for (std::size_t i = 0; i < m_kind.entryNames.size(); ++i)
        m_entries[i].store(nullptr, std::memory_order_release);
}

// --- load and unload ----------------------------------------------------------------------

namespace {

// The plug-in whose load is running on this thread, or null. Being per thread, it does not make a
// load on one thread look like a load on another.
thread_local const PlugIn* t_loading = nullptr;

} // namespace

bool PlugIn::IsLoadingOnThisThread() const {
    return t_loading == this;
}

int PlugIn::Load() {
    int result = kLoaded;
    bool crashed = false;
    {
        CCriticalSectionLock lock(m_lock);
        // Loads can nest, so the previous value is saved and put back. If loading A leads to
        // loading B, the variable goes A, B, A and then null.
        const PlugIn* const outer = t_loading;
        t_loading = this;
        result = LoadLocked();
        t_loading = outer;
        // A load inside this plug-in's own load leaves the reaction to the outer one.
        if (outer != this)
            crashed = std::exchange(m_crashedInLoad, false);
    }
    // Its questions and dialogs must not keep other threads waiting for the lock.
    if (crashed)
        OnCrashWithHandle(0);
    return result;
}

// The caller holds m_lock. The exchange empties m_module before the library is released, so a
// repeated call finds null and FreeLibrary runs once for each load.
void PlugIn::FreeModuleLocked() {
    const HMODULE module = m_module.exchange(nullptr, std::memory_order_acq_rel);
    if (module == nullptr)
        return;
    DebugPrint(L"PIM: Unloading %s\n", m_path.c_str());
    FreeLibrary(module);
}

// The caller holds m_lock. It picks up from whatever is already done: a mapped module is not
// mapped again, bound entries are not initialised again, and when the information is there too it
// only marks the plug-in as loaded.
int PlugIn::LoadLocked() {
    if (GetModule() == nullptr) {
        DebugPrint(L"PIM: Loading %s\n", m_path.c_str());
        if (m_path.empty()) {
            LogError("plugins", "load: no file was found for the plug-in");
            return kLoadFailed;
        }
        // This must come before LoadLibraryExW, because mapping a library already runs its
        // initialisation code.
        if (!IsTrustedPlugInFile(m_path)) {
            LogError("plugins", "load %s: not owned by us or root, or writable by others",
                     WideToUtf8(m_path).c_str());
            return kLoadFailed;
        }
        HMODULE module = nullptr;
        const auto load = [&] {
            // With this flag the libraries the module depends on are searched for first in the
            // module's own folder instead of the program's.
            module = LoadLibraryExW(m_path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
        };
        if (HandleExceptions()) {
            if (RunUnderCrashGuard(load) != CrashGuardOutcome::Completed) {
                LogError("plugins", "load %s: fault caught", WideToUtf8(m_path).c_str());
                // Only noted here, because the lock is held; Load reacts to it after leaving the
                // lock.
                m_crashedInLoad = true;
                return kLoadFailed;
            }
        } else {
            load();
        }
        if (module == nullptr) {
            ReportLastError(L"PIM: LoadLibrary failed on %s\n", m_path.c_str());
            LogError("plugins", "load %s: the module does not load", WideToUtf8(m_path).c_str());
            return kLoadFailed;
        }
        m_module.store(module, std::memory_order_release);
    }
    // Undoes a partial load and hands back the code to return. The slots are cleared before the
    // library goes, so they do not outlast the code they point to. The information copy is not
    // touched.
    const auto cleanUp = [&](int result) {
        ClearEntries();
        FreeModuleLocked();
        return result;
    };
    if (!HasRequiredEntries()) {
        if (!BindEntries()) {
            // Every module is tried as each kind its name allows, so this is how a module
            // that is not of this kind answers.
            LogInfo("plugins", "load %s: a required %s entry is missing, not of this kind",
                    WideToUtf8(m_path).c_str(), m_kind.prefix);
            return cleanUp(kEntryMissing);
        }
        // Init takes a pointer to non-const, hence the cast. The module receives the address of
        // the manager's own record, not a copy.
        PlugInHostInfo* const hostInfo = const_cast<PlugInHostInfo*>(&m_manager.HostInfo());
        const std::int32_t init = CallEntry<InitEntry>(m_kind.init, false, 0, true, hostInfo);
        if (init != 0) {
            LogError("plugins", "load %s: Init answered %d", WideToUtf8(m_path).c_str(), init);
            return cleanUp(kInitFailed);
        }
        // These bits are only added, so kEnabled and the other flags keep the values they had.
        std::uint16_t flags = kInfoValid;
        if (Entry(m_kind.showPlugInDialog) != nullptr)
            flags |= kHasDialog;
        if (Entry(m_kind.help) != nullptr)
            flags |= kHasHelp;
        m_flags.fetch_or(flags);
        // The old copy is replaced below, not dropped first, so that lookups on other threads
        // keep seeing this plug-in while it loads.
    } else if (GetInfo() != nullptr) {
        m_loaded.store(1, std::memory_order_release);
        return kLoaded;
    }
    const void* record = nullptr;
    const std::int32_t result =
        CallEntry<GetPlugInInfoEntry>(m_kind.getPlugInInfo, false, 0, true, &record);
    // The record belongs to the module, so it is copied at once, before any path below can unmap
    // the library. It is copied even when the call failed, because the decoder branch below still
    // uses it.
    const std::shared_ptr<CPlugInInfoCopy> info = record != nullptr ? CopyInfo(record) : nullptr;
    // Only an encoder must deliver a record. Another kind that answers 0 without one still loads,
    // with no information published.
    if (result != 0 || (m_kind.bit == kEncoderKind && record == nullptr)) {
        // The decoder keeps whatever it copied, even when the answer failed.
        if (m_kind.bit != kDecoderKind)
            FreeInfo();
        else if (info)
            SetInfo(info);
        LogError("plugins", "load %s: GetPlugInInfo answered %d", WideToUtf8(m_path).c_str(),
                 result);
        return cleanUp(kNoInformation);
    }
    // Completed before it is published: lookups on other threads read it without a lock.
    const std::int32_t completed = info ? CompleteInfo(*info) : 0;
    // Published even when completing it failed: the module is then unloaded, but lookups still
    // find the information.
    SetInfo(info);
    if (completed != 0) {
        LogError("plugins", "load %s: GetSupportedMetadata answered %d", WideToUtf8(m_path).c_str(),
                 completed);
        return cleanUp(kNoInformation);
    }
    // Set last, so a thread that sees the plug-in as loaded also finds its entries bound and its
    // information published.
    m_loaded.store(1, std::memory_order_release);
    return kLoaded;
}

void PlugIn::Unload() {
    // Free is called before the lock is taken and while the library is still mapped. The
    // information copy is kept, so the plug-in can still be listed after unloading.
    if (GetModule() != nullptr && IsEnabled())
        CallEntry<FreeEntry>(m_kind.free, false, 0, true);
    CCriticalSectionLock lock(m_lock);
    m_loaded.store(0, std::memory_order_release);
    FreeModuleLocked();
    ClearEntries();
}

// --- the information copy -----------------------------------------------------------------

std::shared_ptr<CPlugInInfoCopy> PlugIn::CopyInfo(const void* record) const {
    if (record == nullptr)
        return nullptr;
    auto info = std::make_shared<CPlugInInfoCopy>();
    // A pane's items come as an array of pointers to blocks of varying size, each starting with
    // its own length in 16 bits. The other layouts are arrays of fixed-size entries and are
    // handled below.
    if (m_kind.layout == PlugInEntryLayout::PaneItem) {
        const auto* pane = static_cast<const PanePlugInInfo*>(record);
        info->pane = true;
        std::memcpy(info->header.data(), pane, kPanePlugInInfoCachedBytes);
        const int count = std::max(0, pane->itemCount);
        for (int i = 0; i < count && pane->items != nullptr; ++i) {
            const std::uint8_t* item = pane->items[i];
            std::uint16_t length = 0;
            if (item != nullptr)
                std::memcpy(&length, item, sizeof length);
            // The length counts its own two bytes, so a smaller value is raised to 2. A null item
            // becomes a block of two zero bytes, which keeps the later items at their index.
            length = std::max<std::uint16_t>(length, 2);
            info->blocks.emplace_back(item != nullptr ? item : nullptr,
                                      item != nullptr ? item + length : nullptr);
            info->blocks.back().resize(length);
        }
        return info;
    }
    const auto* head = static_cast<const PlugInInfo*>(record);
    std::memcpy(info->header.data(), head, kPlugInInfoCachedBytes);
    // A null array or a negative count gives no entries, but the header copied above is still
    // returned.
    const int count = head->entries != nullptr ? std::max(0, head->entryCount) : 0;
    const auto* bytes = static_cast<const std::uint8_t*>(head->entries);
    for (int i = 0; i < count; ++i) {
        switch (m_kind.layout) {
        case PlugInEntryLayout::Format: {
            const auto& entry = static_cast<const ImageFormatEntry*>(head->entries)[i];
            ImageFormatCopy copy;
            copy.flags = entry.flags;
            copy.formatCode = entry.formatCode;
            std::memcpy(copy.name, entry.name, sizeof copy.name);
            std::memcpy(copy.shortName, entry.shortName, sizeof copy.shortName);
            // The extensions are strings laid end to end, closed by an empty one. For
            // "jpg\0jpeg\0\0" the pointer moves from offset 0 to 4 to 9, where it meets the
            // closing zero, giving two extensions.
            for (const char* at = entry.extensions; at != nullptr && *at != '\0';
                 at += std::strlen(at) + 1)
                copy.extensions.emplace_back(at);
            std::memcpy(copy.text8, entry.text8, sizeof copy.text8);
            copy.value0 = entry.value0;
            copy.value1 = entry.value1;
            if (entry.text != nullptr)
                copy.text = entry.text;
            info->formats.push_back(std::move(copy));
            break;
        }
        case PlugInEntryLayout::Command: {
            const std::uint8_t* entry = bytes + i * kCommandEntryBytes;
            std::vector<std::uint8_t> block(kCommandEntryBytes, 0);
            // Bit 0 of the first byte says whether the entry is filled to its full size. Otherwise
            // only the short part is read and the rest of the block stays zero. The step from
            // entry to entry is the full size in both cases.
            const std::size_t size =
                (entry[0] & 1) != 0 ? kCommandEntryBytes : kCommandEntryShortBytes;
            std::memcpy(block.data(), entry, size);
            info->blocks.push_back(std::move(block));
            break;
        }
        case PlugInEntryLayout::Camera:
            info->blocks.emplace_back(bytes + i * kCameraEntryBytes,
                                      bytes + (i + 1) * kCameraEntryBytes);
            break;
        case PlugInEntryLayout::Encoder:
            info->blocks.emplace_back(bytes + i * kEncoderEntryBytes,
                                      bytes + (i + 1) * kEncoderEntryBytes);
            break;
        case PlugInEntryLayout::PaneItem:
            break;
        }
    }
    return info;
}

// --- cache --------------------------------------------------------------------------------

bool PlugIn::WriteInfoCache(CFallbackRegKey& key) const {
    // The full path serves as the value name, so a module moved to another folder does not find
    // its old record.
    const std::vector<std::uint8_t> record = BuildInfoCacheRecord(*this);
    return key.SetBinary(m_path.c_str(), record.data(), static_cast<DWORD>(record.size())) == 0;
}

bool PlugIn::ReadInfoCache(const CFallbackRegKey& key) {
    DWORD size = 0;
    const std::unique_ptr<BYTE[]> data = key.QueryValueAlloc(m_path.c_str(), &size);
    if (!data)
        return false;
    // How much is taken over depends on how far the record can be used. Without a header nothing
    // changes; a stale record gives only the ordinal; a broken one gives ordinal and flags and
    // drops the information; a good one gives all three. Only the last answers true.
    InfoCacheHeader header;
    std::shared_ptr<CPlugInInfoCopy> info;
    const InfoCacheReadResult result = ParseInfoCacheRecord(*this, data.get(), size, header, info);
    if (result == InfoCacheReadResult::NoHeader)
        return false;
    SetOrdinal(header.ordinal);
    if (result == InfoCacheReadResult::Stale)
        return false;
    FreeInfo();
    SetFlags(header.flags);
    if (result == InfoCacheReadResult::Broken)
        return false;
    SetInfo(std::move(info));
    return true;
}

// --- calls --------------------------------------------------------------------------------

std::int32_t PlugIn::ShowPlugInDialog(HWND owner) {
    return CallEntry<ShowDialogEntry>(m_kind.showPlugInDialog, false, 0, false, owner);
}

std::int32_t PlugIn::Help(HWND owner, std::uint32_t context, void* reserved) {
    return CallEntry<HelpEntry>(m_kind.help, false, 0, false, owner, context, reserved);
}

void PlugIn::GetDisplayName(const PlugInNameRequest& request) const {
    if (request.buffer == nullptr || request.capacity <= 0)
        return;
    // Emptied first, so an unknown code, missing information or a kind without formats yields an
    // empty text rather than old buffer contents.
    request.buffer[0] = L'\0';
    switch (request.code) {
    case 0:
        GetFileTitleW(m_path.c_str(), request.buffer, static_cast<WORD>(request.capacity));
        break;
    case 2:
        // Codes 2 and 3 read the information copy, so they work without the module being loaded.
        if (const auto info = GetInfo())
            CopyCut(Windows1252ToWide(info->Name()), request);
        break;
    case 3: {
        const auto info = GetInfo();
        if (!m_kind.listsFormats || !info)
            break;
        std::wstring text;
        // A name is added whole or not at all, and the strict comparison keeps room for the
        // terminator. With capacity 9, "JPEG" leaves 5, " TIFF" needs 5 and is skipped, and " PNG"
        // needs 4 and still fits, making 8 characters and the terminator.
        int remaining = request.capacity;
        int index = 0;
        const auto append = [&](const char* shortName, std::size_t size) {
            std::wstring piece = index++ == 0 ? L"" : L" ";
            // The short name is a fixed field that may be filled to its last byte without a
            // terminator, so its length is bounded by the field size.
            piece += Windows1252ToWide(std::string(shortName, strnlen(shortName, size)));
            if (static_cast<int>(piece.size()) < remaining) {
                text += piece;
                remaining -= static_cast<int>(piece.size());
            }
        };
        if (m_kind.layout == PlugInEntryLayout::Encoder) {
            // The downcast relies on every plug-in with the Encoder layout being an IE_PlugIn
            // object.
            const bool listOwn = static_cast<const IE_PlugIn*>(this)->GetListOwnFormat() != 0;
            for (const auto& block : info->blocks) {
                const char* name =
                    reinterpret_cast<const char*>(block.data()) + kEncoderShortNameOffset;
                const std::string shortName(name, strnlen(name, 8));
                // This entry, compared without regard to case, is listed only when the encoder is
                // set to list its own format.
                if (!listOwn && lstrcmpiA(shortName.c_str(), "qorc") == 0)
                    continue;
                append(name, 8);
            }
        } else {
            for (const auto& format : info->formats)
                append(format.shortName, sizeof format.shortName);
        }
        CopyCut(text, request);
        CharUpperW(request.buffer);
        break;
    }
    case 4:
        if (m_kind.listsFormats) {
            wchar_t folder[MAX_PATH] = {};
            if (GetPathFolder(m_path.c_str(), folder))
                CopyCut(folder, request);
        }
        break;
    default:
        break;
    }
}

HICON PlugIn::GetIcon(int /*large*/) const {
    return nullptr;
}

// --- the crash reaction -------------------------------------------------------------------

std::int32_t PlugIn::CallErrorHandler() {
    // Asks the module how its fault should be treated. Without a handler the answer is a plain
    // report.
    const auto handler = reinterpret_cast<ErrorHandlerEntry>(Entry(m_kind.errorHandler));
    if (handler == nullptr)
        return kCrashReport;
    // The handler gets the address of a local 0 or 1, so whatever it writes there does not reach
    // the host's record.
    std::int32_t quiet = m_manager.HostInfo().quiet != 0 ? 1 : 0;
    std::int32_t flags = kCrashReport;
    // The module has just faulted and may do so again, so the handler runs guarded whatever
    // HandleExceptions says. After a second fault its answer is dropped in favour of the plain
    // report.
    if (RunUnderCrashGuard([&] { flags = handler(&quiet); }) != CrashGuardOutcome::Completed)
        return kCrashReport;
    return flags;
}

void PlugIn::OnCrashWithFile(const wchar_t* path) {
    std::int32_t flags = 0;
    {
        CCriticalSectionLock lock(m_lock);
        // The test and the switch-off below share one hold of the lock, so when several threads
        // fault in the same module, the first one reacts and the others return here.
        if (!IsEnabled())
            return;
        flags = CallErrorHandler();
        // Its code may have left broken state behind: not called again this run, but kept
        // loaded, since other threads may still be inside it.
        m_switchedOff.store(true, std::memory_order_release);
    }
    // Runs outside the lock, since it may ask the user. If the file is quarantined, the flags are
    // cleared, so no report follows and kEnabled stays set; the switch-off for this run remains.
    if (path != nullptr && *path != L'\0' &&
        m_manager.Quarantine().OfferQuarantine(path, m_manager.GetAutoQuarantine() != 0))
        flags = 0;
    HandleCrashFlags(flags);
    m_manager.RaiseFaultNotice();
}

// The same reaction as OnCrashWithFile, for a fault where only the image's handle is known. Handle
// 0 means no image was involved, as when Load calls it, so nothing is offered for quarantine and
// the handler's flags stand.
void PlugIn::OnCrashWithHandle(std::uint64_t handle) {
    std::int32_t flags = 0;
    {
        CCriticalSectionLock lock(m_lock);
        if (!IsEnabled())
            return;
        flags = CallErrorHandler();
        m_switchedOff.store(true, std::memory_order_release);
    }
    if (handle != 0 &&
        m_manager.Quarantine().OfferQuarantineForHandle(handle, m_manager.GetAutoQuarantine() != 0))
        flags = 0;
    HandleCrashFlags(flags);
    m_manager.RaiseFaultNotice();
}

// Any one of three conditions replaces the dialog with a debug text: a quiet host, automatic
// quarantine, or the standard decoder's file name, compared here with regard to case.
bool PlugIn::ShowsCrashTextOnly() const {
    return m_manager.HostInfo().quiet != 0 || m_manager.GetAutoQuarantine() != 0 ||
           std::wcscmp(GetFileName(), kStandardDecoderFile) == 0;
}

// The bits are independent, so one answer can both report and disable.
void PlugIn::HandleCrashFlags(std::int32_t flags) {
    if ((flags & kCrashReport) != 0)
        ReportCrash(flags);
    if ((flags & kCrashDisableForRun) != 0)
        ClearFlag(kEnabled);
    if ((flags & kCrashDisableForGood) != 0) {
        // Cleared before saving, so that the caches record the plug-in as disabled. The argument
        // has every bit set, not just this plug-in's kind bit.
        ClearFlag(kEnabled);
        m_manager.SaveInfoCaches(static_cast<unsigned>(-1));
    }
}

void PlugIn::ReportCrash(std::int32_t /*flags*/) {
    wchar_t title[MAX_PATH] = {};
    GetFileTitleW(m_path.c_str(), title, MAX_PATH);
    if (ShowsCrashTextOnly()) {
        // No question is asked here, and kEnabled is left as it is; the switch-off made by the
        // caller already keeps the module from being used in this run.
        OutputDebugStringW(
            CrashText(m_manager.GetResourceModule(), m_manager.GetProductName(), title).c_str());
        return;
    }
    // Starts at 0, so a prompt that sets no answer leaves the flag alone.
    INT_PTR answer = 0;
    RunPlugInPrompt([&] { answer = ShowCrashReportDialog(*this); });
    if (answer == 1) {
        // OK: off for the run, and for good when the box was ticked (the dialog saved).
        ClearFlag(kEnabled);
    }
}
