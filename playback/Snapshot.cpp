/*
 * Takes a snapshot into a numbered PNG in the folder named by the options. TakeSnapshotWith drives
 * it: it copies the settings, may ask the user about an external drive, makes sure the folder
 * exists, picks a free name and hands that path to the caller's render function. Import to the
 * media bin and the sound come only after rendering succeeds. The file keeps no state between
 * calls, so numbering depends solely on what is on disk.
 */
#include "playback/Snapshot.h"

#include "controls/ThemeImage.h"
#include "controls/UITheme.h"
#include "editing/AppShellServices.h"
#include "platform/dsound/PlaySound.h"
#include "platform/mfc/WinControls.h"
#include "platform/win/FileSystem.h"
#include "platform/win/Log.h"
#include "platform/win/ShellPath.h"
#include "settings/CustomMsgBox.h"
#include "settings/Options.h"
#include "settings/SnapshotOptions.h"
#include "shell/DriveData.h"
#include "shell/MultiLanguage.h"
#include "shell/ProductName.h"

#include <climits>

namespace {

constexpr int kTallestBox = 2;

struct SnapshotSettings {
    CString folder;
    int addToMediaBin = 1;
};

// Copies the values out so that the guard is released on return, before any message box or
// rendering starts. Without options, or when the group cannot be locked, the result is an empty
// folder and 1 for the media bin.
SnapshotSettings ReadSnapshotSettings() {
    SnapshotSettings settings;
    if (COptions* options = GetOptions()) {
        LockedHolderGuard<CSnapshotOptions> guard(options->GetSnapshotOptions());
        if (const CSnapshotOptions* snapshot = guard.LockOptionsGroup()) {
            settings.folder = snapshot->snapshotFolder;
            settings.addToMediaBin = snapshot->snapshotAddFilesToMediaBin;
        }
    }
    return settings;
}

CString WarningText() {
    const std::shared_ptr<CMultiLanguage> language = GetMultiLanguage();
    const CString breaks = L"\r\n\r\n";
    return language->GetString(L"SnapshotWarning", L"IDS_SNAPSHOT_WARNING1",
                               L"To prevent poor performance or crashes, it is recommended that "
                               L"you avoid saving your Snapshots to a network or USB drive.") +
           breaks +
           language->GetString(L"SnapshotWarning", L"IDS_SNAPSHOT_WARNING2",
                               L"To change your Snapshot Location to your hard drive, go to "
                               L"Tools | Options | Snapshots.") +
           breaks +
           language->GetString(L"SnapshotWarning", L"IDS_SNAPSHOT_WARNING3",
                               L"Would you like to cancel this Snapshot in order to change your "
                               L"Snapshot Location to your hard drive?");
}

bool FileExists(const CString& path) {
    return PathFileExistsW(path.GetString()) != FALSE;
}

} // namespace

bool IsExternalDrivePath(const CString& path) {
    // Read afresh: the snapshot folder may sit on a device mounted after start-up.
    CDriveList drives;
    RefreshDriveList(drives);
    return CDriveData::IsExternalPath(drives, path);
}

CString SnapshotBaseName() {
    std::wstring word =
        GetMultiLanguage()->GetString(L"Menu", L"IDS_TOOLS_MENU_SNAPSHOT", L"Snapshot").str();
    // A translated word is outside input: it must not lead the file out of the folder.
    std::erase_if(word, [](wchar_t c) { return c == L'/' || c == L'\\'; });
    // Separators must go before leading dots: "/../Foto" becomes "..Foto", then "Foto". In the
    // other order the first slash would shield the dots. A word with nothing left falls back to
    // "Snapshot".
    const size_t first = word.find_first_not_of(L'.');
    word = first == std::wstring::npos ? std::wstring() : word.substr(first);
    return word.empty() ? CString(L"Snapshot") : CString(word.c_str());
}

// Gives the lowest free number, so gaps are refilled: with _0 and _2 on disk the result ends in
// _1.png. Nothing is created here; until a file is written, another call returns the same path.
CString NextSnapshotPath(const CString& folder) {
    const CString base = folder + L"/" + SnapshotBaseName() + L"_";
    for (int n = 0;; ++n) {
        CString number;
        number.Format(L"%d", n);
        const CString candidate = base + number + L".png";
        // The INT_MAX test ends the search before ++n could overflow; that last candidate is
        // returned even if it exists.
        if (!FileExists(candidate) || n == INT_MAX)
            return candidate;
    }
}

// Sets path only on success; a cancel, a folder failure or a render failure returns false and
// leaves it untouched. A null isExternal skips the warning, and a null render counts as failure.
bool TakeSnapshotWith(const SnapshotServices& services, CString& path) {
    const SnapshotSettings settings = ReadSnapshotSettings();
    if (services.isExternal && services.isExternal(settings.folder)) {
        CCustomMsgBox box;
        box.m_strCaption = kProductName;
        box.m_strText = WarningText();
        box.m_nButtonSet = CCustomMsgBox::kYesNo;
        box.m_nSizeClass = kTallestBox;
        if (CThemeImage* icon = CUITheme::GetMsgWarningImage())
            box.m_hIconBitmap = icon->GetBitmap();
        const int answer = services.runMessageBox ? services.runMessageBox(box) : box.DoModal();
        // The question is whether to cancel, so Yes aborts and every other answer goes on.
        if (answer == IDYES)
            return false;
    }
    // CreateDirectoryW makes just the last level, so the parent folder must already exist.
    if (!FileExists(settings.folder) && !CreateDirectoryW(settings.folder.GetString(), nullptr)) {
        LogError("snapshot", "the folder \"%s\" cannot be made", settings.folder.ToUtf8().c_str());
        return false;
    }
    const CString file = NextSnapshotPath(settings.folder);
    if (!services.render || !services.render(file))
        return false;
    if (settings.addToMediaBin)
        if (IAppShellServices* shell = GetAppShellServices())
            shell->ImportMediaFiles({file}, 0, 0, 0);
    path = file;
    // From here nothing changes the result: without a shell or a sound file the snapshot still
    // succeeds, silently.
    if (IAppShellServices* shell = GetAppShellServices()) {
        const CString sound = shell->GetThemeSoundFolder() + L"/snapshot.wav";
        if (FileExists(sound))
            PlaySoundW(sound.GetString(), nullptr, SND_FILENAME | SND_ASYNC);
    }
    return true;
}
