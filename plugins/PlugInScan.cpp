// The plug-in folder scan: one file per name (the newest file version), one object per kind,
// state from the information cache when the file is unchanged, else from a load.
#include "platform/mfc/Dialog.h"
#include "platform/mfc/DialogItems.h"
#include "platform/mfc/WinUser.h"
#include "platform/win/CaseMapping.h"
#include "platform/win/FileFind.h"
#include "platform/win/FileSystem.h"
#include "platform/win/Log.h"
#include "platform/win/Paths.h"
#include "platform/win/Registry.h"
#include "platform/win/ShellPath.h"
#include "platform/win/StringNoCase.h"
#include "platform/win/TextConversion.h"
#include "plugins/FileVersionInfo.h"
#include "plugins/PlugInCrashReport.h"
#include "plugins/PlugInManager.h"
#include "plugins/PlugInTrust.h"
#include "shell/MultiLanguage.h"
#include "shell/PathHelpers.h"
#include "shell/WindowHelpers.h"

#include <cstdio>
#include <cstdlib>
#include <cwchar>

void CPlugInManager::AddFolder(const wchar_t* folder) {
    wchar_t full[MAX_PATH] = {};
    const DWORD length = GetFullPathNameW(folder, MAX_PATH, full, nullptr);
    // When the buffer is too small the call returns the size it needs, so a length of MAX_PATH or
    // more means that full holds no usable path.
    if (length == 0 || length >= static_cast<DWORD>(MAX_PATH))
        return;
    // Kept as given: file names are case-sensitive here.
    if (PathFileExistsW(full))
        m_folders.insert(full);
}

void CPlugInManager::EnumeratePlugInFiles(const FolderSet& folders, FileMap& map,
                                          const wchar_t* pattern) const {
    for (const std::wstring& folder : folders) {
        wchar_t search[MAX_PATH] = {};
        CopyAndAppendPath(search, folder.c_str(), pattern);
        if (search[0] == L'\0')
            continue;
        WIN32_FIND_DATAW found{};
        const HANDLE find = FindFirstFileW(search, &found);
        if (find == INVALID_HANDLE_VALUE)
            continue;
        do {
            wchar_t full[MAX_PATH] = {};
            CopyAndAppendPath(full, folder.c_str(), found.cFileName);
            // In this do loop, continue goes on to the FindNextFileW condition, so one path that
            // cannot be built does not end the search of the folder.
            if (full[0] == L'\0')
                continue;
            // emplace leaves an existing entry alone. A second file of the same name takes its
            // place when the version comparison gives 1 or more, so on a tie the file found first
            // stays.
            const auto [at, added] = map.emplace(found.cFileName, full);
            if (!added && CompareFileVersions(full, at->second.c_str()) >= 1)
                at->second = full;
        } while (FindNextFileW(find, &found));
        FindClose(find);
    }
}

// The result is how much the plug-in list grew in this call, counted in objects and not in files:
// 10 before and 13 after gives 3, and a file that registers as two kinds adds 2. Numbering waits
// until the last file has been registered.
int CPlugInManager::Scan(unsigned mask) {
    int before = 0;
    {
        STable<PlugIn> all;
        CollectAll(all);
        before = all.GetCount();
    }
    FileMap files;
    EnumeratePlugInFiles(m_folders, files, L"*.APL");
    for (const auto& [name, path] : files)
        ScanFile(mask, path.c_str());
    NumberPlugIns();
    STable<PlugIn> all;
    CollectAll(all);
    return all.GetCount() - before;
}

bool CPlugInManager::IsBlacklistedArchivePlugIn(const wchar_t* path) const {
    if (_wcsnicmp(PathFindFileNameW(path), L"AM_PACK.APL", MAX_PATH) != 0)
        return false;
    CFileVersionInfo version(path);
    FileVersionNumbers numbers;
    if (version.GetFileVersion(numbers) != 0)
        return false;
    return numbers.major == 1 && numbers.minor == 1 && numbers.build == 0;
}

namespace {

// The outside runtimes' states from HKEY_LOCAL_MACHINE, each 0 or 1; a missing key or value
// gives 0 (so always 0 here, where that root holds none of them).
DWORD QuickTimeState() {
    CFallbackRegKey key;
    if (key.ReopenReadKey(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Apple Computer, Inc.\\QuickTime") != 0)
        return 0;
    DWORD size = 0;
    const auto data = key.QueryValueAlloc(L"Version", &size);
    // The size is tested before the byte is read. Byte 3 is the top byte of a little-endian DWORD,
    // so 0x07100000 gives 1 and 0x05020000 gives 0.
    return data && size >= 4 && data[3] >= 6 ? 1 : 0;
}

DWORD DirectXState() {
    CFallbackRegKey key;
    if (key.ReopenReadKey(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Microsoft\\DirectX") != 0)
        return 0;
    DWORD size = 0;
    if (!key.QueryValueAlloc(L"Version", &size) || size < 10)
        return 0;
    const auto text = key.QueryStringAlloc(L"Version");
    if (!text)
        return 0;
    const std::wstring version(text.get());
    const std::size_t first = version.find(L'.');
    const std::size_t second = first == std::wstring::npos ? first : version.find(L'.', first + 1);
    if (second == std::wstring::npos)
        return 0;
    // For "4.09.00.0904" the dots are at 1 and 4, and the numbers read are 4 and 9, which gives 1.
    // The base is given as 10 because "09" would be read as octal if the base were detected.
    return std::wcstol(version.c_str(), nullptr, 10) >= 4 &&
                   std::wcstol(version.c_str() + first + 1, nullptr, 10) >= 9
               ? 1
               : 0;
}

DWORD GhostscriptState() {
    HKEY root = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\AFPL Ghostscript", 0, KEY_READ, &root) != 0)
        return 0;
    DWORD state = 0;
    for (DWORD index = 0;; ++index) {
        char name[MAX_PATH + 1] = {};
        // RegEnumKeyExA replaces the length with that of the name it returned, so it is set anew
        // in each round.
        DWORD length = MAX_PATH;
        if (RegEnumKeyExA(root, index, name, &length, nullptr, nullptr, nullptr, nullptr) != 0)
            break;
        const double version = std::strtod(name, nullptr);
        // strtod reads the leading number of the subkey's name: "8.54" is in range, "9.05" is not,
        // and a name without a number gives 0 and is passed over. The first name in range ends the
        // search, whether or not its key opens.
        if (version >= 7.0 && version < 8.99) {
            HKEY sub = nullptr;
            if (RegOpenKeyExW(root, Windows1252ToWide(name).c_str(), 0, KEY_READ, &sub) == 0) {
                state = 1;
                RegCloseKey(sub);
            }
            break;
        }
    }
    RegCloseKey(root);
    return state;
}

} // namespace

// Tells whether an outside runtime that this module depends on has changed since the last call,
// and stores the new state in the same step. A second call with nothing changed therefore answers
// false, so ScanFile asks once and keeps the answer for all kinds.
bool CPlugInManager::CheckEnvironmentState(const wchar_t* path) {
    const wchar_t* name = PathFindFileNameW(path);
    if (!m_baseKey)
        return false;
    const auto update = [this](const wchar_t* value, DWORD stored, DWORD seen) {
        if (m_baseKey->GetDword(value, stored) == seen)
            return false;
        m_baseKey->SetDword(value, seen);
        return true;
    };
    if (_wcsnicmp(name, L"ID_CINE.APL", MAX_PATH) == 0) {
        // Both states are brought up to date before the results are joined; a direct || would skip
        // the second when the first had changed. The fallback of -1 equals neither 0 nor 1, so a
        // value not yet stored counts as a change.
        const bool quickTime = update(L"LAST-QT-STATE", static_cast<DWORD>(-1), QuickTimeState());
        const bool directX = update(L"LAST-DX-STATE", static_cast<DWORD>(-1), DirectXState());
        return quickTime || directX;
    }
    if (_wcsnicmp(name, L"ID_VECT.APL", MAX_PATH) == 0)
        return update(L"LAST-GS-STATE", 0, GhostscriptState());
    return false;
}

// A path with a folder is taken as it is when the file exists. Otherwise the text serves as the
// search pattern in the plug-in folders, where the version rule of EnumeratePlugInFiles picks
// among files of the same name. The result is empty when nothing is found.
std::wstring CPlugInManager::ResolveScanPath(const wchar_t* path) const {
    if (FindLastPathSeparator(path) != std::wstring_view::npos &&
        GetFileAttributesW(path) != INVALID_FILE_ATTRIBUTES)
        return path;
    FileMap files;
    EnumeratePlugInFiles(m_folders, files, path);
    const auto found = files.find(PathFindFileNameW(path));
    return found != files.end() ? found->second : std::wstring();
}

void CPlugInManager::WriteFileVersion(const std::wstring& path) {
    CFileVersionInfo version(path.c_str());
    FileVersionNumbers numbers;
    if (version.GetFileVersion(numbers) != 0)
        return;
    wchar_t title[MAX_PATH] = {};
    // GetFileTitleW answers 0 on success; the title becomes the name of the subkey below.
    if (GetFileTitleW(path.c_str(), title, MAX_PATH) != 0)
        return;
    char text[64] = {};
    // The last number is padded to four digits: 2, 1, 0 and 37 give "2.1.0.0037".
    std::snprintf(text, sizeof text, "%d.%d.%d.%.4d", static_cast<int>(numbers.major),
                  static_cast<int>(numbers.minor), static_cast<int>(numbers.build),
                  static_cast<int>(numbers.revision));
    CFallbackRegKey key(HKEY_CURRENT_USER, (std::wstring(kPlugInBaseKey) + L"\\" + title).c_str());
    if (key.SetNarrowStringZ(L"version", text) != 0)
        LogError("plugins", "version of %s: not written", WideToUtf8(path).c_str());
}

namespace {

// The member pointer selects the kind whose registered plug-ins are searched; names are compared
// without regard to case.
template <typename T>
bool TableHasFileName(CPlugInManager& manager, void (CPlugInManager::*collect)(STable<T>&),
                      const wchar_t* fileName) {
    STable<T> table;
    (manager.*collect)(table);
    for (int i = 0; i < table.GetCount(); ++i)
        if (_wcsicmp(table[i]->GetFileName(), fileName) == 0)
            return true;
    return false;
}

} // namespace

// Makes an object for each wanted kind the file is not yet registered for, fills it from the cache
// or by a load, and registers those with valid information. True when at least one was registered.
bool CPlugInManager::ScanFile(unsigned mask, const wchar_t* path) {
    if (IsBlacklistedArchivePlugIn(path))
        return false;
    if (m_fileFilter != nullptr && !m_fileFilter(PathFindFileNameW(path)))
        return false;
    const bool changed = CheckEnvironmentState(path);
    const std::wstring resolved = ResolveScanPath(path);
    // This stands before make, the one place in this function that loads the file, so a refused
    // file is never loaded here.
    if (!resolved.empty() && !IsTrustedPlugInFile(resolved)) {
        LogError("plugins", "scan %s: skipped, not owned by us or root, or writable by others",
                 WideToUtf8(resolved).c_str());
        return false;
    }
    FILETIME fileTime{};
    ULONGLONG fileSize = 0;
    // A file that was not found or whose data cannot be read goes on with time and size 0; it does
    // not end the scan.
    if (resolved.empty() || !GetFileTimeAndSize(resolved.c_str(), &fileTime, &fileSize)) {
        fileTime = {};
        fileSize = 0;
    }
    const wchar_t* fileName = PathFindFileNameW(path);
    std::vector<std::unique_ptr<PlugIn>> made;
    bool freshInfo = false;

    // Handles one kind. The object waits in made and is registered further down, once all kinds
    // have been tried. The table's element type is taken from what create returns; decltype does
    // not run it, so no object is made there.
    const auto make = [&](unsigned bit, auto collect, auto create) {
        using Table = typename std::remove_reference_t<decltype(*create())>;
        if (TableHasFileName<Table>(*this, collect, fileName) || (mask & bit) == 0)
            return;
        std::unique_ptr<PlugIn> plugIn(create());
        if (bit == kCommandKind) {
            std::wstring lower = resolved;
            for (wchar_t& ch : lower)
                ch = ToLowerInvariant(ch);
            // The search covers the whole resolved path, lowered first, so the spelling of the
            // name does not matter; the object then starts without kEnabled.
            if (lower.find(L"cx_beamlet.apl") != std::wstring::npos)
                plugIn->ClearFlag(PlugIn::kEnabled);
        }
        // Path, size and time are set before the cache is read, because a cached record counts
        // only for an unchanged file.
        plugIn->SetFile(resolved, static_cast<DWORD>(fileSize), fileTime);
        CFallbackRegKey* key = CacheKey(bit);
        // After a change of the outside runtimes the cache is not consulted at all, and the module
        // is loaded to describe itself again.
        if (!changed && key != nullptr && plugIn->ReadInfoCache(*key)) {
            made.push_back(std::move(plugIn));
            return;
        }
        ShowLoadingDialog(*plugIn);
        const int load = plugIn->Load();
        // A missing entry is cached like a successful load, so that a module without this kind
        // need not be loaded for it at each scan. Other results are not stored, and the next scan
        // tries again.
        if (m_noCacheWrite == 0 && key != nullptr &&
            (load == PlugIn::kLoaded || load == PlugIn::kEntryMissing) &&
            plugIn->WriteInfoCache(*key))
            freshInfo = true;
        made.push_back(std::move(plugIn));
    };
    make(kArchiveKind, &CPlugInManager::CollectArchives, [this] { return new AM_PlugIn(*this); });
    make(kCommandKind, &CPlugInManager::CollectCommands, [this] { return new CX_PlugIn(*this); });
    make(kCameraKind, &CPlugInManager::CollectCameras, [this] { return new DC_PlugIn(*this); });
    make(kDecoderKind, &CPlugInManager::CollectDecoders, [this] { return new ID_PlugIn(*this); });
    make(kEncoderKind, &CPlugInManager::CollectEncoders,
         [this] { return new IE_PlugIn(*this, m_listOwnFormat); });
    make(kPaneKind, &CPlugInManager::CollectPanes, [this] { return new PX_PlugIn(*this); });

    // Written once per file, however many kinds stored new information.
    if (freshInfo)
        WriteFileVersion(resolved);

    bool registered = false;
    for (auto& plugIn : made) {
        if ((plugIn->GetFlags() & PlugIn::kInfoValid) == 0)
            continue; // deleted with the list
        // The object leaves the list here and is handed to a Register method. Unload is called on
        // it afterwards, so registering must leave it alive.
        PlugIn* const raw = plugIn.release();
        // The casts rely on each class reporting the same kind bit that make was given for it.
        switch (raw->Kind().bit) {
        case kArchiveKind:
            RegisterArchive(static_cast<AM_PlugIn*>(raw));
            break;
        case kCommandKind:
            RegisterCommand(static_cast<CX_PlugIn*>(raw));
            break;
        case kCameraKind:
            RegisterCamera(static_cast<DC_PlugIn*>(raw));
            break;
        case kDecoderKind:
            RegisterDecoder(static_cast<ID_PlugIn*>(raw));
            break;
        case kEncoderKind:
            RegisterEncoder(static_cast<IE_PlugIn*>(raw));
            break;
        case kPaneKind:
            RegisterPane(static_cast<PX_PlugIn*>(raw));
            break;
        }
        raw->Unload();
        registered = true;
    }
    return registered;
}

// The window is made at the first load that needs it and reused for later files, with just the
// file and folder texts replaced.
void CPlugInManager::ShowLoadingDialog(PlugIn& plugIn) {
    if (m_hostInfo.quiet != 0)
        return;
    if (!m_loadingDialog) {
        auto dialog = std::make_unique<CDialog>();
        // On failure the local object is freed and m_loadingDialog stays empty, so the next load
        // tries again and the scan goes on without the window.
        if (!dialog->Create(IDD_PLUGIN_LOADING, CWnd::FromHandle(m_loadingWindowParent))) {
            LogError("plugins", "loading window: dialog %u is missing", IDD_PLUGIN_LOADING);
            return;
        }
        m_loadingWindowParent = nullptr;
        const HWND window = dialog->GetSafeHwnd();
        wchar_t pattern[257] = {};
        GetDlgItemText(window, IDC_LOADING_TEXT, pattern, 256);
        // The template is the language module's text: its token is filled by us.
        const CString text = FillTextPlaceholders(pattern, {CString(m_productName.c_str())});
        SetDlgItemText(window, IDC_LOADING_TEXT, text.GetString());
        SetWindowStyleBits(GetDlgItem(window, IDC_LOADING_FOLDER), kPathEllipsisStyle,
                           kPathEllipsisStyle);
        m_loadingWindow = window;
        m_loadingDialog = std::move(dialog);
    }
    m_loadingDialog->ShowWindow(SW_SHOW);
    SetDlgItemText(m_loadingWindow, IDC_LOADING_FILE, plugIn.GetFileName());
    wchar_t folder[MAX_PATH] = {};
    GetPathFolder(plugIn.GetPath().c_str(), folder);
    SetDlgItemText(m_loadingWindow, IDC_LOADING_FOLDER, folder);
    // Paints at once: ScanFile calls Load right after this, with no message loop in between to
    // draw the new texts.
    m_loadingDialog->UpdateWindow();
}

// Harmless when no window was made. The stored handle belongs to the dialog and is cleared with
// it; the next ShowLoadingDialog then builds a new window, without a parent unless one is set
// again.
void CPlugInManager::CloseLoadingDialog() {
    if (m_loadingDialog)
        m_loadingDialog->DestroyWindow();
    m_loadingDialog.reset();
    m_loadingWindow = nullptr;
    m_loadingWindowParent = nullptr;
}
