/*
 * Keeps the snapshot settings in memory and moves them to and from the registry. Construction
 * loads them at once; later changes to the fields are stored only when Save runs.
 */
#include "settings/SnapshotOptions.h"

#include "platform/win/Paths.h"

CSnapshotOptions::CSnapshotOptions(const CString& registryKey) : COptionsTemplate(registryKey) {
    Load();
}

CString CSnapshotOptions::GetDefaultFolder() {
    return rf::options::ProductFolder(CSIDL_PERSONAL, L"/Snapshots");
}

// The default folder serves twice: as the fallback for the stored value and as the replacement for
// a folder that can't be used.
void CSnapshotOptions::Load() {
    const CFallbackRegKey key = OpenKey();
    const CString defaultFolder = GetDefaultFolder();
    snapshotFolder = rf::options::FolderOrDefault(
        rf::options::ReadString(key, L"SnapshotFolder", defaultFolder), defaultFolder);
    snapshotAddFilesToMediaBin = rf::options::ReadInt(key, L"SnapshotAddFilesToMediaBin", 1);
    snapshotShowMessage = rf::options::ReadInt(key, L"SnapshotShowMessage", 1);
}

void CSnapshotOptions::Save() {
    CFallbackRegKey key = OpenKey();
    rf::options::WriteString(key, L"SnapshotFolder", snapshotFolder);
    rf::options::WriteInt(key, L"SnapshotAddFilesToMediaBin", snapshotAddFilesToMediaBin);
    rf::options::WriteInt(key, L"SnapshotShowMessage", snapshotShowMessage);
}

// Changes memory only; the registry keeps the old values until Save.
void CSnapshotOptions::ResetToDefaults() {
    snapshotFolder = GetDefaultFolder();
    snapshotAddFilesToMediaBin = 1;
}
