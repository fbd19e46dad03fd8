// The plug-in folder scan: one file per name (the newest file version), one object per kind,
// state from the information cache when the file is unchanged, else from a load.
#include "plugins/FileVersionInfo.h"
#include "plugins/PlugInManager.h"
#include "plugins/PlugInTrust.h"

#include "app/PathHelpers.h"
#include "app/WindowHelpers.h"
#include "plugins/PlugInCrashReport.h"
#include "platform/mfc/Dialog.h"
#include "platform/mfc/DialogItems.h"
#include "settings/MultiLanguage.h"
#include "platform/win/CaseMapping.h"
#include "platform/mfc/WinUser.h"
#include "platform/win/FileFind.h"
#include "platform/win/FileSystem.h"
#include "platform/win/Log.h"
#include "platform/win/Paths.h"
#include "platform/win/ShellPath.h"
#include "platform/win/StringNoCase.h"
#include "platform/win/TextConversion.h"

#include <cstdio>
#include <cwchar>

void CPlugInManager::AddFolder(const wchar_t* folder) {
    wchar_t full[MAX_PATH] = {};
    const DWORD length = GetFullPathNameW(folder, MAX_PATH, full, nullptr);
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
            if (full[0] == L'\0')
                continue;
            const auto [at, added] = map.emplace(found.cFileName, full);
            if (!added && CompareFileVersions(full, at->second.c_str()) >= 1)
                at->second = full;
        } while (FindNextFileW(find, &found));
        FindClose(find);
    }
}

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

bool CPlugInManager::CheckEnvironmentState(const wchar_t* path) {
    const wchar_t* name = PathFindFileNameW(path);
    if (!m_baseKey)
        return false;
    // HKEY_LOCAL_MACHINE holds no outside runtimes here: every state reads 0.
    const DWORD quickTime = 0;
    const DWORD directX = 0;
    const DWORD ghostscript = 0;
    if (_wcsnicmp(name, L"ID_CINE.APL", MAX_PATH) == 0) {
        bool changed = false;
        if (m_baseKey->GetDword(L"LAST-QT-STATE", static_cast<DWORD>(-1)) != quickTime) {
            m_baseKey->SetDword(L"LAST-QT-STATE", quickTime);
            changed = true;
        }
        if (m_baseKey->GetDword(L"LAST-DX-STATE", static_cast<DWORD>(-1)) != directX) {
            m_baseKey->SetDword(L"LAST-DX-STATE", directX);
            changed = true;
        }
        return changed;
    }
    if (_wcsnicmp(name, L"ID_VECT.APL", MAX_PATH) == 0) {
        if (m_baseKey->GetDword(L"LAST-GS-STATE", 0) != ghostscript) {
            m_baseKey->SetDword(L"LAST-GS-STATE", ghostscript);
            return true;
        }
    }
    return false;
}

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
    if (GetFileTitleW(path.c_str(), title, MAX_PATH) != 0)
        return;
    char text[64] = {};
    std::snprintf(text, sizeof text, "%d.%d.%d.%.4d", static_cast<int>(numbers.major),
                  static_cast<int>(numbers.minor), static_cast<int>(numbers.build),
                  static_cast<int>(numbers.revision));
    CFallbackRegKey key(HKEY_CURRENT_USER,
                        (std::wstring(kPlugInBaseKey) + L"\\" + title).c_str());
    if (key.SetNarrowStringZ(L"version", text) != 0)
        LogError("plugins", "version of %s: not written", WideToUtf8(path).c_str());
}

namespace {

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

bool CPlugInManager::ScanFile(unsigned mask, const wchar_t* path) {
    if (IsBlacklistedArchivePlugIn(path))
        return false;
    if (m_fileFilter != nullptr && !m_fileFilter(PathFindFileNameW(path)))
        return false;
    const bool changed = CheckEnvironmentState(path);
    const std::wstring resolved = ResolveScanPath(path);
    if (!resolved.empty() && !IsTrustedPlugInFile(resolved)) {
        LogError("plugins", "scan %s: skipped, not owned by us or root, or writable by others",
                 WideToUtf8(resolved).c_str());
        return false;
    }
    FILETIME fileTime{};
    ULONGLONG fileSize = 0;
    if (resolved.empty() || !GetFileTimeAndSize(resolved.c_str(), &fileTime, &fileSize)) {
        fileTime = {};
        fileSize = 0;
    }
    const wchar_t* fileName = PathFindFileNameW(path);
    std::vector<std::unique_ptr<PlugIn>> made;
    bool freshInfo = false;

    const auto make = [&](unsigned bit, auto collect, auto create) {
        using Table = typename std::remove_reference_t<decltype(*create())>;
        if (TableHasFileName<Table>(*this, collect, fileName) || (mask & bit) == 0)
            return;
        std::unique_ptr<PlugIn> plugIn(create());
        if (bit == kCommandKind) {
            std::wstring lower = resolved;
            for (wchar_t& ch : lower)
                ch = ToLowerInvariant(ch);
            if (lower.find(L"cx_beamlet.apl") != std::wstring::npos)
                plugIn->ClearFlag(PlugIn::kEnabled);
        }
        plugIn->SetFile(resolved, static_cast<DWORD>(fileSize), fileTime);
        CFallbackRegKey* key = CacheKey(bit);
        if (!changed && key != nullptr && plugIn->ReadInfoCache(*key)) {
            made.push_back(std::move(plugIn));
            return;
        }
        ShowLoadingDialog(*plugIn);
        const int load = plugIn->Load();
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

    if (freshInfo)
        WriteFileVersion(resolved);

    bool registered = false;
    for (auto& plugIn : made) {
        if ((plugIn->GetFlags() & PlugIn::kInfoValid) == 0)
            continue; // deleted with the list
        PlugIn* const raw = plugIn.release();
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

void CPlugInManager::ShowLoadingDialog(PlugIn& plugIn) {
    if (m_hostInfo.quiet != 0)
        return;
    if (!m_loadingDialog) {
        auto dialog = std::make_unique<CDialog>();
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
    m_loadingDialog->UpdateWindow();
}

void CPlugInManager::CloseLoadingDialog() {
    if (m_loadingDialog)
        m_loadingDialog->DestroyWindow();
    m_loadingDialog.reset();
    m_loadingWindow = nullptr;
    m_loadingWindowParent = nullptr;
}
