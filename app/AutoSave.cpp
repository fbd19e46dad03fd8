/*
 * Writes the current project to an auto-save folder, and finds, offers or deletes that file later.
 * Each entry point takes a fresh copy of the options, so a changed setting counts from the next
 * call. AutoSaveProject records the file name in the options, and GetAutoSaveRecoveryPath reads
 * that name back when PromptRecoverAutoSave asks after an unexpected exit. Names are checked to be
 * bare before they are joined to the folder.
 */
#include "app/AutoSave.h"

#include "app/ProjectWriter.h"
#include "controls/UITheme.h"
#include "document/CurrentDocument.h"
#include "document/TDocument.h"
#include "platform/mfc/WinApp.h"
#include "platform/mfc/Wnd.h"
#include "platform/win/FileSystem.h"
#include "platform/win/Log.h"
#include "platform/win/NativePath.h"
#include "settings/CustomMsgBox.h"
#include "settings/Options.h"
#include "shell/MultiLanguage.h"
#include "shell/ProductName.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>

namespace {

constexpr std::int64_t kMinimumMinutes = 1;
constexpr std::int64_t kMaximumMinutes = 120;

// Copies of the option values, so callers can go on using them after the lock is released. Without
// options the folder and file stay empty, which the functions below treat as nothing to do.
struct AutoSaveSettings {
    int enabled = 0;
    int intervalMinutes = 0;
    int exitUnexpected = 0;
    CString folder;
    CString file;
};

// One read under the group's lock; the defaults of a missing group turn auto-save off.
AutoSaveSettings ReadSettings() {
    AutoSaveSettings settings;
    COptions* options = GetOptions();
    if (!options)
        return settings;
    LockedHolderGuard<CAdvancedOptions> guard(options->GetAdvancedOptions());
    if (const CAdvancedOptions* advanced = guard.LockOptionsGroup()) {
        settings.enabled = advanced->autoSaveEnable;
        settings.intervalMinutes = advanced->autoSaveInterval;
        settings.exitUnexpected = advanced->GetExitUnexpected();
        settings.folder = advanced->GetAutoSaveFolder();
        settings.file = advanced->GetAutoSaveFile();
    }
    return settings;
}

void RecordAutoSaveFile(const CString& name) {
    if (COptions* options = GetOptions()) {
        LockedHolderGuard<CAdvancedOptions> guard(options->GetAdvancedOptions());
        if (CAdvancedOptions* advanced = guard.LockOptionsGroup())
            advanced->SetAutoSaveFile(name);
    }
}

bool IsFolder(const CString& path) {
    const DWORD attributes = GetFileAttributesW(path);
    // INVALID_FILE_ATTRIBUTES has every bit set, the directory bit included, so without the first
    // test a missing path would count as a folder.
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool IsFile(const CString& path) {
    const DWORD attributes = GetFileAttributesW(path);
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// A name that stays inside the folder it is joined to.
bool IsBareFileName(const CString& name) {
    return !name.IsEmpty() && name != L"." && name != L".." && name.Find(L'/') < 0 &&
           name.Find(L'\\') < 0;
}

void DeleteFileLogged(const CString& path) {
    std::error_code error;
    // remove also returns false when the file was already gone, but then sets no error; only a
    // real failure is logged.
    if (!std::filesystem::remove(NativePath(path.GetString()), error) && error)
        LogError("app", "cannot delete the auto-save file \"%s\": %s", path.ToUtf8().c_str(),
                 error.message().c_str());
}

CString Text(const wchar_t* key, const wchar_t* english) {
    return GetMultiLanguage()->GetString(L"ReelforgeDlg", key, english);
}

} // namespace

UINT GetAutoSaveIntervalMs(int minutes) {
    // Held before the multiplication, so the result cannot overflow: 0 minutes becomes 1 and gives
    // 60000 ms, 500 becomes 120 and gives 7200000 ms.
    const std::int64_t held = std::clamp<std::int64_t>(minutes, kMinimumMinutes, kMaximumMinutes);
    return static_cast<UINT>(held * 60000);
}

bool AutoSaveProject(int forced) {
    const AutoSaveSettings settings = ReadSettings();
    if (!settings.enabled && !forced)
        return false;
    CTDocument* document = GetCurrentDocument();
    if (!document || settings.folder.IsEmpty()) {
        LogError("app", "auto-save: %s", document ? "no auto-save folder is set" : "no project");
        return false;
    }
    const CString name = document->GetAutoSaveName();
    if (!IsBareFileName(name)) {
        LogError("app", "auto-save: the project has no usable auto-save name \"%s\"",
                 name.ToUtf8().c_str());
        return false;
    }
    if (!IsFolder(settings.folder)) {
        // Makes missing parent folders too. An "already exists" result is accepted, since the
        // folder may have appeared after the check above.
        const int made = SHCreateDirectoryExW(nullptr, settings.folder, nullptr);
        if (made != ERROR_SUCCESS && made != ERROR_ALREADY_EXISTS) {
            LogError("app", "auto-save: cannot make the folder \"%s\" (error %d)",
                     settings.folder.ToUtf8().c_str(), made);
            return false;
        }
    }
    // Recorded before the write, so the name stays in the options even when the write fails.
    // Recovery therefore checks again that the file exists.
    RecordAutoSaveFile(name);
    return WriteProjectFile(settings.folder + L"/" + name, 0, 1);
}

void ArmAutoSaveTimer() {
    CWnd* main = AfxGetMainWnd();
    if (!main || !main->GetSafeHwnd())
        return;
    // Stopped before the settings are read, so switching auto-save off leaves no timer running,
    // and a repeated call starts a full interval again.
    main->KillTimer(kAutoSaveTimerId);
    const AutoSaveSettings settings = ReadSettings();
    if (settings.enabled)
        main->SetTimer(kAutoSaveTimerId, GetAutoSaveIntervalMs(settings.intervalMinutes));
}

void DeleteAutoSaveFile(bool userDiscarded) {
    const CTDocument* document = GetCurrentDocument();
    // With userDiscarded set, a document that was opened from its auto-save goes on to the
    // deletion like any other.
    if (!document || (document->IsOpenedFromAutoSave() && !userDiscarded))
        return;
    const AutoSaveSettings settings = ReadSettings();
    const CString name = document->GetAutoSaveName();
    if (settings.folder.IsEmpty() || !IsFolder(settings.folder) || !IsBareFileName(name))
        return;
    const CString path = settings.folder + L"/" + name;
    if (IsFile(path))
        DeleteFileLogged(path);
}

CString GetAutoSaveRecoveryPath() {
    const AutoSaveSettings settings = ReadSettings();
    // Uses the recorded name, not the current document's, so it works before a project is open.
    if (settings.folder.IsEmpty() || !IsFolder(settings.folder) || settings.file.IsEmpty())
        return CString();
    // A value such as "../other" would lead out of the folder, and PromptRecoverAutoSave may
    // delete the file this path names.
    if (!IsBareFileName(settings.file)) {
        LogWarning("app", "\"AutoSaveFile\" is not a bare file name and is ignored: \"%s\"",
                   settings.file.ToUtf8().c_str());
        return CString();
    }
    const CString path = settings.folder + L"/" + settings.file;
    return IsFile(path) ? path : CString();
}

bool PromptRecoverAutoSave(CString& path) {
    // Asked only when the last run is marked as unexpected and its file is still there; path is
    // written on Yes alone.
    if (!ReadSettings().exitUnexpected)
        return false;
    const CString recovery = GetAutoSaveRecoveryPath();
    if (recovery.IsEmpty())
        return false;
    CCustomMsgBox box;
    box.m_strCaption = kProductName;
    box.m_strText =
        Text(L"IDS_PROJECT_CLOSED_UNEXPECTEDLY", L"Your last project closed unexpectedly.") +
        L"\n\n\n" +
        Text(L"IDS_PROJECT_RECOVER_OPEN",
             L"Would you like Reelforge to attempt to recover and open the "
             L"auto-saved version of your last project?");
    box.m_nButtonSet = CCustomMsgBox::kYesNo;
    box.m_nSizeClass = 1;
    if (CThemeImage* question = CUITheme::GetMsgHelpImage())
        box.m_hIconBitmap = question->GetBitmap();
    switch (box.DoModal()) {
    case IDYES:
        path = recovery;
        return true;
    case IDNO:
        DeleteFileLogged(recovery);
        return false;
    default:
        // Escape or a stray close is no answer: the only copy of that work stays.
        LogInfo("app", "the recovery question was closed unanswered; \"%s\" stays",
                recovery.ToUtf8().c_str());
        return false;
    }
}
